/*
 * Picks an output type from a file name and keeps one process-wide stop flag, which stays set once
 * raised.
 */
#include "fileio/fileio.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

namespace rawdev::tool {
namespace {

// Set by the command line's signal thread, read by the threads that develop
// and write.
std::atomic<bool> interrupt_flag = false;

}  // namespace

OutputType output_type_of(const std::filesystem::path& path) {
  const std::string given = path.extension().string();
  std::string ext = given;
  // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values, which is
  // undefined.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (ext == ".png") return OutputType::png;
  if (ext == ".tif" || ext == ".tiff") return OutputType::tiff;
  if (ext == ".ppm") return OutputType::ppm;
  // A bare ".png" also ends here, since a leading dot starts a name, not an extension.
  if (given.empty())
    throw ToolError(path.string() +
                    ": no picture type; end the name in .png, .tif, .tiff or "
                    ".ppm");
  throw ToolError(path.string() + ": unknown output type '" + given +
                  "' (use .png, .tif, .tiff or .ppm)");
}

bool interrupted() { return interrupt_flag.load(std::memory_order_relaxed); }

// The exchange is one atomic step, so among racing callers exactly one gets false.
bool interrupt() { return interrupt_flag.exchange(true); }

}  // namespace rawdev::tool
