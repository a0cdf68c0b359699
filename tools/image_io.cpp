#include "tools/image_io.hpp"

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <new>
#include <thread>

#include "rawdev/rawdev.hpp"
#include "tools/cores.hpp"

namespace rawdev::tool {
namespace {

// Why a picture of this size cannot be read, or empty when it can. A picture
// wider or taller than the largest frame is refused from its header, before
// anything is allocated for it.
std::string size_refusal(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return "picture has no pixels";
  if (width > max_dimension || height > max_dimension)
    return "picture of " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels is too large (at most " +
           std::to_string(max_dimension) + " x " +
           std::to_string(max_dimension) + ")";
  return {};
}

void check_geometry(uint64_t width, uint64_t height) {
  if (const std::string reason = size_refusal(width, height); !reason.empty())
    throw ImageError(reason);
}

// A picture's geometry, with room for all its samples when allocate is set.
Image make_image(int width, int height, int channels, int max_value,
                 bool allocate) {
  Image image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.max_value = max_value;
  if (allocate)
    image.samples.resize(static_cast<size_t>(width) * height * channels);
  return image;
}

// ---- PNM ----

// Reads the next header token of a PNM file, skipping whitespace and
// comments.
bool pnm_token(std::span<const uint8_t> bytes, size_t& pos, unsigned& value) {
  for (;;) {
    while (pos < bytes.size() && std::isspace(bytes[pos])) ++pos;
    if (pos < bytes.size() && bytes[pos] == '#') {
      while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      continue;
    }
    break;
  }
  if (pos >= bytes.size() || !std::isdigit(bytes[pos])) return false;
  uint64_t v = 0;
  while (pos < bytes.size() && std::isdigit(bytes[pos])) {
    v = v * 10 + (bytes[pos++] - '0');
    if (v > 1000000) return false;
  }
  value = static_cast<unsigned>(v);
  return true;
}

// ---- PNG ----

// What the libpng callbacks of a reader or a writer share with their caller.
// A sink's exception cannot pass through libpng: it is kept in failure and
// the callback leaves by png_error.
struct PngIo {
  std::span<const uint8_t> input;
  size_t pos = 0;
  ByteSink* sink = nullptr;
  uint64_t end = 0;
  std::exception_ptr failure;
  char error[256] = {};
};

void png_on_error(png_structp png, png_const_charp message) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  std::snprintf(io->error, sizeof io->error, "%s", message);
  png_longjmp(png, 1);
}

void png_on_warning(png_structp, png_const_charp) {}

void png_read_bytes(png_structp png, png_bytep data, size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (io->input.size() - io->pos < length) png_error(png, "file is truncated");
  std::memcpy(data, io->input.data() + io->pos, length);
  io->pos += length;
}

void png_write_bytes(png_structp png, png_bytep data, size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  try {
    io->sink->write_at(io->end, {data, length});
    io->end += length;
  } catch (...) {
    io->failure = std::current_exception();
  }
  if (io->failure) png_error(png, "cannot write");
}

void png_flush(png_structp) {}

// ---- TIFF ----

// libtiff reports through process-wide handlers; the last error of this
// thread becomes the reason of the ImageError.
thread_local std::string tiff_last_error;

void tiff_on_error(const char*, const char* format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  tiff_last_error = text;
}

void tiff_on_warning(const char*, const char*, va_list) {}

void install_tiff_handlers() {
  static const bool installed = [] {
    TIFFSetErrorHandler(tiff_on_error);
    TIFFSetWarningHandler(tiff_on_warning);
    return true;
  }();
  (void)installed;
  tiff_last_error.clear();
}

// A TIFF file read from a span in memory, or written into a sink (which is
// never read back). A sink's exception is kept in failure, as libtiff
// cannot pass it on.
struct TiffMemory {
  std::span<const uint8_t> input;
  ByteSink* sink = nullptr;
  uint64_t pos = 0;
  uint64_t end = 0;
  std::exception_ptr failure;

