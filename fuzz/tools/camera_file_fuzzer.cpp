// The camera-file path on any bytes: LibRaw reads them from memory, and the
// same bytes also give LibRaw-reported metadata of any value (geometry,
// margins, pattern, levels, white balance, matrix) for the mapping alone. A
// frame that comes out is whole, 12-bit, in the library's geometry, with
// gains and levels that keep the pipeline's arithmetic in range, and it
// develops; anything else is refused with CameraError.
//
// LibRaw itself is not built with the sanitizers, so only our code is
// checked for bad reads; a fault inside LibRaw shows as a crash in its frames.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz/common/harness.hpp"
#include "rawdev/rawdev.hpp"
#include "tools/camera_file.hpp"

namespace {

using rawdev::fuzz::require;
using rawdev::tool::CameraError;
using rawdev::tool::CameraFrame;
using rawdev::tool::CameraMetadata;

// Raw buffers of the metadata path stay small; larger claimed sensors get
// none and must be refused without a read.
constexpr std::size_t kMaxRawSamples = 1 << 16;
// Frames up to this many samples are also developed.
constexpr std::size_t kMaxDevelopedSamples = 1 << 13;

float any_float(rawdev::fuzz::input& in) {
  const uint32_t bits = in.u32();
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void check_frame(const CameraFrame& f) {
  require(f.columns % 2 == 0 && f.columns >= rawdev::min_columns + 1 &&
              f.columns <= rawdev::max_dimension,
          "the frame's width suits sensor 2");
  require(f.rows >= rawdev::min_rows(rawdev::sensor::type2) &&
              f.rows <= rawdev::max_dimension,
          "the frame's height suits sensor 2");
  require(f.mosaic.size() == std::size_t(f.rows) * std::size_t(f.columns),
          "the mosaic fills the frame");
  for (int16_t s : f.mosaic) require(s >= 0 && s <= 4095, "12-bit samples");
  require(f.record.size() == RAWDEV_TYPE2_PARAMS_SIZE, "a type-2 record");
  require(f.scalars.red_gain >= 256 && f.scalars.red_gain <= 2048 &&
              f.scalars.blue_gain >= 256 && f.scalars.blue_gain <= 2048,
          "red and blue gains between one and eight");
  for (const auto& v : f.fields) {
    if (v.name == "wb_gain_1" || v.name == "wb_gain_2")
      require(v.value >= 512 && v.value <= 4096,
              "green gains between one and eight");
    if (v.name == "white_level")
      require(v.value >= 1 && v.value <= 4095, "a white level in 1..4095");
  }
  require(!f.matrix_fitted || std::isfinite(f.matrix_error),
          "a fitted matrix has a finite error");
  require(!rawdev::tool::inspect_json(f).empty(), "inspect reports");
  if (f.mosaic.size() > kMaxDevelopedSamples) return;
  std::vector<int16_t> out(
      rawdev::output_samples(rawdev::sensor::type2, f.rows, f.columns));
  const rawdev::result r = rawdev::develop(
      rawdev::sensor::type2, f.mosaic, f.rows, f.columns,
      {f.scalars.red_gain, f.scalars.blue_gain, f.scalars.sharpness_mode,
       f.scalars.tone_mode, f.scalars.exposure_gain, f.scalars.saturation},
      std::as_bytes(std::span(f.record)), out);
  require(static_cast<bool>(r), "the frame develops");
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
  const std::span<const uint8_t> bytes(data, size);
  try {
    check_frame(rawdev::tool::read_camera_file(bytes, 64));
  } catch (const CameraError&) {
  }
  rawdev::fuzz::input in(data, size);
  std::vector<uint16_t> raw;
  const CameraMetadata m = metadata_from(in, raw);
  try {
    check_frame(rawdev::tool::frame_from_metadata(m));
  } catch (const CameraError&) {
  }
  return 0;
}
