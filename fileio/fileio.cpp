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
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (ext == ".png") return OutputType::png;
  if (ext == ".tif" || ext == ".tiff") return OutputType::tiff;
  if (ext == ".ppm") return OutputType::ppm;
  throw ToolError(path.string() + ": unknown output type '" + ext +
                  "' (use .png, .tif, .tiff or .ppm)");
}

bool interrupted() { return interrupt_flag.load(std::memory_order_relaxed); }

bool interrupt() { return interrupt_flag.exchange(true); }

}  // namespace rawdev::tool
