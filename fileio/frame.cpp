#include "fileio/frame.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "fileio/cores.hpp"
#include "rawdev/rawdev.h"
#include "rawdev/rawdev.hpp"
#include "rawdev/threads.hpp"
#include "tools/orientation.hpp"

namespace rawdev::tool {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The narrowest frame with one output pixel; type 2 needs an even width.
int narrowest_frame(int sensor_type) {
  return sensor_type == RAWDEV_SENSOR_TYPE1 ? min_columns : min_columns + 1;
}

std::string geometry(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

void check_geometry(int rows, int columns, int sensor_type,
                    const std::string& source) {
  const std::string sensor = "sensor " + std::to_string(sensor_type);
  const auto type = static_cast<rawdev::sensor>(sensor_type);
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

// The threads the library develops on: as many as asked, or one per core,
// but no more than the frame has bands of ten rows.
int threads_for(int asked, int out_rows) {
  return std::max(
      1, std::min(asked > 0 ? asked : usable_cores(), (out_rows + 9) / 10));
}

// Memory is given back, and the output mapped, in units of the largest page
// the system may back a mapping with. The output's first touch then faults
// one huge page for every 512 small ones: touched by fifteen threads at
// once, the small pages cost the development a fifth of its time. And each
// release makes every core drop its address translations, so releasing a
// few bands at a time rather than each band spares the threads many
// interruptions.
constexpr size_t kPageUnit = size_t{2} << 20;

// Gives the memory of a buffer back to the system from its start on, as its
// contents are no longer needed: it reads as zeros afterwards. Only whole
// units inside the buffer are given back.
class PageRelease {
 public:
  PageRelease(const void* base, size_t bytes)
      : base_(reinterpret_cast<uintptr_t>(base)), end_(base_ + bytes) {
    released_ = (base_ + kPageUnit - 1) / kPageUnit * kPageUnit;
  }

  // The first bytes of the buffer are no longer needed.
  void release_before(size_t bytes) {
    const uintptr_t end = std::min(base_ + bytes, end_) / kPageUnit * kPageUnit;
    if (end <= released_) return;
    madvise(reinterpret_cast<void*>(released_), end - released_, MADV_DONTNEED);
    released_ = end;
  }

 private:
  uintptr_t base_, end_, released_;
};

// The library's output in pages of its own, huge where the system allows.
// Pages the library has not reached yet take no memory, and the rows
// already in the file are given back, so the output is never resident
// whole: what is held is the bands developed and not yet written.
class OutputBuffer {
 public:
  explicit OutputBuffer(size_t samples)
      : bytes_(std::max<size_t>(samples * sizeof(int16_t), 1) + kPageUnit),
        samples_(samples) {
    mapping_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapping_);
    base_ = reinterpret_cast<int16_t*>((start + kPageUnit - 1) / kPageUnit *
                                       kPageUnit);
#if defined(MADV_HUGEPAGE)
    madvise(base_, bytes_ - kPageUnit, MADV_HUGEPAGE);
#endif
    release_.emplace(base_, samples_ * sizeof(int16_t));
  }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer() { munmap(mapping_, bytes_); }

  std::span<int16_t> samples() const { return {base_, samples_}; }

  // Gives back the whole units among the first samples, which are never read
  // again.
  void release_before(size_t samples) {
    release_->release_before(samples * sizeof(int16_t));
  }

 private:
  size_t bytes_;
  size_t samples_;
  void* mapping_ = nullptr;
  int16_t* base_ = nullptr;
  std::optional<PageRelease> release_;
};

// Converts and encodes the developed rows, a few rows at a time through one
// small buffer: as they arrive when the picture keeps the library's
// orientation, else all at once in the turned order.
class RowWriter {
 public:
  // turn: the kept part of the library's output (its rows, the kept width
  // and the library's row length) and how it is turned.
  RowWriter(const Orientation& turn, const PictureOutput& output,
            AtomicFile& file, const std::string& name)
      : turn_(turn),
        per_row_(static_cast<size_t>(turn.columns()) * 3),
        depth_(output.depth),
        name_(name),
        converted_(per_row_ * kGroupRows) {
    if (turn_.flip() != 0) turned_.resize(per_row_ * kGroupRows);
    try {
      writer_ = make_picture_writer(
          format_of(output.type),
          layout_of(turn.columns(), turn.rows(), output.depth),
          output.compression, file);
    } catch (const ImageError& e) {
      throw ToolError(name_ + ": " + e.what());
    }
  }

  // Without a turn: writes rows written_ .. done_rows - 1 of out, and gives
  // their memory back.
  void write_up_to(OutputBuffer& buffer, int done_rows) {
    const std::span<const int16_t> out = buffer.samples();
    const size_t pitch = static_cast<size_t>(turn_.pitch()) * 3;
    try {
      while (written_ < done_rows) {
        const int n = std::min(done_rows - written_, kGroupRows);
        if (pitch == per_row_) {
          convert_samples(out.subspan(pitch * written_, pitch * n), depth_,
                          converted_.data());
        } else {
          for (int k = 0; k < n; ++k)
            convert_samples(out.subspan(pitch * (written_ + k), per_row_),
                            depth_, converted_.data() + per_row_ * k);
        }
        writer_->write_rows({converted_.data(), per_row_ * n});
        written_ += n;
      }
      buffer.release_before(pitch * written_);
    } catch (const ImageError& e) {
      throw ToolError(name_ + ": " + e.what());
    }
  }

  // With a turn: writes the whole picture once the library is done.
  void write_turned(const OutputBuffer& buffer) {
    const int16_t* out = buffer.samples().data();
    try {
      for (int first = 0; first < turn_.rows(); first += kGroupRows) {
        const int n = std::min(turn_.rows() - first, kGroupRows);
        turn_.copy_rows(out, first, n, turned_.data());
        convert_samples({turned_.data(), per_row_ * n}, depth_,
                        converted_.data());
        writer_->write_rows({converted_.data(), per_row_ * n});
      }
    } catch (const ImageError& e) {
      throw ToolError(name_ + ": " + e.what());
    }
  }

  void finish() {
    try {
      writer_->finish();
    } catch (const ImageError& e) {
      throw ToolError(name_ + ": " + e.what());
    }
  }

 private:
  static constexpr int kGroupRows = 16;

  Orientation turn_;
  size_t per_row_;
  OutputDepth depth_;
  std::string name_;
  std::vector<uint16_t> converted_;
  std::vector<int16_t> turned_;
  std::unique_ptr<PictureWriter> writer_;
  int written_ = 0;
};

std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

}  // namespace

std::span<const int16_t> mosaic_samples(const Image& mosaic) {
  // The library reads the 16-bit patterns as signed samples, and int16_t may
  // alias uint16_t.
  return {reinterpret_cast<const int16_t*>(mosaic.samples.data()),
          mosaic.samples.size()};
}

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

void convert_samples(std::span<const int16_t> in, OutputDepth depth,
                     uint16_t* out) {
  switch (depth) {
    case OutputDepth::replicated16:
      for (size_t i = 0; i < in.size(); ++i) {
        const auto v = static_cast<uint16_t>(in[i]);
        out[i] = static_cast<uint16_t>(v << 4 | v >> 8);
      }
      break;
    case OutputDepth::keep12:
      std::copy(in.begin(), in.end(), out);
      break;
    case OutputDepth::preview8:
      for (size_t i = 0; i < in.size(); ++i)
        out[i] = static_cast<uint16_t>(static_cast<uint16_t>(in[i]) >> 4);
      break;
  }
}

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
  const int developed_width = columns - 16;
  const int developed_rows = output_rows(type, rows);
  const int kept = development.width > 0
                       ? std::min(development.width, developed_width)
                       : developed_width;
  const Orientation turn(development.flip, developed_rows, kept,
                         developed_width);
  report.width = turn.columns();
  report.height = turn.rows();
  report.threads = threads_for(development.threads, developed_rows);
  const std::string not_enough_memory = source +
                                        ": not enough memory to develop " +
                                        geometry(columns, rows) + " samples";
  std::optional<OutputBuffer> buffer;
  try {
    buffer.emplace(output_samples(type, rows, columns));
  } catch (const std::bad_alloc&) {
    throw ToolError(not_enough_memory);
  }
  const std::span<int16_t> out = buffer->samples();
  const std::string name = file.target().string();
  const auto start_writing = Clock::now();
  RowWriter writer(turn, output, file, name);
  double writing = seconds_since(start_writing);

