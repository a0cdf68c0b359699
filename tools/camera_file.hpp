// Camera raw files read with LibRaw: whether bytes are one, and their
// opening and unpacking into what LibRaw reports (CameraMetadata), which
// tools/camera_mapping.hpp turns into a development.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "tools/camera_mapping.hpp"

namespace rawdev::tool {

// Whether the bytes are to be read as a camera file rather than as a mosaic
// picture: not a PGM or PNG; a TIFF only when its first directory has a
// DNGVersion tag, or when it is not a 16-bit grey picture and LibRaw opens
// it (asked in a child process, where a crash counts as opening, so that
// reading the file reports it); anything else is handed to LibRaw.
bool is_camera_file(std::span<const uint8_t> bytes);

// Opens and unpacks a camera file and hands what LibRaw reports to use while
// LibRaw holds the samples; throws CameraError with LibRaw's reason (a file
// cut short says it is truncated) or why the sensor is not developed. LibRaw
// refuses raw data of more than max_raw_megabytes. LibRaw may crash on a
// malformed file: the tool and the package call this in a child process
// (tools/camera_process.hpp).
void decode_camera_file(std::span<const uint8_t> bytes,
                        unsigned max_raw_megabytes,
                        const std::function<void(const CameraMetadata&)>& use);

// Whether LibRaw opens the bytes, in this process.
bool libraw_opens(std::span<const uint8_t> bytes);

// Opens, unpacks and maps a camera file in this process; throws CameraError
// as decode_camera_file does, or with the mapping's reason. LibRaw refuses raw
// data of more than max_raw_megabytes (its own default: 2048).
CameraFrame read_camera_file(std::span<const uint8_t> bytes,
                             const CameraOptions& options = {},
                             unsigned max_raw_megabytes = 2048);

}  // namespace rawdev::tool
