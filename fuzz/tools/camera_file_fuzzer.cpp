// The camera-file path on any bytes, as the tool reads a file: LibRaw opens
// and unpacks them from memory and the mapping turns what it reports into a
// frame, which must pass check_frame; anything else is refused with
// CameraError.
//
// LibRaw is not built with the sanitizers and its faults are not ours: this
// target runs a bounded number of inputs from its seeds (see
// fuzz/CMakeLists.txt). The mapping alone is fuzzed on any metadata by
// camera_metadata_fuzzer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/tools/camera_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  try {
    rawdev::fuzz::check_frame(
        rawdev::tool::read_camera_file(std::span(data, size), {}, 64));
  } catch (const rawdev::tool::CameraError&) {
  }
  return 0;
}
