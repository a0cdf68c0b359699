// The rawdev command line: `develop` turns a camera file or a raw mosaic file
// into a picture, `batch` many of them into a folder (tools/batch.hpp),
// `demo` develops the built-in scene for both sensor types, `record` shows
// and writes parameter records (tools/record_command.hpp), `inspect`
// explains a camera file's development (tools/inspect_command.hpp). Files
// are read and written by the file I/O library (fileio/).
#pragma once

#include "fileio/fileio.hpp"

namespace rawdev::tool {

// Runs the command line and returns the exit status: 0 success, 1 failure,
// 2 usage error, 130 cancelled by Ctrl-C. A signal that ends the program at
// once exits with 128 + its number (tools/progress.hpp).
int run_cli(int argc, const char* const* argv);

}  // namespace rawdev::tool
