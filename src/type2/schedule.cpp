// The type-2 band schedule: the band geometry, the pool's buffers, the stages
// of a band step in order with the planes each reads and writes, the colour
// side in stretches, and the column tiles of bands that share the cache.
#include "type2/schedule.hpp"

#include <algorithm>
#include <cstddef>

#include "common/output.hpp"
#include "type2/chroma_filters.hpp"
#include "type2/chroma_suppress.hpp"
#include "type2/colour_difference.hpp"
#include "type2/demosaic.hpp"
#include "type2/edge_enhance.hpp"
#include "type2/linearise.hpp"
#include "type2/median.hpp"
#include "type2/prefilter.hpp"
#include "type2/tone_curves.hpp"
#include "type2/window.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// A band whose window starts at raw row 0: the first full band, or the only
// band of a frame shorter than one full band.
void set_first_band(type2_context& context, int32_t output_rows) {
  context.first_band = 1;
  context.raw_offset = 0;
  context.out_offset = 0;
  context.band_rows = static_cast<int16_t>(output_rows);
  context.plane_rows = static_cast<int16_t>(output_rows);
  context.window_rows =
      static_cast<int16_t>(output_rows + type2_window_extra_rows);
}

// The column tiles of a frame's bands: tile t owns output columns
// first_out(t) .. first_out(t + 1) - 1, all of even width.
struct tile_plan {
  int32_t columns;  // of the frame
  int32_t tiles;

  tile_plan(const type2_context& context, const type2_pipeline::schedule& bands)
      : columns(context.raw_columns),
        tiles((columns - 16 + bands.tile_columns - 1) / bands.tile_columns) {}

  int32_t first_out(int32_t t) const {
    return static_cast<int32_t>(int64_t{columns - 16} / 2 * t / tiles * 2);
  }
  // The tile's window of raw columns, which starts at an even column so
  // that it keeps the frame's column phases.
  int32_t first_raw(int32_t t) const {
    return std::max(first_out(t) - type2_tile_overlap, 0);
  }
  int32_t end_raw(int32_t t) const {
    return std::min(first_out(t + 1) + 16 + type2_tile_overlap, columns);
  }
  // The widest tile's raw columns.
  int32_t widest() const {
    if (tiles == 1) return columns;
    return std::min((columns - 16) / tiles + 2 + 16 + 2 * type2_tile_overlap,
                    columns);
  }
};

// Develops the band that band's geometry describes one tile after another,
// each as a narrow frame through the tile window of the pool, and writes the
// columns each tile owns from its planes into the frame's output.
void process_band_in_tiles(const int16_t* raw, int16_t* out,
                           const type2_context& band, const tile_plan& plan,
                           int16_t* const* planes) {
  type2_context tile = band;
  tile.raw_offset = 0;
  tile.out_offset = 0;
  int16_t* const window = planes[tile_window_buffer];
  const std::ptrdiff_t frame_out_row = std::ptrdiff_t{3} * band.out_width;
  const std::ptrdiff_t first_plane_row =
      band.first_band == 1 ? 0 : type2_context_rows;
  for (int32_t t = 0; t < plan.tiles; ++t) {
    const int32_t first_raw = plan.first_raw(t);
    const int32_t columns = plan.end_raw(t) - first_raw;
    tile.raw_columns = static_cast<int16_t>(columns);
    tile.plane_width = static_cast<int16_t>(columns - 6);
    tile.out_width = static_cast<int16_t>(columns - 16);
    for (int32_t r = 0; r < band.window_rows; ++r)
      std::copy_n(raw + band.raw_offset + std::ptrdiff_t{r} * band.raw_columns +
                      first_raw,
                  columns, window + std::ptrdiff_t{r} * columns);
    type2_band_planes(window, tile, planes);
    // Output column x of the tile comes from plane column x + 5, as in
    // type2_output.
    const int32_t first_out = plan.first_out(t);
    const std::ptrdiff_t owned = plan.first_out(t + 1) - first_out;
    const std::ptrdiff_t first_column = 5 + (first_out - first_raw);
    const std::ptrdiff_t stride = padded_row_samples(tile.plane_width);
    for (int32_t i = 0; i < band.band_rows; ++i) {
      const std::ptrdiff_t at = (first_plane_row + i) * stride + first_column;
      output_row(
          planes[luma_plane] + at, planes[cb_plane] + at, planes[cr_plane] + at,
          out + band.out_offset + i * frame_out_row + 3 * first_out, owned);
    }
  }
}

}  // namespace

