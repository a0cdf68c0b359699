// The type-2 stages on planes of padded rows, as the band step lays them out:
// whatever the gaps between the rows hold, every real sample comes out as
// on packed planes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/memory.hpp"
#include "common/plane.hpp"
#include "entry/frames.hpp"
#include "type2/chroma_filters.hpp"
#include "type2/chroma_suppress.hpp"
#include "type2/demosaic.hpp"
#include "type2/develop.hpp"
#include "type2/edge_enhance.hpp"
#include "type2/linearise.hpp"
#include "type2/median.hpp"
#include "type2/prefilter.hpp"
#include "type2/schedule.hpp"
#include "type2/window.hpp"

namespace rawdev {
namespace {

// Whether sample k of a row stride samples apart is one of the row's width
// columns, in a window's rows split by column parity or a band plane's.
bool real_sample(std::ptrdiff_t k, int32_t width, std::ptrdiff_t stride,
                 bool window) {
  const std::ptrdiff_t column = k % stride;
  if (!window) return column < width;
  const std::ptrdiff_t half = stride / 2;
  return column < half ? column < half_columns(width, 0)
                       : column - half < half_columns(width, 1);
}

// count planes of rows rows of width samples, windows or band planes, laid
// out packed or with padded rows whose gaps hold noise. Real samples lie in
// low..high and are the same in both layouts.
struct planes {
  int32_t width, rows;
  bool window;
  std::ptrdiff_t stride;
  std::vector<std::vector<int16_t>> samples;