  uint64_t size() const { return sink ? end : input.size(); }
};

tmsize_t tiff_read(thandle_t handle, void* data, tmsize_t length) {
  auto* m = static_cast<TiffMemory*>(handle);
  if (m->sink || length < 0 || m->pos >= m->size()) return 0;
  const uint64_t n =
      std::min<uint64_t>(static_cast<uint64_t>(length), m->size() - m->pos);
  std::memcpy(data, m->input.data() + m->pos, n);
  m->pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t tiff_write(thandle_t handle, void* data, tmsize_t length) {
  auto* m = static_cast<TiffMemory*>(handle);
  if (!m->sink || length < 0 || m->failure) return -1;
  try {
    m->sink->write_at(m->pos, {static_cast<const uint8_t*>(data),
                               static_cast<size_t>(length)});
  } catch (...) {
    m->failure = std::current_exception();
    return -1;
  }
  m->pos += static_cast<uint64_t>(length);
  m->end = std::max(m->end, m->pos);
  return length;
}

toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = m->pos;
  if (whence == SEEK_END) base = m->size();
  const uint64_t target = base + offset;
  if (target > (uint64_t{1} << 40)) return static_cast<toff_t>(-1);
  m->pos = target;
  return target;
}

int tiff_close(thandle_t) { return 0; }

toff_t tiff_size(thandle_t handle) {
  return static_cast<TiffMemory*>(handle)->size();
}

int tiff_map(thandle_t, void**, toff_t*) { return 0; }

void tiff_unmap(thandle_t, void*, toff_t) {}

TIFF* tiff_open(TiffMemory& memory, const char* mode) {
  install_tiff_handlers();
  return TIFFClientOpen("memory", mode, &memory, tiff_read, tiff_write,
                        tiff_seek, tiff_close, tiff_size, tiff_map, tiff_unmap);
}

[[noreturn]] void tiff_fail(TIFF* tiff, const std::string& fallback) {
  if (tiff) TIFFClose(tiff);
  throw ImageError(tiff_last_error.empty() ? fallback : tiff_last_error);
}

void put_be16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

}  // namespace

std::optional<ImageFormat> sniff_format(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kPng[8] = {0x89, 'P',  'N',  'G',
                                      '\r', '\n', 0x1a, '\n'};
  if (bytes.size() >= 8 && std::equal(kPng, kPng + 8, bytes.begin()))
    return ImageFormat::png;
  if (bytes.size() >= 4 &&
      ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 &&
        bytes[3] == 0) ||
       (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42)))
    return ImageFormat::tiff;
  if (bytes.size() >= 2 && bytes[0] == 'P' &&
      (bytes[1] == '5' || bytes[1] == '6'))
    return ImageFormat::pnm;
  return std::nullopt;
}

Image decode_pnm(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != 'P' ||
      (bytes[1] != '5' && bytes[1] != '6'))
    throw ImageError("not a binary PGM or PPM file");
  const int channels = bytes[1] == '5' ? 1 : 3;
  size_t pos = 2;
  unsigned width = 0, height = 0, max_value = 0;
  if (!pnm_token(bytes, pos, width) || !pnm_token(bytes, pos, height) ||
      !pnm_token(bytes, pos, max_value))
    throw ImageError("malformed PNM header");
  if (max_value == 0 || max_value > 65535)
    throw ImageError("PNM maximum value " + std::to_string(max_value) +
                     " is outside 1..65535");
  if (pos >= bytes.size() || !std::isspace(bytes[pos]))
    throw ImageError("malformed PNM header");
  ++pos;
  check_geometry(width, height);
  const size_t bytes_per_sample = max_value > 255 ? 2 : 1;
  const size_t count = static_cast<size_t>(width) * height * channels;
  if (bytes.size() - pos < count * bytes_per_sample)
    throw ImageError(
        "file is truncated: " + std::to_string(count * bytes_per_sample) +
        " bytes of samples needed, " + std::to_string(bytes.size() - pos) +
        " present");
  Image image = make_image(static_cast<int>(width), static_cast<int>(height),
                           channels, static_cast<int>(max_value), true);
  const uint8_t* p = bytes.data() + pos;
  for (size_t i = 0; i < count; ++i)
    image.samples[i] = bytes_per_sample == 2
                           ? static_cast<uint16_t>(p[2 * i] << 8 | p[2 * i + 1])
                           : p[i];
  return image;
}

