// The command-line tool's image readers on any bytes: each either gives a
// picture whose samples fill its stated geometry, or refuses the file with
// ImageError. A picture that is read back after writing it as PNG or TIFF
// keeps every sample.
//
// Input: the file. Its first four bytes, read as two 16-bit widths, also
// give the geometry of a headerless read of the rest.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fileio/image.hpp"
#include "fuzz/common/harness.hpp"

namespace {

using rawdev::fuzz::require;
using rawdev::tool::Image;
using rawdev::tool::ImageError;

void check_picture(const Image& image) {
  require(image.width > 0 && image.height > 0, "a picture has pixels");
  require(image.channels == 1 || image.channels == 3,
          "a picture is grey or RGB");
  require(image.samples.size() == static_cast<std::size_t>(image.width) *
                                      image.height * image.channels,
          "the samples fill the picture");
}

// Pictures up to this many samples are also written and read back.
constexpr std::size_t round_trip_samples = 1 << 14;

void check_round_trip(const Image& image) {
  if (image.samples.size() > round_trip_samples) return;
  Image wide = image;
  wide.max_value = 65535;
  for (const auto& encode :
       {rawdev::tool::encode_png, rawdev::tool::encode_tiff}) {
    const Image back = rawdev::tool::decode_image(encode(wide));
    require(back.width == image.width && back.height == image.height &&
                back.channels == image.channels,
            "a written picture reads back with its geometry");
    require(back.samples == image.samples,
            "a written picture reads back with its samples");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  try {
    const Image image = rawdev::tool::decode_image(bytes);
    check_picture(image);
    check_round_trip(image);
  } catch (const ImageError&) {
  }
  if (size >= 4) {
    const int width = data[0] | data[1] << 8;
    const int height = data[2] | data[3] << 8;
    try {
      check_picture(
          rawdev::tool::decode_headerless(bytes.subspan(4), width, height));
    } catch (const ImageError&) {
    }
  }
  return 0;
}
