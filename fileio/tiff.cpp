// Strip TIFF through libtiff: the reader and the streaming writer.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "fileio/formats.hpp"
#include "fileio/image.hpp"

namespace rawdev::tool {
namespace {

// libtiff reports through process-wide handlers; the last error of this
// thread becomes the reason of the ImageError.
thread_local std::string tiff_last_error;

// Connects libtiff to memory: decode_tiff reads from a span and TiffWriter writes into a ByteSink,
// both through callbacks that take a TiffMemory as their handle. The decoder checks the header
// first, then turns scanlines into 16-bit samples. The writer sets its tags in the constructor,
// takes rows from top to bottom in write_rows and has to be ended with finish. Error text reaches
// the thrown ImageError through a thread-local string that each open clears, while a sink's own
// exception waits in TiffMemory until control is back outside libtiff.
void tiff_on_error(const char*, const char* format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  tiff_last_error = text;
}

// Dropping warnings keeps them off stderr and out of tiff_last_error, so they cannot be mistaken
// for the reason of a failure.
void tiff_on_warning(const char*, const char*, va_list) {}

void install_tiff_handlers() {
  // The handlers belong to the whole process, so a static initializer sets them once, even if
  // several threads open their first file together.
  static const bool installed = [] {
    TIFFSetErrorHandler(tiff_on_error);
    TIFFSetWarningHandler(tiff_on_warning);
    return true;
  }();
  (void)installed;
  // Without this, a failure that reports no text would show the message of an earlier file on the
  // same thread.
  tiff_last_error.clear();
}

// A TIFF file read from a span in memory, or written into a sink (which is
// never read back). A sink's exception is kept in failure, as libtiff
// cannot pass it on.
struct TiffMemory {
  // Not owned: the bytes must outlive the libtiff handle.
  std::span<const uint8_t> input;
  ByteSink* sink = nullptr;
  uint64_t pos = 0;
  // One past the highest byte written. Seeking back to patch earlier bytes leaves it unchanged.
  uint64_t end = 0;
  std::exception_ptr failure;

  uint64_t size() const { return sink ? end : input.size(); }
};

// Gives a short count at the end of the input: with 100 bytes and pos 90, a request for 20 returns
// 10, and the next one returns 0.
tmsize_t tiff_read(thandle_t handle, void* data, tmsize_t length) {
  auto* m = static_cast<TiffMemory*>(handle);
  // Testing pos against the size first keeps the subtraction below from wrapping, as tiff_seek may
  // place pos past the end.
  if (m->sink || length < 0 || m->pos >= m->size()) return 0;
  const uint64_t n =
      std::min<uint64_t>(static_cast<uint64_t>(length), m->size() - m->pos);
  std::memcpy(data, m->input.data() + m->pos, n);
  m->pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t tiff_write(thandle_t handle, void* data, tmsize_t length) {
  auto* m = static_cast<TiffMemory*>(handle);
  // Once the sink has thrown, later writes are refused, so the first exception is the one kept.
  if (!m->sink || length < 0 || m->failure) return -1;
  try {
    m->sink->write_at(m->pos, {static_cast<const uint8_t*>(data),
                               static_cast<size_t>(length)});
  } catch (...) {
    m->failure = std::current_exception();
    return -1;
  }
  // The position moves only after the sink has accepted the bytes.
  m->pos += static_cast<uint64_t>(length);
  m->end = std::max(m->end, m->pos);
  return length;
}

toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = m->pos;
  if (whence == SEEK_END) base = m->size();
  // Offsets are unsigned, so a step backwards relies on wraparound: base 100 plus the 64-bit form
  // of -4 gives 96.
  const uint64_t target = base + offset;
  // This bound also catches targets before the start, which wrap to huge values. The position then
  // stays as it was.
  if (target > (uint64_t{1} << 40)) return static_cast<toff_t>(-1);
  m->pos = target;
  return target;
}

// The caller owns the TiffMemory, so there is nothing to release.
int tiff_close(thandle_t) { return 0; }

toff_t tiff_size(thandle_t handle) {
  return static_cast<TiffMemory*>(handle)->size();
}

// Returning 0 says that no mapping is available, and libtiff uses tiff_read instead.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }

void tiff_unmap(thandle_t, void*, toff_t) {}

// libtiff keeps the address of memory, which must therefore stay in place until the handle is
// closed.
TIFF* tiff_open(TiffMemory& memory, const char* mode) {
  install_tiff_handlers();
  return TIFFClientOpen("memory", mode, &memory, tiff_read, tiff_write,
                        tiff_seek, tiff_close, tiff_size, tiff_map, tiff_unmap);
}

// Takes over the handle and closes it before throwing; null is accepted for an open that failed.
[[noreturn]] void tiff_fail(TIFF* tiff, const std::string& fallback) {
  if (tiff) TIFFClose(tiff);
  throw ImageError(tiff_last_error.empty() ? fallback : tiff_last_error);
}

class TiffWriter final : public PictureWriter {
 public:
  TiffWriter(const PictureLayout& layout, Compression compression,
             ByteSink& sink)
      : count_(layout), wide_(layout.max_value > 255) {
    row_.resize(row_bytes());
    // Must precede the open, as tiff_write refuses data while sink is null.
    memory_.sink = &sink;
    tiff_ = tiff_open(memory_, "w");
    if (!tiff_) fail("cannot encode TIFF");
    TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH,
                 static_cast<uint32_t>(layout.width));
    TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH,
                 static_cast<uint32_t>(layout.height));
    // The stated maximum decides the depth, not the samples: 255 gives 8 bits, 256 already 16.
    TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, wide_ ? 16 : 8);
    TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, layout.channels);
    TIFFSetField(tiff_, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(
        tiff_, TIFFTAG_PHOTOMETRIC,
        layout.channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (compression == Compression::none) {
      TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    } else {
      TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
      // Predictor and level are tags of the codec, which libtiff knows only once the compression
      // is set.
      TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
      TIFFSetField(tiff_, TIFFTAG_ZIPQUALITY,
                   compression == Compression::fast ? 1 : 6);
    }
    // Strips of about the packing size: few enough to keep the strip tables
    // short, small enough that a strip in progress costs little memory.
    const size_t rows_per_strip = std::max<size_t>(1, kPackBytes / row_bytes());
    // A row longer than kPackBytes divides to 0, which the max raises to one row per strip.
    TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP,
                 static_cast<uint32_t>(rows_per_strip));
  }

  ~TiffWriter() override {
    // Frees the handle if finish did not. memory_ still exists here, as libtiff may call back into
    // it.
    if (tiff_) TIFFCleanup(tiff_);
  }

  void write_rows(std::span<const uint16_t> samples) override {
    const int rows = count_.take(samples);
    const size_t per_row = count_.per_row();
    for (int y = 0; y < rows; ++y) {
      // libtiff's predictor works in place, so each row goes through a copy.
      const uint16_t* src = samples.data() + y * per_row;
      // Wide rows keep host byte order. Narrow ones keep the low byte without scaling, so a sample
      // of 300 would become 44.
      if (wide_)
        std::memcpy(row_.data(), src, row_bytes());
      else
        std::copy(src, src + per_row, row_.begin());
      if (TIFFWriteScanline(tiff_, row_.data(), next_row_++, 0) < 0)
        fail("cannot encode TIFF");
    }
  }

  void finish() override {
    count_.check_complete();
    // Flushing separately gives a result to test, since TIFFClose returns nothing.
    if (!TIFFFlush(tiff_)) fail("cannot encode TIFF");
    TIFFClose(tiff_);
    // Cleared before the rethrow below, so that the destructor does not free the handle again.
    tiff_ = nullptr;
    if (memory_.failure) std::rethrow_exception(memory_.failure);
  }

 private:
  size_t row_bytes() const { return count_.per_row() * (wide_ ? 2 : 1); }

  [[noreturn]] void fail(const std::string& fallback) {
    // The sink's exception names the real cause, so it goes before libtiff's text.
    if (memory_.failure) std::rethrow_exception(memory_.failure);
    throw ImageError(tiff_last_error.empty() ? fallback : tiff_last_error);
  }

  RowCount count_;
  bool wide_;
  TiffMemory memory_;
  TIFF* tiff_ = nullptr;
  uint32_t next_row_ = 0;
  std::vector<uint8_t> row_;
};

}  // namespace