  // The rows are written on a thread of their own: the library's progress
  // function only hands them over and never waits, so the library's bands
  // and the writing go on side by side and the development's time is its
  // own. progress is called from the writing thread, once the rows are in
  // the file (developed, for a picture to be turned); its answer reaches the
  // library at the next band. What is
  // handed over is one word, the rows ready and whether the development has
  // ended, so that the hand-over on the library's side takes no lock and
  // never waits for the writing thread to be scheduled.
  //
  // The raw rows above the first band not yet done are read by no band
  // still to come (a band reads from three rows above its first output row
  // at most), so the writing thread gives them back as the rows are handed
  // over. Giving memory back takes a while and interrupts every core that
  // runs the process; the library's thread that reports the bands develops
  // bands too, and is kept free of it.
  PageRelease raw_release(raw.data(), raw.size_bytes());
  constexpr uint64_t kRowsReady = 0xFFFFFFFF, kEnded = uint64_t{1} << 32;
  std::atomic<uint64_t> handed = 0;
  std::atomic<bool> stop = false;
  std::exception_ptr writing_failure;
  std::thread writing_thread([&] {
    for (int written = 0;;) {
      uint64_t now = handed.load();
      while (static_cast<int>(now & kRowsReady) == written && !(now & kEnded)) {
        handed.wait(now);
        now = handed.load();
      }
      const int done = static_cast<int>(now & kRowsReady);
      if (done == written) return;
      raw_release.release_before(size_t(std::max(done - 3, 0)) *
                                 size_t(columns) * sizeof(int16_t));
      // After a stop the rows still reported are left unwritten.
      if (stop) {
        written = done;
        continue;
      }
      const auto band_written = Clock::now();
      try {
        if (turn.flip() == 0) writer.write_up_to(*buffer, done);
        written = done;
        writing += seconds_since(band_written);
        if (!progress(done, developed_rows)) stop = true;
      } catch (...) {
        writing_failure = std::current_exception();
        written = done;
        stop = true;
      }
    }
  });
  const auto hand_over = [&](int done, int) {
    handed.store(static_cast<uint64_t>(done));
    handed.notify_one();
    return !stop.load();
  };
  const auto start = Clock::now();
  rawdev::result developed;
  std::exception_ptr development_failure;
  try {
    developed = rawdev::develop(type, raw, rows, columns, development.settings,
                                std::as_bytes(std::span(development.record)),
                                out, hand_over, threading{report.threads});
  } catch (...) {
    development_failure = std::current_exception();
  }
  report.developing = seconds_since(start);
  handed.fetch_or(kEnded);
  handed.notify_one();
  writing_thread.join();
  if (writing_failure) std::rethrow_exception(writing_failure);
  if (development_failure) std::rethrow_exception(development_failure);
  // A stop asked for at the last band comes after the library's end.
  if (stop) throw Cancelled{};
  if (developed.code == rawdev::status::cancelled) throw Cancelled{};
  if (developed.code == rawdev::status::out_of_memory)
    throw ToolError(not_enough_memory);
  if (!developed) throw ToolError(source + ": " + developed.message());
  // Ctrl-C after the last band still leaves nothing behind.
  if (interrupted()) throw Cancelled{};
  const auto finishing = Clock::now();
  if (turn.flip() != 0) writer.write_turned(*buffer);
  writer.finish();
  buffer.reset();
  report.bytes = file.size();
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
  const double pixels = double(report.width) * report.height;
  const double rate =
      report.developing > 0 ? pixels / report.developing / 1e6 : 0;
  return format(
      "developing %d x %d pixels on %d thread%s in %.2f s, %.0f "
      "Mpix/s",
      report.width, report.height, report.threads,
      report.threads == 1 ? "" : "s", report.developing, rate);
}

std::string writing_line(const std::string& output, const FrameReport& report) {
  return format("writing %s: %.1f MB in %.2f s", output.c_str(),
                report.bytes / 1e6, report.writing);
}

std::string warning_line(const std::string& input, const std::string& warning) {
  return "warning: " + input + ": " + warning;
}

}  // namespace rawdev::tool