// Output column x comes from plane column x + 5; output row i from plane row
// i in the first band and plane row i + 3 in later bands.
void type2_output(const int16_t* luma_plane, const int16_t* cb_plane,
                  const int16_t* cr_plane, int16_t* out,
                  const type2_context& context) {
  output_band(luma_plane, cb_plane, cr_plane, out + context.out_offset,
              {.plane_stride = padded_row_samples(context.plane_width),
               .first_plane_row = context.first_band == 1 ? 0 : 3,
               .first_column = 5,
               .band_rows = context.band_rows,
               .out_width = context.out_width});
}

void type2_set_later_band(type2_context& context, int32_t first_row,
                          int32_t output_rows) {
  context.first_band = 0;
  context.raw_offset =
      int64_t{context.raw_columns} * (first_row - type2_context_rows);
  context.out_offset = int64_t{3} * context.out_width * first_row;
  context.band_rows = static_cast<int16_t>(output_rows);
  context.plane_rows = static_cast<int16_t>(output_rows + type2_context_rows);
  context.window_rows = static_cast<int16_t>(output_rows + type2_context_rows +
                                             type2_window_extra_rows);
}

namespace {

// Samples that position-wise stages take in turn, so that a stretch of the
// band goes through all of them while it is still in cache. The stretches
// lie within padded rows: a row's last stretch runs on to a whole number of
// vectors, through samples of its pad.
constexpr int32_t position_run = 2048;

// Runs stages(stretch) over the band's stretches, where stretch(n) is the
// stretch of plane n as a plane of one row.
template <class Stages>
void by_stretches(int16_t* const* p, const type2_context& context,
                  Stages stages) {
  const std::ptrdiff_t stride = padded_row_samples(context.plane_width);
  const int32_t row_end = loop_end(0, context.plane_width, plane_hints::padded);
  for (int32_t y = 0; y < context.plane_rows; ++y)
    for (int32_t k = 0; k < row_end; k += position_run) {
      const int32_t n = std::min(position_run, row_end - k);
      stages([&](int plane_index) {
        return packed_plane(p[plane_index] + y * stride + k, n, 1);
      });
    }
}

// The colour blend, the tone curves and the colour difference.
void develop_colour_side(int16_t* const* p, const type2_context& context) {
  by_stretches(p, context, [&](const auto& stretch) {
    type2_colour_blend(stretch(chroma_red_plane), stretch(chroma_green_plane),
                       stretch(chroma_blue_plane), stretch(green_detail_plane),
                       stretch(colour_hf_plane), context);
    type2_tone_curves(stretch(chroma_red_plane), stretch(chroma_green_plane),
                      stretch(chroma_blue_plane), context.tables, context);
    type2_colour_difference(stretch(luma_red_plane), stretch(luma_green_plane),
                            stretch(luma_blue_plane), stretch(chroma_red_plane),
                            stretch(chroma_green_plane),
                            stretch(chroma_blue_plane), stretch(luma_plane),
                            stretch(cb_plane), stretch(cr_plane), context,
                            colour_difference_hints::post_curve_samples);
  });
}

// The colour differences attenuated by luma and edge and through their
// curve, and the edge added to luma.
void attenuate_and_enhance(int16_t* const* p, const type2_context& context) {
  by_stretches(p, context, [&](const auto& stretch) {
    type2_chroma_luma_attenuate(stretch(luma_plane), stretch(cb_plane),
                                stretch(cr_plane), context,
                                chroma_hints::luma_12_bit);
    type2_chroma_edge_attenuate(stretch(edge_magnitude_plane),
                                stretch(cb_plane), stretch(cr_plane), context);
    type2_chroma_curve(stretch(cb_plane), stretch(cr_plane), context);
    type2_edge_enhance(stretch(luma_plane), stretch(edge_signal_plane), context,
                       edge_enhance_hints::luma_12_bit);
  });
}

}  // namespace

