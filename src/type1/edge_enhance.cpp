#include "type1/edge_enhance.hpp"

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "common/fixed.hpp"
#include "common/lanes.hpp"
#include "common/plane.hpp"
#include "common/primitives.hpp"
#include "type1/context.hpp"
#include "type1/falloff.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Colour by luma: modes 1..6 fall off at d/4 up to 8d; any other mode but 0
// removes the colour beyond the knee.
type1_falloff chroma_luma_falloff(int32_t mode) {
  if (mode == 0) return type1_falloff_constant(0);
  if (mode >= 1 && mode <= 6) return type1_falloff_from_quarter(mode);
  return type1_falloff_constant(128);
}

// Sharpening by luma: modes 1..5 fall off at d/4 up to 4d; any other mode
// keeps full strength.
type1_falloff sharpen_luma_falloff(int32_t mode) {
  if (mode >= 1 && mode <= 5) return type1_falloff_from_quarter(mode);
  return type1_falloff_constant(0);
}

// Detail term: a 1/16 gain times a detail sample, held in 16 bits.
inline int32_t detail_term(int32_t gain, int32_t detail) {
  return as16(mul32(gain, detail) / 16);
}

// A gain that fits 16 bits, split for 16-bit lanes as 16 high + low with
// low 0..15; sign is -1 for a negative gain, else 0.
struct detail_gain16 {
  int16_t gain;
  int16_t high;
  int16_t low;
  int16_t sign;
};

detail_gain16 split_gain(int32_t gain) {
  return {static_cast<int16_t>(gain), static_cast<int16_t>(gain >> 4),
          static_cast<int16_t>(gain & 15), static_cast<int16_t>(gain >> 15)};
}

// detail_term in 16-bit lanes. With the detail split likewise as
// 16 d_high + d_low, gain x detail / 16 floored is
// gain x d_high + high x d_low + (low x d_low) / 16, whose low 16 bits need
// only 16-bit products. A negative product (signs differ) that is not a
// multiple of 16 (low x d_low is not) moves one step up to the truncated
// quotient.
inline int16_t detail_term16(const detail_gain16& g, int16_t detail) {
  const auto d_high = static_cast<int16_t>(detail >> 4);
  const auto d_low = static_cast<int16_t>(detail & 15);
  const auto fraction = static_cast<int16_t>(g.low * d_low);
  const auto floored =
      static_cast<int16_t>(g.gain * d_high + g.high * d_low + (fraction >> 4));
  const auto negative = static_cast<int16_t>((detail >> 15) ^ g.sign);
  const auto inexact = static_cast<int16_t>(((fraction & 15) + 15) >> 4);
  return static_cast<int16_t>(floored + (negative & inexact));
}

// a + b + c clamped to -4096..4095, in 16-bit lanes. The sum is formed as
// 4 q + r from the quarters (floored) and the remainders 0..3 of the terms;
// a q beyond -1027..1024 puts the sum beyond the clamp either way, so q is
// held there first and 4 q + r then fits 16 bits.
inline int16_t clamped_sum16(int16_t a, int16_t b, int16_t c) {
  const auto q = static_cast<int16_t>((a >> 2) + (b >> 2) + (c >> 2));
  const auto r = static_cast<int16_t>((a & 3) + (b & 3) + (c & 3));
  const auto held = std::clamp(q, int16_t{-1027}, int16_t{1024});
  const auto sum = static_cast<int16_t>(4 * held + r);
  return std::clamp(sum, int16_t{-4096}, int16_t{4095});
}

// The usual case runs on lane16: the preset's gains fit 16 bits and the low
// 16 bits of both detail corings are not negative.
bool fits16(const type1_sharpen_preset& p, const type1_context& context) {
  const auto fits = [](int32_t g) { return g >= -32768 && g <= 32767; };
  return fits(p.h_gain) && fits(p.v_gain) && fits(p.luma_gain) &&
         as16(context.h_detail_coring) >= 0 &&
         as16(context.v_detail_coring) >= 0;
}

// The luma gains and the colour attenuation run in 16-bit lanes. Their
// settings are narrowed so that every gain stays exact for the ranges the
// record gives them: the sharpening knees and the dark colour knee 0..65535,
// the bright colour knee interpolated between 16-bit values (within +-2^26,
// so no excess beyond it wraps in 32 bits), both half-slope knees 0..2^20
// and the edge threshold not negative.

// A dark and a bright knee of the quarter-luma with the fall-off beyond each.
struct knee_pair16 {
  int16_t dark_knee;
  falloff16 dark;
  int16_t bright_knee;
  falloff16 bright;
};

// A knee beyond +-16384 acts on the quarter-luma (-8192..8191) as one at
// +-16384 does, and there the excess is exact in 16 bits.
int16_t narrowed_knee(int32_t knee) {
  return static_cast<int16_t>(std::clamp(knee, -16384, 16384));
}

