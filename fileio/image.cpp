/*
 * Chooses the decoder or writer for a picture and does the work the formats share: size limits,
 * allocation, sample packing and layout checks. Decoding goes from the leading bytes to one
 * format's decoder, while headerless samples have no signature and need their geometry from the
 * caller. Encoding reduces an Image to its layout, makes a writer over a sink in memory, hands it
 * the rows in one call and then finishes it. Input or pictures that fail a check here end in an
 * ImageError.
 */
#include "fileio/image.hpp"

#include <algorithm>

#include "fileio/formats.hpp"
#include "fileio/huge_pages.hpp"
#include "rawdev/rawdev.hpp"

namespace rawdev::tool {

// Why a picture of this size cannot be read, or empty when it can. A picture
// wider or taller than the largest frame is refused from its header, before
// anything is allocated for it.
std::string size_refusal(uint64_t width, uint64_t height) {
  // Sizes arrive as 64-bit values, so a large one is compared as it is, before it is narrowed to
  // int.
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
  // Samples start as zeros; without allocate the vector stays empty and the caller fills it. The
  // cast comes first so that the whole product is computed in size_t rather than int.
  if (allocate)
    resize_in_huge_pages(image.samples,
                         static_cast<size_t>(width) * height * channels);
  return image;
}

// out needs two bytes per sample when wide is set, otherwise one. The narrow path keeps only the
// low byte, so samples must not exceed 255: 256 would become 0.
void pack_samples(std::span<const uint16_t> samples, bool wide, uint8_t* out) {
  if (wide)
    for (size_t i = 0; i < samples.size(); ++i)
      put_be16(out + 2 * i, samples[i]);
  else
    for (size_t i = 0; i < samples.size(); ++i)
      out[i] = static_cast<uint8_t>(samples[i]);
}

namespace {

void check_layout(const PictureLayout& layout) {
  if ((layout.channels != 1 && layout.channels != 3) || layout.width <= 0 ||
      layout.height <= 0 || layout.max_value <= 0 || layout.max_value > 65535)
    throw ImageError("internal error: malformed picture");
}

class MemorySink final : public ByteSink {
 public:
  void write_at(uint64_t offset, std::span<const uint8_t> data) override {
    // Grows only when a write passes the end: with 10 bytes held, 4 bytes at offset 8 make it 12,
    // while 4 bytes at offset 2 overwrite in place. That lets a writer come back to earlier
    // offsets.
    if (offset + data.size() > bytes.size()) bytes.resize(offset + data.size());
    std::copy(data.begin(), data.end(), bytes.begin() + offset);
  }

  std::vector<uint8_t> bytes;
};

PictureLayout layout_of(const Image& image) {
  // Negative sizes count as zero here, so they cannot turn into huge unsigned products. An empty
  // picture therefore passes, and check_layout refuses it afterwards.
  if (image.samples.size() != static_cast<size_t>(std::max(image.width, 0)) *
                                  std::max(image.height, 0) *
                                  std::max(image.channels, 0))
    throw ImageError("internal error: malformed picture");
  return {image.width, image.height, image.channels, image.max_value,
          image.significant_bits};
}

}  // namespace

// Each test checks the length before it reads, so empty or short input falls through to nullopt.
std::optional<ImageFormat> sniff_format(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kPng[8] = {0x89, 'P',  'N',  'G',
                                      '\r', '\n', 0x1a, '\n'};
  if (bytes.size() >= 8 && std::equal(kPng, kPng + 8, bytes.begin()))
    return ImageFormat::png;
  // The number 42 is stored in the byte order that the first two letters announce: low byte first
  // after II, high byte first after MM.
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
  // Signs are tested before the casts below, where -1 would become a huge unsigned width and be
  // reported as too large.
  if (width <= 0 || height <= 0) throw ImageError("picture has no pixels");
  check_geometry(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
  // Starting with a 64-bit factor keeps the product out of int arithmetic: 6000 x 4000 needs
  // 48000000 bytes.
  const uint64_t needed = uint64_t{2} * width * height;
  if (bytes.size() != needed)
    throw ImageError("headerless file holds " + std::to_string(bytes.size()) +
                     " bytes, but " + std::to_string(width) + " x " +
                     std::to_string(height) + " 16-bit samples need " +
                     std::to_string(needed));
  Image image = make_image(width, height, 1, 65535, true);
  // The low byte comes first whatever the host's byte order: bytes 0x34 0x12 give 0x1234.
  for (size_t i = 0; i < image.samples.size(); ++i)
    image.samples[i] =
        static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return image;
}

std::unique_ptr<PictureWriter> make_picture_writer(ImageFormat format,
                                                   const PictureLayout& layout,
                                                   Compression compression,
                                                   ByteSink& sink) {
  check_layout(layout);
  switch (format) {
    case ImageFormat::png:
      return make_png_writer(layout, compression, sink);
    case ImageFormat::tiff:
      return make_tiff_writer(layout, compression, sink);
    case ImageFormat::pnm:
      // Compression is refused for PNM, not ignored, so callers must pass none, as encode_ppm and
      // encode_pgm do.
      if (compression != Compression::none)
        throw ImageError("a PNM file is never compressed");
      return make_pnm_writer(layout, sink);
  }
  throw ImageError("internal error: unknown format");
}

std::vector<uint8_t> encode(const Image& image, ImageFormat format,
                            Compression compression) {
  const PictureLayout layout = layout_of(image);
  // Declared before the writer, so the sink outlives the writer that was given a reference to it.
  MemorySink sink;
  const auto writer = make_picture_writer(format, layout, compression, sink);
  writer->write_rows(image.samples);
  // The bytes are taken only after finish, which completes the file.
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
  // The PNM writer also takes grey pictures, as P5, so without this check a grey image would come
  // out as a PGM.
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
