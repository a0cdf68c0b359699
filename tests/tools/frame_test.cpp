/*
 * Develops a 96 x 43 mosaic straight into an output file and checks how file and progress reports
 * go together. develop_into_file calls back with the rows done and the total; true lets it go on,
 * false makes it throw Cancelled. One test measures the file inside the callback and then compares
 * the picture with a direct sig_proc_ex call; the other stops the work and lists the folder once
 * the AtomicFile is destroyed.
 */
#include "tools/frame.hpp"

#include <utility>

#include "demo/demo_scene.hpp"
#include "rawdev/rawdev.h"
#include "tool_fixture.hpp"

namespace rawdev::tool {
namespace {

constexpr int kRows = 43, kColumns = 96, kOutRows = 40, kOutColumns = 80;

Development type1_development() {
  Development d;
  d.sensor = 1;
  d.settings = kType1DefaultSettings;
  d.record = type1_default_record();
  return d;
}

// Each band's rows are in the file when the library reports the band done:
// the PPM holds its header and exactly the rows done at every report.
TEST_F(ToolTest, RowsReachTheFileAsTheirBandCompletes) {
  const std::vector<int16_t> raw = type1_demo_mosaic(kRows, kColumns);
  const std::string header = "P6\n80 40\n4095\n";
  std::vector<std::pair<int, uint64_t>> reports;
  {
    AtomicFile file(path("out.ppm"));
    develop_into_file(raw, kRows, kColumns, type1_development(),
                      {OutputType::ppm, OutputDepth::keep12, Compression::none},
                      file, "in.pgm", [&](int done, int total) {
                        EXPECT_EQ(total, kOutRows);
                        reports.emplace_back(done, file.size());
                        return true;
                      });
  }
  // At 12 bits a sample takes two bytes and a pixel six, so after the 14-byte header the file
  // stands at 4814 bytes after ten rows and at 19214 after forty.
  const std::vector<std::pair<int, uint64_t>> expected = {
      {10, header.size() + 10 * kOutColumns * 6},
      {20, header.size() + 20 * kOutColumns * 6},
      {30, header.size() + 30 * kOutColumns * 6},
      {40, header.size() + 40 * kOutColumns * 6}};
  EXPECT_EQ(reports, expected);
  std::vector<int16_t> direct(size_t{kOutRows} * kOutColumns * 3);
  const ScalarSettings& s = kType1DefaultSettings;
  const std::vector<uint8_t> record = type1_default_record();
  ASSERT_EQ(
      sig_proc_ex(raw.data(), kRows, kColumns, s.red_gain, s.blue_gain,
                  s.sharpness_mode, s.tone_mode, s.exposure_gain, s.saturation,
                  record.data(), nullptr, nullptr, direct.data(), 1),
      1);
  EXPECT_EQ(decode_pnm(read_file(path("out.ppm"))).samples,
            std::vector<uint16_t>(direct.begin(), direct.end()));
}

// A stop after any band, the last one too, leaves no file behind.
TEST_F(ToolTest, StopAtAnyBandLeavesNoFile) {
  const std::vector<int16_t> raw = type1_demo_mosaic(kRows, kColumns);
  // 40 is the last band: all rows are done by then, yet the refusal must still throw and discard
  // the file.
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
