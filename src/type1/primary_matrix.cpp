/*
 * Turns the separated planes into linear red, green and blue, row by row. The luma weights are
 * tested once per call to pick one of two row loops, which keeps that test out of the per-sample
 * work.
 */
#include "type1/primary_matrix.hpp"

#include <cstddef>

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// The true variant shifts where the false one divides, and they agree only for products that are
// not negative: -1 >> 8 is -1, but -1 / 256 is 0.
template <bool luma_in_range>
[[gnu::noinline]] void primary_row(const int16_t* __restrict sep_luma,
                                   const int16_t* __restrict sep_chroma1,
                                   const int16_t* __restrict sep_chroma2,
                                   int16_t* __restrict red,
                                   int16_t* __restrict green,
                                   int16_t* __restrict blue, int32_t count,
                                   const type1_context& context) {
  for (int32_t i = 0; i < count; ++i) {
    const type1_linear_rgb linear = type1_primary_sample<luma_in_range>(
        sep_luma[i], sep_chroma1[i], sep_chroma2[i], context);
    // Narrowing loses nothing, as each component is already clamped to 0..4095.
    red[i] = static_cast<int16_t>(linear.red);
    green[i] = static_cast<int16_t>(linear.green);
    blue[i] = static_cast<int16_t>(linear.blue);
  }
}

}  // namespace

// The separated luma comes from the separation, which bounds it to
// 0..32767: luma weights of 0..65535 take the shifted luma products.
void type1_primary_matrix(const_plane sep_luma, const_plane sep_chroma1,
                          const_plane sep_chroma2, plane red, plane green,
                          plane blue, const type1_context& context,
                          plane_hints hints) {
  const auto row = type1_luma_weights_in_range(context) ? primary_row<true>
                                                        : primary_row<false>;
  // The luma plane's width and rows govern all six planes, so the others must be at least as
  // large.
  const int32_t count = loop_end(0, sep_luma.width, hints);
  for (int32_t y = 0; y < sep_luma.rows; ++y)
    row(sep_luma.row(y), sep_chroma1.row(y), sep_chroma2.row(y), red.row(y),
        green.row(y), blue.row(y), count, context);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
