/*
 * Times the type-1 stages in small groups, and the whole band step, on one band of the demo frame.
 * A single Type1Band, built on first use, serves all the benchmarks: its constructor fills the
 * context, places the band, runs the stages in pipeline order so that later stages find their
 * inputs written, and saves the planes. Each benchmark passes run_stage a lambda that calls its
 * stages on views of those planes, and the saved samples are put back while the clock is paused.
 * Since plane inputs come from the snapshot, a benchmark does not depend on which others ran
 * before it.
 */
#include <benchmark/benchmark.h>

#include "band_bench.hpp"
#include "bench_frames.hpp"
#include "demo/default_records.hpp"
#include "type1/chroma_smooth.hpp"
#include "type1/colour_difference.hpp"
#include "type1/develop.hpp"
#include "type1/edge_enhance.hpp"
#include "type1/final_chroma_filter.hpp"
#include "type1/params.hpp"
#include "type1/separate.hpp"
#include "type1/tone_curves.hpp"

namespace rawdev::bench {
namespace {

namespace p = type1_planes;

// A full band of ten output rows from the middle of a 6016-column frame.
struct Type1Band {
  const std::vector<int16_t>& raw = demo_frame(1);
  std::vector<int16_t> out;
  type1_context context{};
  // Each plane has room for a full band of 6012 samples a row, four fewer than the 6016 raw
  // columns. view() lays context.plane_width columns over this room, so a change to the frame
  // width or the border must keep the two in step.
  PlanePool pool{p::count,
                 std::vector<size_t>(
                     p::count, size_t{kFrameColumns - 4} * type1_band_height)};

