#include "tools/cli.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>
#include <new>
#include <span>

#include "demo/demo_scene.hpp"
#include "rawdev/rawdev.h"
#include "rawdev/rawdev.hpp"
#include "tools/camera_file.hpp"
#include "tools/inspect_command.hpp"
#include "tools/output_file.hpp"
#include "tools/progress.hpp"
#include "tools/record_command.hpp"

#ifndef RAWDEV_VERSION
#define RAWDEV_VERSION "unknown"
#endif

namespace rawdev::tool {
namespace {

// The narrowest frame with one output pixel; type 2 needs an even width.
int narrowest_frame(int sensor_type) {
  return sensor_type == RAWDEV_SENSOR_TYPE1 ? min_columns : min_columns + 1;
}

std::string geometry(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::optional<std::pair<int, int>> parse_size(const std::string& text) {
  const auto x = text.find_first_of("xX");
  if (x == std::string::npos) return std::nullopt;
  int width = 0, height = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  auto [p, e1] = std::from_chars(begin, begin + x, width);
  if (e1 != std::errc() || p != begin + x) return std::nullopt;
  auto [q, e2] = std::from_chars(begin + x + 1, end, height);
  if (e2 != std::errc() || q != end) return std::nullopt;
  if (width <= 0 || height <= 0) return std::nullopt;
  return std::make_pair(width, height);
}

std::vector<uint8_t> load_record(const std::string& path, int sensor_type) {
  std::vector<uint8_t> record;
  try {
    record = read_file(path);
  } catch (const FileError& e) {
    throw ToolError(e.what());
  }
  const size_t needed = record_bytes(static_cast<rawdev::sensor>(sensor_type));
  if (record.size() < needed)
    throw ToolError(path + ": record holds " + std::to_string(record.size()) +
                    " bytes; sensor " + std::to_string(sensor_type) +
                    " needs at least " + std::to_string(needed));
  return record;
}

// Scalar settings: the defaults of the sensor type, overridden by the
// options given.
struct ScalarOptions {
  std::optional<int> red_gain, blue_gain, sharpness_mode, tone_mode,
      exposure_gain, saturation;

  ScalarSettings resolve(int sensor_type) const {
    return resolve(default_settings(sensor_type));
  }

  ScalarSettings resolve(ScalarSettings s) const {
    s.red_gain = red_gain.value_or(s.red_gain);
    s.blue_gain = blue_gain.value_or(s.blue_gain);
    s.sharpness_mode = sharpness_mode.value_or(s.sharpness_mode);
    s.tone_mode = tone_mode.value_or(s.tone_mode);
    s.exposure_gain = exposure_gain.value_or(s.exposure_gain);
    s.saturation = saturation.value_or(s.saturation);
    return s;
  }
};

void add_scalar_options(CLI::App& app, ScalarOptions& o) {
  const auto d1 = kType1DefaultSettings, d2 = kType2DefaultSettings;
  auto defaults = [](int a, int b) {
    return " (default " + std::to_string(a) + " for sensor 1, " +
           std::to_string(b) + " for sensor 2)";
  };
  app.add_option("--red-gain", o.red_gain,
                 "Red white-balance gain: 1/128 for sensor 1, 1/256 for "
                 "sensor 2" +
                     defaults(d1.red_gain, d2.red_gain));
  app.add_option("--blue-gain", o.blue_gain,
                 "Blue white-balance gain, units as --red-gain" +
                     defaults(d1.blue_gain, d2.blue_gain));
  app.add_option("--sharpness-mode", o.sharpness_mode,
                 "Sharpening preset of the record" +
                     defaults(d1.sharpness_mode, d2.sharpness_mode));
  app.add_option(
      "--tone-mode", o.tone_mode,
      "Tone-curve preset of the record" + defaults(d1.tone_mode, d2.tone_mode));
  app.add_option("--exposure-gain", o.exposure_gain,
                 "Gain on every raw sample, 256 = 1" +
                     defaults(d1.exposure_gain, d2.exposure_gain));
  app.add_option("--saturation", o.saturation,
                 "Gain on the colour differences" +
                     defaults(d1.saturation, d2.saturation));
}

OutputDepth depth_of(bool keep_12bit, bool preview_8bit) {
  if (keep_12bit) return OutputDepth::keep12;
  if (preview_8bit) return OutputDepth::preview8;
  return OutputDepth::replicated16;
}

void check_interrupt() {
  if (interrupted()) throw Cancelled{};
}

// Encodes a developed frame into the reserved output file and puts it in
// place; nothing appears at the target unless the whole picture has been
// written, and an interrupt on the way leaves nothing.
void write_picture(AtomicFile& file, const std::string& name,
                   const Image& picture, OutputType type) {
  std::vector<uint8_t> bytes;
  try {
    bytes = encode_picture(picture, type);
  } catch (const ImageError& e) {
    throw ToolError(name + ": " + e.what());
  }
  check_interrupt();
  file.write(bytes);
  check_interrupt();
  file.commit();
}

void make_folder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw ToolError(folder + ": cannot create folder: " + ec.message());
}

struct DevelopCommand {
  std::string input, output, params, size;
  int sensor = 0;
  ScalarOptions scalars;
  bool keep_12bit = false, preview_8bit = false, quiet = false;

