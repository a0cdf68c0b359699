/*
 * Times the type-2 stages in small groups on one band from the middle of the demo frame. The
 * constructor of the shared Type2Band fills the context, selects the band, runs the real band step
 * once to fill the planes, and saves them. Each benchmark then passes run_stage a lambda that
 * calls its stages on the restored planes, so a stage can be timed without running the ones before
 * it. The two raw windows are reached through window() and the other planes through view(), except
 * in the output stage, which takes bare pointers.
 */
#include <benchmark/benchmark.h>

#include "band_bench.hpp"
#include "bench_frames.hpp"
#include "demo/default_records.hpp"
#include "type2/chroma_filters.hpp"
#include "type2/chroma_suppress.hpp"
#include "type2/colour_difference.hpp"
#include "type2/demosaic.hpp"
#include "type2/develop.hpp"
#include "type2/edge_enhance.hpp"
#include "type2/linearise.hpp"
#include "type2/median.hpp"
#include "type2/params.hpp"
#include "type2/prefilter.hpp"
#include "type2/tone_curves.hpp"

namespace rawdev::bench {
namespace {

// Gives the sample count of each plane, indexed by plane number. All planes first get the size for
// 6010 columns (6016 less 6), then the raw and filtered windows are overwritten with a size for
// the full 6016 columns and their own row capacity. A new plane that is as wide as the raw frame
// needs the same treatment, or it would be too small.
std::vector<size_t> type2_plane_samples() {
  // In padded rows, as the band step lays them out.
  std::vector<size_t> samples(type2_plane_count,
                              size_t(padded_row_samples(kFrameColumns - 6)) *
                                  type2_plane_capacity_rows);
  samples[raw_window_plane] = samples[filtered_window_plane] =
      size_t(padded_row_samples(kFrameColumns)) * type2_window_capacity_rows;
  return samples;
}

// A later full band (three rows of context above its ten output rows) from
// the middle of a 6016-column frame.
struct Type2Band {
  static constexpr int kFirstRow = kFrameRows / 2;
  const std::vector<int16_t>& raw = demo_frame(2);
  std::vector<int16_t> out;
  type2_context context{};
  PlanePool pool{type2_plane_count, type2_plane_samples()};

