// The type-1 band schedule: the band geometry and the stages of the band
// step in order, each row of the band streamed through all of them with the
// pool's planes as row buffers.
#include "type1/schedule.hpp"

#include <algorithm>
#include <cstddef>

#include "common/memory.hpp"
#include "common/output.hpp"
#include "type1/chroma_smooth.hpp"
#include "type1/colour_difference.hpp"
#include "type1/edge_enhance.hpp"
#include "type1/final_chroma_filter.hpp"
#include "type1/primary_matrix.hpp"
#include "type1/separate.hpp"
#include "type1/tone_curves.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

void type1_output(const_plane luma, const_plane cb, const_plane cr,
                  int16_t* out, const type1_context& context) {
  int16_t* const first = out + context.out_offset;
  for (int32_t y = 0; y < luma.rows; ++y)
    output_row(luma.row(y) + 6, cb.row(y) + 6, cr.row(y) + 6,
               first + std::ptrdiff_t{3} * y * context.out_width,
               context.out_width);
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
  // The two raw windows, three scratch rows and two 16-bit rows of sums;
  // four 32-bit rows of sums.
  const std::size_t window_samples =
      2 * (window + slack) + 3 * padded_width + 2 * padded_columns;
  int16_t* windows = allocate_array<int16_t>(window_samples);
  if (windows == nullptr) return 0;
  int32_t* sums = allocate_array<int32_t>(4 * padded_columns);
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
  // The separation reads its rows of sums a few columns past the last one
  // it forms, which is at least the plane's width.
  int16_t* const narrow_sums =
      windows + 2 * (window + slack) + 3 * padded_width;
  const std::size_t formed = static_cast<std::size_t>(context.plane_width);
  for (std::size_t r = 0; r < 4; ++r)
    std::fill(sums + r * padded_columns + formed,
              sums + (r + 1) * padded_columns, int32_t{0});
  for (std::size_t r = 0; r < 2; ++r)
    std::fill(narrow_sums + r * padded_columns + formed,
              narrow_sums + (r + 1) * padded_columns, int16_t{0});

  const plane coloured =
      packed_plane(gained, context.raw_columns, context.window_rows);
  const plane filtered =
      packed_plane(prefiltered, context.raw_columns, context.window_rows);
  const int16_t lowest = type1_input_gain(raw, coloured, context);
  type1_prefilter(coloured, filtered, padded, type1_gained_range(lowest));
  type1_colour_gains(coloured, context);
  const separation_hints coloured_range = type1_coloured_range(lowest, context);
  const type1_separation_sums separation_sums = type1_separation_sums::in(
      sums, static_cast<std::ptrdiff_t>(padded_columns), narrow_sums);
  // Views of the row buffers, the same for every row.
  const auto row = [&](int n) {
    return packed_plane(planes[n], context.plane_width, 1);
  };
  const plane sep_luma = row(p::sep_luma_plane);
  const plane sep_chroma1 = row(p::sep_chroma1_plane);
  const plane sep_chroma2 = row(p::sep_chroma2_plane);
  const plane luma = row(p::luma_plane);
  const plane cb = row(p::cb_plane);
  const plane cr = row(p::cr_plane);
  const plane h_detail = row(p::h_detail_plane);
  const plane v_detail = row(p::v_detail_plane);
  const plane luma_detail = row(p::luma_detail_plane);
  const plane edge_level = row(p::edge_level_plane);
  for (int32_t i = 0; i < context.band_rows; ++i) {
    type1_separate(coloured, filtered, separation_sums, i, sep_luma,
                   sep_chroma1, sep_chroma2, h_detail, v_detail, context,
                   padded, coloured_range);
    type1_chroma_edge_suppress(sep_luma, sep_chroma1, sep_chroma2, scratch,
                               context, padded);
    type1_chroma_smooth(sep_chroma1, sep_chroma2, scratch, context, padded);
    type1_primary_colour_difference(sep_luma, sep_chroma1, sep_chroma2, luma,
                                    cb, cr, context, padded);
    type1_luma_detail(luma, luma_detail, edge_level, context, padded);
    type1_chroma_attenuate(luma, cb, cr, edge_level, context, padded);
    type1_edge_enhance(luma, h_detail, v_detail, luma_detail, context, padded);
    type1_final_chroma_filter(luma, cb, cr, scratch, context, padded);
    type1_output(luma, cb, cr, out + 3 * i * context.out_width, context);
  }
  release(sums);
  release(windows);
  return 1;
}

// The band step streams each row through every stage, so a plane holds one
// padded row.
std::size_t type1_pipeline::buffer_samples(const type1_context& context,
                                           const schedule&, int) {
  return static_cast<std::size_t>(padded_row_samples(context.plane_width));
}

// Full bands have an even number of rows, so every band window starts on the
// first one's row phase, which band keeps from the call.
static_assert(type1_band_height % 2 == 0);

void type1_pipeline::set_band(type1_context& band, const type1_context&,
                              int32_t k, int32_t band_rows) {
  type1_set_band(band, k * type1_band_height, band_rows);
}

int type1_pipeline::develop_band(const int16_t* raw, int16_t* out,
                                 const type1_context& band, const schedule&,
                                 int16_t* const* pool) {
  return type1_process_band(raw, out, band, pool);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
