// Peak working memory of sig_proc_ex: the most bytes the library holds at
// once while developing a 6016-column frame of the demo scene, beyond the
// caller's raw and output buffers, for a 4016-row frame and one twice as
// tall, for each sensor type. Counted by the allocation hook of
// rawdev_testing, through which every allocation of the library passes.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/memory.hpp"
#include "demo/default_records.hpp"
#include "demo/demo_scene.hpp"
#include "rawdev/rawdev.h"

namespace {

long peak_bytes(int sensor, int rows, int columns) {
  using namespace rawdev::tool;
  const std::vector<int16_t> raw = sensor == 1
                                       ? type1_demo_mosaic(rows, columns)
                                       : type2_demo_mosaic(rows, columns);
  const std::vector<uint8_t> record = default_record(sensor);
  const ScalarSettings& s = default_settings(sensor);
  std::vector<int16_t> out(size_t{3} * (rows - (sensor == 1 ? 3 : 5)) *
                           (columns - 16));
  rawdev::testing::reset_peak_bytes();
  if (sig_proc_ex(raw.data(), rows, columns, s.red_gain, s.blue_gain,
                  s.sharpness_mode, s.tone_mode, s.exposure_gain, s.saturation,
                  record.data(), nullptr, nullptr, out.data(), sensor) != 1) {
    return -1;
  }
  return static_cast<long>(rawdev::testing::peak_bytes_live());
}

}  // namespace

int main() {
  constexpr int columns = 6016;
  for (const int sensor : {1, 2}) {
    const long single = peak_bytes(sensor, 4016, columns);
    const long twice = peak_bytes(sensor, 8032, columns);
    if (single < 0 || twice < 0) {
      std::fprintf(stderr, "development failed\n");
      return EXIT_FAILURE;
    }
    std::printf(
        "type %d: %ld bytes for 6016 x 4016, %ld for 6016 x 8032 (%+.1f %%)\n",
        sensor, single, twice, 100.0 * double(twice - single) / double(single));
  }
  return EXIT_SUCCESS;
}
