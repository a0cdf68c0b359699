// Develops a fixed set of frames through the shared library and prints, for
// each, its name, result and a hash of its output samples and progress
// calls, so that builds for different platforms can be compared line by
// line (scripts/cross.sh). The set: the demo mosaics with the demo's records,
// read from the folder that `rawdev demo --write-mosaics F --write-records F`
// wrote, with the demo's settings and with other modes; then random calls.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo/default_records.hpp"
#include "entry/random_calls.hpp"
#include "rawdev/rawdev.h"

namespace {

using rawdev::test::call;
using rawdev::test::development;

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), {}};
}

// A 16-bit binary PGM: samples big-endian after the header's single
// whitespace byte.
std::vector<int16_t> read_pgm(const std::string& path, int& rows,
                              int& columns) {
  const std::vector<uint8_t> bytes = read_file(path);
  std::istringstream header(std::string(bytes.begin(), bytes.end()));
  std::string magic;
  int max_value = 0;
  header >> magic >> columns >> rows >> max_value;
  if (!header || magic != "P5" || max_value < 256)
    throw std::runtime_error(path + " is not a 16-bit PGM");
  const auto start = static_cast<std::size_t>(header.tellg()) + 1;
  const auto count = static_cast<std::size_t>(rows) * columns;
  if (bytes.size() < start + 2 * count)
    throw std::runtime_error(path + " is truncated");
  std::vector<int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<int16_t>(bytes[start + 2 * i] << 8 |
                                      bytes[start + 2 * i + 1]);
  return samples;
}

// FNV-1a over the output samples, then the progress calls, each value
// little-endian whatever the platform's byte order.
uint64_t hash(const development& d) {
  uint64_t h = 14695981039346656037ULL;
  const auto add = [&](uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) {
      h ^= (value >> (8 * k)) & 0xFF;
      h *= 1099511628211ULL;
    }
  };
  for (const int16_t sample : d.out) add(static_cast<uint16_t>(sample), 2);
  for (const auto& [done, total] : d.progress) {
    add(static_cast<uint32_t>(done), 4);
    add(static_cast<uint32_t>(total), 4);
  }
  return h;
}

void print(const std::string& name, const development& d) {
  std::printf("%s %d %zu %016llx\n", name.c_str(), d.result, d.progress.size(),
              static_cast<unsigned long long>(hash(d)));
}

development develop(const call& c) {
  return rawdev::test::develop_call(c, &sig_proc_ex);
}

void develop_demo(const std::string& folder, int sensor_type) {
  const std::string type = "type" + std::to_string(sensor_type);
  call c{{}, true, 0, 1};
  c.f.sensor_type = sensor_type;
  c.f.raw = read_pgm(folder + "/demo-" + type + ".pgm", c.f.rows, c.f.columns);
  c.f.params = read_file(folder + "/default-" + type + ".rec");
  const rawdev::tool::ScalarSettings& s =
      sensor_type == RAWDEV_SENSOR_TYPE1 ? rawdev::tool::kType1DefaultSettings
                                         : rawdev::tool::kType2DefaultSettings;
  const int modes[][2] = {{s.sharpness_mode, s.tone_mode}, {1, 2}, {3, 5}};
  for (const auto& [sharpness, tone] : modes) {
    c.f.red_gain = s.red_gain;
    c.f.blue_gain = s.blue_gain;
    c.f.sharpness_mode = sharpness;
    c.f.tone_mode = tone;
    c.f.exposure_gain = s.exposure_gain;
    c.f.saturation = s.saturation;
    print("demo-" + type + "-modes-" + std::to_string(sharpness) + "-" +
              std::to_string(tone),
          develop(c));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  try {
    for (const int sensor_type : {RAWDEV_SENSOR_TYPE1, RAWDEV_SENSOR_TYPE2})
      develop_demo(argv[1], sensor_type);
    for (const int sensor_type : {RAWDEV_SENSOR_TYPE1, RAWDEV_SENSOR_TYPE2}) {
      rawdev::test::call_maker maker(uint64_t(sensor_type) * 104729);
      for (int index = 0; index < 60; ++index)
        print("random-type" + std::to_string(sensor_type) + "-" +
                  std::to_string(index),
              develop(maker.make(sensor_type)));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
