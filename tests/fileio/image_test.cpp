/*
 * Checks the picture readers and writers against each other and against inputs they must refuse.
 * Parameterised suites encode a generated picture, decode it again and compare the samples; the
 * writer suite also feeds the same rows in different group sizes and expects identical bytes. The
 * remaining tests build damaged, oversized or misleading files and expect ImageError, or drive a
 * picture writer into a failing sink or out of its row order. Pictures come from ramp_picture,
 * whose samples depend only on its arguments, so expected values need no stored files.
 */
#include "fileio/image.hpp"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

namespace rawdev::tool {
namespace {

// Scatters the samples over 0 to max_value by multiplying the index by a large odd number and
// taking the remainder. With max_value 255 the first samples are 0, 177 and 98. Neighbours differ
// widely, so swapped bytes, channels or rows show up in a comparison. The result is the same on
// every call.
Image ramp_picture(int width, int height, int channels, int max_value) {
  Image image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.max_value = max_value;
  image.samples.resize(static_cast<size_t>(width) * height * channels);
  for (size_t i = 0; i < image.samples.size(); ++i)
    image.samples[i] =
        static_cast<uint16_t>((i * 2654435761u) % (max_value + 1));
  return image;
}

// One encoder paired with the decoder that must undo it, and the picture shape to try them on. A
// significant_bits of 0 must come back as 0.
struct RoundTrip {
  std::string name;
  std::function<std::vector<uint8_t>(const Image&)> encode;
  std::function<Image(std::span<const uint8_t>)> decode;
  int channels;
  int max_value;
  int significant_bits;
};

// GoogleTest finds this by argument lookup and prints the case name in failures instead of the raw
// bytes of the struct.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class ImageRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ImageRoundTrip, DecodesWhatWasEncoded) {
  const RoundTrip& c = GetParam();
  // Both sides are odd and differ from each other, so a swapped width and height or an assumption
  // of even rows would not pass unnoticed.
  Image image = ramp_picture(37, 23, c.channels, c.max_value);
  image.significant_bits = c.significant_bits;
  const std::vector<uint8_t> bytes = c.encode(image);
  const Image back = c.decode(bytes);
  EXPECT_EQ(back.width, image.width);
  EXPECT_EQ(back.height, image.height);
  EXPECT_EQ(back.channels, image.channels);
  EXPECT_EQ(back.bit_depth(), image.bit_depth());
  EXPECT_EQ(back.significant_bits, c.significant_bits);
  EXPECT_EQ(back.samples, image.samples);
  // The signature leads to the same decoder.
  EXPECT_EQ(decode_image(bytes).samples, image.samples);
}

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Formats, ImageRoundTrip,
    ::testing::Values(
        RoundTrip{"Png16RgbWithSbit", encode_png, decode_png, 3, 65535, 12},
        RoundTrip{"Png8Rgb", encode_png, decode_png, 3, 255, 0},
        RoundTrip{"Png16Grey", encode_png, decode_png, 1, 65535, 0},
        RoundTrip{"Tiff16Rgb", encode_tiff, decode_tiff, 3, 65535, 0},
        RoundTrip{"Tiff8Rgb", encode_tiff, decode_tiff, 3, 255, 0},
        RoundTrip{"Tiff16Grey", encode_tiff, decode_tiff, 1, 65535, 0},
        RoundTrip{"Ppm16", encode_ppm, decode_pnm, 3, 65535, 0},
        RoundTrip{"Ppm12", encode_ppm, decode_pnm, 3, 4095, 0},
        RoundTrip{"Ppm8", encode_ppm, decode_pnm, 3, 255, 0},
        RoundTrip{"Pgm16", encode_pgm, decode_pnm, 1, 65535, 0}),
    [](const auto& info) { return info.param.name; });

// Comments stand both between the magic and the size and between the size and the maximum value.
// The sample bytes are read high byte first: 01 02 becomes 0x0102.
TEST(ImageIo, PnmHeaderMayCarryComments) {
  const std::string text = "P5\n# made by hand\n2 1\n# depth\n65535\n";
  std::vector<uint8_t> bytes(text.begin(), text.end());
  for (uint8_t b : {0x01, 0x02, 0xFF, 0xFE}) bytes.push_back(b);
  const Image image = decode_pnm(bytes);
  EXPECT_EQ(image.samples, (std::vector<uint16_t>{0x0102, 0xFFFE}));
}

