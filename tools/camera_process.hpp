// Camera files decoded in a child process. LibRaw crashes on some malformed
// files; decoded in a forked child, such a crash costs that file only: it
// becomes the file's error, and the batch, the program or the Python
// process goes on.
//
// The child opens and unpacks the file and hands back what LibRaw reports
// and the whole sensor's samples through a shared memory file, which the
// parent maps: the samples are copied once, by the child, and the mapping
// (tools/camera_file.hpp) reads them in place. The parent then maps the
// report into a frame itself, so options that change only the mapping
// (white balance, pattern, rotation) need no second decoding.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/camera_file.hpp"

namespace rawdev::tool {

// What LibRaw reported of a camera file, held apart from LibRaw: the
// metadata's raw points at raw_height rows of raw_width samples (raw_pitch
// is raw_width) that this object owns. The samples are a private copy of
// the shared file: they may be changed, and a frame mapped from them
// afterwards develops them as changed.
class DecodedCamera {
 public:
  DecodedCamera() = default;
  DecodedCamera(const DecodedCamera&) = delete;
  DecodedCamera& operator=(const DecodedCamera&) = delete;
  DecodedCamera(DecodedCamera&& other) noexcept;
  DecodedCamera& operator=(DecodedCamera&& other) noexcept;
  ~DecodedCamera();

  const CameraMetadata& metadata() const { return metadata_; }
  std::span<uint16_t> samples() const {
    return {const_cast<uint16_t*>(metadata_.raw),
            size_t(metadata_.raw_width) * size_t(metadata_.raw_height)};
  }

 private:
  friend DecodedCamera decode_in_child(std::span<const uint8_t>, unsigned);

  CameraMetadata metadata_;
  void* mapping_ = nullptr;
  size_t mapped_bytes_ = 0;
};

// Decodes a camera file in a child process. Throws CameraError as
// decode_camera_file does, and "the camera-file decoder crashed on this
// file (...)" when the child dies.
DecodedCamera decode_in_child(std::span<const uint8_t> bytes,
                              unsigned max_raw_megabytes = 2048);

// Whether LibRaw opens the bytes, asked in a child process; a child that
// crashes counts as opening them.
bool libraw_opens_in_child(std::span<const uint8_t> bytes);

}  // namespace rawdev::tool