  void run() const {
    const OutputType type = output_type_of(output);
    std::optional<std::pair<int, int>> dimensions;
    if (!size.empty()) {
      dimensions = parse_size(size);
      if (!dimensions)
        throw ToolError("--size: expected WIDTHxHEIGHT, got '" + size + "'");
    }
    std::vector<uint8_t> bytes = read_input(input);
    int sensor_type = sensor, rows = 0, columns = 0;
    std::vector<int16_t> raw;
    ScalarSettings settings{};
    std::vector<uint8_t> record;
    // A camera file brings its mosaic, record and scalars, which the options
    // given override.
    if (!dimensions && is_camera_file(bytes)) {
      CameraFrame camera = load_camera_file(input, bytes);
      if (sensor_type == RAWDEV_SENSOR_TYPE1)
        throw ToolError(input + ": a camera file develops as sensor 2");
      sensor_type = RAWDEV_SENSOR_TYPE2;
      bytes = {};
      rows = camera.rows;
      columns = camera.columns;
      raw = std::move(camera.mosaic);
      settings = scalars.resolve(camera.scalars);
      record = params.empty() ? std::move(camera.record)
               : is_fields_file(params)
                   ? record_from_fields_file(params, sensor_type, camera.record)
                   : load_record(params, sensor_type);
    } else {
      if (sensor_type == 0) throw CLI::RequiredError("--sensor");
      Image mosaic = decode_mosaic(input, bytes, dimensions);
      bytes = {};
      rows = mosaic.height;
      columns = mosaic.width;
      raw.assign(mosaic.samples.begin(), mosaic.samples.end());
      mosaic = Image{};
      settings = scalars.resolve(sensor);
      record = params.empty() ? default_record(sensor)
               : is_fields_file(params)
                   ? record_from_fields_file(params, sensor)
                   : load_record(params, sensor);
    }
    check_interrupt();
    // Reserve the output before the work, so an unwritable target fails at
    // once.
    AtomicFile file(output);
    // Each buffer is released as soon as the next step has what it needs,
    // so a large frame holds at most two full copies at a time.
    std::vector<int16_t> out =
        develop_mosaic(raw, rows, columns, sensor_type, settings, record, input,
                       "developing", !quiet);
    raw = {};
    const Image picture = to_picture(
        out, output_rows(static_cast<rawdev::sensor>(sensor_type), rows),
        columns - 16, depth_of(keep_12bit, preview_8bit));
    out = {};
    write_picture(file, output, picture, type);
  }
};

struct DemoCommand {
  std::string folder = ".";
  std::string records_folder, mosaics_folder;
  bool quiet = false;