// Low byte first, the opposite of PNM: 34 12 becomes 0x1234. The four bytes hold two samples, so
// asking for a width of 3, which needs six bytes, is refused.
TEST(ImageIo, HeaderlessSamplesAreLittleEndian) {
  const std::vector<uint8_t> bytes = {0x34, 0x12, 0xFF, 0x0F};
  const Image image = decode_headerless(bytes, 2, 1);
  EXPECT_EQ(image.samples, (std::vector<uint16_t>{0x1234, 0x0FFF}));
  EXPECT_THROW(decode_headerless(bytes, 3, 1), ImageError);
}

TEST(ImageIo, TruncatedFilesAreRefused) {
  Image image = ramp_picture(16, 8, 1, 65535);
  for (const auto& bytes :
       {encode_pgm(image), encode_png(image), encode_tiff(image)}) {
    // Half the file keeps the signature, so decode_image still picks the right decoder and that
    // decoder has to notice the loss.
    const std::vector<uint8_t> cut(bytes.begin(),
                                   bytes.begin() + bytes.size() / 2);
    EXPECT_THROW(decode_image(cut), ImageError);
  }
  // Two bytes that match no signature must be refused as well.
  EXPECT_THROW(decode_image(std::vector<uint8_t>{'h', 'i'}), ImageError);
}

// Wider or taller than the tool can develop is refused by every reader, even
// when the file holds every sample.
TEST(ImageIo, PicturesBeyondTheLargestSideAreRefused) {
  using Encoder = std::vector<uint8_t> (*)(const Image&);
  for (const Encoder encode : {encode_pgm, encode_png, encode_tiff}) {
    for (const auto& [width, height] : {std::pair{32768, 1}, {1, 32768}}) {
      const std::string size =
          std::to_string(width) + " x " + std::to_string(height);
      // The message is compared as well as the type, so a refusal for some other reason does not
      // pass.
      try {
        decode_image(encode(ramp_picture(width, height, 1, 65535)));
        ADD_FAILURE() << size << " decoded";
      } catch (const ImageError& e) {
        EXPECT_EQ(e.what(), "picture of " + size +
                                " pixels is too large (at most 32767 x "
                                "32767)");
      }
    }
    // The limit itself is still accepted: 32767 passes where 32768 does not.
    EXPECT_EQ(decode_image(encode(ramp_picture(32767, 1, 1, 65535))).width,
              32767);
  }
  // The buffer holds exactly the 65536 bytes that 32768 samples need, so only the side length can
  // cause the refusal.
  EXPECT_THROW(decode_headerless(std::vector<uint8_t>(2 * 32768), 32768, 1),
               ImageError);
}

// A header announcing far more picture than the file holds is refused
// without allocating room for it.
TEST(ImageIo, PngAnnouncingAHugePictureIsRefused) {
  std::vector<uint8_t> bytes = encode_png(ramp_picture(7, 5, 1, 65535));
  // IHDR data follows the 8-byte signature and the chunk's length and type.
  auto put32 = [&](size_t at, uint32_t v) {
    // PNG stores integers high byte first: 30000 is written as 00 00 75 30.
    for (int i = 0; i < 4; ++i)
      bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  // The data starts at 8 + 4 + 4 = 16, with the width there and the height at 20.
  put32(16, 30000);
  put32(20, 20000);
  // The checksum covers the 4 type bytes and 13 data bytes from offset 12, and sits after them at
  // 29. It must be recomputed, or the file could be refused for a bad checksum before its size is
  // looked at.
  put32(29, static_cast<uint32_t>(crc32(0, bytes.data() + 12, 17)));
  try {
    decode_png(bytes);
    FAIL() << "decoded";
  } catch (const ImageError& e) {
    EXPECT_STREQ(e.what(),
                 "file is too short for the picture size it announces");
  }
}

// The header announces 30000 x 20000 samples of 16 bits, 1.2 GB, while the file holds one row of
// 60000 bytes.
TEST(ImageIo, TiffAnnouncingAHugePictureIsRefused) {
  const std::string path = ::testing::TempDir() + "huge.tif";
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 30000u);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 20000u);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  // With one row per strip, the single row written below is a complete strip and the other 19999
  // are absent.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1u);
  std::vector<uint16_t> row(30000, 7);
  ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), 0, 0), 1);
  TIFFClose(tiff);
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;)
      bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  // Removed before the check, since the bytes are already in memory.
  std::remove(path.c_str());
  EXPECT_THROW(decode_tiff(bytes), ImageError);
}

