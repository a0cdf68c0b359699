/*
 * Tests the type-1 developer at two levels: a single band against its stages run one after another
 * over whole planes, and complete calls made through the frame struct. A frame holds raw samples,
 * a parameter record, an output filled with a sentinel and a progress log, so after one call a
 * test can tell which rows were written, what was reported and whether the call failed. Calls work
 * in bands of up to ten output rows and need three raw rows more than they write. Allocation
 * counts and the failure setting live outside the frames, so tests that use them set them after
 * building their frame.
 */
#include "type1/develop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "common/memory.hpp"
#include "type1/chroma_smooth.hpp"
#include "type1/colour_difference.hpp"
#include "type1/develop_fixture.hpp"
#include "type1/edge_enhance.hpp"
#include "type1/final_chroma_filter.hpp"
#include "type1/fixtures.hpp"
#include "type1/params.hpp"
#include "type1/primary_matrix.hpp"
#include "type1/separate.hpp"
#include "type1/tone_curves.hpp"

namespace rawdev {
namespace {

using fixture::kUnwritten;
using rows_pair = std::pair<int, int>;

constexpr int kColumns = 40;
// 40 raw columns give 24 output pixels of three samples, 72 in a row. out_rows steps by this
// constant, so it suits only frames built with the default width.
constexpr int kOutRowSamples = (kColumns - 16) * 3;

// Inputs and results of one call. The output has three rows fewer than the raw frame; for three
// raw rows or fewer one row is still reserved, so that all_unwritten has sentinels to look at
// instead of passing on an empty vector.
struct frame {
  fixture::type1_record record;
  std::vector<int16_t> raw;
  std::vector<int16_t> out;
  fixture::progress_log log;

  // A frame of raw_rows rows; rows is what the call is told.
  explicit frame(int raw_rows, int columns = kColumns)
      : raw(fixture::random_raw(raw_rows, columns)),
        out(static_cast<std::size_t>(std::max(raw_rows - 3, 1)) *
                static_cast<std::size_t>(columns - 16) * 3,
            kUnwritten) {}

