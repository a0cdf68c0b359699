/*
 * Checks the two tone curves of a context, one for the luma path and one for the colour path.
 * type1_prepare_tone_curves must run first: it builds both curves from the preset that tone_mode
 * selects, and type1_tone_sample then looks up a linear value in both. Expected planes come from
 * through_curve, which calls the shared curve builder directly, or from fixed numbers.
 */
#include "type1/tone_curves.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "common/tone_curve.hpp"
#include "type1/fixtures.hpp"

namespace rawdev {
namespace {

// Linear intensities that probe the curve's ends, its one-lower identity
// entries and the peak of an over-strong curve.
const fixture::plane kLinear{0, 1, 33, 1024, 2783, 4095};

// The plain planes hold results of the luma curve, the chroma_ planes those of the colour curve.
struct rendered {
  fixture::plane red, green, blue, chroma_red, chroma_green, chroma_blue;
};

// Each linear sample of the three planes through both curves.
rendered render(const type1_context& context, const fixture::plane& red,
                const fixture::plane& green, const fixture::plane& blue) {
  // The colour planes are copies only to get the right size; the loop overwrites them.
  rendered r{red, green, blue, red, green, blue};
  for (auto [linear, chroma] :
       {std::pair{&r.red, &r.chroma_red}, std::pair{&r.green, &r.chroma_green},
        std::pair{&r.blue, &r.chroma_blue}}) {
    for (std::size_t k = 0; k < linear->size(); ++k) {
      // Both results are taken from one read of the linear sample, before the next line overwrites
      // it.
      const type1_toned toned = type1_tone_sample((*linear)[k], context);
      (*linear)[k] = static_cast<int16_t>(toned.luma);
      (*chroma)[k] = static_cast<int16_t>(toned.colour);
    }
  }
  return r;
}

rendered run_tone_curves(type1_context context,
                         const fixture::plane& linear = kLinear) {
  // Works on a by-value copy, so a test can change a preset and run again without curves left from
  // the earlier run.
  type1_prepare_tone_curves(context);
  return render(context, linear, linear, linear);
}

fixture::plane through_curve(const fixture::plane& linear, int32_t strength,
                             int32_t shape) {
  tone_table table{};
  // Strengths are in 64ths: 64 means 1.0 and -64 means -1.0.
  build_tone_curve(table, strength / 64.0, shape, 4095.0);
  fixture::plane out;
  for (int16_t v : linear) {
    // Table entries can leave the 12-bit range, so the clamp is applied on lookup here too.
    out.push_back(static_cast<int16_t>(std::clamp<int>(table[v], 0, 4095)));
  }
  return out;
}

// Presets whose curves all differ, so the one in use can be told apart.
type1_context preset_context() {
  type1_context context = fixture::band_context(3, 2);
  for (int32_t k = 0; k < 6; ++k) {
    // Luma strength, luma shape, chroma strength, chroma shape. Luma strengths are 16, 24 to 56
    // and chroma strengths 4, 12 to 44, so no two curves share a strength.
    context.tone_preset[k] = {8 * k + 16, 0, 8 * k + 4, 0};
  }
  return context;
}

TEST(ToneCurves, ModesOneToFiveSelectTheirPresetOthersPresetZero) {
  const struct {
    int32_t tone_mode, preset;
  } cases[] = {{0, 0}, {1, 1}, {3, 3}, {5, 5}, {6, 0}, {100, 0}, {-1, 0}};
  for (const auto& c : cases) {
    type1_context context = preset_context();
    context.tone_mode = c.tone_mode;
    const type1_tone_preset& p = context.tone_preset[c.preset];
    const rendered r = run_tone_curves(context);
    EXPECT_EQ(r.red, through_curve(kLinear, p.luma_strength, 0)) << c.tone_mode;
    EXPECT_EQ(r.chroma_blue, through_curve(kLinear, p.chroma_strength, 0))
        << c.tone_mode;
  }
}

TEST(ToneCurves, ColourPathStartsFromTheLinearValues) {
  type1_context context = fixture::band_context(3, 2);
  // Strength alone on the luma side and shape alone on the colour side. If the colour curve were
  // fed with toned luma values, the chroma planes would not match.
  context.tone_preset[0] = {64, 0, 0, 64};
  type1_prepare_tone_curves(context);
  const fixture::plane green{10, 20, 30, 40, 50, 60};
  const fixture::plane blue{4095, 3000, 2000, 1000, 100, 0};
  const rendered r = render(context, kLinear, green, blue);
  EXPECT_EQ(r.red, through_curve(kLinear, 64, 0));
  EXPECT_EQ(r.green, through_curve(green, 64, 0));
  EXPECT_EQ(r.blue, through_curve(blue, 64, 0));
  EXPECT_EQ(r.chroma_red, through_curve(kLinear, 0, 64));
  EXPECT_EQ(r.chroma_green, through_curve(green, 0, 64));
  EXPECT_EQ(r.chroma_blue, through_curve(blue, 0, 64));
}

TEST(ToneCurves, LumaFieldsLeaveTheColourPlanesAlone) {
  type1_context context = fixture::band_context(3, 2);
  context.tone_preset[0] = {64, 0, 32, 10};
  const rendered before = run_tone_curves(context);
  context.tone_preset[0].luma_strength = 0;
  context.tone_preset[0].luma_shape = 100;
  const rendered after = run_tone_curves(context);
  // Shows that the changed fields took effect; without it the equalities below could pass for the
  // wrong reason.
  EXPECT_NE(after.red, before.red);
  EXPECT_EQ(after.chroma_red, before.chroma_red);
  EXPECT_EQ(after.chroma_green, before.chroma_green);
  EXPECT_EQ(after.chroma_blue, before.chroma_blue);
}

TEST(ToneCurves, IdentitySettingsLowerSomeEntriesByOne) {
  const rendered r = run_tone_curves(fixture::band_context(3, 2));
  // 33 becomes 32 while the other probes keep their value, so a plain copy cannot stand in for the
  // identity curve.
  EXPECT_EQ(r.red, (fixture::plane{0, 1, 32, 1024, 2783, 4095}));
  EXPECT_EQ(r.chroma_red, r.red);
}

TEST(ToneCurves, ShadowRollOffMapsFullScaleTo4094) {
  type1_context context = fixture::band_context(3, 2);
  // Shapes 1 and 126 differ widely, yet both curves must end at 4094.
  context.tone_preset[0] = {64, 1, 64, 126};
  const rendered r = run_tone_curves(context);
  EXPECT_EQ(r.red[0], 0);
  EXPECT_EQ(r.red[5], 4094);
  EXPECT_EQ(r.chroma_red[5], 4094);
}

TEST(ToneCurves, LookedUpValuesClampToTwelveBits) {
  type1_context context = fixture::band_context(3, 2);
  // Strength 2.0 peaks at 4314 near 2783; strength -1.0 turns shadows
  // negative.
  context.tone_preset[0] = {128, 0, -64, 0};
  const rendered r = run_tone_curves(context);
  EXPECT_EQ(r.red[4], 4095);
  // Linear 1 falls below zero on the strength -1.0 curve and is clamped, while both ends of that
  // curve stay in place.
  EXPECT_EQ(r.chroma_red[1], 0);
  EXPECT_EQ(r.chroma_red[0], 0);
  EXPECT_EQ(r.chroma_red[5], 4095);
}

}  // namespace
}  // namespace rawdev