Image decode_tiff(std::span<const uint8_t> bytes) {
  TiffMemory memory;
  memory.input = bytes;
  // The m turns off memory mapping.
  TIFF* tiff = tiff_open(memory, "rm");
  if (!tiff) tiff_fail(nullptr, "malformed TIFF file");
  uint32_t width = 0, height = 0;
  uint16_t depth = 1, channels = 1, format = SAMPLEFORMAT_UINT,
           planar = PLANARCONFIG_CONTIG;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
    tiff_fail(tiff, "TIFF file without picture size");
  // An absent depth tag defaults to 1 bit, which the check below refuses.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &depth);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &channels);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  // The planar setting matters only for RGB, since grey has a single plane.
  if ((channels != 1 && channels != 3) || (depth != 8 && depth != 16) ||
      format != SAMPLEFORMAT_UINT ||
      (channels == 3 && planar != PLANARCONFIG_CONTIG) || TIFFIsTiled(tiff)) {
    TIFFClose(tiff);
    throw ImageError(
        "unsupported TIFF layout (only strips of unsigned 8-bit or 16-bit "
        "grey or interleaved RGB samples are read)");
  }
  try {
    check_geometry(width, height);
  } catch (...) {
    TIFFClose(tiff);
    throw;
  }
  const size_t row_bytes = static_cast<size_t>(width) * channels * (depth / 8);
  // TIFFReadScanline fills a whole scanline, so any other size would not match the row buffer.
  if (static_cast<uint64_t>(TIFFScanlineSize64(tiff)) != row_bytes) {
    TIFFClose(tiff);
    throw ImageError("malformed TIFF file");
  }
  // The samples grow row by row, so a header that announces more than the
  // file holds fails at its first missing strip, not at a huge allocation.
  Image image = make_image(static_cast<int>(width), static_cast<int>(height),
                           channels, depth == 16 ? 65535 : 255, false);
  std::vector<uint8_t> row(row_bytes);
  const size_t per_row = static_cast<size_t>(width) * channels;
  std::vector<uint16_t> samples(per_row);
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, row.data(), y, 0) < 0)
      tiff_fail(tiff, "file is truncated");
    // libtiff has already swapped 16-bit samples to host order. 8-bit ones are widened unscaled,
    // so 200 stays 200.
    if (depth == 16)
      std::memcpy(samples.data(), row.data(), row_bytes);
    else
      std::copy(row.begin(), row.end(), samples.begin());
    image.samples.insert(image.samples.end(), samples.begin(), samples.end());
  }
  TIFFClose(tiff);
  return image;
}

// The writer keeps a pointer to sink, which must outlive it.
std::unique_ptr<PictureWriter> make_tiff_writer(const PictureLayout& layout,
                                                Compression compression,
                                                ByteSink& sink) {
  return std::make_unique<TiffWriter>(layout, compression, sink);
}

}  // namespace rawdev::tool
