// What the file I/O library, the command line and the Python package share:
// the failure reported as one line, the output types and depths, and how
// work that is stopped says so. The six scalar settings of a development are
// demo/default_records.hpp's ScalarSettings.
#pragma once

#include <filesystem>
#include <stdexcept>

#include "demo/default_records.hpp"

namespace rawdev::tool {

// A failure reported as one line; the message names the file and the
// reason.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command line that asks for what cannot be done, such as a picture
// written over its own input; the tool exits with the status of a usage
// error.
class UsageError : public ToolError {
 public:
  using ToolError::ToolError;
};

// How the library's 12-bit samples are written.
enum class OutputDepth {
  replicated16,  // scaled to 16 bits by bit replication
  keep12,        // 16-bit container, values unchanged
  preview8,      // 8-bit preview
};

enum class OutputType { png, tiff, ppm };

// The output type named by the extension of path (.png, .tif, .tiff, .ppm,
// in any case); throws ToolError for another or none.
OutputType output_type_of(const std::filesystem::path& path);

// Thrown when Ctrl-C stopped the work.
struct Cancelled {};

// Whether the work has been asked to stop after the current band (the
// command line's first Ctrl-C, tools/progress.hpp); a frame asks again
// before it commits its file. Safe from any thread.
bool interrupted();

// Asks the work to stop; returns whether it had been asked already.
bool interrupt();

}  // namespace rawdev::tool
