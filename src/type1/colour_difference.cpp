#include "type1/colour_difference.hpp"

#include <cstddef>

#include "type1/primary_matrix.hpp"
#include "type1/tone_curves.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Luma, Cb and Cr of one linear sample: each colour rendered through both
// tone curves, then through the colour-difference matrix.
inline type1_luma_chroma toned_difference(const type1_linear_rgb& linear,
                                          const type1_context& context) {
  const type1_toned r = type1_tone_sample(linear.red, context);
  const type1_toned g = type1_tone_sample(linear.green, context);
  const type1_toned b = type1_tone_sample(linear.blue, context);
  return type1_colour_difference_sample(r.luma, g.luma, b.luma, r.colour,
                                        g.colour, b.colour, context);
}

// The tone look-ups take their indices from the linear rows and go straight
// into the colour-difference matrix.
[[gnu::noinline]] void toned_difference_row(
    const int16_t* __restrict red, const int16_t* __restrict green,
    const int16_t* __restrict blue, int16_t* __restrict luma,
    int16_t* __restrict cb, int16_t* __restrict cr, int32_t count,
    const type1_context& context) {
  for (int32_t i = 0; i < count; ++i) {
    const type1_luma_chroma v =
        toned_difference({red[i], green[i], blue[i]}, context);
    luma[i] = static_cast<int16_t>(v.luma);
    cb[i] = static_cast<int16_t>(v.cb);
    cr[i] = static_cast<int16_t>(v.cr);
  }
}

// The primary matrix and the toned colour differences of each sample in one
// pass: the linear values stay in the lanes as the tone look-ups' indices.
template <bool luma_in_range>
[[gnu::noinline]] void primary_difference_row(
    const int16_t* __restrict sep_luma, const int16_t* __restrict sep_chroma1,
    const int16_t* __restrict sep_chroma2, int16_t* __restrict luma,
    int16_t* __restrict cb, int16_t* __restrict cr, int32_t count,
    const type1_context& context) {
  for (int32_t i = 0; i < count; ++i) {
    const type1_luma_chroma v = toned_difference(
        type1_primary_sample<luma_in_range>(sep_luma[i], sep_chroma1[i],
                                            sep_chroma2[i], context),
        context);
    luma[i] = static_cast<int16_t>(v.luma);
    cb[i] = static_cast<int16_t>(v.cb);
    cr[i] = static_cast<int16_t>(v.cr);
  }
}

}  // namespace

void type1_primary_colour_difference(const_plane sep_luma,
                                     const_plane sep_chroma1,
                                     const_plane sep_chroma2, plane luma,
                                     plane cb, plane cr,
                                     const type1_context& context,
                                     plane_hints hints) {
  const auto row = type1_luma_weights_in_range(context)
                       ? primary_difference_row<true>
                       : primary_difference_row<false>;
  const int32_t count = loop_end(0, sep_luma.width, hints);
  for (int32_t y = 0; y < sep_luma.rows; ++y)
    row(sep_luma.row(y), sep_chroma1.row(y), sep_chroma2.row(y), luma.row(y),
        cb.row(y), cr.row(y), count, context);
}

void type1_colour_difference(const_plane red, const_plane green,
                             const_plane blue, plane luma, plane cb, plane cr,
                             const type1_context& context, plane_hints hints) {
  const int32_t count = loop_end(0, red.width, hints);
  for (int32_t y = 0; y < red.rows; ++y)
    toned_difference_row(red.row(y), green.row(y), blue.row(y), luma.row(y),
                         cb.row(y), cr.row(y), count, context);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
