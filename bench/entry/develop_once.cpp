// Develops the demo mosaic of one sensor type once through sig_proc_ex with
// the built-in record and settings, and prints the number of output pixels.
// Under callgrind with --toggle-collect=sig_proc_ex, the instructions counted
// are the library's alone: the mosaic is generated in memory beforehand, and
// nothing is read or written outside the call.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "demo/default_records.hpp"
#include "demo/demo_scene.hpp"
#include "rawdev/rawdev.h"

int main(int argc, char** argv) {
  using namespace rawdev::tool;
  const std::string_view sensor_arg = argc == 2 ? argv[1] : "";
  if (sensor_arg != "1" && sensor_arg != "2") {
    std::fprintf(stderr, "usage: %s 1|2 (the sensor type)\n", argv[0]);
    return 2;
  }
  const int sensor = sensor_arg == "1" ? 1 : 2;
  const int rows = sensor == 1 ? kType1DemoRows : kType2DemoRows;
  const int columns = kDemoColumns;
  const std::vector<int16_t> raw = sensor == 1
                                       ? type1_demo_mosaic(rows, columns)
                                       : type2_demo_mosaic(rows, columns);
  const std::vector<uint8_t> record = default_record(sensor);
  const ScalarSettings& s = default_settings(sensor);
  const long pixels = long{rows - (sensor == 1 ? 3 : 5)} * (columns - 16);
  std::vector<int16_t> out(static_cast<size_t>(3 * pixels));
  if (sig_proc_ex(raw.data(), rows, columns, s.red_gain, s.blue_gain,
                  s.sharpness_mode, s.tone_mode, s.exposure_gain, s.saturation,
                  record.data(), nullptr, nullptr, out.data(), sensor) != 1) {
    std::fprintf(stderr, "development failed\n");
    return EXIT_FAILURE;
  }
  std::printf("%ld\n", pixels);
  return EXIT_SUCCESS;
}