void type2_band_planes(const int16_t* raw, const type2_context& context,
                       int16_t* const* planes) {
  int16_t* const* p = planes;
  // The band's planes and raw windows, in padded rows.
  const std::ptrdiff_t plane_stride = padded_row_samples(context.plane_width);
  const std::ptrdiff_t window_stride = padded_row_samples(context.raw_columns);
  const auto band = [&](int n) -> plane {
    return {p[n], context.plane_width, context.plane_rows, plane_stride};
  };
  const plane raw_window = {p[raw_window_plane], context.raw_columns,
                            context.window_rows, window_stride};
  const plane filtered_window = {p[filtered_window_plane], context.raw_columns,
                                 context.window_rows, window_stride};
  type2_linearise(raw, raw_window, context.tables.linearise, context,
                  plane_hints::padded);

  // The linearised window holds samples in 0..4095 only, and so does the
  // median pre-filter's result; the directional filter's may leave that range.
  const_plane second_window = raw_window;
  demosaic_hints hints =
      demosaic_hints::raw_window_12_bit | demosaic_hints::padded_rows;
  if (context.prefilter_strength != 0 && context.prefilter_mode == 0) {
    type2_prefilter_median(
        raw_window, filtered_window, context,
        prefilter_hints::window_12_bit | prefilter_hints::padded_rows);
    second_window = filtered_window;
    hints = hints | demosaic_hints::second_window_12_bit;
  } else if (context.prefilter_strength != 0 && context.prefilter_mode == 1) {
    type2_prefilter_directional(
        raw_window, filtered_window, context,
        prefilter_hints::window_12_bit | prefilter_hints::padded_rows);
    second_window = filtered_window;
  } else {
    hints = hints | demosaic_hints::second_window_12_bit;
  }

  const bool luma_median = context.luma_median_detail_limit > 0 &&
                           context.luma_median_deviation_limit > 0;
  const bool chroma_median = context.chroma_median_detail_limit > 0 &&
                             context.chroma_median_deviation_limit > 0;
  if (luma_median || chroma_median)
    hints = hints | demosaic_hints::no_side_copies;
  type2_demosaic(
      raw_window, second_window,
      {{band(demosaic_red_plane), band(demosaic_green_plane),
        band(demosaic_blue_plane)},
       {band(luma_red_plane), band(luma_green_plane), band(luma_blue_plane)},
       {band(chroma_red_plane), band(chroma_green_plane),
        band(chroma_blue_plane)},
       band(green_detail_plane),
       band(h_block_detail_plane),
       band(v_block_detail_plane),
       band(colour_hf_plane)},
      context, hints);

  if (luma_median || chroma_median) {
    type2_median(band(demosaic_red_plane), band(luma_red_plane),
                 band(chroma_red_plane), band(green_detail_plane), context,
                 median_hints::twelve_bit);
    type2_median(band(demosaic_green_plane), band(luma_green_plane),
                 band(chroma_green_plane), band(green_detail_plane), context,
                 median_hints::twelve_bit);
    type2_median(band(demosaic_blue_plane), band(luma_blue_plane),
                 band(chroma_blue_plane), band(green_detail_plane), context,
                 median_hints::twelve_bit);
  }
  develop_colour_side(p, context);
  type2_edge_signal(band(luma_plane), band(green_detail_plane),
                    band(h_block_detail_plane), band(v_block_detail_plane),
                    band(edge_signal_plane), band(edge_magnitude_plane),
                    context, plane_hints::padded);
  attenuate_and_enhance(p, context);
  type2_chroma_prefilter(band(luma_plane), band(cb_plane), band(cr_plane),
                         band(demosaic_red_plane), band(demosaic_green_plane),
                         band(demosaic_blue_plane), context);
  type2_final_filters(band(demosaic_red_plane), band(demosaic_green_plane),
                      band(demosaic_blue_plane), band(luma_plane),
                      band(cb_plane), band(cr_plane), band(luma_red_plane),
                      band(luma_green_plane), band(luma_blue_plane), context,
                      context.first_band == 1 ? 0 : type2_context_rows);
}

