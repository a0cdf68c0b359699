// Type-1 driver: develops a whole frame band by band.
#pragma once

#include <cstdint>

#include "common/band_driver.hpp"
#include "common/target.hpp"
#include "rawdev/rawdev.h"
#include "type1/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Index of each plane in the type-1 pool.
namespace type1_planes {
inline constexpr int red_plane = 0;
inline constexpr int green_plane = 1;
inline constexpr int blue_plane = 2;
inline constexpr int chroma_red_plane = 3;
inline constexpr int chroma_green_plane = 4;
inline constexpr int chroma_blue_plane = 5;
inline constexpr int sep_luma_plane = 6;
inline constexpr int sep_chroma1_plane = 7;
inline constexpr int sep_chroma2_plane = 8;
inline constexpr int luma_plane = 9;
inline constexpr int cb_plane = 10;
inline constexpr int cr_plane = 11;
inline constexpr int h_detail_plane = 12;
inline constexpr int v_detail_plane = 13;
inline constexpr int luma_detail_plane = 14;
inline constexpr int edge_level_plane = 15;
inline constexpr int count = 16;
}  // namespace type1_planes

// Output rows per full band.
inline constexpr int32_t type1_band_height = 10;

// Arguments as sig_proc_ex's first thirteen. Returns 1 on success, 0 on an
// allocation failure or when the callback asks to stop.
int type1_develop(const int16_t* raw, int32_t rows, int32_t columns,
                  int32_t red_gain, int32_t blue_gain, int32_t sharpness_mode,
                  int32_t tone_mode, int32_t exposure_gain, int32_t saturation,
                  const void* params, progress_fn progress,
                  void* progress_context, int16_t* out);

// The driver in pieces, for developing bands on several threads (each with
// a pool of its own); type1_develop is type1_begin, one pool and every band.
//
// Allocates the call's context and fills it from the arguments and the
// record; nullptr when memory runs out.
type1_context* type1_begin(int32_t columns, int32_t red_gain, int32_t blue_gain,
                           int32_t sharpness_mode, int32_t tone_mode,
                           int32_t exposure_gain, int32_t saturation,
                           const void* params);

// Sixteen planes of one row of the context's width, the row buffers of
// type1_process_band; nullptr when memory runs out, with nothing left
// allocated.
int16_t** type1_allocate_pool(const type1_context& context);
void type1_release_pool(int16_t** planes);

// Develops bands first .. last - 1 of the frame with one pool, reporting each
// to progress (when not null) as type1_develop does. The band geometry and
// row phase of band k follow from k alone, on a copy of context. Returns 1,
// or 0 when a stage cannot obtain memory or progress asks to stop.
int type1_develop_bands(const int16_t* raw, int32_t rows,
                        const type1_context& context, int16_t* const* planes,
                        int32_t first, int32_t last, progress_fn progress,
                        void* progress_context, int16_t* out);

// The pieces above as a table, for the threaded development.
extern const band_driver type1_band_driver;

// Points the context at the band of band_rows output rows that starts at
// output row first_row: its raw window starts at raw row first_row and has
// band_rows + 3 rows. Offsets are formed in 64 bits.
void type1_set_band(type1_context& context, int32_t first_row,
                    int32_t band_rows);

// Writes the band's output rows from its luma and colour-difference planes.
void type1_output(const int16_t* luma_plane, const int16_t* cb_plane,
                  const int16_t* cr_plane, int16_t* out,
                  const type1_context& context);

// One band row of type1_output: output pixel x comes from plane column x + 6.
void type1_output_row(const int16_t* luma_row, const int16_t* cb_row,
                      const int16_t* cr_row, int16_t* out_row,
                      const type1_context& context);

// Runs every stage over the band the context points at and writes its output
// rows; planes holds type1_planes::count buffers of at least plane_width
// samples. Returns 1, or 0 when a stage cannot obtain scratch memory (nothing
// of the band reaches out then).
int type1_process_band(const int16_t* raw, int16_t* out,
                       const type1_context& context, int16_t* const* planes);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
