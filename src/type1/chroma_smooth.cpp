#include "type1/chroma_smooth.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/fixed.hpp"
#include "common/memory.hpp"
#include "common/primitives.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

std::size_t band_samples(const type1_context& context) {
  return static_cast<std::size_t>(context.plane_width) *
         static_cast<std::size_t>(context.band_rows);
}

// Larger of the two neighbour steps, each sample scaled down on its own
// before the difference is taken.
int32_t max_step(int32_t centre, int32_t left, int32_t right, int32_t unit) {
  const int32_t a = std::abs(centre / unit - left / unit);
  const int32_t b = std::abs(right / unit - centre / unit);
  return a > b ? a : b;
}

int32_t smooth_mode_result(const int16_t* c, int32_t j, int32_t mode) {
  switch (mode) {
    case 0:
      return c[j];
    case 1:
      return (c[j] + c[j + 1]) / 2;
    case 2:
      return (c[j - 1] + 2 * c[j] + c[j + 1]) / 4;
    default:
      return ((c[j - 2] + 2 * c[j - 1] + c[j]) / 4 +
              (c[j] + 2 * c[j + 1] + c[j + 2]) / 4) /
             2;
  }
}

void smooth_plane(const int16_t* plane, int16_t* result,
                  const type1_context& context) {
  const int32_t width = context.plane_width;
  for (int32_t i = 0; i < context.band_rows; ++i) {
    const int16_t* c = plane + static_cast<std::ptrdiff_t>(i) * width;
    int16_t* r = result + static_cast<std::ptrdiff_t>(i) * width;
    for (int32_t j = 0; j < width; ++j) {
      if (j < 2 || j > width - 3)
        r[j] = c[j];
      else
        r[j] = static_cast<int16_t>(
            smooth_mode_result(c, j, context.chroma_smooth_mode));
    }
  }
}

}  // namespace

int32_t type1_step_attenuation(int32_t d, int32_t threshold, int32_t mode) {
  if (d < threshold) return 128;
  const int32_t e = sub32(d, threshold);
  int32_t f = 128;
  if (mode == 0)
    f = 0;
  else if (mode >= 1 && mode <= 5)
    f = shl32(e, mode - 1);
  return falloff_gain(f);
}

int type1_chroma_edge_suppress(const int16_t* sep_luma_plane,
                               int16_t* sep_chroma1_plane,
                               int16_t* sep_chroma2_plane,
                               const type1_context& context) {
  const std::size_t samples = band_samples(context);
  int16_t* a = allocate_array<int16_t>(samples);
  if (a == nullptr) return 0;
  int16_t* b = allocate_array<int16_t>(samples);
  if (b == nullptr) {
    release(a);
    return 0;
  }

  const int32_t width = context.plane_width;
  // The second colour difference, attenuated where it jumps between
  // neighbours (measured in units of 8).
  for (int32_t i = 0; i < context.band_rows; ++i) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(i) * width;
    const int16_t* c2 = sep_chroma2_plane + row;
    int16_t* b_row = b + row;
    for (int32_t j = 0; j < width; ++j) {
      const int32_t d = (j == 0 || j == width - 1)
                            ? 0
                            : max_step(c2[j], c2[j - 1], c2[j + 1], 8);
      const int32_t g1 = type1_step_attenuation(
          d, context.chroma2_step_threshold, context.chroma2_step_mode);
      b_row[j] = static_cast<int16_t>(g1 * c2[j] / 128);
    }
  }

  // Both colour differences smoothed 1-2-1 and attenuated at luma steps two
  // columns apart (measured in units of 32).
  for (int32_t i = 0; i < context.band_rows; ++i) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(i) * width;
    const int16_t* c1 = sep_chroma1_plane + row;
    const int16_t* t = sep_luma_plane + row;
    const int16_t* b_row = b + row;
    int16_t* a_row = a + row;
    int16_t* c2 = sep_chroma2_plane + row;
    for (int32_t j = 0; j < width; ++j) {
      int32_t s1 = c1[j];
      int32_t s_b = b_row[j];
      if (j != 0 && j != width - 1) {
        s1 = (c1[j - 1] + 2 * c1[j] + c1[j + 1]) / 4;
        s_b = (b_row[j - 1] + 2 * b_row[j] + b_row[j + 1]) / 4;
      }
      const int32_t d =
          (j < 2 || j > width - 3) ? 0 : max_step(t[j], t[j - 2], t[j + 2], 32);
      const int32_t g2 = type1_step_attenuation(d, context.luma_step_threshold,
                                                context.luma_step_mode);
      a_row[j] = static_cast<int16_t>(g2 * s1 / 128);
      c2[j] = static_cast<int16_t>(g2 * s_b / 128);
    }
  }

  std::memcpy(sep_chroma1_plane, a, samples * sizeof(int16_t));
  release(b);
  release(a);
  return 1;
}

int type1_chroma_smooth(int16_t* sep_chroma1_plane, int16_t* sep_chroma2_plane,
                        const type1_context& context) {
  const std::size_t samples = band_samples(context);
  int16_t* smooth1 = allocate_array<int16_t>(samples);
  if (smooth1 == nullptr) return 0;
  int16_t* smooth2 = allocate_array<int16_t>(samples);
  if (smooth2 == nullptr) {
    release(smooth1);
    return 0;
  }

  smooth_plane(sep_chroma1_plane, smooth1, context);
  smooth_plane(sep_chroma2_plane, smooth2, context);
  std::memcpy(sep_chroma1_plane, smooth1, samples * sizeof(int16_t));
  std::memcpy(sep_chroma2_plane, smooth2, samples * sizeof(int16_t));

  release(smooth2);
  release(smooth1);
  return 1;
}

}  // namespace rawdev::inline RAWDEV_TARGET