namespace {

// The libpng calls of decode_png. They may leave by longjmp, so they keep no
// local that needs destruction: buffers live in the caller's frame, set up
// before its setjmp point. Returns a reason, or nullptr on success.
const char* png_read_picture(png_structp png, png_infop info, Image& image,
                             std::vector<uint8_t>& pixels,
                             std::vector<png_bytep>& rows) {
  png_set_read_fn(png, png_get_error_ptr(png), png_read_bytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int colour = png_get_color_type(png, info);
  if ((colour != PNG_COLOR_TYPE_GRAY && colour != PNG_COLOR_TYPE_RGB) ||
      (depth != 8 && depth != 16))
    return "unsupported PNG layout (only 8-bit or 16-bit grey or RGB "
           "pictures are read)";
  const int channels = colour == PNG_COLOR_TYPE_GRAY ? 1 : 3;
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  // The reason is copied out at once: no string may live across a libpng
  // call, which can leave by longjmp.
  std::snprintf(io->error, sizeof io->error, "%s",
                size_refusal(width, height).c_str());
  if (io->error[0]) return io->error;
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  // Deflate expands data at most about 1032 times, so a picture larger than
  // that much of the file cannot be in it: refuse it before allocating.
  if ((row_bytes + 1) * uint64_t{height} >
      1100 * uint64_t{io->input.size()} + 65536)
    return "file is too short for the picture size it announces";
  pixels.resize(row_bytes * height);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = pixels.data() + y * row_bytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.channels = channels;
  image.max_value = depth == 16 ? 65535 : 255;
  png_color_8p sbit = nullptr;
  if (png_get_sBIT(png, info, &sbit) & PNG_INFO_sBIT)
    image.significant_bits = channels == 1 ? sbit->gray : sbit->green;
  return nullptr;
}

}  // namespace

Image decode_png(std::span<const uint8_t> bytes) {
  PngIo io;
  io.input = bytes;
  Image image;
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io,
                                           png_on_error, png_on_warning);
  if (!png) throw ImageError("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    throw ImageError(io.error[0] ? io.error : "malformed PNG file");
  }
  const char* failure = png_read_picture(png, info, image, pixels, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (failure) throw ImageError(failure);
  image.samples.resize(static_cast<size_t>(image.width) * image.height *
                       image.channels);
  const bool wide = image.max_value == 65535;
  for (size_t i = 0; i < image.samples.size(); ++i)
    image.samples[i] =
        wide ? static_cast<uint16_t>(pixels[2 * i] << 8 | pixels[2 * i + 1])
             : pixels[i];
  return image;
}

Image decode_tiff(std::span<const uint8_t> bytes) {
  TiffMemory memory;
  memory.input = bytes;
  TIFF* tiff = tiff_open(memory, "rm");
  if (!tiff) tiff_fail(nullptr, "malformed TIFF file");
  uint32_t width = 0, height = 0;
  uint16_t depth = 1, channels = 1, format = SAMPLEFORMAT_UINT,
           planar = PLANARCONFIG_CONTIG;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
    tiff_fail(tiff, "TIFF file without picture size");
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &depth);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &channels);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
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
    if (depth == 16)
      std::memcpy(samples.data(), row.data(), row_bytes);
    else
      std::copy(row.begin(), row.end(), samples.begin());
    image.samples.insert(image.samples.end(), samples.begin(), samples.end());
  }
  TIFFClose(tiff);
  return image;
}

Image decode_image(std::span<const uint8_t> bytes) {
  const auto format = sniff_format(bytes);
  if (!format) throw ImageError("not a PGM, PNG or TIFF file");
  switch (*format) {
    case ImageFormat::pnm:
      return decode_pnm(bytes);
    case ImageFormat::png:
      return decode_png(bytes);
    case ImageFormat::tiff:
      return decode_tiff(bytes);
  }
  throw ImageError("not a PGM, PNG or TIFF file");
}