// Gain of a quarter-luma q: full between the knees, falling off by the
// distance beyond either.
inline int16_t knee_gain16(int16_t q, const knee_pair16& k) {
  const int16_t below =
      type1_falloff_gain16(static_cast<int16_t>(k.dark_knee - q), k.dark);
  const int16_t above =
      type1_falloff_gain16(static_cast<int16_t>(q - k.bright_knee), k.bright);
  return q < k.dark_knee ? below : (q < k.bright_knee ? int16_t{128} : above);
}

// Beyond either knee the red colour difference grows at half slope. With
// knee_pos 0..32767 and knee_neg -32768..0 both sums with the knee fit 16
// unsigned bits where they are used.
inline int16_t half_slope16(int16_t cr, int16_t knee_pos, int16_t knee_neg) {
  const auto above =
      static_cast<int16_t>(static_cast<uint16_t>(cr + knee_pos) >> 1);
  const auto below =
      static_cast<int16_t>(-(static_cast<uint16_t>(-(cr + knee_neg)) >> 1));
  return cr > knee_pos ? above : (cr < knee_neg ? below : cr);
}

// The 32-bit coring of a second difference (-2047..2047), in 16-bit lanes:
// the two comparisons against the threshold and its negation, each held to
// just beyond the range of the difference, and the low 16 bits of the
// threshold, which are all that the stored result keeps of the 32-bit
// difference or sum.
struct second_difference_coring16 {
  int16_t above;
  int16_t below;
  int16_t amount;
};

second_difference_coring16 narrowed_coring(int32_t coring) {
  return {static_cast<int16_t>(std::clamp(coring, -2048, 2047)),
          static_cast<int16_t>(
              std::clamp(-int64_t{coring}, int64_t{-2048}, int64_t{2048})),
          static_cast<int16_t>(coring)};
}

[[gnu::noinline]] void second_difference_row(const int16_t* __restrict y,
                                             int16_t* __restrict detail,
                                             int16_t* __restrict level,
                                             int32_t width, int32_t end,
                                             second_difference_coring16 c) {
  for (int32_t j = 1; j < end; ++j) {
    const int16_t s =
        std::clamp(static_cast<int16_t>(2 * y[j] - y[j + 1] - y[j - 1]),
                   int16_t{-2047}, int16_t{2047});
    level[j] = static_cast<int16_t>(std::abs(s) >> 2);
    const auto above = static_cast<int16_t>(s - c.amount);
    const auto below = static_cast<int16_t>(s + c.amount);
    detail[j] = s > c.above ? above : (s < c.below ? below : int16_t{0});
  }
  for (const int32_t j : {0, width - 1}) {
    if (j < 0) continue;
    detail[j] = 0;
    level[j] = 0;
  }
}

// The sharpening settings of a call in 16-bit lanes.
struct sharpen16 {
  // Samples above the ceiling take its low 16 bits. In 16 bits: those at or
  // above the ceiling's successor, held to the 16-bit range; a ceiling above
  // it caps only 32767, to itself.
  int16_t cap_from, capped;
  // The knees come from 16-bit fields of the record; the gain is 0..128.
  knee_pair16 knees;
  detail_gain16 h_gain, v_gain, luma_gain;
  int16_t h_coring, v_coring;
};

sharpen16 sharpen_settings(const type1_sharpen_preset& preset,
                           const type1_context& context) {
  const int32_t ceiling = add32(mul32(context.luma_ceiling, 32), 3615);
  return {
      .cap_from = static_cast<int16_t>(
          std::clamp(int64_t{ceiling} + 1, int64_t{-32768}, int64_t{32767})),
      .capped = static_cast<int16_t>(ceiling >= 32767 ? 32767 : as16(ceiling)),
      .knees = {narrowed_knee(context.sharpen_dark_knee),
                type1_narrowed(sharpen_luma_falloff(context.sharpen_dark_mode)),
                narrowed_knee(context.sharpen_bright_knee),
                type1_narrowed(
                    sharpen_luma_falloff(context.sharpen_bright_mode))},
      .h_gain = split_gain(preset.h_gain),
      .v_gain = split_gain(preset.v_gain),
      .luma_gain = split_gain(preset.luma_gain),
      .h_coring = static_cast<int16_t>(context.h_detail_coring),
      .v_coring = static_cast<int16_t>(context.v_detail_coring)};
}

