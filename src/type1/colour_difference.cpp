/*
 * Applies the colour-difference matrix to a whole band in one flat loop, since each result depends
 * only on the six input samples at the same index.
 */
#include "type1/colour_difference.hpp"

#include <cstddef>

namespace rawdev {
inline namespace RAWDEV_TARGET {

void type1_colour_difference(const int16_t* __restrict red_plane,
                             const int16_t* __restrict green_plane,
                             const int16_t* __restrict blue_plane,
                             const int16_t* __restrict chroma_red_plane,
                             const int16_t* __restrict chroma_green_plane,
                             const int16_t* __restrict chroma_blue_plane,
                             int16_t* __restrict luma_plane,
                             int16_t* __restrict cb_plane,
                             int16_t* __restrict cr_plane,
                             const type1_context& context) {
  // Rows lie back to back without padding, so 10 rows of 96 columns are 960 consecutive samples in
  // each of the nine planes.
  const std::ptrdiff_t count =
      static_cast<std::ptrdiff_t>(context.band_rows) * context.plane_width;
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const type1_luma_chroma v = type1_colour_difference_sample(
        red_plane[i], green_plane[i], blue_plane[i], chroma_red_plane[i],
        chroma_green_plane[i], chroma_blue_plane[i], context);
    // Luma may be negative here, as the matrix caps only its top at 4095; Cb and Cr already lie
    // within -2048..2047, so their narrowing loses nothing.
    luma_plane[i] = static_cast<int16_t>(v.luma);
    cb_plane[i] = static_cast<int16_t>(v.cb);
    cr_plane[i] = static_cast<int16_t>(v.cr);
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