  void run() const {
    make_folder(folder);
    if (!records_folder.empty()) {
      make_folder(records_folder);
      for (int sensor : {RAWDEV_SENSOR_TYPE1, RAWDEV_SENSOR_TYPE2}) {
        const auto path = std::filesystem::path(records_folder) /
                          ("default-type" + std::to_string(sensor) + ".rec");
        write_file(path, default_record(sensor));
        std::cout << "wrote " << path.string() << "\n";
      }
    }
    if (!mosaics_folder.empty()) make_folder(mosaics_folder);
    for (int sensor : {RAWDEV_SENSOR_TYPE1, RAWDEV_SENSOR_TYPE2}) {
      const int rows =
          sensor == RAWDEV_SENSOR_TYPE1 ? kType1DemoRows : kType2DemoRows;
      const std::vector<int16_t> raw =
          sensor == RAWDEV_SENSOR_TYPE1 ? type1_demo_mosaic(rows, kDemoColumns)
                                        : type2_demo_mosaic(rows, kDemoColumns);
      const std::string name = "demo-type" + std::to_string(sensor);
      if (!mosaics_folder.empty()) {
        Image mosaic;
        mosaic.width = kDemoColumns;
        mosaic.height = rows;
        mosaic.channels = 1;
        mosaic.max_value = 4095;
        mosaic.samples.assign(raw.begin(), raw.end());
        const auto path =
            std::filesystem::path(mosaics_folder) / (name + ".pgm");
        write_file(path, encode_pgm(mosaic));
        std::cout << "wrote " << path.string() << "\n";
      }
      const std::vector<int16_t> out = develop_mosaic(
          raw, rows, kDemoColumns, sensor, default_settings(sensor),
          default_record(sensor), "demo scene",
          "type " + std::to_string(sensor), !quiet);
      const auto path = std::filesystem::path(folder) / (name + ".png");
      AtomicFile file(path);
      write_picture(
          file, path.string(),
          to_picture(out,
                     output_rows(static_cast<rawdev::sensor>(sensor), rows),
                     kDemoColumns - 16, OutputDepth::replicated16),
          OutputType::png);
      std::cout << "wrote " << path.string() << "\n";
    }
  }
};

}  // namespace

OutputType output_type_of(const std::filesystem::path& path) {
  const std::string ext = lower(path.extension().string());
  if (ext == ".png") return OutputType::png;
  if (ext == ".tif" || ext == ".tiff") return OutputType::tiff;
  if (ext == ".ppm") return OutputType::ppm;
  throw ToolError(path.string() + ": unknown output type '" + ext +
                  "' (use .png, .tif, .tiff or .ppm)");
}

std::vector<uint8_t> read_input(const std::filesystem::path& path) {
  try {
    return read_file(path);
  } catch (const FileError& e) {
    throw ToolError(e.what());
  }
}

Image decode_mosaic(const std::string& name, std::span<const uint8_t> bytes,
                    std::optional<std::pair<int, int>> size) {
  Image image;
  try {
    if (size)
      image = decode_headerless(bytes, size->first, size->second);
    else if (!sniff_format(bytes))
      throw ImageError(
          "unsupported format: not a PGM, PNG or TIFF file (give --size "
          "WIDTHxHEIGHT for headerless 16-bit samples)");
    else
      image = decode_image(bytes);
  } catch (const ImageError& e) {
    throw ToolError(name + ": " + e.what());
  }
  if (image.channels != 1)
    throw ToolError(name +
                    ": unsupported format: an RGB picture; a raw mosaic is "
                    "one grey channel of 16-bit samples");
  if (image.bit_depth() != 16)
    throw ToolError(name +
                    ": unsupported format: 8-bit samples; a raw mosaic needs "
                    "16-bit samples");
  return image;
}

std::vector<int16_t> develop_mosaic(const std::vector<int16_t>& raw, int rows,
                                    int columns, int sensor_type,
                                    const ScalarSettings& settings,
                                    const std::vector<uint8_t>& record,
                                    const std::string& source,
                                    const std::string& label, bool progress) {
  const std::string sensor = "sensor " + std::to_string(sensor_type);
  const auto type = static_cast<rawdev::sensor>(sensor_type);
  if (columns < narrowest_frame(sensor_type) || rows < min_rows(type))
    throw ToolError(source + ": mosaic of " + geometry(columns, rows) +
                    " samples is too small (" + sensor + " needs at least " +
                    geometry(narrowest_frame(sensor_type), min_rows(type)) +
                    ")");
  if (sensor_type == RAWDEV_SENSOR_TYPE2 && columns % 2 != 0)
    throw ToolError(source + ": mosaic is " + std::to_string(columns) +
                    " columns wide; " + sensor +
                    " needs an even number of columns");
  std::vector<int16_t> out;
  try {
    out.resize(output_samples(type, rows, columns));
  } catch (const std::bad_alloc&) {
    throw ToolError(source + ": not enough memory to develop " +
                    geometry(columns, rows) + " samples");
  }
  ProgressBar bar(label, progress);
  const rawdev::result developed = rawdev::develop(
      type, raw, rows, columns,
      {settings.red_gain, settings.blue_gain, settings.sharpness_mode,
       settings.tone_mode, settings.exposure_gain, settings.saturation},
      std::as_bytes(std::span(record)), out, [&bar](int done, int total) {
        return ProgressBar::callback(done, total, &bar) != 0;
      });
  if (interrupted() || developed.code == rawdev::status::cancelled)
    throw Cancelled{};
  if (developed.code == rawdev::status::out_of_memory)
    throw ToolError(source + ": not enough memory to develop " +
                    geometry(columns, rows) + " samples");
  if (!developed) throw ToolError(source + ": " + developed.message());
  return out;
}

Image to_picture(const std::vector<int16_t>& out, int rows, int columns,
                 OutputDepth depth) {
  Image picture;
  picture.width = columns;
  picture.height = rows;
  picture.channels = 3;
  picture.samples.resize(out.size());
  switch (depth) {
    case OutputDepth::replicated16:
      picture.max_value = 65535;
      picture.significant_bits = 12;
      break;
    case OutputDepth::keep12:
      picture.max_value = 4095;
      break;
    case OutputDepth::preview8:
      picture.max_value = 255;
      break;
  }
  for (size_t i = 0; i < out.size(); ++i) {
    const auto v = static_cast<uint16_t>(out[i]);
    switch (depth) {
      case OutputDepth::replicated16:
        picture.samples[i] = static_cast<uint16_t>(v << 4 | v >> 8);
        break;
      case OutputDepth::keep12:
        picture.samples[i] = v;
        break;
      case OutputDepth::preview8:
        picture.samples[i] = static_cast<uint16_t>(v >> 4);
        break;
    }
  }
  return picture;
}

std::vector<uint8_t> encode_picture(const Image& picture, OutputType type) {
  switch (type) {
    case OutputType::png:
      return encode_png(picture);
    case OutputType::tiff:
      return encode_tiff(picture);
    case OutputType::ppm:
      return encode_ppm(picture);
  }
  return {};
}

int run_cli(int argc, const char* const* argv) {
  CLI::App app{"rawdev develops raw sensor frames into 16-bit RGB pictures.",
               "rawdev"};
  app.set_version_flag("--version", std::string("rawdev ") + RAWDEV_VERSION);
  app.require_subcommand(1);

  DevelopCommand develop;
  CLI::App* develop_app =
      app.add_subcommand("develop", "Develop a raw mosaic file into a picture");
  develop_app
      ->add_option("INPUT", develop.input,
                   "Camera raw file (DNG, or any Bayer format LibRaw reads), "
                   "or raw mosaic: 16-bit grey PGM (P5), PNG or TIFF, or "
                   "headerless little-endian 16-bit samples with --size")
      ->required();
  develop_app
      ->add_option("-o,--output", develop.output,
                   "Picture to write: .png or .tif/.tiff (16-bit RGB), .ppm "
                   "(16-bit P6)")
      ->required();
  develop_app
      ->add_option("--sensor", develop.sensor,
                   "Sensor type: 1 or 2 (camera files: 2, the default)")
      ->check(CLI::Range(1, 2));
  develop_app->add_option("--params", develop.params,
                          "Parameter record (at least 656 bytes for sensor 1, "
                          "1536 for sensor 2), or a .json file of named "
                          "fields built over the built-in record, or over the "
                          "record derived from a camera file (see 'rawdev "
                          "record build'); default: the built-in record of "
                          "the demo sensor, or the derived one");
  develop_app->add_option("--size", develop.size,
                          "WIDTHxHEIGHT of a headerless input");
  add_scalar_options(*develop_app, develop.scalars);
  auto* keep = develop_app->add_flag(
      "--keep-12bit", develop.keep_12bit,
      "Write the library's 12-bit values unchanged instead of scaling them "
      "to 16 bits");
  auto* eight = develop_app->add_flag("--8bit", develop.preview_8bit,
                                      "Write an 8-bit preview");
  keep->excludes(eight);
  develop_app->add_flag("-q,--quiet", develop.quiet, "No progress bar");

  DemoCommand demo;
  CLI::App* demo_app = app.add_subcommand(
      "demo",
      "Develop the built-in demo scene for both sensor types into "
      "demo-type1.png and demo-type2.png");
  demo_app->add_option("-o,--output", demo.folder,
                       "Folder for the pictures (created if missing; default: "
                       "the current folder)");
  demo_app->add_option("--write-records", demo.records_folder,
                       "Also write the two built-in parameter records "
                       "(default-type1.rec, default-type2.rec) to this folder");
  demo_app->add_option("--write-mosaics", demo.mosaics_folder,
                       "Also write the two raw demo mosaics as 16-bit PGM "
                       "(demo-type1.pgm, demo-type2.pgm) to this folder");
  demo_app->add_flag("-q,--quiet", demo.quiet, "No progress bar");

  RecordCommand record(app);
  InspectCommand inspect(app);

  app.footer("Run 'rawdev COMMAND --help' for the options of a command.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "rawdev: " << e.what() << " (see 'rawdev --help')\n";
    return 2;
  }

  catch_interrupts();
  try {
    if (*develop_app) develop.run();
    if (*demo_app) demo.run();
    record.run();
    inspect.run();
  } catch (const CLI::Error& e) {
    std::cerr << "rawdev: " << e.what() << " (see 'rawdev --help')\n";
    return 2;
  } catch (const Cancelled&) {
    std::cerr << "rawdev: cancelled; the picture in progress was not written\n";
    return 130;
  } catch (const ToolError& e) {
    std::cerr << "rawdev: " << e.what() << "\n";
    return 1;
  } catch (const FileError& e) {
    std::cerr << "rawdev: " << e.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "rawdev: out of memory\n";
    return 1;
  }
  return 0;
}

}  // namespace rawdev::tool