void type2_process_band(const int16_t* raw, int16_t* out,
                        const type2_context& context, int16_t* const* planes) {
  type2_band_planes(raw, context, planes);
  type2_output(planes[luma_plane], planes[cb_plane], planes[cr_plane], out,
               context);
}

type2_pipeline::schedule type2_pipeline::schedule_for(
    const type2_context& context, int32_t bands_at_once) {
  // A band developed alone keeps the whole width, and the pool its size.
  const schedule whole{context.raw_columns};
  if (bands_at_once <= 1) return whole;
  std::size_t band_bytes = 0;
  for (int n = 0; n < type2_plane_count; ++n)
    band_bytes += buffer_samples(context, whole, n) * sizeof(int16_t);
  return static_cast<std::size_t>(bands_at_once) * band_bytes >
                 type2_shared_cache_bytes
             ? schedule{type2_tile_columns}
             : whole;
}

std::size_t type2_pipeline::buffer_samples(const type2_context& context,
                                           const schedule& bands, int buffer) {
  const tile_plan tiles(context, bands);
  if (tiles.tiles == 1 && buffer >= type2_plane_count) return 0;
  const int32_t width = tiles.widest();
  if (buffer == tile_window_buffer)
    return static_cast<std::size_t>(width) * type2_window_capacity_rows;
  if (buffer <= filtered_window_plane)
    return static_cast<std::size_t>(padded_row_samples(width)) *
           type2_window_capacity_rows;
  return static_cast<std::size_t>(padded_row_samples(width - 6)) *
         type2_plane_capacity_rows;
}

void type2_pipeline::clear_buffer(const type2_context& context,
                                  const schedule& bands, int buffer,
                                  int16_t* samples, std::size_t count) {
  if (tile_plan(context, bands).tiles > 1) {
    std::fill_n(samples, count, int16_t{0});
    return;
  }
  // A window row's pads follow each of its halves.
  const bool window = buffer <= filtered_window_plane;
  const int32_t width = window ? context.raw_columns : context.plane_width;
  const auto stride = static_cast<std::size_t>(padded_row_samples(width));
  const std::size_t halves = window ? 2 : 1;
  const std::size_t part = stride / halves;
  for (std::size_t row = 0; row + stride <= count; row += stride)
    for (std::size_t h = 0; h < halves; ++h) {
      const auto used = static_cast<std::size_t>(
          window ? half_columns(width, static_cast<int32_t>(h)) : width);
      std::fill(samples + row + h * part + used, samples + row + (h + 1) * part,
                int16_t{0});
    }
}

// Every later window starts at an odd raw row, so the row parity of the
// mosaic flips relative to the first window. A frame shorter than one full
// band is developed as a short first band.
void type2_pipeline::set_band(type2_context& band, const type2_context& call,
                              int32_t k, int32_t band_rows) {
  if (k == 0) {
    set_first_band(band, band_rows);
    band.raw_row_phase = call.raw_row_phase;
    band.demosaic_row_phase = call.demosaic_row_phase;
  } else {
    type2_set_later_band(band, type2_band_height * k, band_rows);
    band.raw_row_phase = static_cast<int16_t>(1 - call.raw_row_phase);
    band.demosaic_row_phase = static_cast<int16_t>(1 - call.demosaic_row_phase);
  }
}

int type2_pipeline::develop_band(const int16_t* raw, int16_t* out,
                                 const type2_context& band,
                                 const schedule& bands, int16_t* const* pool) {
  if (bands.tile_columns >= band.out_width)
    type2_process_band(raw, out, band, pool);
  else
    process_band_in_tiles(raw, out, band, tile_plan(band, bands), pool);
  return 1;
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
