// The camera-file mapping on any metadata LibRaw might report: geometry,
// margins, 2 x 2 pattern, black levels and patterns, white level, white
// balance and matrix, all from the fuzzer's bytes (floats as raw bit
// patterns, so NaN, infinities and denormals occur), with the sensor's
// samples from the rest. A frame that comes out must pass check_frame;
// anything else is refused with CameraError, never read out of bounds.
//
// Input: 7 16-bit geometry fields (raw width, height, pitch, top and left
// margin, width, height), 4 colour bytes, black (32-bit), 4 per-colour
// blacks, pattern rows and columns (bytes) and their blacks, white, 4 + 4
// white-balance multipliers and 9 matrix entries, then the samples.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/tools/camera_checks.hpp"

namespace {

using rawdev::tool::CameraMetadata;

// Raw buffers stay small; larger claimed sensors get none and must be
// refused without a read.
constexpr std::size_t kMaxRawSamples = 1 << 16;

float any_float(rawdev::fuzz::input& in) {
  const uint32_t bits = in.u32();
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

CameraMetadata metadata_from(rawdev::fuzz::input& in,
                             std::vector<uint16_t>& raw) {
  CameraMetadata m;
  m.raw_width = in.u16();
  m.raw_height = in.u16();
  m.raw_pitch = in.u16();
  m.top_margin = in.u16();
  m.left_margin = in.u16();
  m.width = in.u16();
  m.height = in.u16();
  for (int& colour : m.cell) colour = in.u8() % 5;
  m.black = in.u32();
  for (uint32_t& b : m.channel_black) b = in.u32();
  m.pattern_rows = in.u8() % 5;
  m.pattern_columns = in.u8() % 5;
  for (int k = 0; k < m.pattern_rows * m.pattern_columns; ++k)
    m.black_pattern.push_back(in.u32());
  m.white = in.u32();
  for (float& v : m.as_shot) v = any_float(in);
  for (float& v : m.daylight) v = any_float(in);
  for (auto& row : m.camera_to_srgb)
    for (float& v : row) v = any_float(in);
  const std::size_t samples = std::size_t(m.raw_pitch) * m.raw_height;
  if (samples <= kMaxRawSamples) {
    raw.resize(samples);
    for (uint16_t& s : raw) s = in.u16();
    m.raw = raw.data();
  }
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  rawdev::fuzz::input in(data, size);
  std::vector<uint16_t> raw;
  const CameraMetadata m = metadata_from(in, raw);
  try {
    rawdev::fuzz::check_frame(rawdev::tool::frame_from_metadata(m));
  } catch (const rawdev::tool::CameraError&) {
  }
  return 0;
}