  // rows and columns are handed on as given and need not match the buffers, which lets a test pass
  // 65536 + 13 for a frame of 13 rows. The log's address goes along even when the callback is
  // null.
  int develop(int rows, int columns = kColumns, bool with_progress = true) {
    return type1_driver::develop(
        raw.data(), rows, columns, {128, 128, 1, 0, 256, 256}, record.data(),
        with_progress ? &fixture::progress_log::record : nullptr, &log,
        out.data());
  }
  // Reduces the log to row counts that compare with literal pairs, and checks on the way that
  // every callback was handed this frame's own log.
  std::vector<rows_pair> progress() const {
    std::vector<rows_pair> seen;
    for (const fixture::progress_call& c : log.calls) {
      EXPECT_EQ(c.context, &log);
      seen.emplace_back(c.done_rows, c.total_rows);
    }
    return seen;
  }
  // Output rows first .. first + count - 1.
  std::vector<int16_t> out_rows(int first, int count) const {
    // Rows are packed without gaps, so row 10 starts at sample 720. A count of 0 gives an empty
    // vector, which the allocation test meets when the first band fails.
    const auto begin = out.begin() + first * kOutRowSamples;
    return {begin, begin + count * kOutRowSamples};
  }
};

// Also true for an empty vector, as happens in the allocation test once all 25 rows are written.
bool all_unwritten(const std::vector<int16_t>& samples) {
  return std::all_of(samples.begin(), samples.end(),
                     [](int16_t s) { return s == kUnwritten; });
}

// Separates written from unwritten samples by range alone, since -12345 lies outside 0..4095.
// Whether the values are right has to be shown by comparing pictures.
bool all_written(const std::vector<int16_t>& samples) {
  return std::all_of(samples.begin(), samples.end(),
                     [](int16_t s) { return s >= 0 && s <= 4095; });
}

TEST(Type1SetBand, OffsetsAreFormedInSixtyFourBits) {
  type1_context context{};
  context.raw_columns = 32767;
  context.out_width = 32751;
  type1_set_band(context, 32760, 4);
  EXPECT_EQ(context.band_rows, 4);
  EXPECT_EQ(context.window_rows, 7);
  // The raw offset, 1073446920, would still fit in 32 bits. The output offset, 3218768280, would
  // not, and the last check makes sure the chosen numbers really pass that limit.
  EXPECT_EQ(context.raw_offset, int64_t{32760} * 32767);
  EXPECT_EQ(context.out_offset, int64_t{32760} * 32751 * 3);
  EXPECT_GT(context.out_offset, int64_t{INT32_MAX});
}

// The band step streams each row through the stages; running the stages in
// turn over whole planes, as the pipeline describes them, must give the same
// output rows for every kernel choice, width, band height and row phase.
TEST(Type1ProcessBand, WritesWhatTheStagesInTurnWrite) {
  struct band_case {
    int columns, band_rows;
    int32_t row_phase, chroma_smooth_mode, final_chroma_mode, final_luma_mode;
  };
  // Width 17 is the narrow extreme: planes of 13 columns and a single output pixel. Heights run
  // from one row to a full band of ten.
  const band_case cases[] = {
      {40, 10, 1, 3, 2, 1}, {17, 10, 0, 0, 5, 0}, {73, 3, 1, 1, 3, 1},
      {21, 1, 0, 2, 4, 0},  {64, 7, 0, 7, 1, 1},  {33, 10, 1, 3, 0, 2},
  };
  namespace p = type1_planes;
  for (const band_case& k : cases) {
    const fixture::type1_record record;
    type1_context context{};
    context.raw_columns = static_cast<int16_t>(k.columns);
    context.plane_width = static_cast<int16_t>(k.columns - 4);
    context.out_width = static_cast<int16_t>(k.columns - 16);
    context.red_gain = 150;
    context.blue_gain = 110;
    context.sharpness_mode = 1;
    context.exposure_gain = 300;
    context.saturation = 300;
    type1_read_params(context, record.data());
    type1_prepare_tone_curves(context);
    // Assigned after the record has been read, so that the case's phase and modes stand in place
    // of the record's.
    context.row_phase = k.row_phase;
    context.chroma_smooth_mode = k.chroma_smooth_mode;
    context.final_chroma_mode = k.final_chroma_mode;
    context.final_luma_mode = k.final_luma_mode;
    // The band starts at output row 2, so both buffers carry two rows ahead of it, and the raw
    // frame three more for the window. A band of 10 rows takes 15 raw rows and 12 output rows.
    type1_set_band(context, 2, k.band_rows);
    const std::vector<int16_t> raw =
        fixture::random_raw(k.band_rows + 5, k.columns, 7);
    const std::size_t out_samples = static_cast<std::size_t>(k.band_rows + 2) *
                                    static_cast<std::size_t>(k.columns - 16) *
                                    3;
    // Room for ten rows in every case, the greatest band height in the table.
    const std::size_t plane_samples =
        static_cast<std::size_t>(context.plane_width) * 10;

    std::vector<std::vector<int16_t>> pool(p::count,
                                           std::vector<int16_t>(plane_samples));
    // These point into the vectors of pool, so pool must keep its size and contents in place while
    // the band step runs.
    std::vector<int16_t*> planes;
    for (auto& plane : pool) planes.push_back(plane.data());
    std::vector<int16_t> streamed(out_samples, fixture::kUnwritten);
    ASSERT_EQ(
        type1_process_band(raw.data(), streamed.data(), context, planes.data()),
        1);

    std::vector<std::vector<int16_t>> whole(
        p::count, std::vector<int16_t>(plane_samples));
    // Rows are packed at the plane width, and only band_rows of the ten allocated rows belong to
    // the view.
    const auto view = [&](int plane) {
      return packed_plane(whole[plane].data(), context.plane_width,
                          context.band_rows);
    };
    std::vector<int16_t> staged(out_samples, fixture::kUnwritten);
    fixture::separate_band(raw.data(), view(p::sep_luma_plane),
                           view(p::sep_chroma1_plane),
                           view(p::sep_chroma2_plane), view(p::h_detail_plane),
                           view(p::v_detail_plane), context);
    // Each stage that takes scratch rows finishes its whole plane before the next begins, so one
    // set of three rows can serve them in turn.
    std::vector<int16_t> scratch(3 * plane_samples);
    const plane scratch_rows =
        packed_plane(scratch.data(), context.plane_width, 3);
    type1_chroma_edge_suppress(
        view(p::sep_luma_plane), view(p::sep_chroma1_plane),
        view(p::sep_chroma2_plane), scratch_rows, context);
    type1_chroma_smooth(view(p::sep_chroma1_plane), view(p::sep_chroma2_plane),
                        scratch_rows, context);
    // The band step forms the linear planes only in its lanes.
    std::vector<std::vector<int16_t>> linear(
        3, std::vector<int16_t>(plane_samples));
    const auto linear_view = [&](int colour) {
      return packed_plane(linear[colour].data(), context.plane_width,
                          context.band_rows);
    };
    type1_primary_matrix(view(p::sep_luma_plane), view(p::sep_chroma1_plane),
                         view(p::sep_chroma2_plane), linear_view(0),
                         linear_view(1), linear_view(2), context);
    type1_colour_difference(linear_view(0), linear_view(1), linear_view(2),
                            view(p::luma_plane), view(p::cb_plane),
                            view(p::cr_plane), context);
    type1_luma_detail(view(p::luma_plane), view(p::luma_detail_plane),
                      view(p::edge_level_plane), context);
    // Must follow type1_luma_detail, which fills the edge levels read here, and precede
    // type1_edge_enhance, which changes the luma in place. Sharpened luma would give other colour
    // gains.
    type1_chroma_attenuate(view(p::luma_plane), view(p::cb_plane),
                           view(p::cr_plane), view(p::edge_level_plane),
                           context);
    type1_edge_enhance(view(p::luma_plane), view(p::h_detail_plane),
                       view(p::v_detail_plane), view(p::luma_detail_plane),
                       context);
    type1_final_chroma_filter(view(p::luma_plane), view(p::cb_plane),
                              view(p::cr_plane), scratch_rows, context);
    type1_output(view(p::luma_plane), view(p::cb_plane), view(p::cr_plane),
                 staged.data(), context);

    EXPECT_EQ(streamed, staged)
        << k.columns << " columns, " << k.band_rows << " rows, smoothing "
        << k.chroma_smooth_mode << ", final " << k.final_chroma_mode;
    // The band starts at output row 2.
    const auto band_start = streamed.begin() + static_cast<std::ptrdiff_t>(
                                                   2 * (k.columns - 16) * 3);
    // Sentinels in the two rows ahead show that the band was placed by its output offset and did
    // not start at the top of the buffer.
    EXPECT_TRUE(all_unwritten({streamed.begin(), band_start}));
    EXPECT_TRUE(all_written({band_start, streamed.end()}));
  }
}

TEST(Type1Develop, CallsBackOnceAfterEachBand) {
  struct sequence_case {
    int rows;      // as passed
    int raw_rows;  // rows the frame really has
    std::vector<rows_pair> calls;
  };
  // 24 raw rows make 21 output rows, in bands of 10, 10 and 1; 33 make exactly 30, with no empty
  // fourth band reported. Only the low 16 bits of the row count matter, so 65539 acts as 3 and
  // develops nothing.
  const sequence_case cases[] = {
      {3, 3, {}},
      {1, 1, {}},
      {8, 8, {{5, 5}}},
      {13, 13, {{10, 10}}},
      {24, 24, {{10, 21}, {20, 21}, {21, 21}}},
      {28, 28, {{10, 25}, {20, 25}, {25, 25}}},
      {33, 33, {{10, 30}, {20, 30}, {30, 30}}},
      {65539, 3, {}},
      {65536 + 13, 13, {{10, 10}}},
  };
  for (const sequence_case& k : cases) {
    // Sized by the real row count, not the one passed, so a call that took 65549 literally would
    // run far beyond these buffers.
    frame f(k.raw_rows);
    EXPECT_EQ(f.develop(k.rows), 1) << k.rows;
    EXPECT_EQ(f.progress(), k.calls) << k.rows;
    if (k.raw_rows > 3)
      EXPECT_TRUE(all_written(f.out)) << k.rows;
    else
      EXPECT_TRUE(all_unwritten(f.out)) << k.rows;
  }
}

TEST(Type1Develop, EmptyFrameStillAllocatesAndFreesThePool) {
  frame f(3);
  // -1 matches no allocation, so nothing fails. Setting it after the frame is built makes the
  // count below cover the develop call alone.
  testing::fail_allocation_at(-1);
  EXPECT_EQ(f.develop(3), 1);
  EXPECT_EQ(testing::allocations_attempted(), 12);  // context, table, planes
  EXPECT_EQ(testing::allocations_live(), 0);
}

TEST(Type1Develop, StopOnFirstCallKeepsOnlyTheFirstBand) {
  frame f(28);
  f.log.stop_at = 0;
  EXPECT_EQ(f.develop(28), 0);
  EXPECT_EQ(f.progress(), (std::vector<rows_pair>{{10, 25}}));
  EXPECT_TRUE(all_written(f.out_rows(0, 10)));
  // 28 raw rows make 25 output rows, so 15 are left after the first band.
  EXPECT_TRUE(all_unwritten(f.out_rows(10, 15)));
  EXPECT_EQ(testing::allocations_live(), 0);
}

TEST(Type1Develop, StopOnLastCallKeepsTheWholePictureButFails) {
  frame reference(28);
  ASSERT_EQ(reference.develop(28), 1);
  frame f(28);
  // Call 2 is the third and last. All 25 rows are out by then, yet a 0 from the callback still
  // turns the result into 0.
  f.log.stop_at = 2;
  EXPECT_EQ(f.develop(28), 0);
  EXPECT_EQ(f.progress().size(), 3u);
  EXPECT_EQ(f.out, reference.out);
}

TEST(Type1Develop, NullCallbackDevelopsTheSamePicture) {
  frame reference(24);
  ASSERT_EQ(reference.develop(24), 1);
  frame f(24);
  EXPECT_EQ(f.develop(24, kColumns, false), 1);
  EXPECT_TRUE(f.log.calls.empty());
  EXPECT_EQ(f.out, reference.out);
}

// Each band of a frame develops exactly as a frame of its own raw window
// would: the window starts at the band's first output row, the band lands at
// its output row and the colour phase is the same in every band.
TEST(Type1Develop, EachBandDevelopsFromItsOwnRawWindow) {
  // 28 rows split into bands of 10, 10 and 5, and 24 rows into 10, 10 and 1, so a short last band
  // is covered in two sizes.
  for (const int rows : {28, 24}) {
    frame whole(rows);
    ASSERT_EQ(whole.develop(rows), 1);
    const int total = rows - 3;
    for (int first = 0; first < total; first += 10) {
      const int band = std::min(10, total - first);
      frame part(band + 3);
      // Replaces the part's own random samples with the band's window. Neighbouring windows share
      // three raw rows: the band at row 10 reads rows 10 to 22, the next one starts at 20.
      std::copy(whole.raw.begin() + first * kColumns,
                whole.raw.begin() + (first + band + 3) * kColumns,
                part.raw.begin());
      ASSERT_EQ(part.develop(band + 3), 1);
      EXPECT_EQ(whole.out_rows(first, band), part.out_rows(0, band))
          << rows << " rows, band at " << first;
    }
  }
}

TEST(Type1Develop, WidthCountsOnlyItsLowSixteenBits) {
  frame reference(13);
  ASSERT_EQ(reference.develop(13), 1);
  frame f(13);
  // 40 + 65536 is 65576, whose low 16 bits are 40 again; the buffers are 40 columns wide.
  EXPECT_EQ(f.develop(13, kColumns + 65536), 1);
  EXPECT_EQ(f.out, reference.out);
}

// For every allocation of a three-band call, failing it stops the call at the
// band that makes it: earlier bands are written and reported, the failing
// band and later ones are not, and nothing stays allocated.
TEST(Type1Develop, FailedAllocationStopsAtItsBand) {
  frame reference(28);
  testing::fail_allocation_at(-1);
  ASSERT_EQ(reference.develop(28), 1);
  // Allocations are numbered from 0, so k equal to this count lies one past the last and fails
  // nothing. The loop includes it as the successful case.
  const long allocations = testing::allocations_attempted();
  ASSERT_EQ(reference.log.calls.size(), 3u);
  // Indexed by the number of finished bands; the closing 25 is the full height, for when all three
  // are done.
  const int band_first_row[] = {0, 10, 20, 25};

  for (long k = 0; k <= allocations; ++k) {
    frame f(28);
    testing::fail_allocation_at(k);
    const int result = f.develop(28);
    EXPECT_EQ(testing::allocations_live(), 0) << k;
    // Bands whose allocations all came before k.
    int bands_done = 0;
    // A callback that saw n attempts came after numbers 0 to n - 1. Its band is therefore complete
    // when k is n or more, while k = n - 1 still fails inside it or earlier setup.
    while (bands_done < 3 && reference.log.calls[bands_done].allocations <= k)
      ++bands_done;
    EXPECT_EQ(result, k == allocations ? 1 : 0) << k;
    EXPECT_EQ(f.log.calls.size(), static_cast<std::size_t>(bands_done)) << k;
    // With one band done, rows 0 to 9 must match the reference and the other 15 must still hold
    // the sentinel.
    const int written = band_first_row[bands_done];
    EXPECT_EQ(f.out_rows(0, written), reference.out_rows(0, written)) << k;
    EXPECT_TRUE(all_unwritten(f.out_rows(written, 25 - written))) << k;
  }
  // Clears the setting, so that no later test in the same process meets a planned failure.
  testing::fail_allocation_at(-1);
}

}  // namespace
}  // namespace rawdev
