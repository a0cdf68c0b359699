#include "type2/colour_difference.hpp"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "common/fixed.hpp"
#include "common/lanes.hpp"
#include "common/primitives.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// A colour difference u (a 16-bit value) scaled by the saturation in 1/256,
// clamped to -2048..2047 and cored: core() as the distance from the dead
// zone's nearer edge, or from the value itself inside it. The lower edge is
// only reached when the value is below the upper one, so not for a threshold
// of -32768. On lane16 the saturation fits 16 bits.
template <class Lane>
struct saturation_settings;

template <>
struct saturation_settings<lane32> {
  int32_t saturation, coring, minus_coring;
};

template <>
struct saturation_settings<lane16> {
  signed_factor saturation;
  int16_t coring, minus_coring;
};

inline lane32 saturated(const saturation_settings<lane32>& s, int32_t u) {
  const int32_t x =
      min32(max32(quotient_as16_lane(mul32(u, s.saturation), 8), -2048), 2047);
  const int32_t edge = x >= s.coring         ? s.coring
                       : x <= s.minus_coring ? s.minus_coring
                                             : x;
  return sub32(x, edge);
}

inline lane16 saturated(const saturation_settings<lane16>& s, lane16 u) {
  const int16_t scaled = scaled_product<8>(u, s.saturation);
  const int16_t x = scaled < -2048 ? -2048 : scaled > 2047 ? 2047 : scaled;
  const int16_t edge = x >= s.coring         ? s.coring
                       : x <= s.minus_coring ? s.minus_coring
                                             : x;
  return static_cast<int16_t>(x - edge);
}

// The lane16 settings for a non-negative saturation and coring threshold:
// the scaled value keeps the sign of u, and the dead zone's edge is u held
// to -coring..coring.
struct narrow_saturation {
  uint16_t saturation;
  int16_t coring;
};

inline lane16 saturated(const narrow_saturation& s, lane16 u) {
  const int16_t scaled =
      with_sign(shifted_product<8>(magnitude16(u), s.saturation), sign16(u));
  const int16_t x = std::clamp(scaled, int16_t{-2048}, int16_t{2047});
  return core16_nonnegative(x, s.coring);
}

// A weighted sum in 1/512 as a 16-bit colour difference: the lane16 kernel
// keeps only the low 16 bits, the lane32 kernel reads them as signed.
template <class Lane>
inline Lane difference_as16(int32_t sum) {
  if constexpr (std::is_same_v<Lane, lane16>)
    return static_cast<int16_t>(shr32(sum, 9));
  else
    return shifted_as16_lane(sum, 9);
}

// The weights of the luma sum and of the two colour differences (16-bit
// values) and the luma offset, gathered once per call; held as 32 bits, the
// colour differences that do not fit 16 bits are weighted on 32-bit lanes
// directly.
struct colour_weights {
  int32_t luma_offset;
  int32_t luma_red, luma_green, luma_blue;
  int32_t cb_red, cb_blue, cr_red, cr_blue;
};

// Whether red minus green and blue minus green are known to fit 16 bits.
enum class difference_range : uint8_t { wide, narrow };

template <difference_range range>
inline int32_t colour_side_difference(int16_t a, int16_t b) {
  if constexpr (range == difference_range::narrow)
    return static_cast<int16_t>(a - b);
  else
    return a - b;
}

// A colour difference from red minus green and blue minus green and their
// weights (16-bit values), in 1/512. With both differences in 16 bits, the
// lane16 kernel takes the low 16 bits of the 32-bit sum from the halves of
// the products: the low halves added with their carry into the high halves,
// then bits 9 to 24.
template <class Lane, difference_range range>
inline Lane weighted_difference(int32_t dr, int32_t db, int32_t red_weight,
                                int32_t blue_weight) {
  if constexpr (std::is_same_v<Lane, lane16> &&
                range == difference_range::narrow) {
    const auto r = static_cast<int16_t>(dr), b = static_cast<int16_t>(db);
    const auto wr = static_cast<int16_t>(red_weight);
    const auto wb = static_cast<int16_t>(blue_weight);
    const auto low_red = static_cast<uint16_t>(r * wr);
    const auto low_blue = static_cast<uint16_t>(b * wb);
    const auto high_red = static_cast<uint16_t>((int32_t{r} * wr) >> 16);
    const auto high_blue = static_cast<uint16_t>((int32_t{b} * wb) >> 16);
    const auto low = static_cast<uint16_t>(low_red + low_blue);
    const auto carry = static_cast<uint16_t>(low < low_red);
    const auto high = static_cast<uint16_t>(high_red + high_blue + carry);
    return static_cast<int16_t>(static_cast<uint16_t>(high << 7) | (low >> 9));
  } else {
    return difference_as16<Lane>(
        add32(mul32(red_weight, dr), mul32(blue_weight, db)));
  }
}

