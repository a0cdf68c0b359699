// One frame from mosaic to picture file. The library writes the developed
// frame band by band; each band's rows are converted to the output depth and
// encoded into the file by a writing thread as soon as the library reports
// them done, so the picture is never held a second time and the rows
// written are given back to the system. A picture to be turned is written
// once the whole frame is developed, read from the library's output in the
// turned order, so it too is held only once.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "fileio/fileio.hpp"
#include "fileio/image.hpp"
#include "fileio/output_file.hpp"

namespace rawdev::tool {

struct Development {
  int sensor = 0;
  ScalarSettings settings{};
  std::vector<uint8_t> record;
  int threads = 0;  // 0: every core
  // The developed pixels kept of each row, from the left (0: all of them).
  int width = 0;
  // How the picture is turned before it is written, as LibRaw's flip
  // (tools/orientation.hpp).
  int flip = 0;
};

struct PictureOutput {
  OutputType type = OutputType::png;
  OutputDepth depth = OutputDepth::replicated16;
  Compression compression = Compression::fast;
};

// A mosaic's samples as the library takes them, without a copy.
std::span<const int16_t> mosaic_samples(const Image& mosaic);

// An input ready to develop: a mosaic file's picture, or a camera file's
// samples, and how it develops.
struct LoadedFrame {
  Image mosaic;
  std::vector<int16_t> samples;
  int rows = 0;
  int columns = 0;
  Development development;
  // A camera file's white balance and brightness, for --verbose.
  std::string colour;
  // What --verbose warns of: a camera file's colour-filter tag that its
  // samples contradict.
  std::string warning;

  std::span<const int16_t> raw() const {
    return samples.empty() ? mosaic_samples(mosaic) : samples;
  }
};

// The layout of a developed picture of width x height pixels at the depth.
PictureLayout layout_of(int width, int height, OutputDepth depth);

ImageFormat format_of(OutputType type);

// The library's 12-bit samples at the output depth.
void convert_samples(std::span<const int16_t> in, OutputDepth depth,
                     uint16_t* out);

// PNG: fast; TIFF and PPM: none.
Compression default_compression(OutputType type);

// What a frame produced and where its time went, in seconds.
struct FrameReport {
  int width = 0;  // output pixels
  int height = 0;
  int threads = 1;
  // The library's development, start to end.
  double developing = 0;
  // Converting, encoding and writing rows, alongside the development, and
  // completing the file.
  double writing = 0;
  uint64_t bytes = 0;
};

// Called from the writing thread with (done_rows, total_rows) once the first
// done_rows rows of the library's output are in the file (or, for a picture
// to be turned, developed), in order, for some or all of the bands; false
// stops the development.
using FrameProgress = std::function<bool(int, int)>;

// Develops rows x columns samples into file and commits it, keeping the
// development's width of each row and turning the picture by its flip. raw is
// used up: the pages of the rows no band needs any more are given back to the
// system as the development goes, and read as zeros afterwards. Throws
// ToolError naming source when the geometry is outside what the sensor type
// takes or the library refuses or runs out of memory, ToolError naming the file
// when encoding fails, FileError when writing fails, and Cancelled when
// progress stopped it. On any throw the file is left uncommitted.
FrameReport develop_into_file(std::span<const int16_t> raw, int rows,
                              int columns, const Development& development,
                              const PictureOutput& output, AtomicFile& file,
                              const std::string& source,
                              const FrameProgress& progress);

// The lines of --verbose, without the newline:
//   reading INPUT: W x H samples in S.SS s
//   developing W x H pixels on N threads in S.SS s, R Mpix/s
//   writing OUTPUT: M.M MB in S.SS s
// and, after the reading line, when a camera file's colour-filter tag looks
// wrong:
//   warning: INPUT: WARNING
std::string reading_line(const std::string& input, int width, int height,
                         double seconds);
std::string developing_line(const FrameReport& report);
std::string writing_line(const std::string& output, const FrameReport& report);
std::string warning_line(const std::string& input, const std::string& warning);

}  // namespace rawdev::tool
