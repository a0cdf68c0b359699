// Type-2 driver: develops a whole frame band by band.
#pragma once

#include <cstdint>

#include "rawdev/rawdev.h"
#include "type2/context.hpp"

namespace rawdev {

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
  type2_plane_count
};

// Arguments as sig_proc_ex's first thirteen. Returns 1 on success, 0 on an
// allocation failure or when the callback asks to stop, and 0 without
// touching anything for columns below 17 or odd, or a null raw, params or
// out.
int type2_develop(const int16_t* raw, int32_t rows, int32_t columns,
                  int32_t red_gain, int32_t blue_gain, int32_t sharpness_mode,
                  int32_t tone_mode, int32_t exposure_gain, int32_t saturation,
                  const void* params, progress_fn progress,
                  void* progress_context, int16_t* out);

// Runs every stage over the band that context's geometry describes, reading
// the whole raw frame raw and writing the band's rows into the whole output
// buffer out. planes holds type2_plane_count buffers.
void type2_process_band(const int16_t* raw, int16_t* out,
                        const type2_context& context, int16_t* const* planes);

}  // namespace rawdev
