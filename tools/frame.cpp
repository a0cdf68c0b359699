/*
 * Turns a mosaic of raw samples into an encoded picture file and words the lines that report on
 * it. develop_into_file checks the geometry, allocates the whole output and starts the library,
 * whose callback hands finished rows to RowWriter for conversion and encoding while later rows are
 * still being developed. The target is committed only once the encoder has finished, so a throw
 * before that point skips the commit. Encoder errors become ToolError, and cancellation becomes
 * Cancelled.
 */
#include "tools/frame.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>

#include "rawdev/rawdev.h"
#include "rawdev/rawdev.hpp"
#include "tools/progress.hpp"

namespace rawdev::tool {
namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never steps back, so a change of the system time cannot distort a duration.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The narrowest frame with one output pixel; type 2 needs an even width.
int narrowest_frame(int sensor_type) {
  return sensor_type == RAWDEV_SENSOR_TYPE1 ? min_columns : min_columns + 1;
}

// Width comes first, whereas the checks take rows first: callers pass columns, then rows.
std::string geometry(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

void check_geometry(int rows, int columns, int sensor_type,
                    const std::string& source) {
  const std::string sensor = "sensor " + std::to_string(sensor_type);
  const auto type = static_cast<rawdev::sensor>(sensor_type);
  // The minimum is tested before parity, so a type 2 mosaic that is both too narrow and odd is
  // told the size it needs.
  if (columns < narrowest_frame(sensor_type) || rows < min_rows(type))
    throw ToolError(source + ": mosaic of " + geometry(columns, rows) +
                    " samples is too small (" + sensor + " needs at least " +
                    geometry(narrowest_frame(sensor_type), min_rows(type)) +
                    ")");
  if (sensor_type == RAWDEV_SENSOR_TYPE2 && columns % 2 != 0)
    throw ToolError(source + ": mosaic is " + std::to_string(columns) +
                    " columns wide; " + sensor +
                    " needs an even number of columns");
}

// A maximum above 255 makes the picture writers store 16-bit samples, so keep12 also takes two
// bytes per sample. Only replicated16 sets significant_bits, as its 65535 would not show that 12
// bits carry the information; PNG records it in an sBIT chunk.
PictureLayout layout_of(int width, int height, OutputDepth depth) {
  PictureLayout layout;
  layout.width = width;
  layout.height = height;
  layout.channels = 3;
  switch (depth) {
    case OutputDepth::replicated16:
      layout.max_value = 65535;
      layout.significant_bits = 12;
      break;
    case OutputDepth::keep12:
      layout.max_value = 4095;
      break;
    case OutputDepth::preview8:
      layout.max_value = 255;
      break;
  }
  return layout;
}

ImageFormat format_of(OutputType type) {
  switch (type) {
    case OutputType::png:
      return ImageFormat::png;
    case OutputType::tiff:
      return ImageFormat::tiff;
    case OutputType::ppm:
      break;
  }
  return ImageFormat::pnm;
}

// The library's 12-bit samples at the output depth.
void convert_samples(std::span<const int16_t> in, OutputDepth depth,
                     uint16_t* out) {
  switch (depth) {
    case OutputDepth::replicated16:
      for (size_t i = 0; i < in.size(); ++i) {
        const auto v = static_cast<uint16_t>(in[i]);
        // Repeating the top four bits at the bottom stretches 0..4095 over the full 0..65535: 4095
        // gives 65520 | 15 = 65535, and 2048 gives 32768 | 8 = 32776. A plain shift would stop at
        // 65520.
        out[i] = static_cast<uint16_t>(v << 4 | v >> 8);
      }
      break;
    case OutputDepth::keep12:
      std::copy(in.begin(), in.end(), out);
      break;
    case OutputDepth::preview8:
      // Drops the low four bits without rounding: 4095 becomes 255, 2048 becomes 128 and 15
      // becomes 0.
      for (size_t i = 0; i < in.size(); ++i)
        out[i] = static_cast<uint16_t>(static_cast<uint16_t>(in[i]) >> 4);
      break;
  }
}

// Converts and encodes the developed rows as they arrive, a few rows at a
// time through one small buffer.
class RowWriter {
 public:
  RowWriter(const PictureLayout& layout, const PictureOutput& output,
            AtomicFile& file, const std::string& name)
      : per_row_(static_cast<size_t>(layout.width) * layout.channels),
        depth_(output.depth),
        name_(name),
        converted_(per_row_ * kGroupRows) {
    // Construction can already write to the file: the PNG and PNM writers emit their headers here.
    // Exceptions other than ImageError pass through unchanged.
    try {
      writer_ = make_picture_writer(format_of(output.type), layout,
                                    output.compression, file);
    } catch (const ImageError& e) {
      throw ToolError(name_ + ": " + e.what());
    }
  }

  // Writes rows written_ .. done_rows - 1 of out.
  void write_up_to(std::span<const int16_t> out, int done_rows) {
    try {
      while (written_ < done_rows) {
        // done_rows is a running total, not a band height. From written_ = 0, a total of 40 goes
        // out as 16, 16 and 8 rows; a total already reached writes nothing.
        const int n = std::min(done_rows - written_, kGroupRows);
        convert_samples(out.subspan(per_row_ * written_, per_row_ * n), depth_,
                        converted_.data());
        writer_->write_rows({converted_.data(), per_row_ * n});
        written_ += n;
      }
    } catch (const ImageError& e) {
      throw ToolError(name_ + ": " + e.what());
    }
  }

  // Needs all rows written first: the encoder refuses to finish an incomplete picture.
  void finish() {
    try {
      writer_->finish();
    } catch (const ImageError& e) {
      throw ToolError(name_ + ": " + e.what());
    }
  }

 private:
  // Bounds converted_: 4000 RGB pixels per row make 4000 * 3 * 16 = 192000 samples, whatever the
  // picture's height.
  static constexpr int kGroupRows = 16;

  // Must stay declared before converted_, whose initialiser uses it; members are initialised in
  // declaration order.
  size_t per_row_;
  OutputDepth depth_;
  std::string name_;
  std::vector<uint16_t> converted_;
  std::unique_ptr<PictureWriter> writer_;
  int written_ = 0;
};

// The result holds at most 255 characters; longer text is cut. Values go through C varargs, so
// strings must be passed as c_str().
std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

}  // namespace

// Returns a view, not a copy: it is valid only while the mosaic's sample storage lives and is not
// reallocated.
std::span<const int16_t> mosaic_samples(const Image& mosaic) {
  // The library reads the 16-bit patterns as signed samples, and int16_t may
  // alias uint16_t.
  return {reinterpret_cast<const int16_t*>(mosaic.samples.data()),
          mosaic.samples.size()};
}

// PNM must get none, since make_picture_writer refuses any other compression for it.
Compression default_compression(OutputType type) {
  return type == OutputType::png ? Compression::fast : Compression::none;
}

FrameReport develop_into_file(std::span<const int16_t> raw, int rows,
                              int columns, const Development& development,
                              const PictureOutput& output, AtomicFile& file,
                              const std::string& source,
                              const FrameProgress& progress) {
  check_geometry(rows, columns, development.sensor, source);
  const auto type = static_cast<rawdev::sensor>(development.sensor);
  FrameReport report;
  report.width = columns - 16;
  report.height = output_rows(type, rows);
  // Composed up front because both the allocation below and the library's own out_of_memory status
  // report it.
  const std::string not_enough_memory = source +
                                        ": not enough memory to develop " +
                                        geometry(columns, rows) + " samples";
  // Left uninitialised: the library writes every sample before the writer
  // reads it, and pages the library has not reached yet take no memory.
  const size_t samples = output_samples(type, rows, columns);
  std::unique_ptr<int16_t[]> buffer;
  try {
    buffer = std::make_unique_for_overwrite<int16_t[]>(samples);
  } catch (const std::bad_alloc&) {
    throw ToolError(not_enough_memory);
  }
  const std::span<int16_t> out(buffer.get(), samples);
  const std::string name = file.target().string();
  const auto start_writing = Clock::now();
  RowWriter writer(layout_of(report.width, report.height, output.depth), output,
                   file, name);
  double writing = seconds_since(start_writing);
  const ScalarSettings& s = development.settings;
  const auto start = Clock::now();
  const rawdev::result developed =
      rawdev::develop(type, raw, rows, columns,
                      {s.red_gain, s.blue_gain, s.sharpness_mode, s.tone_mode,
                       s.exposure_gain, s.saturation},
                      std::as_bytes(std::span(development.record)), out,
                      [&](int done, int total) {
                        // Rows below done must be final by now, as they are converted before the
                        // callback returns.
                        const auto band_written = Clock::now();
                        writer.write_up_to(out, done);
                        writing += seconds_since(band_written);
                        return progress(done, total);
                      });
  report.developing = seconds_since(start) - writing;
  // Tested ahead of the general failure so that a cancelled run is not reported as an error.
  if (developed.code == rawdev::status::cancelled) throw Cancelled{};
  if (developed.code == rawdev::status::out_of_memory)
    throw ToolError(not_enough_memory);
  if (!developed) throw ToolError(source + ": " + developed.message());
  // Ctrl-C after the last band still leaves nothing behind.
  if (interrupted()) throw Cancelled{};
  const auto finishing = Clock::now();
  // Must precede file.size() and commit(): for PNG, the last compressed segments and the end chunk
  // are written only here.
  writer.finish();
  // The encoder works from converted copies, so the large buffer can go before the commit.
  buffer.reset();
  report.bytes = file.size();
  // Finishing can take a while, so an interrupt is looked for once more; after the commit it is no
  // longer honoured here.
  if (interrupted()) throw Cancelled{};
  file.commit();
  report.writing = writing + seconds_since(finishing);
  return report;
}

std::string reading_line(const std::string& input, int width, int height,
                         double seconds) {
  return format("reading %s: %d x %d samples in %.2f s", input.c_str(), width,
                height, seconds);
}

std::string developing_line(const FrameReport& report) {
  // Widened before multiplying, so the product cannot overflow int.
  const double pixels = double(report.width) * report.height;
  // Millions of pixels per second: 6000 x 4000 in 0.5 s gives 48. A time that is not positive
  // gives 0 instead of a division by zero.
  const double rate =
      report.developing > 0 ? pixels / report.developing / 1e6 : 0;
  return format(
      "developing %d x %d pixels on %d thread%s in %.2f s, %.0f "
      "Mpix/s",
      report.width, report.height, report.threads,
      report.threads == 1 ? "" : "s", report.developing, rate);
}

std::string writing_line(const std::string& output, const FrameReport& report) {
  // Megabytes are decimal: 12345678 bytes print as 12.3 MB.
  return format("writing %s: %.1f MB in %.2f s", output.c_str(),
                report.bytes / 1e6, report.writing);
}

}  // namespace rawdev::tool