  planes(int count, int32_t w, int32_t r, bool is_window, bool padded,
         int16_t low, int16_t high, uint32_t seed)
      : width(w),
        rows(r),
        window(is_window),
        stride(padded ? padded_row_samples(w)
                      : (is_window ? window_stride(w) : w)),
        samples(static_cast<std::size_t>(count)) {
    uint32_t real = seed, noise = ~seed;
    const auto next = [](uint32_t& s) {
      s = s * 1664525u + 1013904223u;
      return s >> 8;
    };
    for (auto& p : samples) {
      p.resize(static_cast<std::size_t>(stride * rows));
      for (std::size_t k = 0; k < p.size(); ++k)
        p[k] =
            real_sample(static_cast<std::ptrdiff_t>(k), width, stride, window)
                ? static_cast<int16_t>(low + next(real) % (high - low + 1))
                : static_cast<int16_t>(next(noise));
    }
  }
  plane operator[](int n) {
    return {samples[static_cast<std::size_t>(n)].data(), width, rows, stride};
  }
  std::vector<int16_t> real(int n) const {
    std::vector<int16_t> out;
    const std::vector<int16_t>& p = samples[static_cast<std::size_t>(n)];
    for (std::size_t k = 0; k < p.size(); ++k)
      if (real_sample(static_cast<std::ptrdiff_t>(k), width, stride, window))
        out.push_back(p[k]);
    return out;
  }
};

// A stage run on its windows and band planes, told when the rows are padded;
// inputs and outputs alike are compared afterwards, since several stages
// write in place.
struct stage_case {
  std::string name;
  int windows, band_planes;
  int16_t low, high;  // of the real samples
  std::function<void(planes& w, planes& b, const type2_context&, plane_hints)>
      run;
};

prefilter_hints window_hints(plane_hints hints) {
  return has(hints, plane_hints::padded) ? prefilter_hints::padded_rows
                                         : prefilter_hints::none;
}

const stage_case cases[] = {
    {"InputGainAndLinearisation", 1, 0, -300, 8000,
     [](planes& w, planes&, const type2_context& c, plane_hints hints) {
       // The frame is a copy of the window's real samples, its rows packed.
       const std::vector<int16_t> frame = w.real(0);
       int32_t table[4][4096];
       for (int p = 0; p < 4; ++p)
         for (int32_t v = 0; v < 4096; ++v)
           table[p][v] = (v * (5 + p) + 700 * p) % 4096;
       type2_linearise(frame.data(), w[0], table, c, hints);
     }},
    {"MedianPrefilter", 2, 0, 0, 4095,
     [](planes& w, planes&, const type2_context& c, plane_hints hints) {
       type2_prefilter_median(w[0], w[1], c, window_hints(hints));
     }},
    {"DirectionalPrefilter", 2, 0, 0, 4095,
     [](planes& w, planes&, const type2_context& c, plane_hints hints) {
       type2_prefilter_directional(w[0], w[1], c, window_hints(hints));
     }},
    {"Demosaic", 2, 13, 0, 4095,
     [](planes& w, planes& b, const type2_context& c, plane_hints hints) {
       type2_demosaic(w[0], w[1],
                      {{b[0], b[1], b[2]},
                       {b[3], b[4], b[5]},
                       {b[6], b[7], b[8]},
                       b[9],
                       b[10],
                       b[11],
                       b[12]},
                      c,
                      has(hints, plane_hints::padded)
                          ? demosaic_hints::padded_rows
                          : demosaic_hints::none);
     }},
    {"FalseColourMedian", 0, 4, 0, 4095,
     [](planes&, planes& b, const type2_context& c, plane_hints) {
       type2_median(b[0], b[1], b[2], b[3], c);
     }},
    {"EdgeSignal", 0, 6, -1000, 4095,
     [](planes&, planes& b, const type2_context& c, plane_hints hints) {
       type2_edge_signal(b[0], b[1], b[2], b[3], b[4], b[5], c, hints);
     }},
    {"ChromaLumaAttenuation", 0, 3, -2048, 4095,
     [](planes&, planes& b, const type2_context& c, plane_hints) {
       type2_chroma_luma_attenuate(b[0], b[1], b[2], c);
     }},
    {"ChromaPrefilter", 0, 6, -2048, 4095,
     [](planes&, planes& b, const type2_context& c, plane_hints) {
       type2_chroma_prefilter(b[0], b[1], b[2], b[3], b[4], b[5], c);
     }},
    {"FinalFiltersOfALaterBand", 0, 9, -2048, 2047,
     [](planes&, planes& b, const type2_context& c, plane_hints) {
       type2_final_filters(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8],
                           c, 3);
     }},
};

// The settings of the test record with a few bytes changed at random, so
// that modes and lanes vary, and every stage switched on.
type2_context settings(const test::frame& f, int32_t width, int32_t rows) {
  type2_driver::call* call =
      type2_driver::begin(f.columns, f.values(), f.params.data());
  EXPECT_NE(call, nullptr);
  type2_context c = call->algorithm;
  release(call);
  c.plane_width = static_cast<int16_t>(width);
  c.plane_rows = static_cast<int16_t>(rows);
  c.raw_columns = static_cast<int16_t>(width + 6);
  c.window_rows = static_cast<int16_t>(rows + 5);
  c.raw_offset = 0;
  if (c.prefilter_strength == 0) c.prefilter_strength = 7;
  if (c.luma_median_detail_limit <= 0) c.luma_median_detail_limit = 40;
  if (c.luma_median_deviation_limit <= 0) c.luma_median_deviation_limit = 30;
  return c;
}

TEST(Type2Padding, StagesWriteOnPaddedRowsWhatTheyWriteOnPackedRows) {
  test::sequence random(77);
  for (int trial = 0; trial < 12; ++trial) {
    test::frame f = test::make_frame(2, 20, 40, trial);
    for (int k = 0; k < trial % 6 * 2; ++k)
      f.params[random.next() % 1408] = static_cast<uint8_t>(random.next());
    for (const int32_t width : {10, 34, 64, 130, 600}) {
      const int32_t rows = 4 + trial % 10;
      const type2_context c = settings(f, width, rows);
      for (const stage_case& s : cases) {
        SCOPED_TRACE(::testing::Message()
                     << s.name << ", trial " << trial << ", width " << width);
        const auto seed = static_cast<uint32_t>(trial * 1000 + width);
        std::vector<std::vector<int16_t>> results[2];
        for (const bool padded : {false, true}) {
          planes w(s.windows, width + 6, rows + 5, true, padded, s.low, s.high,
                   seed);
          planes b(s.band_planes, width, rows, false, padded, s.low, s.high,
                   seed);
          s.run(w, b, c, padded ? plane_hints::padded : plane_hints::none);
          for (int n = 0; n < s.windows; ++n)
            results[padded].push_back(w.real(n));
          for (int n = 0; n < s.band_planes; ++n)
            results[padded].push_back(b.real(n));
        }
        EXPECT_EQ(results[1], results[0]);
      }
    }
  }
}

// The band step over a pool whose pads hold noise rather than the zeros a
// fresh pool starts with: what the stages compute in the pads never reaches
// an output.
TEST(Type2Padding, BandStepOutputIgnoresWhatThePadsHold) {
  for (const int columns : {18, 66, 130}) {
    SCOPED_TRACE(columns);
    test::frame f = test::make_frame(2, 37, columns, columns);
    type2_driver::call* call =
        type2_driver::begin(f.columns, f.values(), f.params.data());
    ASSERT_NE(call, nullptr);
    int16_t** pool = type2_driver::allocate_pool(*call);
    ASSERT_NE(pool, nullptr);
    uint32_t state = 5;
    for (int n = 0; n < type2_plane_count; ++n) {
      const bool window = n <= filtered_window_plane;
      const int32_t width =
          window ? call->algorithm.raw_columns : call->algorithm.plane_width;
      const int32_t stride = padded_row_samples(width);
      const std::size_t samples =
          type2_pipeline::buffer_samples(call->algorithm, call->bands, n);
      for (std::size_t k = 0; k < samples; ++k) {
        state = state * 1664525u + 1013904223u;
        if (!real_sample(static_cast<std::ptrdiff_t>(k), width, stride, window))
          pool[n][k] = static_cast<int16_t>(state >> 16);
      }
    }
    std::vector<int16_t> out = f.blank_output();
    const int32_t bands = (f.output_rows() + 9) / 10;
    EXPECT_EQ(type2_driver::develop_bands(f.raw.data(), f.rows, *call, pool, 0,
                                          bands, nullptr, nullptr, out.data()),
              1);
    type2_driver::release_pool(pool);
    release(call);
    EXPECT_EQ(out, test::reference_output(f));
  }
}

}  // namespace
}  // namespace rawdev
