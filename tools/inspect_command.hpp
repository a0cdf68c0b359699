// `rawdev inspect`: what the tool derives from a camera file, as one JSON
// object, and the mosaic and record it develops, to develop them again as a
// mosaic picture.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "tools/camera_file.hpp"

namespace rawdev::tool {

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
