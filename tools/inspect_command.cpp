/*
 * Turns command-line text into camera-file options and, for the inspect subcommand, decodes one
 * raw file, saves its mosaic and parameter record on request and prints JSON. Parsing fills the
 * command's members through references that the CLI11 app keeps; run() then works from those
 * members. It settles what the output names alone can decide before it reads the input, and prints
 * only after the requested files are in place. Failures leave as exceptions.
 */
#include "tools/inspect_command.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "fileio/image.hpp"
#include "fileio/input.hpp"
#include "fileio/output_file.hpp"

namespace rawdev::tool {

// The callbacks keep a reference to options and run during parsing, so options must outlive the
// parse of app.
void add_colour_options(CLI::App& app, CameraOptions& options) {
  app.add_option_function<std::string>(
      "--white-balance",
      [&options](const std::string& text) {
        // A false result becomes a parse error, so text that was not understood stops the command
        // line before any command runs.
        if (!set_white_balance(options, text))
          throw CLI::ValidationError(
              "--white-balance",
              "expected as-shot, auto, daylight or R,G,B multipliers, got '" +
                  text + "'");
      },
      "Camera files: as-shot (default; auto when the file has none), auto "
      "(grey world over the blocks free of clipping), daylight (names in any "
      "case), or R,G,B multipliers");
  app.add_option("--exposure", options.exposure_ev,
                 "Camera files: brighten by EV stops, -8..8 (negative "
                 "darkens), on top of the automatic brightening")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // strtod, not from_chars: a leading '+' is a number too.
            const char* begin = text.c_str();
            char* end = nullptr;
            const double ev = std::strtod(begin, &end);
            // Each test refuses something: strtod stops at the x of "1.5x", so end falls short of
            // the text's end; empty text would pass that test with the value 0, hence the check
            // for it; "nan" fails both comparisons. An empty return string tells CLI11 that the
            // text is accepted.
            if (!text.empty() && end == begin + text.size() && ev >= -8 &&
                ev <= 8)
              return {};
            return "expected a number of stops from -8 to 8, got '" + text +
                   "'";
          },
          ""));
  app.add_flag_callback(
      "--no-auto-bright", [&options] { options.auto_bright = false; },
      "Camera files: no automatic brightening (by default 1 % of the "
      "picture's 2 x 2 cells may clip in their brightest colour)");
}

void add_geometry_options(CLI::App& app, CameraOptions& options) {
  // The flag can only switch turning off; without it options.rotate keeps the value it already
  // had.
  app.add_flag_callback(
      "--no-rotate", [&options] { options.rotate = false; },
      "Camera files: keep the sensor's orientation instead of turning the "
      "picture as the file says");
  app.add_option_function<std::string>(
      "--pattern",
      [&options](const std::string& text) {
        if (!set_pattern(options, text))
          throw CLI::ValidationError(
              "--pattern",
              "expected RGGB, BGGR, GRBG or GBRG, got '" + text + "'");
      },
      "Camera files: the colours of the 2 x 2 cell of sites at the origin of "
      "the visible area, row by row, in the sensor's orientation, in place of "
      "the file's colour-filter tag: RGGB, BGGR, GRBG or GBRG (any case)");
}

namespace {

// The format of a --write-mosaic file, from its name: one that develop reads
// back as a mosaic picture.
ImageFormat mosaic_format_of(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // tolower is undefined for negative values other than EOF, so the lambda takes unsigned char to
  // keep bytes above 127 in range.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (ext == ".pgm") return ImageFormat::pnm;
  if (ext == ".png") return ImageFormat::png;
  if (ext == ".tif" || ext == ".tiff") return ImageFormat::tiff;
  // The extension is taken from the path again so that the message shows it as typed, not in lower
  // case. A file named just ".pgm" also ends here, since a leading dot starts a name and not an
  // extension.
  throw UsageError(path + ": unknown mosaic type '" +
                   std::filesystem::path(path).extension().string() +
                   "' (use .pgm, .png, .tif or .tiff)");
}

}  // namespace

// CLI11 is given references to this object's members, so the object must stay at the same address
// until parsing is over.
InspectCommand::InspectCommand(CLI::App& app) {
  app_ = app.add_subcommand(
      "inspect",
      "Print what a camera file's development is derived from, as JSON");
  app_->add_option("FILE", input_,
                   "Camera raw file (DNG, or any Bayer format LibRaw reads)")
      ->required();
  app_->add_option("--write-mosaic", mosaic_,
                   "Also write the mosaic as it is developed (the visible "
                   "area with the margin the development consumes, "
                   "12-bit) as a 16-bit grey PGM, PNG or TIFF, as its "
                   "extension says (.pgm, .png, .tif, .tiff)");
  app_->add_option("--write-record", record_,
                   "Also write the parameter record it is developed with");
  add_colour_options(*app_, options_);
  add_geometry_options(*app_, options_);
}

void InspectCommand::run() const {
  // A CLI::App converts to true once it has been parsed, so run() may be called whichever
  // subcommand was chosen.
  if (!*app_) return;
  for (const std::string& output : {mosaic_, record_})
    if (!output.empty())
      check_output_file(output, input_,
                        "name a file (" +
                            (std::filesystem::path(output) / "NAME").string() +
                            ")");
  // One would replace the other.
  if (!mosaic_.empty() && !record_.empty() &&
      std::filesystem::absolute(mosaic_).lexically_normal() ==
          std::filesystem::absolute(record_).lexically_normal())
    throw UsageError(record_ +
                     ": --write-mosaic and --write-record name the same "
                     "file; name two files");
  // Worked out here so that an unknown extension fails before the input is read or a temporary
  // file created. Without --write-mosaic the pnm value is a filler that is not used.
  const ImageFormat mosaic_format =
      mosaic_.empty() ? ImageFormat::pnm : mosaic_format_of(mosaic_);
  const std::vector<uint8_t> bytes = read_file(input_);
  if (!is_camera_file(bytes))
    throw ToolError(input_ +
                    ": not a camera file but a mosaic picture (develop it "
                    "with --sensor)");
  const CameraFrame frame = load_camera_file(input_, bytes, options_, "");
  // Both files are reserved before either is written, so a failure leaves
  // neither.
  std::optional<AtomicFile> mosaic_file, record_file;
  if (!mosaic_.empty()) mosaic_file.emplace(mosaic_);
  if (!record_.empty()) record_file.emplace(record_);
  if (mosaic_file) {
    Image mosaic;
    mosaic.width = frame.columns;
    mosaic.height = frame.rows;
    mosaic.channels = 1;
    // The full scale of 12-bit samples; being above 255, it makes the encoders write 16-bit
    // samples.
    mosaic.max_value = 4095;
    mosaic.samples.assign(frame.mosaic.begin(), frame.mosaic.end());
    mosaic_file->write(mosaic_format == ImageFormat::pnm ? encode_pgm(mosaic)
                       : mosaic_format == ImageFormat::png
                           ? encode_png(mosaic)
                           : encode_tiff(mosaic));
  }
  if (record_file) record_file->write(frame.record);
  // Renaming begins only once both files are completely written: an exception while encoding or
  // writing leaves both targets as they were, and the AtomicFile destructors remove the temporary
  // files.
  if (mosaic_file) mosaic_file->commit();
  if (record_file) record_file->commit();
  std::cout << inspect_json(frame);
}

}  // namespace rawdev::tool
