// `rawdev inspect`: what the tool derives from a camera file, as one JSON
// object, and the mosaic and record it develops, to develop them again as a
// mosaic picture.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <span>
#include <string>

#include "tools/camera_file.hpp"
#include "tools/camera_process.hpp"

namespace rawdev::tool {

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

// Adds --white-balance, --exposure and --no-auto-bright, which set options.
void add_colour_options(CLI::App& app, CameraOptions& options);

// Adds --no-rotate and --pattern, which set options.
void add_geometry_options(CLI::App& app, CameraOptions& options);

class InspectCommand {
 public:
  // Adds `inspect`.
  explicit InspectCommand(CLI::App& app);

  // Runs it if the command line chose it.
  void run() const;

 private:
  CLI::App* app_ = nullptr;
  std::string input_, mosaic_, record_;
  CameraOptions options_;
};

}  // namespace rawdev::tool
