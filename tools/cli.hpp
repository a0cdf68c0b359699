// The rawdev command line: `develop` turns a camera file or a raw mosaic file
// into a picture, `batch` many of them into a folder (tools/batch.hpp),
// `demo` develops the built-in scene for both sensor types, `record` shows
// and writes parameter records (tools/record_command.hpp), `inspect`
// explains a camera file's development (tools/inspect_command.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "demo/default_records.hpp"
#include "tools/image_io.hpp"

namespace rawdev::tool {

// A failure reported as one line; the message names the file and the
// reason.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How the library's 12-bit samples are written.
enum class OutputDepth {
  replicated16,  // scaled to 16 bits by bit replication
  keep12,        // 16-bit container, values unchanged
  preview8,      // 8-bit preview
};

enum class OutputType { png, tiff, ppm };

// The output type named by the extension of path (.png, .tif, .tiff, .ppm).
OutputType output_type_of(const std::filesystem::path& path);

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

// Thrown when Ctrl-C stopped the work.
struct Cancelled {};

// Runs the command line and returns the exit status: 0 success, 1 failure,
// 2 usage error, 130 cancelled by Ctrl-C. A signal that ends the program at
// once exits with 128 + its number (tools/progress.hpp).
int run_cli(int argc, const char* const* argv);

}  // namespace rawdev::tool
