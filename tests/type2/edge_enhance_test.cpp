/*
 * Checks the two edge steps on small planes against results worked out by hand. type2_edge_signal
 * takes luma, a fine detail plane and two block detail planes, h and v, and fills a signed edge
 * and an edge level; type2_edge_enhance adds an edge plane to luma in place. The signal tests
 * start from signal_context, switch on the gains they need and call through run_signal, while the
 * enhance tests set a luma ceiling, knees and modes. Expected values rest on integer division that
 * truncates toward zero and, in places, on 16-bit wrapping. Rows of one sample pin down the
 * arithmetic; wide rows repeat the extreme cases where vector code runs.
 */
#include "type2/edge_enhance.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <utility>

#include "fixtures.hpp"

namespace rawdev {
namespace {

using test::band;
using test::band_context;
using test::make_plane;
using test::plane;

// Knee curves that pass every term unchanged.
type2_context signal_context(int16_t width) {
  type2_context context = band_context(width, 1);
  // Slopes count in eighths, so 8 is unity. Knees and limits count in steps of 4, so 1000 stands
  // for 4000 and terms within that range pass. The gains stay at 0 from band_context, so a term
  // adds nothing until a test sets its gain.
  context.fine_slope_pos = context.fine_slope_neg = 8;
  context.coarse_slope_pos = context.coarse_slope_neg = 8;
  context.fine_knee_pos = context.fine_knee_neg = 1000;
  context.coarse_knee_pos = context.coarse_knee_neg = 1000;
  context.fine_limit_pos = context.fine_limit_neg = 1000;
  context.coarse_limit_pos = context.coarse_limit_neg = 1000;
  return context;
}

// Here plane is the vector from test::plane; the using-declaration in this inner namespace hides
// rawdev::plane, the view type that band returns.
struct edge_run {
  plane signal, magnitude;
};

// Each input needs at least plane_width samples, because band builds a view from the context's
// size and not from the vector's. The outputs are sized first, so that the views written through
// stay valid during the call.
edge_run run_signal(const plane& luma, const plane& fine, const plane& h,
                    const plane& v, const type2_context& context) {
  edge_run out{make_plane(context), make_plane(context)};
  type2_edge_signal(band(luma, context), band(fine, context), band(h, context),
                    band(v, context), band(out.signal, context),
                    band(out.magnitude, context), context);
  return out;
}

// Needs a context one sample wide, since each input holds a single value. With the luma and coarse
// gains at 0, the result is the fine term alone.
int16_t fine_signal(int16_t d, const type2_context& context) {
  return run_signal({0}, {d}, {0}, {0}, context).signal[0];
}

TEST(Type2EdgeSignal, ZeroGainsGiveNoEdge) {
  const type2_context context = signal_context(4);
  const edge_run out = run_signal({0, 4095, 0, 4095}, {500, -500, 30, 1},
                                  {300, 2, -7, 9}, {-100, 50, 60, 70}, context);
  EXPECT_EQ(out.signal, plane(4, 0));
}

TEST(Type2EdgeSignal, LumaTermSkipsFirstAndLastColumn) {
  type2_context context = signal_context(5);
  // The gain counts in 32nds and follows the coring. Column 1 has 2 * 0 - 100 - 100 = -200, cored
  // by 20 to -180, and -180 * 16 / 32 = -90.
  context.luma_edge_gain = 16;
  context.luma_edge_coring = 5;  // threshold 20
  const plane zero = make_plane(context);
  const edge_run out =
      run_signal({100, 0, 100, 0, 100}, zero, zero, zero, context);
  EXPECT_EQ(out.signal, (plane{0, -90, 90, -90, 0}));
}

// The row ends have a second difference of 0, which a negative coring
// threshold still moves away from zero.
TEST(Type2EdgeSignal, RowEndsCoreAZeroSecondDifference) {
  type2_context context = signal_context(3);
  context.luma_edge_gain = 32;
  // Coring subtracts the threshold from a value that is not negative, so 0 - (-40) = 40, and the
  // gain of 32 keeps it. The inner column of this flat row gets the same 40.
  context.luma_edge_coring = -10;  // threshold -40
  const plane zero = make_plane(context);
  const edge_run out = run_signal({100, 100, 100}, zero, zero, zero, context);
  EXPECT_EQ(out.signal, (plane{40, 40, 40}));
}

// A negative knee of 8192 wraps to -32768 in 16 bits; its negation is
// +32768, so every value at or below the upper knee takes the lower slope.
TEST(Type2EdgeSignal, LowerKneeNegatedBeyond16Bits) {
  type2_context context = signal_context(1);
  context.fine_edge_gain = 32;
  context.fine_knee_neg = 8192;
  context.fine_slope_neg = 4;
  // The limit hides the large intermediate: for 0 the lower slope gives 32768 - 32768 * 4 / 8 =
  // 16384, which is cut to 40. Without the wrapped knee, 0 would stay 0.
  context.fine_limit_pos = 10;  // 40
  EXPECT_EQ(fine_signal(0, context), 40);
  EXPECT_EQ(fine_signal(-100, context), 40);
}

TEST(Type2EdgeSignal, LumaSecondDifferenceClampedTo2047BeforeCoring) {
  type2_context context = signal_context(3);
  context.luma_edge_gain = 32;
  const plane zero = make_plane(context);
  EXPECT_EQ(run_signal({0, 4095, 0}, zero, zero, zero, context).signal[1],
            1023);
  // The first check alone can't show the clamp, as the edge range also cuts 8190 to 1023. At a
  // quarter gain the clamped value gives 2047 / 4 = 511, whereas 8190 / 4 = 2047 would again end
  // at 1023.
  context.luma_edge_gain = 8;
  EXPECT_EQ(run_signal({0, 4095, 0}, zero, zero, zero, context).signal[1],
            2047 * 8 / 32);
}

TEST(Type2EdgeSignal, FineKneeShapesBeyondStrictKnees) {
  type2_context context = signal_context(1);
  context.fine_edge_gain = 32;
  context.fine_knee_pos = 10;  // 40
  context.fine_slope_pos = 4;
  context.fine_knee_neg = 10;
  context.fine_slope_neg = 16;
  context.fine_limit_pos = 11;  // 44
  context.fine_limit_neg = 100;
  // The knee value itself passes unchanged; only the part beyond it is scaled. So 42 gives 40 + 2
  // * 4 / 8 = 41, and 200 gives 40 + 80 = 120, which the limit cuts to 44. Below the lower knee
  // the slope of 16 doubles the excess: -50 gives -40 - 20 = -60.
  EXPECT_EQ(fine_signal(40, context), 40);
  EXPECT_EQ(fine_signal(42, context), 41);
  EXPECT_EQ(fine_signal(48, context), 44);
  EXPECT_EQ(fine_signal(200, context), 44);
  EXPECT_EQ(fine_signal(-40, context), -40);
  EXPECT_EQ(fine_signal(-50, context), -60);
  EXPECT_EQ(fine_signal(-41, context), -42);
}

TEST(Type2EdgeSignal, FineGainAndCoringTruncate) {
  type2_context context = signal_context(1);
  context.fine_edge_gain = 20;
  context.fine_edge_coring = 2;              // threshold 8
  EXPECT_EQ(fine_signal(20, context), 7);    // 12 * 20 / 32
  EXPECT_EQ(fine_signal(-20, context), -7);  // truncated toward zero
  EXPECT_EQ(fine_signal(8, context), 0);
}

TEST(Type2EdgeSignal, CoarseTermSumsSeparatelyScaledBlockDetails) {
  type2_context context = signal_context(1);
  // Each detail is cored and scaled with its own settings before the sum, and the knee acts on the
  // sum.
  context.coarse_h_gain = 16;
  context.coarse_h_coring = 5;
  context.coarse_v_gain = 32;
  context.coarse_v_coring = 5;
  context.coarse_knee_neg = 2;  // -8, slope 4
  context.coarse_slope_neg = 4;
  // h: 30 * 16 / 32 = 15; v: -30; c = -15 -> -8 + (-7 * 4) / 8 = -11.
  EXPECT_EQ(run_signal({0}, {0}, {50}, {-50}, context).signal[0], -11);
}

TEST(Type2EdgeSignal, SumClampedToEdgeRange) {
  type2_context context = signal_context(1);
  // Both terms stay below their knees and limits at 4000, so the sum of 2000 or -2000 reaches the
  // final clamp uncut.
  context.fine_edge_gain = context.coarse_h_gain = 32;
  EXPECT_EQ(run_signal({0}, {1000}, {1000}, {0}, context).signal[0], 1023);
  EXPECT_EQ(run_signal({0}, {-1000}, {-1000}, {0}, context).signal[0], -1024);
}

TEST(Type2EdgeSignal, EdgeLevelMixesFineTowardBlockDetail) {
  type2_context context = signal_context(1);
  struct {
    int16_t mix, level;
  } cases[] = {{0, 10}, {8, 20}, {16, 30}, {40, 30}, {-16, 10}, {-32, 30}};
  // The level is a quarter of the size of d + (h + v - d) * mix / 16. Mix 8 gives 40 + 80 * 8 / 16
  // = 80, so 20. Mix 40 acts like 16, but negative mixes have no such bound here: -32 gives 40 -
  // 160 = -120, so 30.
  for (const auto& c : cases) {
    context.edge_mix = c.mix;
    // d = 40, h + v = 120.
    EXPECT_EQ(run_signal({0}, {40}, {100}, {20}, context).magnitude[0], c.level)
        << c.mix;
  }
}

// Rows wide enough for the vectorised part of a row; every position of a
// row holds the same samples.
constexpr int16_t kWideRow = 40;

// The run below a lower knee of +32768 reaches 2^16 only for a term of
// -32768.
TEST(Type2EdgeSignal, ExtremeTermsBelowWrappedLowerKnee) {
  type2_context context = signal_context(kWideRow);
  context.fine_edge_gain = 32;
  context.fine_knee_neg = 8192;  // lower knee +32768
  context.fine_slope_neg = 4;
  struct {
    int16_t d, signal;
  } cases[] = {{-32768, 0}, {-32767, 1}, {-32760, 4}, {-32000, 384}};
  // For -32768 the distance to the knee is 65536, half of it is 32768, and 32768 - 32768 = 0. For
  // -32000 it is 32768 - 64768 / 2 = 384.
  const plane zero = make_plane(context);
  for (const auto& c : cases) {
    const edge_run out =
        run_signal(zero, make_plane(context, c.d), zero, zero, context);
    EXPECT_EQ(out.signal, make_plane(context, c.signal)) << c.d;
  }
}

// d = -32768 and h + v = 32767 lie 65535 apart.
TEST(Type2EdgeSignal, EdgeLevelOfDetailsAtOppositeEnds) {
  type2_context context = signal_context(kWideRow);
  struct {
    int16_t mix, level;
  } cases[] = {{0, 8192}, {8, 0}, {15, 7167}, {16, 8191}, {-16, 24575}};
  // The mix needs more than 16 bits: at -16 it is -32768 - 65535 = -98303, whose size over 4 is
  // 24575. At 8 the halved distance truncates to 32767, leaving -1 and a level of 0.
  for (const auto& c : cases) {
    context.edge_mix = c.mix;
    const edge_run out =
        run_signal(make_plane(context), make_plane(context, -32768),
                   make_plane(context, 32767), make_plane(context), context);
    EXPECT_EQ(out.magnitude, make_plane(context, c.level)) << c.mix;
  }
}

// Limits and knees that cross (the lower one above the upper) and negative
// gains keep their meaning: a clamp tests the upper limit first, a value
// above the upper knee takes its slope, a gain turns the sign.
TEST(Type2EdgeSignal, CrossedLimitsAndKneesAndNegativeGains) {
  struct {
    const char* name;
    void (*set)(type2_context&);
    int16_t d, h, signal;
  } cases[] = {
      {"fine limits crossed, below both",
       [](type2_context& c) {
         // A value of 0 is not above 40, so the upper limit lets it by, and being below 80 it is
         // raised to 80. The next case, 100, is stopped at 40 by the upper limit and is not raised
         // again.
         c.fine_edge_gain = 32;
         c.fine_limit_pos = 10;   // 40
         c.fine_limit_neg = -20;  // 80
       },
       0, 0, 80},
      {"fine limits crossed, above both",
       [](type2_context& c) {
         c.fine_edge_gain = 32;
         c.fine_limit_pos = 10;
         c.fine_limit_neg = -20;
       },
       100, 0, 40},
      {"coarse limits crossed",
       [](type2_context& c) {
         c.coarse_h_gain = 32;
         c.coarse_limit_pos = 10;
         c.coarse_limit_neg = -20;
       },
       0, 0, 80},
      {"fine knees crossed, above the upper one",
       [](type2_context& c) {
         // Here 0 lies above -40 and also below +40; the upper knee is tested first and gives -40
         // + 40 * 4 / 8 = -20. In the next case -100 is only below the lower knee: 40 - 140 * 4 /
         // 8 = -30.
         c.fine_edge_gain = 32;
         c.fine_knee_pos = -10;  // upper knee -40
         c.fine_slope_pos = 4;
         c.fine_knee_neg = -10;  // lower knee +40
         c.fine_slope_neg = 4;
       },
       0, 0, -20},
      {"fine knees crossed, below both",
       [](type2_context& c) {
         c.fine_edge_gain = 32;
         c.fine_knee_pos = -10;
         c.fine_slope_pos = 4;
         c.fine_knee_neg = -10;
         c.fine_slope_neg = 4;
       },
       -100, 0, -30},
      {"negative fine slope above the knee",
       [](type2_context& c) {
         // A negative slope folds the excess back: 40 + 60 * -8 / 8 = -20.
         c.fine_edge_gain = 32;
         c.fine_knee_pos = 10;  // 40
         c.fine_slope_pos = -8;
       },
       100, 0, -20},
      {"negative coarse slope below the knee",
       [](type2_context& c) {
         c.coarse_h_gain = 32;
         c.coarse_knee_neg = 10;  // -40
         c.coarse_slope_neg = -8;
       },
       0, -100, 20},
      {"negative fine gain", [](type2_context& c) { c.fine_edge_gain = -32; },
       40, 0, -40},
      {"negative coarse gain", [](type2_context& c) { c.coarse_h_gain = -16; },
       0, 50, -25},
  };
  for (const auto& c : cases) {
    // A fresh context for each case keeps the settings of one from reaching the next.
    type2_context context = signal_context(kWideRow);
    c.set(context);
    const plane zero = make_plane(context);
    const edge_run out = run_signal(zero, make_plane(context, c.d),
                                    make_plane(context, c.h), zero, context);
    EXPECT_EQ(out.signal, make_plane(context, c.signal)) << c.name;
  }
}

// A luma gain above one (32) scales second differences past 16 bits.
TEST(Type2EdgeSignal, LumaGainAboveOne) {
  type2_context context = signal_context(kWideRow);
  plane luma = make_plane(context);
  for (int32_t k = 0; k < kWideRow; ++k)
    luma[k] = static_cast<int16_t>(k % 2 * 400);
  const plane zero = make_plane(context);
  // Gain 40 gives a product of 32000, which still fits 16 signed bits; 41 gives 32800, which does
  // not, and 32800 / 32 = 1025 is then clamped.
  struct {
    int16_t gain, odd, even;  // second differences 800 and -800
  } cases[] = {{32, 800, -800},
               {40, 1000, -1000},
               {41, 1023, -1024},
               {100, 1023, -1024}};
  for (const auto& c : cases) {
    context.luma_edge_gain = c.gain;
    const edge_run out = run_signal(luma, zero, zero, zero, context);
    // Columns from the middle of the row have two neighbours; column 21 is odd and column 20 even.
    EXPECT_EQ(out.signal[kWideRow / 2 + 1], c.odd) << c.gain;
    EXPECT_EQ(out.signal[kWideRow / 2], c.even) << c.gain;
  }
}

// Needs a context of one sample. The call overwrites y, so the result is read from there.
int16_t enhance(int16_t luma, int16_t edge, const type2_context& context) {
  plane y = {luma}, e = {edge};
  type2_edge_enhance(band(y, context), band(e, context), context);
  return y[0];
}

type2_context enhance_context() {
  type2_context context = band_context(1, 1);
  context.luma_ceiling = 15;  // cap 4095
  // Knees are compared with a quarter of luma, at most 1023 here, so a knee of 2000 keeps the
  // bright rule out. The dark knee of 0 does the same for the dark rule.
  context.edge_bright_knee = 2000;
  return context;
}

TEST(Type2EdgeEnhance, BrightGainFallsOffByMode) {
  type2_context context = enhance_context();
  context.edge_bright_knee = 900;
  // Luma 3760 lies 40 beyond the knee.
  const int16_t expected[] = {3860, 3852, 3844, 3828, 3797, 3760, 3760, 3760};
  const int16_t modes[] = {0, 1, 2, 3, 4, 5, 6, -1};
  for (int n = 0; n < 8; ++n) {
    // The full gain is 128. Mode 0 takes nothing off; modes 1 to 5 take off the distance times
    // 1/4, 1/2, 1, 2 and 4. Mode 2 leaves 128 - 20 = 108, and 100 * 108 / 128 = 84. Mode 5 would
    // take off 160, so the gain stops at 0, and modes 6 and -1 add no edge either.
    context.edge_bright_mode = modes[n];
    EXPECT_EQ(enhance(3760, 100, context), expected[n]) << modes[n];
  }
  context.edge_bright_mode = 3;
  EXPECT_EQ(enhance(3600, 100, context), 3700);  // exactly at the knee
}

TEST(Type2EdgeEnhance, DarkGainAndDarkRuleWinsOverlap) {
  type2_context context = enhance_context();
  context.edge_dark_knee = 100;
  context.edge_dark_mode = 1;
  EXPECT_EQ(enhance(200, -64, context), 142);  // dd 50, gain 116
  EXPECT_EQ(enhance(400, -64, context), 336);  // at the knee: full gain
  context.edge_dark_knee = 500;
  context.edge_dark_mode = 3;
  context.edge_bright_knee = 100;
  context.edge_bright_mode = 0;
  // Luma 800 counts as 200, below the dark knee and above the bright one. The dark rule takes off
  // 300 and leaves no gain; the bright rule in mode 0 would have given 900.
  EXPECT_EQ(enhance(800, 100, context), 800);
}

TEST(Type2EdgeEnhance, CeilingCapsLumaButGainUsesUncappedLuma) {
  type2_context context = enhance_context();
  context.luma_ceiling = 0;  // cap 3615
  EXPECT_EQ(enhance(4000, 0, context), 3615);
  // The cap applies before the edge is added, so the sum may pass 3615 and is bounded by full
  // scale only.
  EXPECT_EQ(enhance(4000, 1023, context), 4095);
  context.edge_bright_knee = 950;
  context.edge_bright_mode = 3;
  // Uncapped luma counts as 1000, 50 beyond the knee, hence gain 78. The capped 3615 would count
  // as 903, below the knee, and keep the full gain.
  EXPECT_EQ(enhance(4000, 100, context), 3615 + 100 * 78 / 128);
  context.luma_ceiling = 14;
  context.edge_bright_mode = 0;
  EXPECT_EQ(enhance(4095, 0, context), 4063);
}

TEST(Type2EdgeEnhance, ResultStaysInIntensityRange) {
  const type2_context context = enhance_context();
  EXPECT_EQ(enhance(4095, 1023, context), 4095);
  EXPECT_EQ(enhance(0, -1024, context), 0);
  EXPECT_EQ(enhance(10, -3, context), 7);
}

// A bright knee of -32768 puts luma 400 (q = 100) 32868 beyond it: the
// reduction wraps to -32668 and the gain, 32796, passes 16 signed bits.
TEST(Type2EdgeEnhance, WrappedReductionGainAbove16SignedBits) {
  type2_context context = band_context(kWideRow, 1);
  context.luma_ceiling = 15;
  context.edge_dark_knee = context.edge_bright_knee = -32768;
  context.edge_bright_mode = 3;
  // An edge of 3 gives 3 * 32796 / 128 = 768, hence 1168. Read as a signed 16-bit value the gain
  // would be -32740 and the edge would turn its sign.
  for (const auto& [edge, luma] :
       {std::pair<int16_t, int16_t>{1, 656}, {-1, 144}, {3, 1168}}) {
    plane y = make_plane(context, 400);
    const plane e = make_plane(context, edge);
    type2_edge_enhance(band(y, context), band(e, context), context);
    EXPECT_EQ(y, make_plane(context, luma)) << edge;
  }
}

// On every luma of 0..4095, the hint that luma is 12-bit changes no result:
// caps below zero, at and above full scale, knees and rules of every kind.
TEST(Type2EdgeEnhance, TwelveBitLumaHintChangesNoResult) {
  const int16_t edges[] = {-1024, -300, -1, 0, 1, 77, 1023};
  // The row length must fit int16_t: seven edges give 28672, but an eighth would give 32768 and
  // overflow.
  constexpr auto n = static_cast<int16_t>(4096 * std::size(edges));
  type2_context context = band_context(n, 1);
  plane luma(n), edge(n);
  // Each edge value spans one block of 4096 columns, so that it meets every 12-bit luma once.
  for (int32_t k = 0; k < n; ++k) {
    luma[k] = static_cast<int16_t>(k % 4096);
    edge[k] = edges[k / 4096];
  }
  struct {
    int16_t ceiling, dark_knee, dark_mode, bright_knee, bright_mode;
  } cases[] = {{15, 100, 1, 900, 3},      {0, 500, 3, 100, 0},
               {-200, 0, 5, 1023, 2},     {14, -32768, 4, -32768, 3},
               {-113, 1023, 6, 32767, 5}, {200, 300, 2, 200, 1}};
  for (const auto& c : cases) {
    context.luma_ceiling = c.ceiling;
    context.edge_dark_knee = c.dark_knee;
    context.edge_dark_mode = c.dark_mode;
    context.edge_bright_knee = c.bright_knee;
    context.edge_bright_mode = c.bright_mode;
    // Both calls work in place, so each gets its own copy of the luma.
    plane general = luma, hinted = luma;
    type2_edge_enhance(band(general, context), band(edge, context), context);
    type2_edge_enhance(band(hinted, context), band(edge, context), context,
                       edge_enhance_hints::luma_12_bit);
    EXPECT_EQ(hinted, general)
        << c.ceiling << " " << c.dark_knee << " " << c.bright_knee;
  }
}

}  // namespace
}  // namespace rawdev