// The low 16 bits of the luma sum's quotient by 1024, truncated toward zero,
// on 16-bit lanes. Each 32-bit product is its low and high halves; the low
// halves are added with their carries into the high ones. Bits 10 to 25 of
// the sum are its floored quotient, raised by one for a negative sum (its
// high half negative) that 1024 does not divide.
inline int16_t luma_quotient(int16_t r, int16_t g, int16_t b,
                             const colour_weights& w) {
  const auto wr = static_cast<int16_t>(w.luma_red);
  const auto wg = static_cast<int16_t>(w.luma_green);
  const auto wb = static_cast<int16_t>(w.luma_blue);
  const auto low_red = static_cast<uint16_t>(r * wr);
  const auto low_green = static_cast<uint16_t>(g * wg);
  const auto low_blue = static_cast<uint16_t>(b * wb);
  const auto high_red = static_cast<uint16_t>((int32_t{r} * wr) >> 16);
  const auto high_green = static_cast<uint16_t>((int32_t{g} * wg) >> 16);
  const auto high_blue = static_cast<uint16_t>((int32_t{b} * wb) >> 16);
  const auto low_rg = static_cast<uint16_t>(low_red + low_green);
  // A sum of low halves that did not wrap carries nothing.
  const auto kept_rg = static_cast<uint16_t>(low_red <= low_rg);
  const auto low = static_cast<uint16_t>(low_rg + low_blue);
  const auto kept_b = static_cast<uint16_t>(low_rg <= low);
  const auto high = static_cast<uint16_t>(high_red + high_green + high_blue +
                                          2 - kept_rg - kept_b);
  const auto floored =
      static_cast<uint16_t>(static_cast<uint16_t>(high << 6) | (low >> 10));
  const bool raise = static_cast<int16_t>(high) < 0 && (low & 1023) != 0;
  return static_cast<int16_t>(floored + raise);
}

template <class Lane, difference_range range, class Saturation>
[[gnu::noinline]] void colour_difference_kernel(
    const int16_t* __restrict luma_red, const int16_t* __restrict luma_green,
    const int16_t* __restrict luma_blue, const int16_t* __restrict chroma_red,
    const int16_t* __restrict chroma_green,
    const int16_t* __restrict chroma_blue, int32_t count,
    int16_t* __restrict luma, int16_t* __restrict cb, int16_t* __restrict cr,
    const colour_weights& weights, const Saturation chroma_gain) {
  const int32_t offset = weights.luma_offset;
  const int32_t cb_red_weight = weights.cb_red;
  const int32_t cb_blue_weight = weights.cb_blue;
  const int32_t cr_red_weight = weights.cr_red;
  const int32_t cr_blue_weight = weights.cr_blue;
  for (int32_t k = 0; k < count; ++k) {
    luma[k] = std::clamp(
        static_cast<int16_t>(
            luma_quotient(luma_red[k], luma_green[k], luma_blue[k], weights) +
            offset),
        int16_t{0}, int16_t{4095});

    const int32_t dr =
        colour_side_difference<range>(chroma_red[k], chroma_green[k]);
    const int32_t db =
        colour_side_difference<range>(chroma_blue[k], chroma_green[k]);
    const Lane u =
        weighted_difference<Lane, range>(dr, db, cb_red_weight, cb_blue_weight);
    const Lane v =
        weighted_difference<Lane, range>(dr, db, cr_red_weight, cr_blue_weight);
    cb[k] = static_cast<int16_t>(saturated(chroma_gain, u));
    cr[k] = static_cast<int16_t>(saturated(chroma_gain, v));
  }
}

// The saturation runs on lane16 when it fits 16 bits.
bool fits16(const type2_context& context) {
  return context.saturation == as16(context.saturation);
}

template <difference_range range>
void colour_difference_lanes(const int16_t* luma_red, const int16_t* luma_green,
                             const int16_t* luma_blue,
                             const int16_t* chroma_red,
                             const int16_t* chroma_green,
                             const int16_t* chroma_blue, int32_t count,
                             int16_t* luma, int16_t* cb, int16_t* cr,
                             const type2_context& context) {
  const int32_t coring = as16(mul32(4, context.chroma_coring));
  const int32_t saturation = context.saturation;
  const colour_weights weights{
      mul32(4, context.luma_offset), context.luma_red_weight,
      context.luma_green_weight,     context.luma_blue_weight,
      context.cb_red_weight,         context.cb_blue_weight,
      context.cr_red_weight,         context.cr_blue_weight};
  // A non-negative saturation and coring take the narrow settings.
  if (fits16(context) && saturation >= 0 && coring >= 0)
    colour_difference_kernel<lane16, range>(
        luma_red, luma_green, luma_blue, chroma_red, chroma_green, chroma_blue,
        count, luma, cb, cr, weights,
        narrow_saturation{static_cast<uint16_t>(saturation),
                          static_cast<int16_t>(coring)});
  else if (fits16(context))
    colour_difference_kernel<lane16, range>(
        luma_red, luma_green, luma_blue, chroma_red, chroma_green, chroma_blue,
        count, luma, cb, cr, weights,
        saturation_settings<lane16>{
            signed_factor_of(static_cast<int16_t>(saturation)),
            static_cast<int16_t>(coring),
            static_cast<int16_t>(as16(neg32(coring)))});
  else
    colour_difference_kernel<lane32, range>(
        luma_red, luma_green, luma_blue, chroma_red, chroma_green, chroma_blue,
        count, luma, cb, cr, weights,
        saturation_settings<lane32>{saturation, coring, neg32(coring)});
}

}  // namespace

void type2_colour_difference(
    const_plane luma_red_plane, const_plane luma_green_plane,
    const_plane luma_blue_plane, const_plane chroma_red_plane,
    const_plane chroma_green_plane, const_plane chroma_blue_plane,
    plane luma_plane, plane cb_plane, plane cr_plane,
    const type2_context& context, colour_difference_hints hints) {
  const int32_t count = run_samples(luma_red_plane);
  const auto lanes =
      has(hints, colour_difference_hints::post_curve_samples) &&
              context.tables.post_curve_high - context.tables.post_curve_low <=
                  32767
          ? colour_difference_lanes<difference_range::narrow>
          : colour_difference_lanes<difference_range::wide>;
  lanes(luma_red_plane.data, luma_green_plane.data, luma_blue_plane.data,
        chroma_red_plane.data, chroma_green_plane.data, chroma_blue_plane.data,
        count, luma_plane.data, cb_plane.data, cr_plane.data, context);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
