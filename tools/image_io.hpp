// Image files of the command-line tool: raw mosaics in (16-bit grey PGM, PNG,
// TIFF, headerless little-endian samples) and developed pictures out (PNG,
// TIFF, PPM). Decoders and encoders work on bytes in memory, so the same code
// serves files, tests and fuzzers.
#pragma once

#include <cstdint>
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

// Encoders; 16-bit samples when max_value > 255. PNG and TIFF take grey
// (channels 1) or RGB (channels 3) pictures, PPM only RGB, PGM only grey.
// PNG writes an sBIT chunk when significant_bits is nonzero.
std::vector<uint8_t> encode_png(const Image& image);
std::vector<uint8_t> encode_tiff(const Image& image);
std::vector<uint8_t> encode_ppm(const Image& image);
std::vector<uint8_t> encode_pgm(const Image& image);

}  // namespace rawdev::tool