  Type1Band() {
    const tool::ScalarSettings& s = tool::kType1DefaultSettings;
    const std::vector<uint8_t> record = tool::type1_default_record();
    type1_pipeline::fill(context, kFrameColumns, s, record.data());
    // The band is placed by a row number, 4016 / 2 = 2008, well away from the frame's top and
    // bottom. fill comes first because this call completes the context it prepared.
    type1_set_band(context, kFrameRows / 2, type1_band_height);
    // Room for the whole frame's output, 3 x 4013 x 6000 = 72,234,000 samples, because the output
    // stage is given the start of the buffer and the context, with no offset to the band.
    out.resize(size_t{3} * (kFrameRows - 3) * (kFrameColumns - 16));
    // The band step streams rows through row buffers; the stages in turn
    // leave every plane of the band filled.
    separate();
    type1_chroma_edge_suppress(
        view(p::sep_luma_plane), view(p::sep_chroma1_plane),
        view(p::sep_chroma2_plane), scratch_rows(), context);
    type1_chroma_smooth(view(p::sep_chroma1_plane), view(p::sep_chroma2_plane),
                        scratch_rows(), context);
    type1_primary_colour_difference(
        view(p::sep_luma_plane), view(p::sep_chroma1_plane),
        view(p::sep_chroma2_plane), view(p::luma_plane), view(p::cb_plane),
        view(p::cr_plane), context);
    type1_luma_detail(view(p::luma_plane), view(p::luma_detail_plane),
                      view(p::edge_level_plane), context);
    type1_chroma_attenuate(view(p::luma_plane), view(p::cb_plane),
                           view(p::cr_plane), view(p::edge_level_plane),
                           context);
    type1_edge_enhance(view(p::luma_plane), view(p::h_detail_plane),
                       view(p::v_detail_plane), view(p::luma_detail_plane),
                       context);
    type1_final_chroma_filter(view(p::luma_plane), view(p::cb_plane),
                              view(p::cr_plane), scratch_rows(), context);
    // Must stay last: restore() copies from this snapshot, so it has to exist, with all planes
    // filled, before the first timed call.
    pool.save();
  }
  double pixels() const {
    return double(context.out_width) * context.band_rows;
  }
  int16_t* operator[](int n) {
    return pool[n];
  }  // The first stages of the band in turn: input gain, pre-filter and colour
  // gains of the raw window, then the separation of every plane row.
  std::vector<int16_t> gained, prefiltered;
  std::vector<int32_t> sums;
  void separate() {
    const int32_t columns = context.raw_columns;
    // The constructor's call has already given the three buffers their size, so these resizes
    // allocate nothing in the timed calls.
    gained.resize(size_t(context.window_rows) * columns);
    prefiltered.resize(gained.size());
    sums.resize(4 * size_t(columns));
    const plane coloured =
        packed_plane(gained.data(), columns, context.window_rows);
    const plane filtered =
        packed_plane(prefiltered.data(), columns, context.window_rows);
    type1_input_gain(raw.data(), coloured, context);
    // The pre-filter has to read the window before the next call applies the colour gains to it in
    // place; swapped, it would filter samples that already carry those gains.
    type1_prefilter(coloured, filtered);
    type1_colour_gains(coloured, context);
    type1_separate(coloured, filtered,
                   type1_separation_sums::in(sums.data(), columns), 0,
                   view(p::sep_luma_plane), view(p::sep_chroma1_plane),
                   view(p::sep_chroma2_plane), view(p::h_detail_plane),
                   view(p::v_detail_plane), context);
  }
  // Three rows of scratch for the filtering stages.
  std::vector<int16_t> scratch =
      std::vector<int16_t>(size_t{3} * (kFrameColumns - 4));
  // scratch is declared below the constructor, yet the constructor's body can use it, since all
  // members are initialised before the body runs.
  plane scratch_rows() {
    return packed_plane(scratch.data(), context.plane_width, 3);
  }
  // Plane n of the band as the stages take it.
  plane view(int n) {
    return packed_plane(pool[n], context.plane_width, context.band_rows);
  }
};

// The benchmark library may enter a benchmark function several times while it settles the
// iteration count; the static keeps the costly setup to one run, outside the timed loop.
Type1Band& band() {
  static Type1Band b;
  return b;
}

// The work buffers of separate() are not in the pool and are not restored. Each call rebuilds them
// from the raw frame, so repeated calls do the same work.
void BM_type1_separate(benchmark::State& state) {
  run_stage(state, band(), [](Type1Band& b) { b.separate(); });
}

void BM_type1_chroma_smooth(benchmark::State& state) {
  run_stage(state, band(), [](Type1Band& b) {
    type1_chroma_edge_suppress(
        b.view(p::sep_luma_plane), b.view(p::sep_chroma1_plane),
        b.view(p::sep_chroma2_plane), b.scratch_rows(), b.context);
    type1_chroma_smooth(b.view(p::sep_chroma1_plane),
                        b.view(p::sep_chroma2_plane), b.scratch_rows(),
                        b.context);
  });
}

void BM_type1_primary_colour_difference(benchmark::State& state) {
  run_stage(state, band(), [](Type1Band& b) {
    type1_primary_colour_difference(
        b.view(p::sep_luma_plane), b.view(p::sep_chroma1_plane),
        b.view(p::sep_chroma2_plane), b.view(p::luma_plane),
        b.view(p::cb_plane), b.view(p::cr_plane), b.context);
  });
}

// The order matters: the first call produces the edge levels that the second takes and the luma
// detail that the third takes, and the colour is attenuated by the luma as it was before
// enhancement. The horizontal and vertical details come from the separation, through the snapshot.
void BM_type1_edge_enhance(benchmark::State& state) {
  run_stage(state, band(), [](Type1Band& b) {
    type1_luma_detail(b.view(p::luma_plane), b.view(p::luma_detail_plane),
                      b.view(p::edge_level_plane), b.context);
    type1_chroma_attenuate(b.view(p::luma_plane), b.view(p::cb_plane),
                           b.view(p::cr_plane), b.view(p::edge_level_plane),
                           b.context);
    type1_edge_enhance(b.view(p::luma_plane), b.view(p::h_detail_plane),
                       b.view(p::v_detail_plane), b.view(p::luma_detail_plane),
                       b.context);
  });
}

void BM_type1_final_chroma_filter(benchmark::State& state) {
  run_stage(state, band(), [](Type1Band& b) {
    type1_final_chroma_filter(b.view(p::luma_plane), b.view(p::cb_plane),
                              b.view(p::cr_plane), b.scratch_rows(), b.context);
  });
}

void BM_type1_output(benchmark::State& state) {
  run_stage(state, band(), [](Type1Band& b) {
    type1_output(b.view(p::luma_plane), b.view(p::cb_plane),
                 b.view(p::cr_plane), b.out.data(), b.context);
  });
}

// The band step as the driver runs it: every row through every stage.
void BM_type1_process_band(benchmark::State& state) {
  // The band step takes the bare plane pointers. They stay valid because restore() copies samples
  // into the existing vectors and never replaces them.
  run_stage(state, band(), [](Type1Band& b) {
    type1_process_band(b.raw.data(), b.out.data(), b.context,
                       b.pool.pointers.data());
  });
}

BENCHMARK(BM_type1_process_band)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type1_separate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type1_chroma_smooth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type1_primary_colour_difference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type1_edge_enhance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type1_final_chroma_filter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type1_output)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rawdev::bench
