// PNG through libpng: the reader, and the streaming writer, whose rows are
// deflated on several threads.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <new>
#include <thread>

#include "fileio/cores.hpp"
#include "fileio/formats.hpp"
#include "fileio/huge_pages.hpp"
#include "fileio/image.hpp"

namespace rawdev::tool {
namespace {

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
  resize_in_huge_pages(pixels, row_bytes * height);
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
  resize_in_huge_pages(image.samples, static_cast<size_t>(image.width) *
                                          image.height * image.channels);
  const bool wide = image.max_value == 65535;
  for (size_t i = 0; i < image.samples.size(); ++i)
    image.samples[i] =
        wide ? static_cast<uint16_t>(pixels[2 * i] << 8 | pixels[2 * i + 1])
             : pixels[i];
  return image;
}

std::unique_ptr<PictureWriter> make_png_writer(const PictureLayout& layout,
                                               Compression compression,
                                               ByteSink& sink) {
  return std::make_unique<PngWriter>(layout, compression, sink);
}

}  // namespace rawdev::tool
