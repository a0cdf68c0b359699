// Image files of the file I/O library: raw mosaics in (16-bit grey PGM, PNG,
// TIFF, headerless little-endian samples) and developed pictures out (PNG,
// TIFF, PPM). Decoders and encoders work on bytes in memory, so the same code
// serves files, tests and fuzzers. Each format is a file of its own (pnm.cpp,
// png.cpp, tiff.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace rawdev::tool {

// A picture: height rows of width pixels of `channels` interleaved samples.
// Samples are stored in 16 bits whatever the file's depth; max_value is the
// file's full scale (255 for 8-bit files, 65535 for 16-bit files, or a PNM
// maxval). significant_bits, when nonzero, is the PNG sBIT depth of every
// channel.
struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;
  int max_value = 0;
  int significant_bits = 0;
  std::vector<uint16_t> samples;

  int bit_depth() const { return max_value > 255 ? 16 : 8; }
};

// Why a file could not be decoded or encoded; the message names the reason,
// the caller adds the file name.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ImageFormat { pnm, png, tiff };

// The format a file's first bytes announce, if any.
std::optional<ImageFormat> sniff_format(std::span<const uint8_t> bytes);

// Binary PNM: P5 (grey) or P6 (RGB), 8-bit or 16-bit big-endian samples.
Image decode_pnm(std::span<const uint8_t> bytes);
// Grey or RGB PNG of 8 or 16 bits, samples as stored (no gamma conversion).
Image decode_png(std::span<const uint8_t> bytes);
// Uncompressed or compressed strip TIFF, one or three unsigned 8-bit or
// 16-bit samples per pixel, interleaved.
Image decode_tiff(std::span<const uint8_t> bytes);
// Chooses the decoder by the signature.
Image decode_image(std::span<const uint8_t> bytes);

// Headerless little-endian 16-bit grey samples of the given geometry; the
// byte count must match exactly.
Image decode_headerless(std::span<const uint8_t> bytes, int width, int height);

// Where an encoder's bytes go. Writers go front to back, except that a TIFF
// writer comes back to fill in offsets it wrote earlier.
class ByteSink {
 public:
  virtual void write_at(uint64_t offset, std::span<const uint8_t> bytes) = 0;

 protected:
  ~ByteSink() = default;
};

// How hard PNG and TIFF writers compress; PNM is never compressed.
enum class Compression {
  none,   // PNG: stored deflate blocks; TIFF: uncompressed
  fast,   // PNG: Huffman coding of the left differences; TIFF: deflate level 1
          // with the horizontal predictor
  small,  // PNG: deflate level 6 of the left differences; TIFF: deflate
          // level 6 with the horizontal predictor
};

// A picture's geometry and depth, as in Image, without its samples.
struct PictureLayout {
  int width = 0;
  int height = 0;
  int channels = 0;
  int max_value = 0;
  int significant_bits = 0;
};

// Encodes a picture that arrives a few rows at a time, from the top, writing
// the file as it goes: only the rows in hand are held.
class PictureWriter {
 public:
  virtual ~PictureWriter() = default;
  // samples holds whole rows of width x channels samples.
  virtual void write_rows(std::span<const uint16_t> samples) = 0;
  // Completes the file once every row has been given.
  virtual void finish() = 0;
};

// A writer of the format (PNM: P5 for grey, P6 for RGB) into sink. A sink's
// exception leaves the writer's calls as it is; a writer that has thrown is
// not used again.
std::unique_ptr<PictureWriter> make_picture_writer(ImageFormat format,
                                                   const PictureLayout& layout,
                                                   Compression compression,
                                                   ByteSink& sink);

// A whole picture encoded in memory.
std::vector<uint8_t> encode(const Image& image, ImageFormat format,
                            Compression compression);

// Encoders; 16-bit samples when max_value > 255. PNG and TIFF take grey
// (channels 1) or RGB (channels 3) pictures, PPM only RGB, PGM only grey.
// PNG writes an sBIT chunk when significant_bits is nonzero. PNG is written
// with Compression::fast, TIFF with Compression::none.
std::vector<uint8_t> encode_png(const Image& image);
std::vector<uint8_t> encode_tiff(const Image& image);
std::vector<uint8_t> encode_ppm(const Image& image);
std::vector<uint8_t> encode_pgm(const Image& image);

}  // namespace rawdev::tool
