#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/memory.hpp"
#include "entry/frames.hpp"
#include "type2/develop.hpp"

namespace rawdev {
namespace {

// Develops f's bands one call each, as the threaded development does, in
// column tiles owning tile_columns output columns.
std::vector<int16_t> develop_in_tiles(const test::frame& f,
                                      int32_t tile_columns) {
  std::vector<int16_t> out = f.blank_output();
  type2_driver::call* call =
      type2_driver::begin(f.columns, f.values(), f.params.data());
  if (call == nullptr) return {};
  call->bands.tile_columns = tile_columns;
  int16_t** pool = type2_driver::allocate_pool(*call);
  if (pool != nullptr) {
    const int32_t bands = (f.output_rows() + 9) / 10;
    for (int32_t band = 0; band < bands; ++band)
      type2_driver::develop_bands(f.raw.data(), f.rows, *call, pool, band,
                                  band + 1, nullptr, nullptr, out.data());
    type2_driver::release_pool(pool);
  }
  release(call);
  return out;
}

// A wide frame's bands are developed in column tiles, each a narrow frame of
// its own whose outermost columns the planes' border rules change; every
// tile width must still give the bytes of the whole band. The records are
// the test record with a few bytes changed at random, so that the filter
// modes and programmes vary while the picture keeps its detail.
TEST(Type2ColumnTiles, EveryTileWidthDevelopsWhatTheWholeBandDoes) {
  test::sequence random(2024);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const int columns = trial % 3 == 0 ? 130 : trial % 3 == 1 ? 66 : 42;
    test::frame f = test::make_frame(2, 27 + trial % 4, columns, trial);
    for (int k = 0; k < trial % 8 * 2; ++k)
      f.params[random.next() % 1408] = static_cast<uint8_t>(random.next());
    const std::vector<int16_t> whole = test::reference_output(f);
    for (const int32_t tile_columns : {2, 6, 24, 1000})
      EXPECT_EQ(develop_in_tiles(f, tile_columns), whole) << tile_columns;
  }
}

// Bands in work at once share the processor's cache: whole while they fit
// it, in tiles beyond. A band of a 6016-column frame holds about 3.2 MB; a
// band developed alone is whole however wide, so that a single-threaded
// call keeps its pool.
TEST(Type2ColumnTiles, BandsAreTiledOnlyWhenThoseInWorkOverflowTheSharedCache) {
  struct Case {
    int columns;
    int bands_at_once;
    bool tiled;
  };
  const Case cases[] = {{6016, 1, false}, {6016, 5, false},  {6016, 6, true},
                        {6016, 15, true}, {2000, 14, false}, {2000, 15, true},
                        {8200, 4, true},  {8200, 3, false},  {32766, 1, false},
                        {32766, 2, true}};
  test::frame f = test::make_frame(2, 20, 40, 1);
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message()
                 << k.columns << " columns, " << k.bands_at_once << " at once");
    type2_driver::call* call =
        type2_driver::begin(k.columns, f.values(), f.params.data());
    ASSERT_NE(call, nullptr);
    const type2_pipeline::schedule bands =
        type2_pipeline::schedule_for(call->algorithm, k.bands_at_once);
    EXPECT_EQ(bands.tile_columns, k.tiled ? type2_tile_columns : k.columns);
    release(call);
  }
}

}  // namespace
}  // namespace rawdev
