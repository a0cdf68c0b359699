/*
 * Checks the last two filter stages of a band. The pre-filter smooths colour differences along
 * each row and can average luma pairs; the final filters then run a vertical and a horizontal pass
 * over luma and over colour held as interleaved pairs. filter_band chains both stages, while
 * smaller helpers run one filter and expose its scratch plane, which holds the result of the
 * vertical pass. Expected values are fixed numbers, a second run under other conditions, or sums
 * recomputed in 64 bits.
 */
#include "type2/chroma_filters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "fixtures.hpp"

namespace rawdev {
namespace {

using test::at;
using test::band;
using test::band_context;
using test::make_plane;
using test::plane;
using test::set_identity_filters;

struct final_planes {
  plane luma, cb, cr;
};

// Both stages of a band, from the luma and colour-difference planes that the
// edge enhancement leaves.
final_planes filter_band(const plane& luma, const plane& cb, const plane& cr,
                         const type2_context& context, int32_t first_row = 0,
                         int16_t untouched = 0) {
  // Carry the first stage's output into the second, so the caller's planes stay unchanged and can
  // be compared later.
  plane pre_luma = make_plane(context), pre_cb = make_plane(context),
        pre_cr = make_plane(context);
  type2_chroma_prefilter(band(luma, context), band(cb, context),
                         band(cr, context), band(pre_luma, context),
                         band(pre_cb, context), band(pre_cr, context), context);
  // The fill value lets a caller see which samples the final filters wrote.
  final_planes out{make_plane(context, untouched),
                   make_plane(context, untouched),
                   make_plane(context, untouched)};
  plane pairs = make_plane(context), luma_scratch = make_plane(context),
        chroma_scratch = make_plane(context);
  type2_final_filters(band(pre_luma, context), band(pre_cb, context),
                      band(pre_cr, context), band(out.luma, context),
                      band(out.cb, context), band(out.cr, context),
                      band(pairs, context), band(luma_scratch, context),
                      band(chroma_scratch, context), context, first_row);
  return out;
}

TEST(Type2FinalFilters, IdentityProgrammeKeepsLumaAndLeftColourOfEachPair) {
  type2_context context = band_context(8, 6);
  set_identity_filters(context);
  plane luma = make_plane(context), cb = make_plane(context),
        cr = make_plane(context);
  for (size_t k = 0; k < luma.size(); ++k) {
    luma[k] = static_cast<int16_t>((k * 397) % 4096);
    // Odd columns hold constants unlike their left neighbours, so taking colour from the
    // right-hand column, or averaging the two, would fail.
    cb[k] = static_cast<int16_t>(k % 2 == 0 ? 10 + k : -20);
    cr[k] = static_cast<int16_t>(k % 2 == 0 ? -30 - k : 40);
  }
  const final_planes out = filter_band(luma, cb, cr, context);
  EXPECT_EQ(out.luma, luma);
  for (size_t k = 0; k < luma.size(); ++k) {
    // The width is even, so the parity of the index is that of the column: index 5 takes its
    // colour from index 4.
    const size_t left = k - k % 2;
    EXPECT_EQ(out.cb[k], cb[left]) << k;
    EXPECT_EQ(out.cr[k], cr[left]) << k;
  }
}

TEST(Type2FinalFilters, FromAFirstRowWritesOnlyRowsThereAndBelow) {
  type2_context context = band_context(12, 8);
  // Taps that differ and are mostly nonzero make each row depend on the three above it. A run that
  // starts at a later row must still read those rows, although it does not write them.
  const int16_t luma_v[4] = {1, -2, 3, 4}, luma_h[6] = {1, 0, -1, 2, 0, 3};
  const int16_t chroma_v[4] = {2, 1, 3, 1}, chroma_h[3] = {1, 2, 1};
  std::copy_n(luma_v, 4, context.luma_v_taps);
  std::copy_n(luma_h, 6, context.luma_h_taps);
  std::copy_n(chroma_v, 4, context.chroma_v_taps);
  std::copy_n(chroma_h, 3, context.chroma_h_taps);
  context.luma_v_shift = context.luma_h_shift = 2;
  context.chroma_v_shift = context.chroma_h_shift = 3;
  // Mode 2 also smooths the start-up rows and columns, so a run that took first_row for the top of
  // the band would give other values.
  context.vertical_filter_mode = context.horizontal_filter_mode = 2;
  plane luma = make_plane(context), cb = make_plane(context),
        cr = make_plane(context);
  for (size_t k = 0; k < luma.size(); ++k) {
    luma[k] = static_cast<int16_t>((k * 397) % 4096);
    cb[k] = static_cast<int16_t>((k * 211) % 4096 - 2048);
    cr[k] = static_cast<int16_t>(2047 - (k * 173) % 4096);
  }
  const final_planes whole = filter_band(luma, cb, cr, context);
  // Lies outside the output ranges of both luma (0..4095) and colour (-2048..2047), so it cannot
  // be mistaken for a result.
  const int16_t untouched = -12345;
  // 8 equals the number of rows, so that run must write nothing.
  for (int32_t first_row : {1, 3, 8}) {
    const final_planes part =
        filter_band(luma, cb, cr, context, first_row, untouched);
    // For row 3 of a 12-column plane this is index 36; everything before it must keep the fill
    // value.
    const size_t first = static_cast<size_t>(first_row * context.plane_width);
    for (size_t k = 0; k < luma.size(); ++k) {
      const bool written = k >= first;
      EXPECT_EQ(part.luma[k], written ? whole.luma[k] : untouched) << k;
      EXPECT_EQ(part.cb[k], written ? whole.cb[k] : untouched) << k;
      EXPECT_EQ(part.cr[k], written ? whole.cr[k] : untouched) << k;
    }
  }
}

TEST(Type2FinalFilters, OffsetOnlyGivesUniformClampedTint) {
  type2_context context = band_context(8, 5);
  set_identity_filters(context);
  context.chroma_offset_only = 1;
  const plane luma = make_plane(context, 1000), cb = make_plane(context, 300),
              cr = make_plane(context, -300);
  final_planes out = filter_band(luma, cb, cr, context);
  // The input colour of 300 and -300 is dropped completely, and with zero offsets nothing remains.
  EXPECT_EQ(out.cb, make_plane(context, 0));
  EXPECT_EQ(out.cr, make_plane(context, 0));
  // Offsets count in steps of 16: 3 gives 48, and -200 gives -3200, which is clamped to -2048.
  context.cb_offset = 3;
  context.cr_offset = -200;
  out = filter_band(luma, cb, cr, context);
  EXPECT_EQ(out.cb, make_plane(context, 48));
  EXPECT_EQ(out.cr, make_plane(context, -2048));
  // With the mode off, the same offset is added to the colour instead of replacing it: 300 + 48 =
  // 348.
  context.chroma_offset_only = 0;
  out = filter_band(luma, cb, cr, context);
  EXPECT_EQ(out.cb, make_plane(context, 348));
}

TEST(Type2FinalFilters, OddSampleCountStaysWithinPlanes) {
  // The seventh column has no right-hand partner, yet both its colour values must come through.
  type2_context context = band_context(7, 1);
  set_identity_filters(context);
  const plane luma = {1, 2, 3, 4, 5, 6, 7};
  const plane cb = {10, 11, 12, 13, 14, 15, 16};
  const plane cr = {-10, -11, -12, -13, -14, -15, -16};
  const final_planes out = filter_band(luma, cb, cr, context);
  EXPECT_EQ(out.luma, luma);
  EXPECT_EQ(out.cb, (plane{10, 10, 12, 12, 14, 14, 16}));
  EXPECT_EQ(out.cr, (plane{-10, -10, -12, -12, -14, -14, -16}));
}

plane prefiltered_cb(const plane& cb, int16_t mode) {
  // One row as wide as the input, with luma and the other colour plane at zero, so the result
  // depends on cb and the mode alone.
  type2_context context = band_context(static_cast<int16_t>(cb.size()), 1);
  context.chroma_filter_mode = mode;
  const plane zero = make_plane(context);
  plane luma = make_plane(context), out_cb = make_plane(context),
        out_cr = make_plane(context);
  type2_chroma_prefilter(band(zero, context), band(cb, context),
                         band(zero, context), band(luma, context),
                         band(out_cb, context), band(out_cr, context), context);
  return out_cb;
}

TEST(Type2ChromaPrefilter, ModesFilterInnerColumnsWithFlooringShifts) {
  // A single 16 spreads out into the filter's weights. Mode 1 averages a sample with its right
  // neighbour, mode 2 weighs 1 2 1 over 4, mode 3 weighs 1 3 3 1 over 8, mode 4 weighs four
  // samples equally and mode 5 weighs 1 2 2 2 1 over 8. The even-length filters reach one column
  // further to the right than to the left. Other modes copy.
  const plane impulse = {0, 0, 0, 0, 16, 0, 0, 0, 0, 0};
  struct {
    int16_t mode;
    plane out;
  } cases[] = {
      {0, impulse},
      {1, {0, 0, 0, 8, 8, 0, 0, 0, 0, 0}},
      {2, {0, 0, 0, 4, 8, 4, 0, 0, 0, 0}},
      {3, {0, 0, 2, 6, 6, 2, 0, 0, 0, 0}},
      {4, {0, 0, 4, 4, 4, 4, 0, 0, 0, 0}},
      {5, {0, 0, 2, 4, 4, 4, 2, 0, 0, 0}},
      {6, impulse},
      {-1, impulse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(prefiltered_cb(impulse, c.mode), c.out) << c.mode;
  // Half of -3 is floored to -2; a truncating division would give -1.
  EXPECT_EQ(prefiltered_cb({0, 0, 0, 0, -3, 0, 0, 0, 0, 0}, 1),
            (plane{0, 0, 0, -2, -2, 0, 0, 0, 0, 0}));
}

TEST(Type2ChromaPrefilter, OuterTwoColumnsOnEachSideAreCopied) {
  // Column 2 is filtered and reads its copied neighbour: (-16 + 0 + 0) / 4 = -4. Column 7 mirrors
  // it.
  const plane edges = {16, -16, 0, 0, 0, 0, 0, 0, -16, 16};
  EXPECT_EQ(prefiltered_cb(edges, 2),
            (plane{16, -16, -4, 0, 0, 0, 0, -4, -16, 16}));
}

TEST(Type2ChromaPrefilter, LumaPairModeAveragesWithRightNeighbour) {
  type2_context context = band_context(5, 1);
  const plane luma = {0, 10, 21, 30, 41}, zero = make_plane(context);
  plane out = make_plane(context), cb = make_plane(context),
        cr = make_plane(context);
  // Inner columns become the halved sum with the right neighbour: (10 + 21) / 2 = 15. The first
  // and last columns are copied, so column 0 stays 0 instead of becoming 5.
  context.luma_pair_mode = 1;
  type2_chroma_prefilter(band(luma, context), band(zero, context),
                         band(zero, context), band(out, context),
                         band(cb, context), band(cr, context), context);
  EXPECT_EQ(out, (plane{0, 15, 25, 35, 41}));
  // Only mode 1 averages; 2 is treated as off.
  context.luma_pair_mode = 2;
  type2_chroma_prefilter(band(luma, context), band(zero, context),
                         band(zero, context), band(out, context),
                         band(cb, context), band(cr, context), context);
  EXPECT_EQ(out, luma);
}

// A band of several rows is pre-filtered as each of its rows alone would be:
// no colour difference or luma pair reaches across a row end, for every
// filter mode, with and without luma pairs, and for rows too short to have
// inner columns.
TEST(Type2ChromaPrefilter, RowsOfABandFilteredAsEachAlone) {
  // With two columns copied at each side, widths 1, 3 and 4 have no inner column and width 5 has
  // exactly one.
  for (const int16_t width : {1, 3, 4, 5, 37}) {
    for (const int16_t mode : {0, 1, 2, 3, 4, 5}) {
      for (const int16_t pairs : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "width " << width << " mode " << mode
                                        << " pairs " << pairs);
        constexpr int16_t rows = 4;
        type2_context context = band_context(width, rows);
        context.chroma_filter_mode = mode;
        context.luma_pair_mode = pairs;
        context.cb_offset = 3;
        context.cr_offset = -5;
        plane luma = make_plane(context), cb = make_plane(context),
              cr = make_plane(context);
        for (size_t k = 0; k < luma.size(); ++k) {
          // Neighbouring samples differ strongly, also across a row end, so a read from the next
          // or previous row would change the result.
          luma[k] = static_cast<int16_t>((k * 1237 + 11) % 4096);
          cb[k] = static_cast<int16_t>((k * 733) % 4096 - 2048);
          cr[k] = static_cast<int16_t>((k * 2917 + 5) % 4096 - 2048);
        }
        plane out_luma = make_plane(context), out_cb = make_plane(context),
              out_cr = make_plane(context);
        type2_chroma_prefilter(band(luma, context), band(cb, context),
                               band(cr, context), band(out_luma, context),
                               band(out_cb, context), band(out_cr, context),
                               context);
        type2_context row_context = context;
        // The settings stay the same and only the height changes, so a difference can come only
        // from how rows are stepped through.
        row_context.plane_rows = 1;
        for (int i = 0; i < rows; ++i) {
          // Copies row i out of the band, so each single-row run gets planes that hold nothing
          // else.
          const auto row_of = [&](const plane& p) {
            return plane(p.begin() + i * width, p.begin() + (i + 1) * width);
          };
          const plane row_luma = row_of(luma), row_cb = row_of(cb),
                      row_cr = row_of(cr);
          plane alone_luma(width), alone_cb(width), alone_cr(width);
          type2_chroma_prefilter(
              band(row_luma, row_context), band(row_cb, row_context),
              band(row_cr, row_context), band(alone_luma, row_context),
              band(alone_cb, row_context), band(alone_cr, row_context),
              row_context);
          EXPECT_EQ(row_of(out_luma), alone_luma) << "row " << i;
          EXPECT_EQ(row_of(out_cb), alone_cb) << "row " << i;
          EXPECT_EQ(row_of(out_cr), alone_cr) << "row " << i;
        }
      }
    }
  }
}

// The scratch plane keeps the vertical result, so that pass can be checked before the horizontal
// one hides it.
struct luma_run {
  plane scratch, out;
};

luma_run luma_filters(const plane& source, const type2_context& context) {
  luma_run run{make_plane(context), make_plane(context)};
  type2_luma_filters(band(source, context), band(run.out, context),
                     band(run.scratch, context), context);
  return run;
}

plane chroma_filters(plane pairs, plane* scratch,
                     const type2_context& context) {
  // The filter works in place, so the pairs are taken by value and the filtered copy is returned.
  // The vertical result goes to the caller's scratch plane.
  type2_chroma_filters(band(pairs, context), band(*scratch, context), context);
  return pairs;
}

TEST(Type2LumaFilters, VerticalStartUpRowsByMode) {
  type2_context context = band_context(1, 4);
  set_identity_filters(context);
  // The four vertical taps need three rows above, so rows 0 to 2 follow the mode and only row 3
  // uses the taps. Mode 1 averages with the row above: (200 + 400) / 2 = 300. Mode 2 does so for
  // row 1 and uses 1 2 1 for row 2: (100 + 400 + 400) / 4 = 225. Modes 0 and 3 copy.
  const plane source = {100, 200, 400, 800};
  struct {
    int16_t mode;
    plane scratch;
  } cases[] = {{0, {100, 200, 400, 800}},
               {1, {100, 150, 300, 800}},
               {2, {100, 150, 225, 800}},
               {3, {100, 200, 400, 800}}};
  for (const auto& c : cases) {
    context.vertical_filter_mode = c.mode;
    EXPECT_EQ(luma_filters(source, context).scratch, c.scratch) << c.mode;
    // The same samples serve as colour pairs, because the colour filter shares these start-up
    // rules.
    plane scratch = make_plane(context);
    chroma_filters(source, &scratch, context);
    EXPECT_EQ(scratch, c.scratch) << c.mode;
  }
}

TEST(Type2LumaFilters, ProgrammableTapsReadRowsAboveAndColumnsLeft) {
  type2_context context = band_context(6, 4);
  set_identity_filters(context);
  const int16_t v[4] = {1, 2, 3, 4};
  for (int n = 0; n < 4; ++n) context.luma_v_taps[n] = v[n];
  plane source = make_plane(context);
  // Powers of ten keep the taps apart in the sum: 1 x 1 + 2 x 10 + 3 x 100 + 4 x 1000 = 4321. Tap
  // 0 therefore belongs to the row three above and tap 3 to the row itself.
  const int16_t rows[4] = {1, 10, 100, 1000};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 6; ++j) at(source, context, i, j) = rows[i];
  const luma_run run = luma_filters(source, context);
  EXPECT_EQ(at(run.scratch, context, 3, 0), 4321);
  // Column 0 is a start-up column and passes the vertical result on, but the final 12-bit clamp
  // still applies.
  EXPECT_EQ(at(run.out, context, 3, 0), 4095);

  context = band_context(6, 1);
  set_identity_filters(context);
  const int16_t h[6] = {1, 2, 3, 4, 5, 6};
  for (int n = 0; n < 6; ++n) context.luma_h_taps[n] = h[n];
  context.luma_h_shift = 1;
  // Column 5 is the first with five columns to its left. The sum is 1 + 4 + 9 + 16 + 25 + 36 = 91,
  // with tap 0 on the leftmost sample.
  EXPECT_EQ(luma_filters({1, 2, 3, 4, 5, 6}, context).out[5], 91 / 2);
}

TEST(Type2LumaFilters, ShiftsDivideTruncatingAndClampVerticalSum) {
  type2_context context = band_context(1, 5);
  set_identity_filters(context);
  context.luma_v_shift = 1;
  context.chroma_v_shift = 1;
  const plane source = {0, 0, 0, -3, 3};
  // Luma truncates toward zero, so -3 / 2 gives -1. The colour filter below floors the same value
  // to -2, so the two cannot share one shift.
  EXPECT_EQ(luma_filters(source, context).scratch, (plane{0, 0, 0, -1, 1}));
  plane scratch = make_plane(context);
  chroma_filters(source, &scratch, context);
  EXPECT_EQ(scratch, (plane{0, 0, 0, -2, 1}));

  context.luma_v_shift = 0;
  // 30 x 1000 = 30000 still fits in 16 bits, so this shows the vertical clamp of -8192..8191
  // without a wrap. The horizontal pass then narrows the range to 0..4095.
  context.luma_v_taps[3] = 30;
  const luma_run run = luma_filters({0, 0, 0, 1000, -1000}, context);
  EXPECT_EQ(run.scratch, (plane{0, 0, 0, 8191, -8192}));
  EXPECT_EQ(run.out, (plane{0, 0, 0, 4095, 0}));
}

TEST(Type2LumaFilters, HorizontalStartUpColumnsByMode) {
  type2_context context = band_context(6, 1);
  set_identity_filters(context);
  // Six taps leave columns 0 to 4 to the mode. Mode 1 averages with the left neighbour. Each
  // higher mode up to 4 uses a longer filter as soon as enough columns exist: 1 2 1 from column 2,
  // four equal weights from column 3, and 1 2 2 2 1 at column 4, where (0 + 16 + 32 + 80 + 80) / 8
  // = 26. Other modes copy.
  const plane source = {0, 8, 16, 40, 80, 100};
  struct {
    int16_t mode;
    plane out;
  } cases[] = {{0, {0, 8, 16, 40, 80, 100}}, {1, {0, 4, 12, 28, 60, 100}},
               {2, {0, 4, 8, 20, 44, 100}},  {3, {0, 4, 8, 16, 36, 100}},
               {4, {0, 4, 8, 16, 26, 100}},  {5, {0, 8, 16, 40, 80, 100}},
               {-1, {0, 8, 16, 40, 80, 100}}};
  for (const auto& c : cases) {
    context.horizontal_filter_mode = c.mode;
    EXPECT_EQ(luma_filters(source, context).out, c.out) << c.mode;
  }
}

TEST(Type2ChromaFilters, SecondPairStartUpAndProgrammableTaps) {
  type2_context context = band_context(6, 1);
  set_identity_filters(context);
  // Even and odd positions are two separate colour series, so filters step by two. Three taps
  // leave the first two pairs as start-up: the first is copied, and the second is copied, averaged
  // with the first or set to zero, depending on the mode. In mode 3, (10 + 31) / 2 floors to 20.
  const plane pairs = {10, 20, 31, 40, -51, 60};
  struct {
    int16_t mode;
    plane out;
  } cases[] = {{0, {10, 20, 31, 40, -51, 60}}, {2, {10, 20, 31, 40, -51, 60}},
               {3, {10, 20, 20, 30, -51, 60}}, {4, {10, 20, 20, 30, -51, 60}},
               {5, {10, 20, 0, 0, -51, 60}},   {-1, {10, 20, 0, 0, -51, 60}}};
  plane scratch = make_plane(context);
  for (const auto& c : cases) {
    context.horizontal_filter_mode = c.mode;
    EXPECT_EQ(chroma_filters(pairs, &scratch, context), c.out) << c.mode;
  }
  context.horizontal_filter_mode = 0;
  // Tap 0 goes to the oldest pair and tap 2 to the pair itself.
  const int16_t h[3] = {1, 1, 2};
  for (int n = 0; n < 3; ++n) context.chroma_h_taps[n] = h[n];
  context.chroma_h_shift = 2;
  const plane out = chroma_filters(pairs, &scratch, context);
  EXPECT_EQ(out[4], (10 + 31 - 102) >> 2);  // -16, a floor
  EXPECT_EQ(out[5], (20 + 40 + 120) >> 2);
}

// Programmable sums evaluated in 64 bits, for samples at the ends of the
// ranges the filters receive.
struct programme {
  // Ordered from the farthest sample to the current one; the length must match the context array
  // that it is copied into.
  std::vector<int16_t> taps;
  int16_t shift;
};

int16_t clamp16(int64_t v, int16_t low, int16_t high) {
  // Reduces to 16 bits first and clamps second, after the caller has applied the shift. 9 x 4095 =
  // 36855 halved is 18427, which clamps to 8191; wrapping before the shift would have given -8192
  // instead.
  return static_cast<int16_t>(
      std::clamp<int64_t>(static_cast<int16_t>(v), low, high));
}

// x points at the sample for tap 0. The stride is the plane width for a vertical sum, 1 along a
// luma row and 2 along a row of colour pairs.
int64_t weighted(const programme& p, const int16_t* x, int stride) {
  int64_t sum = 0;
  for (size_t n = 0; n < p.taps.size(); ++n)
    sum += int64_t{p.taps[n]} * x[static_cast<int>(n) * stride];
  return sum;
}

// Samples that take the extremes of low..high more often than not.
plane extreme_plane(const type2_context& context, int16_t low, int16_t high) {
  plane p = make_plane(context);
  // A fixed seed makes each run use the same samples, so a failure can be repeated.
  uint32_t state = 12345;
  for (int16_t& v : p) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so they are dropped before the remainders
    // are taken.
    const uint32_t r = state >> 8;
    v = r % 3 == 0   ? low
        : r % 3 == 1 ? high
                     : static_cast<int16_t>(low + static_cast<int32_t>(r >> 2) %
                                                      (high - low + 1));
  }
  return p;
}

// A vertical and a horizontal programme; their sums reach, or just pass, the
// 16-bit range for the samples that each pass receives.
struct filter_case {
  const char* what;
  programme vertical, horizontal;
};

TEST(Type2FinalFilters, ProgrammableSumsExactAroundSixteenBits) {
  const filter_case luma_cases[] = {
      {"8 x 4095, then 3 x 8192", {{8, 0, 0, 0}, 0}, {{1, 0, -1, 0, 0, 1}, 0}},
      {"9 x 4095", {{0, 0, 0, 9}, 1}, {{0, 0, 0, 0, 0, 1}, 0}},
      {"18 x 4095, then 5 x 8192",
       {{0, 0, -9, 9}, 1},
       {{1, 0, -1, 0, -2, 1}, 1}},
      {"4095, then 8 x 4095", {{0, 0, 0, 1}, 0}, {{1, 1, 1, 1, 2, 2}, 3}},
      {"halved, then 9 x 4095", {{0, 0, 1, 1}, 1}, {{1, 1, 1, 1, 2, -3}, 2}},
      {"mixed signs past 16 bits",
       {{-2, 3, -2, 2}, 1},
       {{-1, 1, 0, 0, 0, 1}, 0}},
      {"widest taps",
       {{31, -32, 31, -32}, 14},
       {{-32, 31, -32, 31, -32, 31}, 9}},
  };
  // 15 x 2048 = 30720 still fits in 16 bits, while 17 x 2048 = 34816 does not.
  const filter_case chroma_cases[] = {
      {"15 x 2048", {{0, 7, 0, 8}, 1}, {{5, 5, 5}, 0}},
      {"17 x 2048", {{9, 0, 8, 0}, 1}, {{1, 15, 1}, 3}},
      {"widest taps", {{15, 15, 15, 15}, 31}, {{15, 15, 15}, 4}},
  };
  // Large enough for several rows below the three start-up rows and several columns past the five
  // start-up columns.
  type2_context context = band_context(20, 7);
  set_identity_filters(context);
  const plane luma = extreme_plane(context, 0, 4095);
  const plane pairs = extreme_plane(context, -2048, 2047);
  const int w = context.plane_width;
  for (const filter_case& c : luma_cases) {
    std::copy(c.vertical.taps.begin(), c.vertical.taps.end(),
              context.luma_v_taps);
    std::copy(c.horizontal.taps.begin(), c.horizontal.taps.end(),
              context.luma_h_taps);
    context.luma_v_shift = c.vertical.shift;
    context.luma_h_shift = c.horizontal.shift;
    const luma_run run = luma_filters(luma, context);
    for (int i = 3; i < context.plane_rows; ++i)
      for (int j = 0; j < w; ++j) {
        // Starts three rows up, where tap 0 applies, and takes one sample per row.
        const int64_t v = weighted(c.vertical, &luma[(i - 3) * w + j], w);
        EXPECT_EQ(at(run.scratch, context, i, j),
                  clamp16(v / (int64_t{1} << c.vertical.shift), -8192, 8191))
            << c.what << ", row " << i << ", column " << j;
        // Columns 0 to 4 follow the start-up mode instead of the taps.
        if (j < 5) continue;
        // Uses the vertical result that the filter itself produced, so an error in one pass is not
        // reported again for the other.
        const int64_t h =
            weighted(c.horizontal, &run.scratch[i * w + j - 5], 1);
        EXPECT_EQ(at(run.out, context, i, j),
                  clamp16(h / (int64_t{1} << c.horizontal.shift), 0, 4095))
            << c.what << ", row " << i << ", column " << j;
      }
  }
  for (const filter_case& c : chroma_cases) {
    std::copy(c.vertical.taps.begin(), c.vertical.taps.end(),
              context.chroma_v_taps);
    std::copy(c.horizontal.taps.begin(), c.horizontal.taps.end(),
              context.chroma_h_taps);
    context.chroma_v_shift = c.vertical.shift;
    context.chroma_h_shift = c.horizontal.shift;
    plane scratch = make_plane(context);
    const plane out = chroma_filters(pairs, &scratch, context);
    for (int i = 3; i < context.plane_rows; ++i)
      for (int j = 0; j < w; ++j) {
        // Colour sums are shifted with a floor, unlike the truncating division used for luma
        // above.
        const int64_t v = weighted(c.vertical, &pairs[(i - 3) * w + j], w);
        EXPECT_EQ(at(scratch, context, i, j),
                  clamp16(v >> c.vertical.shift, -2048, 2047))
            << c.what << ", row " << i << ", column " << j;
        // Two earlier pairs are needed, so the taps apply from column 4.
        if (j < 4) continue;
        const int64_t h = weighted(c.horizontal, &scratch[i * w + j - 4], 2);
        EXPECT_EQ(at(out, context, i, j),
                  clamp16(h >> c.horizontal.shift, -2048, 2047))
            << c.what << ", row " << i << ", column " << j;
      }
  }
}

TEST(Type2LumaFilters, OutOfRangeShiftsStayDefined) {
  type2_context context = band_context(1, 4);
  set_identity_filters(context);
  // Shifting a 32-bit value by 40 is undefined in C++, so the filter has to bound the count before
  // using it.
  context.luma_v_shift = 40;  // acts as 14
  context.luma_v_taps[3] = 8;
  // 8 x 4095 = 32760, and divided by 2^14 it truncates to 1.
  EXPECT_EQ(luma_filters({0, 0, 0, 4095}, context).scratch[3], 1);
  context.chroma_v_shift = 40;  // acts as 31
  context.chroma_v_taps[3] = 1;
  plane scratch = make_plane(context);
  chroma_filters({0, 0, 0, -5}, &scratch, context);
  // A floor shift by 31 turns any small negative sum into -1, not 0.
  EXPECT_EQ(scratch[3], -1);
}

}  // namespace
}  // namespace rawdev
