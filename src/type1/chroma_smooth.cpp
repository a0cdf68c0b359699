#include "type1/chroma_smooth.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "common/fixed.hpp"
#include "common/lanes.hpp"
#include "common/primitives.hpp"
#include "type1/falloff.hpp"
#include "type1/row_filters.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Larger of the two neighbour steps, each sample scaled down on its own
// before the difference is taken. In 16-bit lanes: the scaled samples lie
// within -4096..4095 and their differences within -8191..8191.
template <int16_t unit>
inline int16_t max_step(int16_t centre, int16_t left, int16_t right) {
  const auto c = static_cast<int16_t>(centre / unit);
  const auto a = static_cast<int16_t>(std::abs(c - left / unit));
  const auto b = static_cast<int16_t>(std::abs(right / unit - c));
  return std::max(a, b);
}

// The thresholds come from 16-bit fields of the record (0..65535), so the
// gains of steps of 0..8191 are exact in 16-bit lanes, 0..128.
type1_threshold16 step_settings(int32_t threshold, int32_t mode) {
  return type1_narrowed_threshold(threshold, type1_colour_level_falloff(mode));
}

// The second colour difference of one row, attenuated where it jumps between
// neighbours (measured in units of 8); the end columns measure no step.
void suppress_chroma2_steps(const int16_t* __restrict c2,
                            int16_t* __restrict result, int32_t width,
                            int32_t end, const type1_threshold16& s) {
  for (int32_t j = 1; j < end; ++j) {
    const int16_t d = max_step<8>(c2[j], c2[j - 1], c2[j + 1]);
    result[j] = scale16(c2[j], type1_threshold_gain16(d, s));
  }
  const int16_t flat = type1_threshold_gain16(0, s);
  result[0] = scale16(c2[0], flat);
  if (width > 1) result[width - 1] = scale16(c2[width - 1], flat);
}

// Both colour differences of one row smoothed 1-2-1 (sparing the end
// columns) and attenuated at luma steps two columns apart (measured in units
// of 32, not in the two columns at each end).
void suppress_luma_steps(const int16_t* __restrict luma,
                         const int16_t* __restrict c1,
                         const int16_t* __restrict chroma2_stepped,
                         int16_t* __restrict c1_result,
                         int16_t* __restrict c2_result, int32_t width,
                         int32_t end, const type1_threshold16& s) {
  using type1_row_filters::smooth121;
  for (int32_t j = 2; j < end; ++j) {
    const int16_t g = type1_threshold_gain16(
        max_step<32>(luma[j], luma[j - 2], luma[j + 2]), s);
    c1_result[j] = scale16(smooth121(c1[j - 1], c1[j], c1[j + 1]), g);
    c2_result[j] = scale16(smooth121(chroma2_stepped[j - 1], chroma2_stepped[j],
                                     chroma2_stepped[j + 1]),
                           g);
  }
  const int16_t flat = type1_threshold_gain16(0, s);
  const auto border = [&](int32_t j) {
    const bool end = j == 0 || j == width - 1;
    const int16_t s1 = end ? c1[j] : smooth121(c1[j - 1], c1[j], c1[j + 1]);
    const int16_t s2 =
        end ? chroma2_stepped[j]
            : smooth121(chroma2_stepped[j - 1], chroma2_stepped[j],
                        chroma2_stepped[j + 1]);
    c1_result[j] = scale16(s1, flat);
    c2_result[j] = scale16(s2, flat);
  };
  const int32_t left_end = std::min(2, width);
  for (int32_t j = 0; j < left_end; ++j) border(j);
  for (int32_t j = std::max(left_end, width - 2); j < width; ++j) border(j);
}

// Both steps of one row, through two scratch rows.
[[gnu::noinline]] void suppress_row(const int16_t* luma, int16_t* chroma1,
                                    int16_t* chroma2, int16_t* scratch1,
                                    int16_t* scratch2, int32_t width,
                                    plane_hints hints,
                                    type1_threshold16 chroma2_step,
                                    type1_threshold16 luma_step) {
  suppress_chroma2_steps(chroma2, scratch2, width,
                         loop_end(1, width - 1, hints), chroma2_step);
  suppress_luma_steps(luma, chroma1, scratch2, scratch1, chroma2, width,
                      loop_end(2, width - 2, hints), luma_step);
  std::copy_n(scratch1, std::max(width, 0), chroma1);
}

using smooth_kernel = void (*)(int16_t*, int16_t*, int32_t, plane_hints);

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
  return type1_threshold_gain(d, threshold, type1_colour_level_falloff(mode));
}

void type1_chroma_edge_suppress(const_plane sep_luma, plane sep_chroma1,
                                plane sep_chroma2, plane scratch,
                                const type1_context& context,
                                plane_hints hints) {
  const type1_threshold16 chroma2_step =
      step_settings(context.chroma2_step_threshold, context.chroma2_step_mode);
  const type1_threshold16 luma_step =
      step_settings(context.luma_step_threshold, context.luma_step_mode);
  for (int32_t y = 0; y < sep_luma.rows; ++y)
    suppress_row(sep_luma.row(y), sep_chroma1.row(y), sep_chroma2.row(y),
                 scratch.row(0), scratch.row(1), sep_luma.width, hints,
                 chroma2_step, luma_step);
}

void type1_chroma_smooth(plane sep_chroma1, plane sep_chroma2, plane scratch,
                         const type1_context& context, plane_hints hints) {
  const smooth_kernel smooth = select_smooth(context.chroma_smooth_mode);
  if (smooth == nullptr) return;
  for (int32_t y = 0; y < sep_chroma1.rows; ++y) {
    smooth(sep_chroma1.row(y), scratch.row(0), sep_chroma1.width, hints);
    smooth(sep_chroma2.row(y), scratch.row(1), sep_chroma1.width, hints);
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
