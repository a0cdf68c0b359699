#include "tools/image_io.hpp"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "rawdev/rawdev.hpp"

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

void check_encodable(const Image& image) {
  if ((image.channels != 1 && image.channels != 3) || image.width <= 0 ||
      image.height <= 0 ||
      image.samples.size() !=
          static_cast<size_t>(image.width) * image.height * image.channels)
    throw ImageError("internal error: malformed picture");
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

struct PngIo {
  std::span<const uint8_t> input;
  size_t pos = 0;
  std::vector<uint8_t>* output = nullptr;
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
  io->output->insert(io->output->end(), data, data + length);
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

// A TIFF file in memory: read from a span, or written into a vector.
struct TiffMemory {
  std::span<const uint8_t> input;
  std::vector<uint8_t>* output = nullptr;
  uint64_t pos = 0;

  uint64_t size() const { return output ? output->size() : input.size(); }
};

tmsize_t tiff_read(thandle_t handle, void* data, tmsize_t length) {
  auto* m = static_cast<TiffMemory*>(handle);
  const uint8_t* base = m->output ? m->output->data() : m->input.data();
  if (length < 0 || m->pos >= m->size()) return 0;
  const uint64_t n =
      std::min<uint64_t>(static_cast<uint64_t>(length), m->size() - m->pos);
  std::memcpy(data, base + m->pos, n);
  m->pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t tiff_write(thandle_t handle, void* data, tmsize_t length) {
  auto* m = static_cast<TiffMemory*>(handle);
  if (!m->output || length < 0) return -1;
  const uint64_t end = m->pos + static_cast<uint64_t>(length);
  if (end > m->output->size()) m->output->resize(end);
  std::memcpy(m->output->data() + m->pos, data, static_cast<size_t>(length));
  m->pos = end;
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

// The libpng calls of encode_png; like png_read_picture they keep no local
// that needs destruction.
void png_write_picture(png_structp png, png_infop info, const Image& image,
                       std::vector<uint8_t>& row) {
  const bool wide = image.bit_depth() == 16;
  const size_t per_row = static_cast<size_t>(image.width) * image.channels;
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), wide ? 16 : 8,
               image.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (image.significant_bits > 0) {
    png_color_8 sbit{};
    sbit.red = sbit.green = sbit.blue = sbit.gray =
        static_cast<png_byte>(image.significant_bits);
    png_set_sBIT(png, info, &sbit);
  }
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    const uint16_t* src = image.samples.data() + y * per_row;
    for (size_t i = 0; i < per_row; ++i) {
      if (wide)
        put_be16(&row[2 * i], src[i]);
      else
        row[i] = static_cast<uint8_t>(src[i]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
}

}  // namespace

std::vector<uint8_t> encode_png(const Image& image) {
  check_encodable(image);
  std::vector<uint8_t> out;
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * image.channels *
                           (image.bit_depth() == 16 ? 2 : 1));
  PngIo io;
  io.output = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io,
                                            png_on_error, png_on_warning);
  if (!png) throw ImageError("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    throw ImageError(io.error[0] ? io.error : "cannot encode PNG");
  }
  png_set_write_fn(png, &io, png_write_bytes, png_flush);
  png_write_picture(png, info, image, row);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> encode_tiff(const Image& image) {
  check_encodable(image);
  const bool wide = image.bit_depth() == 16;
  std::vector<uint8_t> out;
  TiffMemory memory;
  memory.output = &out;
  TIFF* tiff = tiff_open(memory, "w");
  if (!tiff) tiff_fail(nullptr, "cannot encode TIFF");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, wide ? 16 : 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, image.channels);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
               image.channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  const size_t per_row = static_cast<size_t>(image.width) * image.channels;
  std::vector<uint16_t> wide_row(per_row);
  std::vector<uint8_t> narrow_row(per_row);
  for (int y = 0; y < image.height; ++y) {
    const uint16_t* src = image.samples.data() + y * per_row;
    void* row = nullptr;
    if (wide) {
      std::copy(src, src + per_row, wide_row.begin());
      row = wide_row.data();
    } else {
      std::copy(src, src + per_row, narrow_row.begin());
      row = narrow_row.data();
    }
    if (TIFFWriteScanline(tiff, row, static_cast<uint32_t>(y), 0) < 0)
      tiff_fail(tiff, "cannot encode TIFF");
  }
  TIFFClose(tiff);
  return out;
}

namespace {

std::vector<uint8_t> encode_pnm(const Image& image, int channels) {
  check_encodable(image);
  if (image.channels != channels)
    throw ImageError("internal error: malformed picture");
  if (image.max_value <= 0 || image.max_value > 65535)
    throw ImageError("internal error: malformed picture");
  const std::string header = std::string(channels == 1 ? "P5" : "P6") + "\n" +
                             std::to_string(image.width) + " " +
                             std::to_string(image.height) + "\n" +
                             std::to_string(image.max_value) + "\n";
  const bool wide = image.max_value > 255;
  std::vector<uint8_t> out(header.begin(), header.end());
  const size_t start = out.size();
  out.resize(start + image.samples.size() * (wide ? 2 : 1));
  uint8_t* p = out.data() + start;
  for (size_t i = 0; i < image.samples.size(); ++i) {
    if (wide)
      put_be16(p + 2 * i, image.samples[i]);
    else
      p[i] = static_cast<uint8_t>(image.samples[i]);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> encode_ppm(const Image& image) {
  return encode_pnm(image, 3);
}

std::vector<uint8_t> encode_pgm(const Image& image) {
  return encode_pnm(image, 1);
}

}  // namespace rawdev::tool