  Type2Band() {
    const tool::ScalarSettings& s = tool::kType2DefaultSettings;
    const std::vector<uint8_t> record = tool::type2_default_record();
    type2_pipeline::fill(context, kFrameColumns, s, record.data());
    // set_band reads the values of the whole call from this copy while it changes context, so the
    // source and the target are separate objects.
    const type2_context call = context;
    // The third argument is a band number, not a row: with ten rows to a band, 2008 / 10 gives
    // band 200 and the remainder is dropped.
    type2_pipeline::set_band(context, call, kFirstRow / type2_band_height,
                             type2_band_height);
    // Sized for the whole frame, 3 x 4011 x 6000 = 72,198,000 samples, as both the band step and
    // the output stage are given the start of the buffer.
    out.resize(size_t{3} * (kFrameRows - 5) * (kFrameColumns - 16));
    type2_process_band(raw.data(), out.data(), context, pool.pointers.data());
    pool.save();
  }
  // Counts output rows only, while view() spans plane_rows. The Mpix rate is therefore per pixel
  // delivered, and the work on context rows counts as part of its cost.
  double pixels() const {
    return double(context.out_width) * context.band_rows;
  }
  int16_t* operator[](int n) { return pool[n]; }
  // Window n of the band as the stages take it, in padded rows split by
  // column parity.
  plane window(int n) {
    // The last value is the distance between rows. It must match the padded row size used in
    // type2_plane_samples(), or the last rows could run past the buffer.
    return {pool[n], context.raw_columns, context.window_rows,
            padded_row_samples(context.raw_columns)};
  }
  // Plane n of the band as the stages take it.
  plane view(int n) {
    return packed_plane(pool[n], context.plane_width, context.plane_rows);
  }
};

// Built once, at the first benchmark that asks for it, before that benchmark's timed loop begins.
Type2Band& band() {
  static Type2Band b;
  return b;
}

// The input is the raw frame itself, which lies outside the pool; the lookup table was prepared by
// fill in the constructor, so building it is not timed.
void BM_type2_linearise(benchmark::State& state) {
  run_stage(state, band(), [](Type2Band& b) {
    type2_linearise(b.raw.data(), b.window(raw_window_plane),
                    b.context.tables.linearise, b.context);
  });
}

void BM_type2_prefilter(benchmark::State& state) {
  run_stage(state, band(), [](Type2Band& b) {
    type2_prefilter_median(b.window(raw_window_plane),
                           b.window(filtered_window_plane), b.context);
  });
}

void BM_type2_demosaic(benchmark::State& state) {
  run_stage(state, band(), [](Type2Band& b) {
    type2_demosaic(b.window(raw_window_plane), b.window(filtered_window_plane),
                   {{b.view(demosaic_red_plane), b.view(demosaic_green_plane),
                     b.view(demosaic_blue_plane)},
                    {b.view(luma_red_plane), b.view(luma_green_plane),
                     b.view(luma_blue_plane)},
                    {b.view(chroma_red_plane), b.view(chroma_green_plane),
                     b.view(chroma_blue_plane)},
                    b.view(green_detail_plane),
                    b.view(h_block_detail_plane),
                    b.view(v_block_detail_plane),
                    b.view(colour_hf_plane)},
                   b.context);
  });
}

void BM_type2_median(benchmark::State& state) {
  run_stage(state, band(), [](Type2Band& b) {
    // Adding c to a red plane number reaches green at 1 and blue at 2, so in each of the three
    // families the numbers must stay consecutive and in that order. The blend follows the loop
    // because it takes all three chroma planes together.
    for (int c = 0; c < 3; ++c)
      type2_median(b.view(demosaic_red_plane + c), b.view(luma_red_plane + c),
                   b.view(chroma_red_plane + c), b.view(green_detail_plane),
                   b.context);
    type2_colour_blend(b.view(chroma_red_plane), b.view(chroma_green_plane),
                       b.view(chroma_blue_plane), b.view(green_detail_plane),
                       b.view(colour_hf_plane), b.context);
  });
}

// The three chroma planes are the only planes passed, so the curves replace samples in place.
// Without the restore before each call, the second call would curve the result of the first, and
// the data would drift with the iteration count.
void BM_type2_tone_curves(benchmark::State& state) {
  run_stage(state, band(), [](Type2Band& b) {
    type2_tone_curves(b.view(chroma_red_plane), b.view(chroma_green_plane),
                      b.view(chroma_blue_plane), b.context.tables, b.context);
  });
}

void BM_type2_colour_difference(benchmark::State& state) {
  run_stage(state, band(), [](Type2Band& b) {
    type2_colour_difference(b.view(luma_red_plane), b.view(luma_green_plane),
                            b.view(luma_blue_plane), b.view(chroma_red_plane),
                            b.view(chroma_green_plane),
                            b.view(chroma_blue_plane), b.view(luma_plane),
                            b.view(cb_plane), b.view(cr_plane), b.context);
  });
}

// The edge signal has to be computed first, since the enhancement applies it to the luma. The edge
// magnitude made along with it is not used here but by the chroma suppression.
void BM_type2_edge_enhance(benchmark::State& state) {
  run_stage(state, band(), [](Type2Band& b) {
    type2_edge_signal(b.view(luma_plane), b.view(green_detail_plane),
                      b.view(h_block_detail_plane),
                      b.view(v_block_detail_plane), b.view(edge_signal_plane),
                      b.view(edge_magnitude_plane), b.context);
    type2_edge_enhance(b.view(luma_plane), b.view(edge_signal_plane),
                       b.context);
  });
}

// The edge magnitude comes from the snapshot, so the edge stage need not run first. All three
// steps work on the same cb and cr planes, one after another, so each sees what the one before
// left.
void BM_type2_chroma_suppress(benchmark::State& state) {
  run_stage(state, band(), [](Type2Band& b) {
    type2_chroma_luma_attenuate(b.view(luma_plane), b.view(cb_plane),
                                b.view(cr_plane), b.context);
    type2_chroma_edge_attenuate(b.view(edge_magnitude_plane), b.view(cb_plane),
                                b.view(cr_plane), b.context);
    type2_chroma_curve(b.view(cb_plane), b.view(cr_plane), b.context);
  });
}

// The demosaic planes serve a second time here, carrying the pre-filter's results to the final
// filters, and the luma colour planes are lent to the final filters too. Neither set can be
// counted on to hold its earlier contents after these calls.
void BM_type2_chroma_filters(benchmark::State& state) {
  run_stage(state, band(), [](Type2Band& b) {
    type2_chroma_prefilter(b.view(luma_plane), b.view(cb_plane),
                           b.view(cr_plane), b.view(demosaic_red_plane),
                           b.view(demosaic_green_plane),
                           b.view(demosaic_blue_plane), b.context);
    type2_final_filters(
        b.view(demosaic_red_plane), b.view(demosaic_green_plane),
        b.view(demosaic_blue_plane), b.view(luma_plane), b.view(cb_plane),
        b.view(cr_plane), b.view(luma_red_plane), b.view(luma_green_plane),
        b.view(luma_blue_plane), b.context, type2_context_rows);
  });
}

// The planes arrive without width or row distance, so the stage relies on the context for the
// layout. The output buffer is not restored, as each call writes it afresh.
void BM_type2_output(benchmark::State& state) {
  run_stage(state, band(), [](Type2Band& b) {
    type2_output(b[luma_plane], b[cb_plane], b[cr_plane], b.out.data(),
                 b.context);
  });
}

BENCHMARK(BM_type2_linearise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type2_prefilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type2_demosaic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type2_median)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type2_tone_curves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type2_colour_difference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type2_edge_enhance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type2_chroma_suppress)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type2_chroma_filters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type2_output)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rawdev::bench
