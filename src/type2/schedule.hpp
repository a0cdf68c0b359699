// The type-2 band schedule: the pool's planes and the band geometry, which
// stages a band step runs on which planes (the colour side in stretches),
// and where column tiles go.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/driver.hpp"
#include "common/target.hpp"
#include "rawdev/development.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// The pool's buffers, by index.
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
  // A buffer beyond the planes, allocated for bands developed in several
  // column tiles: a tile's raw window.
  tile_window_buffer = type2_plane_count,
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

// Bands developed on several threads at once share the processor's cache. A
// band developed alone is developed whole however wide, and so is each band
// while the whole bands in work fit type2_shared_cache_bytes, a typical
// last-level cache; beyond, each is developed in column tiles that keep its
// twenty planes in a core's own cache. Each tile owns about type2_tile_columns
// output columns and is developed as a narrow frame of its own: its window is
// copied out of the raw frame, and the columns it owns are copied into the
// output. The planes' border rules change a narrow frame's outputs at most two
// columns from its sides, so each tile is developed type2_tile_overlap output
// columns beyond every inner side, and those columns are left to its neighbour.
inline constexpr std::size_t type2_shared_cache_bytes = std::size_t{16} << 20;
inline constexpr int32_t type2_tile_columns = 2048;
inline constexpr int32_t type2_tile_overlap = 16;

// The type-2 pipeline as the driver sees it (common/driver.hpp): its context
// filled (type2/develop.cpp) and its bands scheduled (here). Its bands are
// developed whole, or in column tiles when the whole bands in work at once
// would not fit the cache they share.
struct type2_pipeline {
  using context = type2_context;
  struct schedule {
    // Output columns each column tile of a band owns, even and at least 2;
    // a tile as wide as the frame develops the band whole.
    int32_t tile_columns;
  };
  static constexpr int32_t band_height = type2_band_height;
  static constexpr int32_t lost_rows = 5;
  static constexpr int pool_buffers = type2_pool_count;

  // Expects a width the entry point accepts: even and at least 18.
  static void fill(type2_context& context, int32_t columns,
                   const settings& values, const void* params);
  static schedule schedule_for(const type2_context& context,
                               int32_t bands_at_once);
  // Twenty buffers of padded rows for the width, or, when the bands are
  // developed in several column tiles, for the widest tile and one more for
  // a tile's raw window, whose rows are packed as a frame's.
  static std::size_t buffer_samples(const type2_context& context,
                                    const schedule& bands, int buffer);
  // The planes' rows are padded, and the stages read the pads, which hold no
  // real sample, before they write them: the pads start as zeros. Bands
  // developed whole lay every plane out alike, so only their pads are
  // cleared; column tiles of different widths lay their rows out
  // differently, and their buffers are cleared whole.
  static void clear_buffer(const type2_context& context, const schedule& bands,
                           int buffer, int16_t* samples, std::size_t count);
  static void set_band(type2_context& band, const type2_context& call,
                       int32_t k, int32_t band_rows);
  static int develop_band(const int16_t* raw, int16_t* out,
                          const type2_context& band, const schedule& bands,
                          int16_t* const* pool);
};

// Writes the band's output rows from its luma and colour-difference planes.
void type2_output(const int16_t* luma_plane, const int16_t* cb_plane,
                  const int16_t* cr_plane, int16_t* out,
                  const type2_context& context);

// Points the context at a band whose first output row is first_row > 0 and
// which has output_rows rows; offsets are formed in 64 bits.
void type2_set_later_band(type2_context& context, int32_t first_row,
                          int32_t output_rows);

// Runs every stage over the band that context's geometry describes, reading
// the whole raw frame raw, up to the band's luma and colour-difference
// planes. planes holds type2_plane_count buffers.
void type2_band_planes(const int16_t* raw, const type2_context& context,
                       int16_t* const* planes);

// type2_band_planes, then type2_output into the whole output buffer out.
void type2_process_band(const int16_t* raw, int16_t* out,
                        const type2_context& context, int16_t* const* planes);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
