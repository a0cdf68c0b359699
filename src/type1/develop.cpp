#include "type1/develop.hpp"

#include <algorithm>
#include <cstddef>

#include "common/fixed.hpp"
#include "common/memory.hpp"
#include "common/output.hpp"
#include "type1/chroma_smooth.hpp"
#include "type1/colour_difference.hpp"
#include "type1/edge_enhance.hpp"
#include "type1/final_chroma_filter.hpp"
#include "type1/params.hpp"
#include "type1/primary_matrix.hpp"
#include "type1/separate.hpp"
#include "type1/tone_curves.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

void release_pool(int16_t** planes, int allocated) {
  for (int n = 0; n < allocated; ++n) release(planes[n]);
  release(planes);
}

// Output rows of a frame: full bands of ten rows and, when rest > 0, a last
// band of rest rows. A negative total gives no band.
struct band_plan {
  int32_t total;
  int32_t full;
  int32_t rest;
};

band_plan plan_of(int32_t rows) {
  const int32_t total = as16(rows) - 3;
  return {total, total / type1_band_height, total % type1_band_height};
}

int32_t bands_of(int32_t rows) {
  const band_plan plan = plan_of(rows);
  return std::max(plan.full, 0) + (plan.rest > 0 ? 1 : 0);
}

}  // namespace

// Output row i, column x come from plane row i, column x + 6.
void type1_output(const int16_t* luma_plane, const int16_t* cb_plane,
                  const int16_t* cr_plane, int16_t* out,
                  const type1_context& context) {
  output_band(luma_plane, cb_plane, cr_plane, out + context.out_offset,
              {.plane_width = context.plane_width,
               .first_plane_row = 0,
               .first_column = 6,
               .band_rows = context.band_rows,
               .out_width = context.out_width});
}

void type1_output_row(const int16_t* luma_row, const int16_t* cb_row,
                      const int16_t* cr_row, int16_t* out_row,
                      const type1_context& context) {
  output_row(luma_row + 6, cb_row + 6, cr_row + 6, out_row, context.out_width);
}

void type1_set_band(type1_context& context, int32_t first_row,
                    int32_t band_rows) {
  context.band_rows = static_cast<int16_t>(band_rows);
  context.window_rows = static_cast<int16_t>(band_rows + 3);
  context.raw_offset = static_cast<int64_t>(first_row) * context.raw_columns;
  context.out_offset = static_cast<int64_t>(first_row) * context.out_width * 3;
}

// Every row of the band goes through all the stages while it is in cache:
// the separation reads four rows of the band's gained and pre-filtered raw
// windows, every later stage works within its row. The pool's planes serve as
// row buffers, so each band row passes through their first row.
int type1_process_band(const int16_t* raw, int16_t* out,
                       const type1_context& context, int16_t* const* planes) {
  namespace p = type1_planes;
  const std::size_t columns = static_cast<std::size_t>(context.raw_columns);
  const std::size_t window =
      static_cast<std::size_t>(context.window_rows) * columns;
  // The stages run their row loops into the pads of padded rows: each
  // packed window has a padded row's pad beyond its last row, each scratch
  // and sum row is a padded row. What a loop reads there before writing it
  // is zeroed.
  constexpr plane_hints padded = plane_hints::padded;
  const std::size_t padded_width =
      static_cast<std::size_t>(padded_row_samples(context.plane_width));
  const std::size_t padded_columns =
      static_cast<std::size_t>(padded_row_samples(context.raw_columns));
  const std::size_t slack = padded_columns - columns;
  // The two raw windows and three scratch rows; two rows of colour sums.
  const std::size_t window_samples = 2 * (window + slack) + 3 * padded_width;
  int16_t* windows = allocate_array<int16_t>(window_samples);
  if (windows == nullptr) return 0;
  int32_t* sums = allocate_array<int32_t>(2 * padded_columns);
  if (sums == nullptr) {
    release(windows);
    return 0;
  }
  int16_t* const gained = windows;
  int16_t* const prefiltered = windows + window + slack;
  const plane scratch = {windows + 2 * (window + slack), context.plane_width, 3,
                         static_cast<std::ptrdiff_t>(padded_width)};
  std::fill_n(gained + window, slack, int16_t{0});
  std::fill_n(prefiltered + window, slack, int16_t{0});
  for (int32_t r = 0; r < scratch.rows; ++r)
    std::fill(scratch.row(r) + scratch.width, scratch.row(r) + padded_width,
              int16_t{0});

  const plane coloured =
      packed_plane(gained, context.raw_columns, context.window_rows);
  const plane filtered =
      packed_plane(prefiltered, context.raw_columns, context.window_rows);
  type1_input_gain(raw, coloured, context);
  type1_prefilter(coloured, filtered, padded);
  type1_colour_gains(coloured, context);
  // Views of the row buffers, the same for every row.
  const auto row = [&](int n) {
    return packed_plane(planes[n], context.plane_width, 1);
  };
  const plane sep_luma = row(p::sep_luma_plane);
  const plane sep_chroma1 = row(p::sep_chroma1_plane);
  const plane sep_chroma2 = row(p::sep_chroma2_plane);
  const plane red = row(p::red_plane);
  const plane green = row(p::green_plane);
  const plane blue = row(p::blue_plane);
  const plane luma = row(p::luma_plane);
  const plane cb = row(p::cb_plane);
  const plane cr = row(p::cr_plane);
  const plane h_detail = row(p::h_detail_plane);
  const plane v_detail = row(p::v_detail_plane);
  const plane luma_detail = row(p::luma_detail_plane);
  const plane edge_level = row(p::edge_level_plane);
  for (int32_t i = 0; i < context.band_rows; ++i) {
    type1_separate(coloured, filtered, sums, sums + padded_columns, i, sep_luma,
                   sep_chroma1, sep_chroma2, h_detail, v_detail, context,
                   padded);
    type1_chroma_edge_suppress(sep_luma, sep_chroma1, sep_chroma2, scratch,
                               context, padded);
    type1_chroma_smooth(sep_chroma1, sep_chroma2, scratch, context, padded);
    type1_primary_matrix(sep_luma, sep_chroma1, sep_chroma2, red, green, blue,
                         context, padded);
    type1_colour_difference(red, green, blue, luma, cb, cr, context, padded);
    type1_luma_detail(luma, luma_detail, edge_level, context, padded);
    type1_chroma_attenuate(luma, cb, cr, edge_level, context, padded);
    type1_edge_enhance(luma, h_detail, v_detail, luma_detail, context, padded);
    type1_final_chroma_filter(luma, cb, cr, scratch, context, padded);
    type1_output_row(luma.data, cb.data, cr.data,
                     out + context.out_offset + 3 * i * context.out_width,
                     context);
  }
  release(sums);
  release(windows);
  return 1;
}