Image decode_headerless(std::span<const uint8_t> bytes, int width, int height) {
  if (width <= 0 || height <= 0) throw ImageError("picture has no pixels");
  check_geometry(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
  const uint64_t needed = uint64_t{2} * width * height;
  if (bytes.size() != needed)
    throw ImageError("headerless file holds " + std::to_string(bytes.size()) +
                     " bytes, but " + std::to_string(width) + " x " +
                     std::to_string(height) + " 16-bit samples need " +
                     std::to_string(needed));
  Image image = make_image(width, height, 1, 65535, true);
  for (size_t i = 0; i < image.samples.size(); ++i)
    image.samples[i] =
        static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return image;
}

namespace {

// Writers take whole rows; at most this many bytes of them are packed into
// the file's byte order at a time.
constexpr size_t kPackBytes = size_t{1} << 18;

void check_layout(const PictureLayout& layout) {
  if ((layout.channels != 1 && layout.channels != 3) || layout.width <= 0 ||
      layout.height <= 0 || layout.max_value <= 0 || layout.max_value > 65535)
    throw ImageError("internal error: malformed picture");
}

// Counts the rows a writer has been given and refuses more than the picture
// holds, or a finish before the last row.
class RowCount {
 public:
  explicit RowCount(const PictureLayout& layout)
      : per_row_(static_cast<size_t>(layout.width) * layout.channels),
        height_(layout.height) {}

  size_t per_row() const { return per_row_; }

  // The number of rows in samples, which must be whole rows that fit.
  int take(std::span<const uint16_t> samples) {
    const size_t rows = samples.size() / per_row_;
    if (samples.size() % per_row_ != 0 ||
        rows > static_cast<size_t>(height_ - done_))
      throw ImageError("internal error: rows do not fit the picture");
    done_ += static_cast<int>(rows);
    return static_cast<int>(rows);
  }

  void check_complete() const {
    if (done_ != height_)
      throw ImageError("internal error: picture finished after " +
                       std::to_string(done_) + " of " +
                       std::to_string(height_) + " rows");
  }

 private:
  size_t per_row_;
  int height_;
  int done_ = 0;
};

// Big-endian 16-bit or 8-bit samples, as PNM and PNG store them.
void pack_samples(std::span<const uint16_t> samples, bool wide, uint8_t* out) {
  if (wide)
    for (size_t i = 0; i < samples.size(); ++i)
      put_be16(out + 2 * i, samples[i]);
  else
    for (size_t i = 0; i < samples.size(); ++i)
      out[i] = static_cast<uint8_t>(samples[i]);
}

// Runs libpng calls that may leave by longjmp, and says whether they all
// returned. calls keeps no local that needs destruction.
template <typename Calls>
bool png_guarded(png_structp png, Calls&& calls) {
  if (setjmp(png_jmpbuf(png))) return false;
  calls();
  return true;
}

// PNG's rows are one zlib stream. It is compressed in segments of rows on
// threads of their own: each segment is deflated from a fresh history and
// ends on a byte boundary (a sync flush), the last one with the final
// block, so the segments laid end to end, between the stream's header and
// its Adler-32 trailer, are the whole stream. The segments depend only on
// the picture, never on the threads, so the file is the same every time.
struct DeflatedSegment {
  std::vector<uint8_t> bytes;
  uint32_t adler = 0;  // of the filtered rows it holds
  size_t length = 0;
};

// Filters rows (each its filter byte, then row_bytes bytes) in place:
// with Sub, each byte less the one a pixel to its left.
void filter_rows(std::vector<uint8_t>& rows, int filter, size_t row_bytes,
                 size_t pixel_bytes) {
  if (filter != PNG_FILTER_VALUE_SUB) return;
  for (size_t at = 0; at < rows.size(); at += row_bytes + 1) {
    uint8_t* row = rows.data() + at + 1;
    for (size_t i = row_bytes; i-- > pixel_bytes;)
      row[i] = static_cast<uint8_t>(row[i] - row[i - pixel_bytes]);
  }
}

DeflatedSegment deflate_segment(const std::vector<uint8_t>& rows, int level,
                                int strategy, bool last) {
  DeflatedSegment segment;
  segment.length = rows.size();
  segment.adler = static_cast<uint32_t>(adler32(
      adler32(0, nullptr, 0), rows.data(), static_cast<uInt>(rows.size())));
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK)
    throw std::bad_alloc();
  segment.bytes.resize(deflateBound(&z, rows.size()) + 64);
  z.next_in = const_cast<Bytef*>(rows.data());
  z.avail_in = static_cast<uInt>(rows.size());
  z.next_out = segment.bytes.data();
  z.avail_out = static_cast<uInt>(segment.bytes.size());
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  int status = deflate(&z, flush);
  // The bound leaves room for everything; should it not, grow and go on.
  while (status == Z_OK && (z.avail_out == 0 || last)) {
    const size_t done = segment.bytes.size() - z.avail_out;
    segment.bytes.resize(segment.bytes.size() * 2);
    z.next_out = segment.bytes.data() + done;
    z.avail_out = static_cast<uInt>(segment.bytes.size() - done);
    status = deflate(&z, flush);
  }
  segment.bytes.resize(segment.bytes.size() - z.avail_out);
  deflateEnd(&z);
  if (status != (last ? Z_STREAM_END : Z_OK))
    throw ImageError("cannot compress PNG rows");
  return segment;
}

class PngWriter final : public PictureWriter {
 public:
  PngWriter(const PictureLayout& layout, Compression compression,
            ByteSink& sink)
      : count_(layout),
        wide_(layout.max_value > 255),
        pixel_bytes_(layout.channels * (wide_ ? 2 : 1)),
        segment_rows_(static_cast<int>(
            std::max<size_t>(1, kPackBytes / (row_bytes() + 1)))),
        rows_left_(layout.height),
        in_flight_(std::max(2, usable_cores())) {
    switch (compression) {
      case Compression::none:
        level_ = 0;
        break;
      case Compression::fast:
        // Noise leaves deflate's string matching little to find in a
        // developed photograph: entropy coding of the left differences
        // keeps nearly all of the gain at a fraction of the time.
        level_ = 1;
        strategy_ = Z_HUFFMAN_ONLY;
        filter_ = PNG_FILTER_VALUE_SUB;
        break;
      case Compression::small:
        level_ = 6;
        filter_ = PNG_FILTER_VALUE_SUB;
        break;
    }
    segment_.reserve(segment_rows_ * (row_bytes() + 1));
    io_.sink = &sink;
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io_, png_on_error,
                                   png_on_warning);
    if (!png_) throw ImageError("out of memory");
    info_ = png_create_info_struct(png_);
    const bool started =
        info_ && png_guarded(png_, [&] {
          png_set_write_fn(png_, &io_, png_write_bytes, png_flush);
          png_set_IHDR(
              png_, info_, static_cast<png_uint_32>(layout.width),
              static_cast<png_uint_32>(layout.height), wide_ ? 16 : 8,
              layout.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
              PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
              PNG_FILTER_TYPE_DEFAULT);
          if (layout.significant_bits > 0) {
            png_color_8 sbit{};
            sbit.red = sbit.green = sbit.blue = sbit.gray =
                static_cast<png_byte>(layout.significant_bits);
            png_set_sBIT(png_, info_, &sbit);
          }
          png_write_info(png_, info_);
        });
    if (!started) {
      png_destroy_write_struct(&png_, &info_);
      fail();
    }
  }

  ~PngWriter() override {
    // A segment still compressing is waited for by its future.
    pending_.clear();
    png_destroy_write_struct(&png_, &info_);
  }

  void write_rows(std::span<const uint16_t> samples) override {
    const int rows = count_.take(samples);
    const size_t per_row = count_.per_row();
    for (int y = 0; y < rows; ++y) {
      // Packed here; filtered and deflated on the segment's thread.
      const size_t at = segment_.size();
      segment_.resize(at + 1 + row_bytes());
      segment_[at] = static_cast<uint8_t>(filter_);
      pack_samples(samples.subspan(per_row * y, per_row), wide_,
                   segment_.data() + at + 1);
      --rows_left_;
      if (++segment_filled_ == segment_rows_ || rows_left_ == 0)
        start_segment();
    }
  }

  void finish() override {
    count_.check_complete();
    while (!pending_.empty()) write_oldest();
    if (!png_guarded(png_, [&] {
          png_write_chunk(png_, reinterpret_cast<png_const_bytep>("IEND"),
                          nullptr, 0);
        }))
      fail();
  }

 private:
  size_t row_bytes() const { return count_.per_row() * (wide_ ? 2 : 1); }

  void start_segment() {
    pending_.push_back(std::async(
        std::launch::async,
        [rows = std::move(segment_), level = level_, strategy = strategy_,
         filter = filter_, row_bytes = row_bytes(), pixel_bytes = pixel_bytes_,
         last = rows_left_ == 0]() mutable {
          filter_rows(rows, filter, row_bytes, pixel_bytes);
          return deflate_segment(rows, level, strategy, last);
        }));
    segment_ = {};
    segment_.reserve(segment_rows_ * (row_bytes() + 1));
    segment_filled_ = 0;
    while (pending_.size() > static_cast<size_t>(in_flight_)) write_oldest();
  }

  // Writes the oldest segment as an IDAT chunk, the stream's header before
  // the first and its trailer after the last.
  void write_oldest() {
    const DeflatedSegment segment = pending_.front().get();
    pending_.pop_front();
    const bool first = adler_length_ == 0, last = pending_.empty() &&
                                                  rows_left_ == 0 &&
                                                  segment_filled_ == 0;
    adler_ =
        first
            ? segment.adler
            : static_cast<uint32_t>(adler32_combine(
                  adler_, segment.adler, static_cast<z_off_t>(segment.length)));
    adler_length_ += segment.length;
    // The zlib header: deflate with a 32 KiB window, check bits making it a
    // multiple of 31.
    const uint8_t header[2] = {0x78, 0x01};
    uint8_t trailer[4];
    put_be16(trailer, static_cast<uint16_t>(adler_ >> 16));
    put_be16(trailer + 2, static_cast<uint16_t>(adler_));
    const size_t length =
        segment.bytes.size() + (first ? 2 : 0) + (last ? 4 : 0);
    if (!png_guarded(png_, [&] {
          png_write_chunk_start(png_, reinterpret_cast<png_const_bytep>("IDAT"),
                                static_cast<png_uint_32>(length));
          if (first) png_write_chunk_data(png_, header, 2);
          png_write_chunk_data(png_, segment.bytes.data(),
                               segment.bytes.size());
          if (last) png_write_chunk_data(png_, trailer, 4);
          png_write_chunk_end(png_);
        }))
      fail();
  }

  [[noreturn]] void fail() {
    if (io_.failure) std::rethrow_exception(io_.failure);
    throw ImageError(io_.error[0] ? io_.error : "cannot encode PNG");
  }

  RowCount count_;
  bool wide_;
  size_t pixel_bytes_;
  int segment_rows_;
  int rows_left_;
  int in_flight_;
  int level_ = 0;
  int strategy_ = Z_DEFAULT_STRATEGY;
  int filter_ = PNG_FILTER_VALUE_NONE;
  std::vector<uint8_t> segment_;
  int segment_filled_ = 0;
  std::deque<std::future<DeflatedSegment>> pending_;
  uint32_t adler_ = 0;
  size_t adler_length_ = 0;
  PngIo io_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

class TiffWriter final : public PictureWriter {
 public:
  TiffWriter(const PictureLayout& layout, Compression compression,
             ByteSink& sink)
      : count_(layout), wide_(layout.max_value > 255) {
    row_.resize(row_bytes());
    memory_.sink = &sink;
    tiff_ = tiff_open(memory_, "w");
    if (!tiff_) fail("cannot encode TIFF");
    TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH,
                 static_cast<uint32_t>(layout.width));
    TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH,
                 static_cast<uint32_t>(layout.height));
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
      TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
      TIFFSetField(tiff_, TIFFTAG_ZIPQUALITY,
                   compression == Compression::fast ? 1 : 6);
    }
    // Strips of about the packing size: few enough to keep the strip tables
    // short, small enough that a strip in progress costs little memory.
    const size_t rows_per_strip = std::max<size_t>(1, kPackBytes / row_bytes());
    TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP,
                 static_cast<uint32_t>(rows_per_strip));
  }

  ~TiffWriter() override {
    if (tiff_) TIFFCleanup(tiff_);
  }

  void write_rows(std::span<const uint16_t> samples) override {
    const int rows = count_.take(samples);
    const size_t per_row = count_.per_row();
    for (int y = 0; y < rows; ++y) {
      // libtiff's predictor works in place, so each row goes through a copy.
      const uint16_t* src = samples.data() + y * per_row;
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
    if (!TIFFFlush(tiff_)) fail("cannot encode TIFF");
    TIFFClose(tiff_);
    tiff_ = nullptr;
    if (memory_.failure) std::rethrow_exception(memory_.failure);
  }

 private:
  size_t row_bytes() const { return count_.per_row() * (wide_ ? 2 : 1); }

  [[noreturn]] void fail(const std::string& fallback) {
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

// Binary PNM: P5 for grey, P6 for RGB.
class PnmWriter final : public PictureWriter {
 public:
  PnmWriter(const PictureLayout& layout, ByteSink& sink)
      : count_(layout), wide_(layout.max_value > 255), sink_(sink) {
    const std::string header = std::string(layout.channels == 1 ? "P5" : "P6") +
                               "\n" + std::to_string(layout.width) + " " +
                               std::to_string(layout.height) + "\n" +
                               std::to_string(layout.max_value) + "\n";
    write({reinterpret_cast<const uint8_t*>(header.data()), header.size()});
    packed_.resize(std::max(kPackBytes, row_bytes()));
  }

  void write_rows(std::span<const uint16_t> samples) override {
    int rows = count_.take(samples);
    const size_t per_row = count_.per_row();
    const int group =
        static_cast<int>(std::max<size_t>(1, packed_.size() / row_bytes()));
    for (const uint16_t* next = samples.data(); rows > 0;) {
      const int n = std::min(rows, group);
      pack_samples({next, per_row * n}, wide_, packed_.data());
      write({packed_.data(), row_bytes() * n});
      next += per_row * n;
      rows -= n;
    }
  }

  void finish() override { count_.check_complete(); }

 private:
  size_t row_bytes() const { return count_.per_row() * (wide_ ? 2 : 1); }

  void write(std::span<const uint8_t> bytes) {
    sink_.write_at(end_, bytes);
    end_ += bytes.size();
  }

  RowCount count_;
  bool wide_;
  ByteSink& sink_;
  uint64_t end_ = 0;
  std::vector<uint8_t> packed_;
};

class MemorySink final : public ByteSink {
 public:
  void write_at(uint64_t offset, std::span<const uint8_t> data) override {
    if (offset + data.size() > bytes.size()) bytes.resize(offset + data.size());
    std::copy(data.begin(), data.end(), bytes.begin() + offset);
  }

  std::vector<uint8_t> bytes;
};

PictureLayout layout_of(const Image& image) {
  if (image.samples.size() != static_cast<size_t>(std::max(image.width, 0)) *
                                  std::max(image.height, 0) *
                                  std::max(image.channels, 0))
    throw ImageError("internal error: malformed picture");
  return {image.width, image.height, image.channels, image.max_value,
          image.significant_bits};
}

}  // namespace

std::unique_ptr<PictureWriter> make_picture_writer(ImageFormat format,
                                                   const PictureLayout& layout,
                                                   Compression compression,
                                                   ByteSink& sink) {
  check_layout(layout);
  switch (format) {
    case ImageFormat::png:
      return std::make_unique<PngWriter>(layout, compression, sink);
    case ImageFormat::tiff:
      return std::make_unique<TiffWriter>(layout, compression, sink);
    case ImageFormat::pnm:
      if (compression != Compression::none)
        throw ImageError("a PNM file is never compressed");
      return std::make_unique<PnmWriter>(layout, sink);
  }
  throw ImageError("internal error: unknown format");
}

std::vector<uint8_t> encode(const Image& image, ImageFormat format,
                            Compression compression) {
  const PictureLayout layout = layout_of(image);
  MemorySink sink;
  const auto writer = make_picture_writer(format, layout, compression, sink);
  writer->write_rows(image.samples);
  writer->finish();
  return std::move(sink.bytes);
}

std::vector<uint8_t> encode_png(const Image& image) {
  return encode(image, ImageFormat::png, Compression::fast);
}

std::vector<uint8_t> encode_tiff(const Image& image) {
  return encode(image, ImageFormat::tiff, Compression::none);
}

std::vector<uint8_t> encode_ppm(const Image& image) {
  if (image.channels != 3)
    throw ImageError("internal error: malformed picture");
  return encode(image, ImageFormat::pnm, Compression::none);
}

std::vector<uint8_t> encode_pgm(const Image& image) {
  if (image.channels != 1)
    throw ImageError("internal error: malformed picture");
  return encode(image, ImageFormat::pnm, Compression::none);
}

}  // namespace rawdev::tool