// The luma of one row capped, sharpened and clamped; on lane16 the detail
// terms are formed in 16 bits.
template <class Lane>
void enhance_row(int16_t* __restrict luma_plane,
                 const int16_t* __restrict h_detail_plane,
                 const int16_t* __restrict v_detail_plane,
                 const int16_t* __restrict luma_detail_plane, int32_t count,
                 const sharpen16& settings, const type1_sharpen_preset& preset,
                 const type1_context& context) {
  const sharpen16 s = settings;
  for (int32_t i = 0; i < count; ++i) {
    int16_t e;
    if constexpr (std::is_same_v<Lane, lane16>) {
      e = clamped_sum16(
          detail_term16(s.h_gain,
                        core16_nonnegative(h_detail_plane[i], s.h_coring)),
          detail_term16(s.v_gain,
                        core16_nonnegative(v_detail_plane[i], s.v_coring)),
          detail_term16(s.luma_gain, luma_detail_plane[i]));
    } else {
      const int32_t sum =
          detail_term(preset.h_gain,
                      core(h_detail_plane[i], context.h_detail_coring)) +
          detail_term(preset.v_gain,
                      core(v_detail_plane[i], context.v_detail_coring)) +
          detail_term(preset.luma_gain, luma_detail_plane[i]);
      e = static_cast<int16_t>(std::clamp(sum, -4096, 4095));
    }

    const int16_t y = luma_plane[i] >= s.cap_from ? s.capped : luma_plane[i];
    const int16_t g = knee_gain16(static_cast<int16_t>(y / 4), s.knees);
    const auto r = static_cast<int16_t>(scale16(e, g) + y);
    luma_plane[i] = std::clamp(r, int16_t{0}, int16_t{4095});
  }
}

// The colour attenuation of a call in 16-bit lanes.
struct attenuation16 {
  knee_pair16 knees;
  int16_t knee_pos;  // above it the red colour difference grows at half slope
  int16_t knee_neg;  // below it likewise (not positive)
  type1_threshold16 edge;
};

[[gnu::noinline]] void attenuate_row(const int16_t* __restrict luma_plane,
                                     int16_t* __restrict cb_plane,
                                     int16_t* __restrict cr_plane,
                                     const int16_t* __restrict edge_level_plane,
                                     int32_t count, attenuation16 s) {
  for (int32_t i = 0; i < count; ++i) {
    // Knee and edge gains are 0..128.
    const int16_t g1 =
        knee_gain16(static_cast<int16_t>(luma_plane[i] / 4), s.knees);
    const int16_t cb1 = scale16(cb_plane[i], g1);
    const int16_t cr1 = scale16(cr_plane[i], g1);
    const int16_t cr2 = half_slope16(cr1, s.knee_pos, s.knee_neg);
    const int16_t g2 = type1_threshold_gain16(edge_level_plane[i], s.edge);
    cb_plane[i] = scale16(cb1, g2);
    cr_plane[i] = scale16(cr2, g2);
  }
}

}  // namespace

void type1_luma_detail(const_plane luma, plane luma_detail, plane edge_level,
                       const type1_context& context, plane_hints hints) {
  const second_difference_coring16 coring =
      narrowed_coring(context.luma_detail_coring);
  const int32_t end = loop_end(1, luma.width - 1, hints);
  for (int32_t y = 0; y < luma.rows; ++y)
    second_difference_row(luma.row(y), luma_detail.row(y), edge_level.row(y),
                          luma.width, end, coring);
}

void type1_chroma_attenuate(const_plane luma, plane cb, plane cr,
                            const_plane edge_level,
                            const type1_context& context, plane_hints hints) {
  const attenuation16 s{
      .knees = {narrowed_knee(context.chroma_dark_knee),
                type1_narrowed(chroma_luma_falloff(context.chroma_dark_mode)),
                narrowed_knee(context.chroma_bright_knee),
                type1_narrowed(
                    chroma_luma_falloff(context.chroma_bright_mode))},
      .knee_pos =
          static_cast<int16_t>(std::min(context.cr_half_knee_pos, 32767)),
      .knee_neg =
          static_cast<int16_t>(-std::min(context.cr_half_knee_neg, 32768)),
      .edge = type1_narrowed_threshold(
          context.chroma_edge_threshold,
          type1_colour_level_falloff(context.chroma_edge_mode))};
  for (int32_t y = 0; y < luma.rows; ++y)
    attenuate_row(luma.row(y), cb.row(y), cr.row(y), edge_level.row(y),
                  loop_end(0, luma.width, hints), s);
}

void type1_edge_enhance(plane luma, const_plane h_detail, const_plane v_detail,
                        const_plane luma_detail, const type1_context& context,
                        plane_hints hints) {
  const int32_t mode = context.sharpness_mode;
  const type1_sharpen_preset preset =
      context.sharpen_preset[mode >= 1 && mode <= 4 ? mode : 0];
  const sharpen16 settings = sharpen_settings(preset, context);
  const auto enhance =
      fits16(preset, context) ? enhance_row<lane16> : enhance_row<lane32>;
  for (int32_t y = 0; y < luma.rows; ++y)
    enhance(luma.row(y), h_detail.row(y), v_detail.row(y), luma_detail.row(y),
            loop_end(0, luma.width, hints), settings, preset, context);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
