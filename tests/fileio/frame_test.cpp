#include "fileio/frame.hpp"

#include <utility>

#include "demo/demo_scene.hpp"
#include "folder_fixture.hpp"
#include "rawdev/rawdev.h"

namespace rawdev::tool {
namespace {

using FrameTest = FolderTest;

constexpr int kRows = 43, kColumns = 96, kOutRows = 40, kOutColumns = 80;

Development type1_development() {
  Development d;
  d.sensor = 1;
  d.settings = kType1DefaultSettings;
  d.record = type1_default_record();
  return d;
}

// Rows are in the file as their bands complete: at every report the PPM
// holds its header and exactly the rows reported done. The writer takes
// every band done by then, so reports may skip bands, never the last.
TEST_F(FrameTest, RowsReachTheFileAsTheirBandCompletes) {
  const std::vector<int16_t> raw = type1_demo_mosaic(kRows, kColumns);
  // Developed first: develop_into_file uses up its mosaic.
  std::vector<int16_t> direct(size_t{kOutRows} * kOutColumns * 3);
  const ScalarSettings& s = kType1DefaultSettings;
  const std::vector<uint8_t> record = type1_default_record();
  ASSERT_EQ(
      sig_proc_ex(raw.data(), kRows, kColumns, s.red_gain, s.blue_gain,
                  s.sharpness_mode, s.tone_mode, s.exposure_gain, s.saturation,
                  record.data(), nullptr, nullptr, direct.data(), 1),
      1);
  const std::string header = "P6\n80 40\n4095\n";
  std::vector<int> reported;
  {
    AtomicFile file(path("out.ppm"));
    develop_into_file(raw, kRows, kColumns, type1_development(),
                      {OutputType::ppm, OutputDepth::keep12, Compression::none},
                      file, "in.pgm", [&](int done, int total) {
                        EXPECT_EQ(total, kOutRows);
                        EXPECT_EQ(done % 10, 0);
                        EXPECT_EQ(file.size(),
                                  header.size() + size_t{80} * 6 * done);
                        EXPECT_TRUE(reported.empty() || done > reported.back());
                        reported.push_back(done);
                        return true;
                      });
  }
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), kOutRows);
  EXPECT_EQ(decode_pnm(read_file(path("out.ppm"))).samples,
            std::vector<uint16_t>(direct.begin(), direct.end()));
}

// A stop after any band, the last one too, leaves no file behind.
TEST_F(FrameTest, StopAtAnyBandLeavesNoFile) {
  const std::vector<int16_t> raw = type1_demo_mosaic(kRows, kColumns);
  for (int stop_at : {10, 40}) {
    {
      AtomicFile file(path("out.png"));
      EXPECT_THROW(
          develop_into_file(raw, kRows, kColumns, type1_development(),
                            PictureOutput{}, file, "in.pgm",
                            [&](int done, int) { return done < stop_at; }),
          Cancelled);
    }
    EXPECT_EQ(files(), std::set<std::string>{}) << stop_at;
  }
}

}  // namespace
}  // namespace rawdev::tool
