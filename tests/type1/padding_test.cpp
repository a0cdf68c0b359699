// The type-1 stages on padded rows: whatever the pads hold, a padded call
// writes every real sample as the call on exact rows does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/plane.hpp"
#include "type1/chroma_smooth.hpp"
#include "type1/edge_enhance.hpp"
#include "type1/final_chroma_filter.hpp"
#include "type1/fixtures.hpp"
#include "type1/separate.hpp"

namespace rawdev {
namespace {

// Eight planes are needed because the smoothing case below reaches up to row 4 + 3 = 7.
constexpr int kPlanes = 8;
constexpr int kScratchRows = 3;

// kPlanes rows of width samples and kScratchRows of scratch, laid out
// either exactly (stride width) or padded with garbage in every pad.
struct rows {
  // Both count samples, not bytes. In the exact layout they are equal and there are no pads; in
  // the padded one the samples from width up to stride are noise in each row.
  int32_t width, stride;
  std::vector<int16_t> samples;

  rows(int32_t w, bool padded, uint32_t seed)
      : width(w),
        stride(padded ? padded_row_samples(w) : w),
        samples(static_cast<std::size_t>(stride) * (kPlanes + kScratchRows)) {
    // The generator depends on the seed alone, and unsigned arithmetic wraps by definition, so a
    // failing case repeats exactly. It advances for real samples too, although their value does
    // not use it.
    uint32_t state = seed;
    for (std::size_t k = 0; k < samples.size(); ++k) {
      state = state * 1664525u + 1013904223u;
      const auto column = static_cast<int32_t>(k % stride);
      // Real samples of the planes are the same in both layouts; pads and
      // scratch are noise.
      const auto noise = static_cast<int16_t>(state >> 16);
      // The value comes from the plane number and column, never from k itself, since k shifts with
      // the stride. Plane 2, column 3 holds (1954 + 393) % 5000 - 900 = 1447 in either layout. The
      // range is -900..4099, so stages meet negative samples as well.
      samples[k] = column < width && k / stride < kPlanes
                       ? static_cast<int16_t>(
                             ((k / stride) * 977 + column * 131) % 5000 - 900)
                       : noise;
    }
  }
  // A one-row view into the shared buffer: stages write straight into samples, and the view is
  // valid only while this object lives.
  plane row(int n) { return {samples.data() + n * stride, width, 1, stride}; }
  plane scratch() {
    // The scratch rows follow the last plane and start as noise, so a stage that read one before
    // writing it would give different results for different seeds.
    return {samples.data() + kPlanes * stride, width, kScratchRows, stride};
  }
  // Copies out the width real samples of one plane and leaves the pads behind, which makes the two
  // layouts comparable even though their strides differ.
  std::vector<int16_t> real(int n) const {
    const auto first = samples.begin() + n * stride;
    return {first, first + width};
  }
};

// Wraps one stage behind a common signature, so that the test can run it on either layout with the
// matching hint. The name only labels failures.
struct stage_case {
  std::string name;
  std::function<void(rows&, const type1_context&, plane_hints)> run;
};

// Gives the stages nonzero thresholds, knees and modes, because a setting left at zero could leave
// a branch without effect and the comparison would then prove little. The values lie inside the
// -900..4099 range of the test samples, so samples fall on both sides of the knees.
type1_context stage_context(int32_t width) {
  type1_context context = fixture::band_context(static_cast<int16_t>(width), 1);
  context.luma_detail_coring = 3;
  context.chroma_dark_knee = 400;
  context.chroma_dark_mode = 2;
  context.chroma_bright_knee = 3000;
  context.chroma_bright_mode = 4;
  context.chroma_edge_threshold = 40;
  context.chroma_edge_mode = 3;
  context.cr_half_knee_pos = 300;
  context.cr_half_knee_neg = 300;
  context.luma_ceiling = 100;
  context.sharpness_mode = 1;
  context.sharpen_preset[1] = {40, -24, 16};
  context.sharpen_dark_knee = 200;
  context.sharpen_dark_mode = 3;
  context.sharpen_bright_knee = 3500;
  context.sharpen_bright_mode = 2;
  context.chroma2_step_threshold = 30;
  context.chroma2_step_mode = 2;
  context.luma_step_threshold = 20;
  context.luma_step_mode = 1;
  context.final_luma_mode = 1;
  return context;
}

const stage_case cases[] = {
    {"luma detail",
     [](rows& r, const type1_context& c, plane_hints h) {
       type1_luma_detail(r.row(0), r.row(1), r.row(2), c, h);
     }},
    {"chroma attenuation",
     [](rows& r, const type1_context& c, plane_hints h) {
       type1_chroma_attenuate(r.row(0), r.row(1), r.row(2), r.row(3), c, h);
     }},
    {"edge enhancement",
     [](rows& r, const type1_context& c, plane_hints h) {
       type1_edge_enhance(r.row(0), r.row(1), r.row(2), r.row(3), c, h);
     }},
    {"chroma edge suppression",
     [](rows& r, const type1_context& c, plane_hints h) {
       type1_chroma_edge_suppress(r.row(0), r.row(1), r.row(2), r.scratch(), c,
                                  h);
     }},
    {"chroma smoothing",
     [](rows& r, const type1_context& c, plane_hints h) {
       // Each mode gets its own pair of planes, rows 2 and 5, then 3 and 6, then 4 and 7, so no
       // mode works on the output of another.
       for (const int32_t mode : {1, 2, 3}) {
         type1_context m = c;
         m.chroma_smooth_mode = mode;
         type1_chroma_smooth(r.row(1 + mode), r.row(4 + mode), r.scratch(), m,
                             h);
       }
     }},
    {"final filter",
     [](rows& r, const type1_context& c, plane_hints h) {
       // The modes run in sequence on shared planes: row 0 is luma for all five, and row 2 is the
       // second chroma plane of mode 1 and then the first of mode 2. Later modes therefore start
       // from filtered samples, and both layouts must run them in this order.
       for (const int32_t mode : {1, 2, 3, 4, 5}) {
         type1_context m = c;
         m.final_chroma_mode = mode;
         type1_final_chroma_filter(r.row(0), r.row(mode), r.row(mode + 1),
                                   r.scratch(), m, h);
       }
     }},
};

TEST(Type1Padding, PaddedRowsGiveTheRealSamplesOfExactRows) {
  // Widths 1 to 5 are shorter than the widest kernels or barely cover them, and 30 to 34 step
  // through either side of a multiple of 32, where whole blocks end and tails begin.
  for (const int32_t width : {1, 2, 3, 5, 13, 30, 31, 32, 33, 34, 63, 97}) {
    const type1_context context = stage_context(width);
    for (const stage_case& k : cases) {
      // Different seeds give the two objects different pads and scratch but equal real samples.
      // Both are built afresh for each stage because the stages change them in place.
      rows exact(width, false, 1), padded(width, true, 2);
      k.run(exact, context, plane_hints::none);
      k.run(padded, context, plane_hints::padded);
      // Input planes are compared along with outputs, so a padded call that altered a plane the
      // exact call leaves alone fails too.
      for (int n = 0; n < kPlanes; ++n)
        ASSERT_EQ(padded.real(n), exact.real(n))
            << k.name << ", width " << width << ", plane " << n;
    }
  }
}

// The separation reads four window rows and writes five plane rows; padded,
// its windows carry two vectors of noise beyond their last row. A window of
// 13-bit samples, here across the whole of -8192..4095, gives the same
// planes through 16-bit sums.
TEST(Type1Padding, PaddedSeparationGivesTheRealSamplesOfExactRows) {
  // The raw window is four columns wider than the planes, so these widths give 17, 31, 32, 33, 64
  // and 65 raw columns.
  for (const int32_t plane_width : {13, 27, 28, 29, 60, 61}) {
    type1_context context = stage_context(plane_width);
    context.raw_columns = static_cast<int16_t>(plane_width + 4);
    context.window_rows = 4;
    context.sep_luma_mode = 3;
    context.detail_bright_knee = 3000;
    context.detail_bright_mode = 2;
    context.sep_chroma_limit = 32767;
    context.chroma1_luma_weight = 100;
    context.chroma2_luma_weight = -60;
    for (int c = 0; c < 4; ++c) {
      context.chroma1_weight[c] = 20 + 7 * c;
      context.chroma2_weight[c] = 30 - 5 * c;
      context.colour_knee[c] = 200;
    }
    const int32_t columns = context.raw_columns;
    const std::size_t window = 4 * static_cast<std::size_t>(columns);
    // Noise, so that no difference of sums vanishes.
    uint32_t state = 17;
    // Returns a number from 0 to values - 1, so noise(12288) - 8192 spans exactly -8192..4095. The
    // shift drops the lowest bits, which repeat quickly in this kind of generator.
    const auto noise = [&state](int32_t values) {
      state = state * 1664525u + 1013904223u;
      return static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(values));
    };
    std::vector<int16_t> samples(window), prefiltered(window);
    for (std::size_t k = 0; k < window; ++k) {
      samples[k] = static_cast<int16_t>(noise(12288) - 8192);
      prefiltered[k] = static_cast<int16_t>(noise(4096));
    }
    // Pins both ends of the range, which random samples might miss.
    samples[0] = -8192;
    samples[window - 1] = 4095;
    std::vector<int16_t> expected;
    for (const bool pad : {false, true}) {
      for (const bool narrow : {false, true}) {
        // The window rows stay packed at the raw column count even in the padded runs; the extra
        // samples come only after the fourth row. The planes, by contrast, are padded row by row.
        std::vector<int16_t> coloured(window + (pad ? 2 * vector_samples : 0),
                                      int16_t{-7777});
        std::vector<int16_t> filtered = coloured;
        std::copy(samples.begin(), samples.end(), coloured.begin());
        std::copy(prefiltered.begin(), prefiltered.end(), filtered.begin());
        const int32_t stride = pad ? padded_row_samples(columns) : columns;
        // The sum rows are as long as the stride, so padded runs have room to write beyond the
        // last real column.
        std::vector<int32_t> sums(4 * static_cast<std::size_t>(stride), 12345);
        std::vector<int16_t> narrow_sums(2 * static_cast<std::size_t>(stride),
                                         int16_t{-999});
        rows planes(plane_width, pad, 3);
        type1_separate(
            packed_plane<const int16_t>(coloured.data(), columns, 4),
            packed_plane<const int16_t>(filtered.data(), columns, 4),
            type1_separation_sums::in(sums.data(), stride, narrow_sums.data()),
            0, planes.row(0), planes.row(1), planes.row(2), planes.row(3),
            planes.row(4), context,
            pad ? plane_hints::padded : plane_hints::none,
            narrow ? separation_hints::window_13_bit : separation_hints::none);
        std::vector<int16_t> out;
        for (int n = 0; n < 5; ++n) {
          const std::vector<int16_t> real = planes.real(n);
          out.insert(out.end(), real.begin(), real.end());
        }
        // The first pass, exact rows with wide sums, becomes the reference for the three other
        // combinations.
        if (expected.empty()) expected = out;
        EXPECT_EQ(out, expected) << "plane width " << plane_width << ", padded "
                                 << pad << ", narrow " << narrow;
      }
    }
  }
}

// On 13-bit samples the pre-filter's 16-bit sums give the 1-2-1 filter's
// values, at the ends of the range too.
TEST(Type1Prefilter, ThirteenBitWindowGivesTheSameRows) {
  const int32_t columns = 70, window_rows = 3;
  uint32_t state = 5;
  std::vector<int16_t> gained(static_cast<std::size_t>(columns) * window_rows);
  for (int16_t& sample : gained) {
    state = state * 1664525u + 1013904223u;
    const uint32_t pick = (state >> 8) % 8;
    // About a quarter of the samples sit at an end of the range. Four weights of -8192 sum to
    // -32768, the lowest 16-bit value, so the 1-2-1 sum just fits.
    sample = pick == 0   ? int16_t{-8192}
             : pick == 1 ? int16_t{4095}
                         : static_cast<int16_t>((state >> 12) % 12288 - 8192);
  }
  const auto filtered = [&](separation_hints window) {
    std::vector<int16_t> out(gained.size());
    type1_prefilter(
        packed_plane<const int16_t>(gained.data(), columns, window_rows),
        packed_plane(out.data(), columns, window_rows), plane_hints::none,
        window);
    return out;
  };
  EXPECT_EQ(filtered(separation_hints::window_13_bit),
            filtered(separation_hints::none));
}

// The input gain's lowest sample and the colour gains tell a window of
// 13-bit samples: every colour-gained sample in -8192..4095.
TEST(Type1Separate, ColouredWindowIs13BitOnlyWithinItsRange) {
  const struct {
    int16_t raw;  // the lowest raw sample, through unit exposure gain
    // Gains are in 128ths: -4096 at gain 256 lands on -8192 and passes, while -4097 lands on -8194
    // and does not. A gain of 1025 or -1 fails even with a lowest sample of 0. The clip offset
    // plus 3840 must stay in range too: 255 gives 4095, 256 gives 4096.
    int32_t gain, clip_offset;
    bool narrow;
  } cases[] = {
      {100, 128, 255, true},         {-8192, 128, 255, true},
      {-8193, 128, 255, false},      {-4096, 256, 255, true},
      {-4097, 256, 255, false},      {-1, 1024, 255, true},
      {0, 1025, 255, false},         {0, -1, 255, false},
      {0, 128, 256, false},          {0, 128, -8192 - 3840, true},
      {0, 128, -8193 - 3840, false},
  };
  for (const auto& c : cases) {
    type1_context context = fixture::band_context(3, 1);
    context.exposure_gain = 256;
    for (int k = 0; k < 4; ++k) context.colour_gain[k] = c.gain;
    context.clip_offset = c.clip_offset;
    std::vector<int16_t> raw(3 * 7, int16_t{2000});
    raw[17] = c.raw;
    std::vector<int16_t> gained(raw.size());
    const int16_t lowest = type1_input_gain(
        raw.data(), packed_plane(gained.data(), 7, 3), context);
    // The reported lowest sample never rises above zero: a window whose smallest sample is 100
    // reports 0.
    EXPECT_EQ(lowest, std::min<int16_t>(c.raw, 0));
    EXPECT_EQ(
        type1_coloured_range(lowest, context),
        c.narrow ? separation_hints::window_13_bit : separation_hints::none)
        << c.raw << " x " << c.gain << " / 128, clip offset " << c.clip_offset;
  }
}

}  // namespace
}  // namespace rawdev
