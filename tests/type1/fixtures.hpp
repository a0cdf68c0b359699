// Small bands for the type-1 stage tests: a context with a chosen geometry
// and every setting zero, and planes sized to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/plane.hpp"
#include "type1/context.hpp"
#include "type1/separate.hpp"

namespace rawdev::fixture {

using plane = std::vector<int16_t>;

// Geometry of a band of band_rows rows whose planes are plane_width wide, as
// the driver would set it for a frame of plane_width + 4 columns.
inline type1_context band_context(int16_t plane_width, int16_t band_rows) {
  type1_context context{};
  context.plane_width = plane_width;
  context.band_rows = band_rows;
  context.raw_columns = static_cast<int16_t>(plane_width + 4);
  context.window_rows = static_cast<int16_t>(band_rows + 3);
  context.out_width = static_cast<int16_t>(plane_width - 12);
  return context;
}

// A plane of the context's band filled with one value.
inline plane filled(const type1_context& context, int16_t value = 0) {
  return plane(static_cast<std::size_t>(context.plane_width) *
                   static_cast<std::size_t>(context.band_rows),
               value);
}

// A plane of the context's band as the stages take it.
inline rawdev::plane band(plane& p, const type1_context& context) {
  return packed_plane(p.data(), context.plane_width, context.band_rows);
}
inline rawdev::const_plane band(const plane& p, const type1_context& context) {
  return packed_plane(p.data(), context.plane_width, context.band_rows);
}

// Scratch rows of the context's plane width, as the band step lends them to
// the filtering stages.
struct scratch_rows {
  plane samples;
  explicit scratch_rows(const type1_context& context, int32_t rows = 3)
      : samples(static_cast<std::size_t>(context.plane_width) *
                static_cast<std::size_t>(rows)),
        width(context.plane_width),
        rows_(rows) {}
  rawdev::plane view() { return packed_plane(samples.data(), width, rows_); }

 private:
  int32_t width, rows_;
};

// The first stages of the context's band in turn, as the band step runs
// them: input gain, pre-filter and colour gains of the raw window, then the
// separation of every plane row.
inline void separate_band(const int16_t* raw, rawdev::plane sep_luma,
                          rawdev::plane sep_chroma1, rawdev::plane sep_chroma2,
                          rawdev::plane h_detail, rawdev::plane v_detail,
                          const type1_context& context) {
  const int32_t columns = context.raw_columns;
  plane gained(static_cast<std::size_t>(context.window_rows) * columns);
  plane prefiltered(gained.size());
  std::vector<int32_t> sums(4 * static_cast<std::size_t>(columns));
  const rawdev::plane coloured =
      packed_plane(gained.data(), columns, context.window_rows);
  const rawdev::plane filtered =
      packed_plane(prefiltered.data(), columns, context.window_rows);
  type1_input_gain(raw, coloured, context);
  type1_prefilter(coloured, filtered);
  type1_colour_gains(coloured, context);
  type1_separate(coloured, filtered,
                 type1_separation_sums::in(sums.data(), columns), 0, sep_luma,
                 sep_chroma1, sep_chroma2, h_detail, v_detail, context);
}

}  // namespace rawdev::fixture
