// The type-1 band schedule: the pool's planes and the band geometry, and the
// band step that streams each row of a band through every stage.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/driver.hpp"
#include "common/plane.hpp"
#include "common/target.hpp"
#include "rawdev/development.hpp"
#include "type1/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Index of each plane in the type-1 pool.
namespace type1_planes {
inline constexpr int sep_luma_plane = 0;
inline constexpr int sep_chroma1_plane = 1;
inline constexpr int sep_chroma2_plane = 2;
inline constexpr int luma_plane = 3;
inline constexpr int cb_plane = 4;
inline constexpr int cr_plane = 5;
inline constexpr int h_detail_plane = 6;
inline constexpr int v_detail_plane = 7;
inline constexpr int luma_detail_plane = 8;
inline constexpr int edge_level_plane = 9;
inline constexpr int count = 10;
}  // namespace type1_planes

// Output rows per full band.
inline constexpr int32_t type1_band_height = 10;

// The type-1 pipeline as the driver sees it (common/driver.hpp): its context
// filled (type1/develop.cpp) and its bands scheduled (here). Its bands are
// streamed row by row through one row of each plane, so they need no
// schedule of their own.
struct type1_pipeline {
  using context = type1_context;
  struct schedule {};
  static constexpr int32_t band_height = type1_band_height;
  static constexpr int32_t lost_rows = 3;
  static constexpr int pool_buffers = type1_planes::count;

  static void fill(type1_context& context, int32_t columns,
                   const settings& values, const void* params);
  static schedule schedule_for(const type1_context&, int32_t) { return {}; }
  static std::size_t buffer_samples(const type1_context& context,
                                    const schedule&, int buffer);
  // The stages' row loops read the pads of padded rows before writing them:
  // each buffer, one padded row, starts as zeros.
  static void clear_buffer(const type1_context&, const schedule&, int,
                           int16_t* buffer, std::size_t samples) {
    std::fill_n(buffer, samples, int16_t{0});
  }
  static void set_band(type1_context& band, const type1_context& call,
                       int32_t k, int32_t band_rows);
  static int develop_band(const int16_t* raw, int16_t* out,
                          const type1_context& band, const schedule&,
                          int16_t* const* pool);
};

// Points the context at the band of band_rows output rows that starts at
// output row first_row: its raw window starts at raw row first_row and has
// band_rows + 3 rows. Offsets are formed in 64 bits.
void type1_set_band(type1_context& context, int32_t first_row,
                    int32_t band_rows);

// Writes a band's output rows from its luma and colour-difference planes:
// output row y, pixel x from plane row y, column x + 6, into the band's rows
// of out (the frame's output, advanced by any rows of the band already
// written).
void type1_output(const_plane luma, const_plane cb, const_plane cr,
                  int16_t* out, const type1_context& context);

// Runs every stage over the band the context points at and writes its output
// rows; planes holds type1_planes::count buffers of at least plane_width
// samples. Returns 1, or 0 when a stage cannot obtain scratch memory (nothing
// of the band reaches out then).
int type1_process_band(const int16_t* raw, int16_t* out,
                       const type1_context& context, int16_t* const* planes);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