type1_context* type1_begin(int32_t columns, int32_t red_gain, int32_t blue_gain,
                           int32_t sharpness_mode, int32_t tone_mode,
                           int32_t exposure_gain, int32_t saturation,
                           const void* params) {
  type1_context* context = allocate_array<type1_context>(1);
  if (context == nullptr) return nullptr;
  *context = type1_context{};
  context->raw_columns = static_cast<int16_t>(columns);
  context->plane_width = static_cast<int16_t>(columns - 4);
  context->out_width = static_cast<int16_t>(columns - 16);
  context->window_rows = type1_band_height + 3;
  context->band_rows = type1_band_height;
  context->red_gain = red_gain;
  context->blue_gain = blue_gain;
  context->sharpness_mode = sharpness_mode;
  context->tone_mode = tone_mode;
  context->exposure_gain = exposure_gain;
  context->saturation = saturation;
  type1_read_params(*context, params);
  type1_prepare_tone_curves(*context);
  return context;
}

int16_t** type1_allocate_pool(const type1_context& context) {
  int16_t** planes = allocate_array<int16_t*>(type1_planes::count);
  if (planes == nullptr) return nullptr;
  // The band step streams each row through every stage, so a plane holds one
  // padded row.
  const std::size_t plane_samples =
      static_cast<std::size_t>(padded_row_samples(context.plane_width));
  for (int n = 0; n < type1_planes::count; ++n) {
    planes[n] = allocate_array<int16_t>(plane_samples);
    if (planes[n] == nullptr) {
      release_pool(planes, n);
      return nullptr;
    }
    std::fill_n(planes[n], plane_samples, int16_t{0});
  }
  return planes;
}

void type1_release_pool(int16_t** planes) {
  release_pool(planes, type1_planes::count);
}

int type1_develop_bands(const int16_t* raw, int32_t rows,
                        const type1_context& call, int16_t* const* planes,
                        int32_t first, int32_t last, progress_fn progress,
                        void* progress_context, int16_t* out) {
  const band_plan plan = plan_of(rows);
  type1_context context = call;
  // Row parity of each band window relative to the previous one: band k
  // starts k full bands below the first.
  const int32_t phase_step = call.band_rows % 2;
  for (int32_t k = first; k < last; ++k) {
    const int32_t band_rows = k < plan.full ? type1_band_height : plan.rest;
    type1_set_band(context, k * type1_band_height, band_rows);
    context.row_phase = call.row_phase ^ (phase_step & k);
    if (type1_process_band(raw, out, context, planes) == 0 ||
        (progress != nullptr && progress(k * type1_band_height + band_rows,
                                         plan.total, progress_context) == 0))
      return 0;
  }
  return 1;
}

int type1_develop(const int16_t* raw, int32_t rows, int32_t columns,
                  int32_t red_gain, int32_t blue_gain, int32_t sharpness_mode,
                  int32_t tone_mode, int32_t exposure_gain, int32_t saturation,
                  const void* params, progress_fn progress,
                  void* progress_context, int16_t* out) {
  type1_context* context =
      type1_begin(columns, red_gain, blue_gain, sharpness_mode, tone_mode,
                  exposure_gain, saturation, params);
  if (context == nullptr) return 0;
  int16_t** planes = type1_allocate_pool(*context);
  if (planes == nullptr) {
    release(context);
    return 0;
  }
  const int result =
      type1_develop_bands(raw, rows, *context, planes, 0, bands_of(rows),
                          progress, progress_context, out);
  type1_release_pool(planes);
  release(context);
  return result;
}

const band_driver type1_band_driver = {
    .output_rows = [](int32_t rows) { return plan_of(rows).total; },
    .band_height = type1_band_height,
    .begin = [](int32_t columns, int32_t red_gain, int32_t blue_gain,
                int32_t sharpness_mode, int32_t tone_mode,
                int32_t exposure_gain, int32_t saturation,
                const void* params) -> void* {
      return type1_begin(columns, red_gain, blue_gain, sharpness_mode,
                         tone_mode, exposure_gain, saturation, params);
    },
    .end = release,
    .prepare_for_threads = nullptr,
    .allocate_pool =
        [](const void* context) {
          return type1_allocate_pool(
              *static_cast<const type1_context*>(context));
        },
    .release_pool = type1_release_pool,
    .develop_bands =
        [](const int16_t* raw, int32_t rows, const void* context,
           int16_t* const* planes, int32_t first, int32_t last,
           progress_fn progress, void* progress_context, int16_t* out) {
          return type1_develop_bands(
              raw, rows, *static_cast<const type1_context*>(context), planes,
              first, last, progress, progress_context, out);
        },
};

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
