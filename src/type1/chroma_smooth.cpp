#include "type1/chroma_smooth.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "common/fixed.hpp"
#include "common/memory.hpp"
#include "common/primitives.hpp"
#include "type1/falloff.hpp"
#include "type1/row_filters.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Mode 0 never attenuates, 1..5 fall off at slopes 1..16, any other mode
// removes the colour at or beyond the threshold.
type1_falloff step_falloff(int32_t mode) {
  if (mode == 0) return type1_falloff_constant(0);
  if (mode >= 1 && mode <= 5) return type1_falloff_from_unit(mode);
  return type1_falloff_constant(128);
}

// Larger of the two neighbour steps, each sample scaled down on its own
// before the difference is taken.
inline int32_t max_step(int32_t centre, int32_t left, int32_t right,
                        int32_t unit) {
  const int32_t a = std::abs(centre / unit - left / unit);
  const int32_t b = std::abs(right / unit - centre / unit);
  return std::max(a, b);
}

struct step_settings {
  int32_t threshold;
  type1_falloff mode;
};

// The second colour difference of one row, attenuated where it jumps between
// neighbours (measured in units of 8); the end columns measure no step.
void suppress_chroma2_steps(const int16_t* __restrict c2,
                            int16_t* __restrict result, int32_t width,
                            const step_settings& s) {
  const auto at = [&](int32_t j, int32_t d) {
    const int32_t g = type1_threshold_gain(d, s.threshold, s.mode);
    result[j] = static_cast<int16_t>(mul32(g, c2[j]) / 128);
  };
  for (int32_t j = 1; j < width - 1; ++j)
    at(j, max_step(c2[j], c2[j - 1], c2[j + 1], 8));
  at(0, 0);
  if (width > 1) at(width - 1, 0);
}

// Both colour differences of one row smoothed 1-2-1 (sparing the end
// columns) and attenuated at luma steps two columns apart (measured in units
// of 32, not in the two columns at each end).
void suppress_luma_steps(const int16_t* __restrict luma,
                         const int16_t* __restrict c1,
                         const int16_t* __restrict chroma2_stepped,
                         int16_t* __restrict c1_result,
                         int16_t* __restrict c2_result, int32_t width,
                         const step_settings& s) {
  const auto store = [&](int32_t j, int32_t s1, int32_t s2, int32_t d) {
    const int32_t g = type1_threshold_gain(d, s.threshold, s.mode);
    c1_result[j] = static_cast<int16_t>(mul32(g, s1) / 128);
    c2_result[j] = static_cast<int16_t>(mul32(g, s2) / 128);
  };
  const auto smooth = [](const int16_t* c, int32_t j) {
    return (c[j - 1] + 2 * c[j] + c[j + 1]) / 4;
  };
  for (int32_t j = 2; j < width - 2; ++j)
    store(j, smooth(c1, j), smooth(chroma2_stepped, j),
          max_step(luma[j], luma[j - 2], luma[j + 2], 32));
  const auto border = [&](int32_t j) {
    const bool end = j == 0 || j == width - 1;
    store(j, end ? c1[j] : smooth(c1, j),
          end ? chroma2_stepped[j] : smooth(chroma2_stepped, j), 0);
  };
  const int32_t left_end = std::min(2, width);
  for (int32_t j = 0; j < left_end; ++j) border(j);
  for (int32_t j = std::max(left_end, width - 2); j < width; ++j) border(j);
}

using smooth_kernel = void (*)(int16_t*, int16_t*, int32_t);

// Mode 0 leaves the colour differences as they are.
smooth_kernel select_smooth(int32_t mode) {
  switch (mode) {
    case 0:
      return nullptr;
    case 1:
      return type1_row_filters::mean_right;
    case 2:
      return type1_row_filters::smooth_121;
    default:
      return type1_row_filters::smooth_12221;
  }
}

}  // namespace

int32_t type1_step_attenuation(int32_t d, int32_t threshold, int32_t mode) {
  return type1_threshold_gain(d, threshold, step_falloff(mode));
}

void type1_chroma_edge_suppress_row(const int16_t* sep_luma_row,
                                    int16_t* sep_chroma1_row,
                                    int16_t* sep_chroma2_row, int16_t* scratch1,
                                    int16_t* scratch2,
                                    const type1_context& context) {
  const int32_t width = context.plane_width;
  const step_settings chroma2_step{context.chroma2_step_threshold,
                                   step_falloff(context.chroma2_step_mode)};
  const step_settings luma_step{context.luma_step_threshold,
                                step_falloff(context.luma_step_mode)};
  suppress_chroma2_steps(sep_chroma2_row, scratch2, width, chroma2_step);
  suppress_luma_steps(sep_luma_row, sep_chroma1_row, scratch2, scratch1,
                      sep_chroma2_row, width, luma_step);
  std::copy_n(scratch1, std::max(width, 0), sep_chroma1_row);
}

void type1_chroma_smooth_row(int16_t* sep_chroma1_row, int16_t* sep_chroma2_row,
                             int16_t* scratch1, int16_t* scratch2,
                             const type1_context& context) {
  const smooth_kernel smooth = select_smooth(context.chroma_smooth_mode);
  if (smooth == nullptr) return;
  smooth(sep_chroma1_row, scratch1, context.plane_width);
  smooth(sep_chroma2_row, scratch2, context.plane_width);
}

int type1_chroma_edge_suppress(const int16_t* sep_luma_plane,
                               int16_t* sep_chroma1_plane,
                               int16_t* sep_chroma2_plane,
                               const type1_context& context) {
  const int32_t width = context.plane_width;
  const std::size_t row_samples = static_cast<std::size_t>(std::max(width, 0));
  int16_t* scratch1 = allocate_array<int16_t>(row_samples);
  if (scratch1 == nullptr) return 0;
  int16_t* scratch2 = allocate_array<int16_t>(row_samples);
  if (scratch2 == nullptr) {
    release(scratch1);
    return 0;
  }
  for (int32_t i = 0; i < context.band_rows; ++i) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(i) * width;
    type1_chroma_edge_suppress_row(
        sep_luma_plane + row, sep_chroma1_plane + row, sep_chroma2_plane + row,
        scratch1, scratch2, context);
  }
  release(scratch2);
  release(scratch1);
  return 1;
}

int type1_chroma_smooth(int16_t* sep_chroma1_plane, int16_t* sep_chroma2_plane,
                        const type1_context& context) {
  const int32_t width = context.plane_width;
  const std::size_t row_samples = static_cast<std::size_t>(std::max(width, 0));
  int16_t* scratch1 = allocate_array<int16_t>(row_samples);
  if (scratch1 == nullptr) return 0;
  int16_t* scratch2 = allocate_array<int16_t>(row_samples);
  if (scratch2 == nullptr) {
    release(scratch1);
    return 0;
  }
  for (int32_t i = 0; i < context.band_rows; ++i) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(i) * width;
    type1_chroma_smooth_row(sep_chroma1_plane + row, sep_chroma2_plane + row,
                            scratch1, scratch2, context);
  }
  release(scratch2);
  release(scratch1);
  return 1;
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