// ---- Writers ----

struct EncodeCase {
  std::string name;
  ImageFormat format;
  Compression compression;
  int channels;
  int max_value;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class PictureWriters : public ::testing::TestWithParam<EncodeCase> {
 protected:
  // A smooth picture with a little noise, as a developed frame is: it
  // compresses, but not to nothing. Its 16-bit RGB samples take more than
  // the 256 KiB that a writer packs at a time.
  static Image photo_like(const EncodeCase& c) {
    // Each sample follows its column, plus 0 to 3 of noise. Dividing by kWidth + 4 leaves headroom
    // for the noise: at max_value 255 the last column gives 299 * 255 / 304 = 250, at most 253
    // with noise. Dividing by 300 would give 254 and could reach 257, beyond the maximum.
    constexpr int kWidth = 300;
    Image image = ramp_picture(kWidth, 250, c.channels, c.max_value);
    for (size_t i = 0; i < image.samples.size(); ++i)
      image.samples[i] = static_cast<uint16_t>((i / c.channels % kWidth) *
                                                   c.max_value / (kWidth + 4) +
                                               image.samples[i] % 4);
    return image;
  }
};

TEST_P(PictureWriters, DecodeToTheSamplesGiven) {
  const EncodeCase& c = GetParam();
  const Image image = photo_like(c);
  const std::vector<uint8_t> bytes = encode(image, c.format, c.compression);
  const Image back = decode_image(bytes);
  EXPECT_EQ(back.width, image.width);
  EXPECT_EQ(back.height, image.height);
  EXPECT_EQ(back.channels, image.channels);
  EXPECT_EQ(back.bit_depth(), image.bit_depth());
  EXPECT_EQ(back.samples, image.samples);
  const size_t stored = image.samples.size() * (image.bit_depth() / 8);
  // Uncompressed files hold at least the raw samples. Compressed ones must save over a quarter:
  // 450000 bytes of 16-bit RGB must shrink below 337500.
  if (c.compression == Compression::none)
    EXPECT_GE(bytes.size(), stored);
  else
    EXPECT_LT(bytes.size(), stored * 3 / 4);
}

// Rows arrive a band at a time, in groups that need not match the writers'
// own packing: any split gives the same file.
TEST_P(PictureWriters, AnySplitIntoRowsGivesTheSameFile) {
  const EncodeCase& c = GetParam();
  const Image image = photo_like(c);
  const std::vector<uint8_t> whole = encode(image, c.format, c.compression);
  const size_t per_row = static_cast<size_t>(image.width) * image.channels;
  for (int group : {1, 3, 10}) {
    // Keeps the file in memory and grows to the furthest byte written. Writes go by offset, so a
    // writer may return to earlier bytes and overwrite them.
    class Sink final : public ByteSink {
     public:
      void write_at(uint64_t offset, std::span<const uint8_t> data) override {
        if (offset + data.size() > bytes.size())
          bytes.resize(offset + data.size());
        std::copy(data.begin(), data.end(), bytes.begin() + offset);
      }
      std::vector<uint8_t> bytes;
    } sink;
    const PictureLayout layout{image.width, image.height, image.channels,
                               image.max_value, 0};
    const auto writer =
        make_picture_writer(c.format, layout, c.compression, sink);
    for (int y = 0; y < image.height; y += group) {
      // The last group may be short: 250 rows in threes end with a group of one.
      const int n = std::min(group, image.height - y);
      writer->write_rows(
          std::span(image.samples).subspan(per_row * y, per_row * n));
    }
    // The bytes are compared only after finish, when the writer has nothing left to add.
    writer->finish();
    EXPECT_EQ(sink.bytes, whole) << "groups of " << group << " rows";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PictureWriters,
    ::testing::Values(
        EncodeCase{"PngStored", ImageFormat::png, Compression::none, 3, 65535},
        EncodeCase{"PngFast", ImageFormat::png, Compression::fast, 3, 65535},
        EncodeCase{"PngSmall", ImageFormat::png, Compression::small, 3, 65535},
        EncodeCase{"PngFast8Grey", ImageFormat::png, Compression::fast, 1, 255},
        EncodeCase{"TiffNone", ImageFormat::tiff, Compression::none, 3, 65535},
        EncodeCase{"TiffFast", ImageFormat::tiff, Compression::fast, 3, 65535},
        EncodeCase{"TiffSmall", ImageFormat::tiff, Compression::small, 3,
                   65535},
        EncodeCase{"TiffFast8", ImageFormat::tiff, Compression::fast, 3, 255},
        EncodeCase{"Ppm12", ImageFormat::pnm, Compression::none, 3, 4095}),
    [](const auto& info) { return info.param.name; });

// A sink that fails once it holds limit bytes, as a full disk does.
class FullSink final : public ByteSink {
 public:
  explicit FullSink(uint64_t limit) : limit_(limit) {}
  // Stores nothing; only the end of each write is compared with the limit, and ending exactly on
  // it still succeeds.
  void write_at(uint64_t offset, std::span<const uint8_t> data) override {
    if (offset + data.size() > limit_) throw std::runtime_error("disk full");
  }

 private:
  uint64_t limit_;
};

// The sink's own exception leaves the writer, whether it comes through
// libpng, libtiff or neither, and wherever in the file it happens.
TEST(PictureWriter, PassesOnTheSinksFailure) {
  const Image image = ramp_picture(300, 200, 3, 65535);
  const PictureLayout layout{image.width, image.height, 3, 65535, 0};
  for (const ImageFormat format :
       {ImageFormat::png, ImageFormat::tiff, ImageFormat::pnm}) {
    // A limit of 0 fails on the first byte. The picture takes 360000 bytes uncompressed, so 100000
    // fails partway through the samples.
    for (const uint64_t limit : {uint64_t{0}, uint64_t{100000}}) {
      FullSink sink(limit);
      try {
        // Creation is inside the try because a writer may already write its header there.
        const auto writer =
            make_picture_writer(format, layout, Compression::none, sink);
        writer->write_rows(image.samples);
        writer->finish();
        ADD_FAILURE() << "wrote " << static_cast<int>(format);
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full") << static_cast<int>(format);
      }
    }
  }
}

// A refused call must leave the writer usable. The partial row is not counted, the early finish
// after one row of three does not close the file, and the surplus fourth row does not spoil the
// final finish.
TEST(PictureWriter, RefusesRowsThatDoNotFitAndAnEarlyFinish) {
  const PictureLayout layout{4, 3, 3, 65535, 0};
  // A full row is 4 pixels of 3 channels, 12 samples; 5 samples are not a whole number of rows.
  const std::vector<uint16_t> row(12, 7), partial(5, 7);
  for (const ImageFormat format :
       {ImageFormat::png, ImageFormat::tiff, ImageFormat::pnm}) {
    FullSink sink(uint64_t{1} << 20);
    const auto writer =
        make_picture_writer(format, layout, Compression::none, sink);
    EXPECT_THROW(writer->write_rows(partial), ImageError);
    writer->write_rows(row);
    EXPECT_THROW(writer->finish(), ImageError);
    writer->write_rows(row);
    writer->write_rows(row);
    EXPECT_THROW(writer->write_rows(row), ImageError);
    writer->finish();
  }
  FullSink sink(1000);
  // PNM has no compression, so asking for it is refused when the writer is made, before any row.
  EXPECT_THROW(
      make_picture_writer(ImageFormat::pnm, layout, Compression::fast, sink),
      ImageError);
}

}  // namespace
}  // namespace rawdev::tool
