/*
 * Turns file bytes into a checked mosaic or a decoded camera frame, and reports failures of the
 * layers below as ToolError. The decoders take bytes already in memory, so their name argument
 * serves only for messages. A mosaic is decoded first and then held to one 16-bit channel,
 * whichever decoder produced it. A camera file goes through decode_named_camera_file, and
 * load_camera_file then builds the frame from the metadata it returns.
 */
#include "fileio/input.hpp"

#include <algorithm>

#include "fileio/output_file.hpp"

namespace rawdev::tool {

std::vector<uint8_t> read_input(const std::filesystem::path& path) {
  try {
    return read_file(path);
  } catch (const FileError& e) {
    // read_file already puts the path in its message, so no name is added here.
    throw ToolError(e.what());
  }
}

Image decode_mosaic(const std::string& name, std::span<const uint8_t> bytes,
                    std::optional<std::pair<int, int>> size,
                    std::string_view hint) {
  if (!size && bytes.empty()) throw ToolError(name + ": the file is empty");
  Image image;
  try {
    // A given size wins over the signature: a PNG passed with a size is read as bare samples, and
    // its format is looked at only if that fails.
    if (size)
      image = decode_headerless(bytes, size->first, size->second);
    else if (!sniff_format(bytes))
      throw ImageError("unsupported format: not a PGM, PNG or TIFF file (" +
                       std::string(hint) + ")");
    else
      image = decode_image(bytes);
  } catch (const ImageError& e) {
    // A picture read as headerless samples fails on its size; say what it
    // is.
    const auto format = size ? sniff_format(bytes) : std::nullopt;
    const char* kind = !format                       ? ""
                       : *format == ImageFormat::pnm ? "PNM"
                       : *format == ImageFormat::png ? "PNG"
                                                     : "TIFF";
    throw ToolError(name + ": " + e.what() +
                    (format ? std::string("; it is a ") + kind +
                                  " file, which is read without --size"
                            : ""));
  }
  // Checked before the depth, so an 8-bit RGB picture is reported as RGB.
  if (image.channels != 1)
    throw ToolError(name +
                    ": unsupported format: an RGB picture; a raw mosaic is "
                    "one grey channel of 16-bit samples");
  if (image.bit_depth() != 16)
    throw ToolError(name +
                    ": unsupported format: 8-bit samples; a raw mosaic needs "
                    "16-bit samples");
  // The library takes 12-bit samples: anything above is white.
  for (uint16_t& v : image.samples) v = std::min<uint16_t>(v, 4095);
  return image;
}

DecodedCamera decode_named_camera_file(const std::string& name,
                                       std::span<const uint8_t> bytes,
                                       std::string_view hint) {
  if (bytes.empty()) throw ToolError(name + ": the file is empty");
  try {
    return decode_in_child(bytes);
  } catch (const CameraError& e) {
    // A file without a known signature gives an empty optional, which also differs from tiff and
    // so gets this message. A TIFF keeps the decoder's own reason, since the text below would
    // wrongly say it is not one.
    if (e.unrecognised() && sniff_format(bytes) != ImageFormat::tiff)
      throw ToolError(name +
                      ": unsupported format: not a PGM, PNG or TIFF file, nor "
                      "a camera file (" +
                      e.what() + ")" +
                      (hint.empty() ? "" : "; " + std::string(hint)));
    throw ToolError(name + ": " + e.what());
  }
}

CameraFrame load_camera_file(const std::string& name,
                             std::span<const uint8_t> bytes,
                             const CameraOptions& options,
                             std::string_view hint) {
  // Outside the try block because its ToolError already carries the name.
  const DecodedCamera decoded = decode_named_camera_file(name, bytes, hint);
  try {
    return frame_from_metadata(decoded.metadata(), options);
  } catch (const CameraError& e) {
    throw ToolError(name + ": " + e.what());
  }
}

}  // namespace rawdev::tool
