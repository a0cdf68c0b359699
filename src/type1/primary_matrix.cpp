/*
 * Applies type1_primary_sample to a whole band in one flat loop, which relies on the rows of each
 * plane lying back to back, plane_width samples apart.
 */
#include "type1/primary_matrix.hpp"

#include <cstddef>

namespace rawdev {
inline namespace RAWDEV_TARGET {

// The planes must not overlap: __restrict promises this here, although the declaration in the
// header does not show it.
void type1_primary_matrix(int16_t* __restrict red_plane,
                          int16_t* __restrict green_plane,
                          int16_t* __restrict blue_plane,
                          const int16_t* __restrict sep_luma_plane,
                          const int16_t* __restrict sep_chroma1_plane,
                          const int16_t* __restrict sep_chroma2_plane,
                          const type1_context& context) {
  const std::ptrdiff_t count =
      static_cast<std::ptrdiff_t>(context.band_rows) * context.plane_width;
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    // Uses the default luma_in_range = false, so luma weights of any size or sign are accepted.
    const type1_linear_rgb rgb = type1_primary_sample(
        sep_luma_plane[i], sep_chroma1_plane[i], sep_chroma2_plane[i], context);
    // Each channel is already clamped to 0..4095, so the narrowing loses nothing.
    red_plane[i] = static_cast<int16_t>(rgb.red);
    green_plane[i] = static_cast<int16_t>(rgb.green);
    blue_plane[i] = static_cast<int16_t>(rgb.blue);
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
