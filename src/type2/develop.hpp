// Type-2 driver: develops a whole frame band by band.
#pragma once

#include <cstdint>

#include "common/band_driver.hpp"
#include "common/target.hpp"
#include "rawdev/rawdev.h"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// The driver's pool of plane buffers, by index.
enum type2_plane : int {
  raw_window_plane,
  filtered_window_plane,
  demosaic_red_plane,
  demosaic_green_plane,
  demosaic_blue_plane,
  luma_red_plane,
  luma_green_plane,
  luma_blue_plane,
  chroma_red_plane,
  chroma_green_plane,
  chroma_blue_plane,
  luma_plane,
  cb_plane,
  cr_plane,
  edge_signal_plane,
  green_detail_plane,
  edge_magnitude_plane,
  colour_hf_plane,
  h_block_detail_plane,
  v_block_detail_plane,
  type2_plane_count,
  // Two buffers beyond the planes, allocated for frames wider than one
  // tile: a tile's raw window and its output rows.
  tile_window_buffer = type2_plane_count,
  tile_out_buffer,
  type2_pool_count
};

// Full bands have ten output rows. A later band's window starts three raw
// rows above its first output row and ends five rows below its last, so its
// planes carry three rows of context above the band.
inline constexpr int32_t type2_band_height = 10;
inline constexpr int32_t type2_context_rows = 3;
inline constexpr int32_t type2_window_extra_rows = 5;
inline constexpr int32_t type2_window_capacity_rows =
    type2_band_height + type2_context_rows + type2_window_extra_rows;
inline constexpr int32_t type2_plane_capacity_rows =
    type2_band_height + type2_context_rows;

// Bands developed on several threads at once share the processor's cache,
// so each is developed in column tiles that keep its twenty planes in a
// core's own cache. Each tile owns about type2_tile_columns output columns
// and is developed as a narrow frame of its own: its window is copied out of
// the raw frame, and the columns it owns are copied into the output. The
// planes' border rules change a narrow frame's outputs at most two columns
// from its sides, so each tile is developed type2_tile_overlap output
// columns beyond every inner side, and those columns are left to its
// neighbour.
inline constexpr int32_t type2_tile_columns = 2048;
inline constexpr int32_t type2_tile_overlap = 16;

// Arguments as sig_proc_ex's first thirteen. Returns 1 on success, 0 on an
// allocation failure or when the callback asks to stop, and 0 without
// touching anything for columns below 17 or odd, or a null raw, params or
// out.
int type2_develop(const int16_t* raw, int32_t rows, int32_t columns,
                  int32_t red_gain, int32_t blue_gain, int32_t sharpness_mode,
                  int32_t tone_mode, int32_t exposure_gain, int32_t saturation,
                  const void* params, progress_fn progress,
                  void* progress_context, int16_t* out);

// Builds what is fixed for the call from the settings type2_read_params
// left: the linearisation and segment-curve tables.
void type2_prepare(type2_context& context);

// The driver in pieces, for developing bands on several threads (each with
// a pool of its own); type2_develop is type2_begin, one pool and every band.
//
// Allocates the call's context and fills it from the arguments and the
// record; nullptr, before allocating, for columns below 17 or odd or a null
// params, and nullptr when memory runs out.
type2_context* type2_begin(int32_t columns, int32_t red_gain, int32_t blue_gain,
                           int32_t sharpness_mode, int32_t tone_mode,
                           int32_t exposure_gain, int32_t saturation,
                           const void* params);

// Twenty buffers for the context's width, or, when its bands are developed
// in several column tiles, for the widest tile and two more for a tile's
// raw window and output rows; nullptr when memory runs out, with nothing
// left allocated.
int16_t** type2_allocate_pool(const type2_context& context);
void type2_release_pool(int16_t** planes);

// Develops bands first .. last - 1 of the frame with one pool, reporting each
// to progress (when not null) as type2_develop does. The band geometry and
// row phases of band j follow from j alone, on a copy of context, and its
// column tiles from the context's tile_columns (even and at least 2; the
// whole width after type2_begin, so one tile). The pool must be allocated
// after tile_columns is set. Returns 1, or 0 when progress asks to stop.
int type2_develop_bands(const int16_t* raw, int32_t rows,
                        const type2_context& context, int16_t* const* planes,
                        int32_t first, int32_t last, progress_fn progress,
                        void* progress_context, int16_t* out);

// The pieces above as a table, for the threaded development.
extern const band_driver type2_band_driver;

// Writes the band's output rows from its luma and colour-difference planes.
void type2_output(const int16_t* luma_plane, const int16_t* cb_plane,
                  const int16_t* cr_plane, int16_t* out,
                  const type2_context& context);

// Points the context at a band whose first output row is first_row > 0 and
// which has output_rows rows; offsets are formed in 64 bits.
void type2_set_later_band(type2_context& context, int32_t first_row,
                          int32_t output_rows);

// Every later window starts at an odd raw row, so the row parity of the
// mosaic flips relative to the first window: called once, after band 0.
void type2_invert_row_phases(type2_context& context);

// Runs every stage over the band that context's geometry describes, reading
// the whole raw frame raw and writing the band's rows into the whole output
// buffer out. planes holds type2_plane_count buffers.
void type2_process_band(const int16_t* raw, int16_t* out,
                        const type2_context& context, int16_t* const* planes);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
