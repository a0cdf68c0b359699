// Inputs read for a development: raw mosaic pictures and camera files, with
// failures as ToolError naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fileio/fileio.hpp"
#include "fileio/image.hpp"
#include "tools/camera_process.hpp"

namespace rawdev::tool {

// A whole input file; throws ToolError naming the file.
std::vector<uint8_t> read_input(const std::filesystem::path& path);

// A raw mosaic from a file's bytes: PGM, PNG or TIFF by signature, or
// headerless samples when size (width, height) is given. One 16-bit grey
// channel; samples above 4095 are clamped to 4095 (white). name is the
// file's name for messages; hint is what the message of a file of no known
// format suggests.
Image decode_mosaic(
    const std::string& name, std::span<const uint8_t> bytes,
    std::optional<std::pair<int, int>> size,
    std::string_view hint =
        "give --size WIDTHxHEIGHT for headerless 16-bit samples");

// What LibRaw reports of a camera file read into bytes, decoded in a child
// process (a crash of the decoder is this file's error); throws ToolError
// naming the file and the reason.
DecodedCamera decode_named_camera_file(const std::string& name,
                                       std::span<const uint8_t> bytes);

// The development of a camera file read into bytes, decoded as
// decode_named_camera_file does; throws ToolError naming the file and the
// reason.
CameraFrame load_camera_file(const std::string& name,
                             std::span<const uint8_t> bytes,
                             const CameraOptions& options = {});

}  // namespace rawdev::tool
