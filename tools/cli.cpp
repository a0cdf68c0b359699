/*
 * Defines the rawdev command line and turns each outcome into an exit status. run_cli binds CLI11
 * options to the members of the command objects, so these live in its frame until the command has
 * run. After parsing, DevelopCommand, DemoCommand or run_batch does the work, with
 * DevelopmentOptions turning an input into a LoadedFrame and an output type into a PictureOutput.
 * Mistakes are reported by exceptions, whose type decides between status 2 for wrong usage, 1 for
 * a failed operation and 130 for an interrupt.
 */
#include "tools/cli.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <iostream>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "demo/demo_scene.hpp"
#include "fileio/frame.hpp"
#include "fileio/input.hpp"
#include "fileio/output_file.hpp"
#include "rawdev/rawdev.h"
#include "rawdev/rawdev.hpp"
#include "rawdev/records.hpp"
#include "tools/batch.hpp"
#include "tools/camera_file.hpp"
#include "tools/inspect_command.hpp"
#include "tools/progress.hpp"
#include "tools/record_command.hpp"

#ifndef RAWDEV_VERSION
// Used when the build defines no version; --version then prints "rawdev unknown".
#define RAWDEV_VERSION "unknown"
#endif

namespace rawdev::tool {
namespace {

// Both numbers must fill their side of the first x completely: "640x480" gives 640 and 480, while
// "640x480x2" fails because the second number stops before the end. from_chars takes a minus sign,
// hence the test for positive values, and reports a number too large for int as an error.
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

// A whole number of at least 0 for a count option; zero_means says what 0
// asks for.
CLI::Validator whole_number(const std::string& zero_means) {
  // CLI11 takes an empty string as acceptance and any other as the error message. Stopping short
  // of the end rejects "2.5" and "4x"; "-1" parses, but fails the test of its sign.
  return CLI::Validator(
      [zero_means](std::string& text) -> std::string {
        int value = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (error == std::errc() && stop == end && value >= 0) return {};
        return "expected a whole number, 0 for " + zero_means + ", got '" +
               text + "'";
      },
      "");
}

// Rethrows a file error as ToolError, the type that the other failures of loading an input use
// here.
std::vector<uint8_t> load_record(const std::string& path, int sensor_type) {
  try {
    return read_record_file(path, sensor_type);
  } catch (const FileError& e) {
    throw ToolError(e.what());
  }
}

// Scalar settings: the defaults of the sensor type, overridden by the
// options given.
struct ScalarOptions {
  // Optional, so that an option left out differs from one given with the default's value. This
  // matters for camera files, whose own scalars, not the sensor's defaults, fill the gaps.
  std::optional<int> red_gain, blue_gain, sharpness_mode, tone_mode,
      exposure_gain, saturation;

  ScalarSettings resolve(int sensor_type) const {
    return resolve(default_settings(sensor_type));
  }

  // Takes the base settings by value and replaces the fields whose option was given. With a base
  // red_gain of 300 and --red-gain 256 the result is 256; without the option it stays 300.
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

// The options write straight into o, which must therefore stay in place until parsing is over.
// Each help text shows the defaults of both sensor types, since the sensor is not yet known when
// help is printed.
void add_scalar_options(CLI::App& app, ScalarOptions& o) {
  const auto d1 = kType1DefaultSettings, d2 = kType2DefaultSettings;
  auto defaults = [](int a, int b) {
    return " (default " + std::to_string(a) + " for sensor 1, " +
           std::to_string(b) + " for sensor 2)";
  };
  app.add_option("--red-gain", o.red_gain,
                 "Red white-balance gain: 1/128 for sensor 1, 1/256 for "
                 "sensor 2" +
                     defaults(d1.red_gain, d2.red_gain))
      ->check(integer32_check());
  app.add_option("--blue-gain", o.blue_gain,
                 "Blue white-balance gain, units as --red-gain" +
                     defaults(d1.blue_gain, d2.blue_gain))
      ->check(integer32_check());
  app.add_option("--sharpness-mode", o.sharpness_mode,
                 "Sharpening preset of the record: for sensor 1, 1..4 choose "
                 "their own and any other value preset 0; for sensor 2, 0, 2 "
                 "and 3 their own, 1 the record's custom fields and any other "
                 "value preset 4" +
                     defaults(d1.sharpness_mode, d2.sharpness_mode))
      ->check(integer32_check());
  app.add_option("--tone-mode", o.tone_mode,
                 "Tone-curve preset of the record: for sensor 1, 1..5 choose "
                 "their own and any other value preset 0; for sensor 2, 0, 2, "
                 "3 and 4 their own, 1 the record's custom fields and any "
                 "other value preset 5" +
                     defaults(d1.tone_mode, d2.tone_mode))
      ->check(integer32_check());
  app.add_option("--exposure-gain", o.exposure_gain,
                 "Gain on every raw sample, 256 = 1" +
                     defaults(d1.exposure_gain, d2.exposure_gain))
      ->check(integer32_check());
  app.add_option("--saturation", o.saturation,
                 "Gain on the colour differences" +
                     defaults(d1.saturation, d2.saturation))
      ->check(integer32_check());
}

// The order would let keep_12bit win if both were set, but add_to makes the two flags exclude each
// other. With neither, the result is 16-bit.
OutputDepth depth_of(bool keep_12bit, bool preview_8bit) {
  if (keep_12bit) return OutputDepth::keep12;
  if (preview_8bit) return OutputDepth::preview8;
  return OutputDepth::replicated16;
}

// Signals are noted elsewhere and acted on here, between steps; the exception unwinds through the
// destructors to run_cli, which exits with 130.
void check_interrupt() {
  if (interrupted()) throw Cancelled{};
}

FrameProgress bar_progress(ProgressBar& bar) {
  // Holds a reference to the bar, so the bar must outlive the development that calls this.
  return [&bar](int done, int total) {
    return ProgressBar::callback(done, total, &bar) != 0;
  };
}

// The position of a word is the value cast to Compression in DevelopmentOptions::output, so the
// order here must match that enumeration: "small" is at index 2 and becomes Compression 2.
const std::vector<std::string> kCompressions = {"none", "fast", "small"};

// The options of a development, shared by develop and batch.
struct DevelopmentOptions {
  std::string params, size, compression;
  // 0 means that --sensor was not given: load accepts this for a camera file and refuses it for a
  // mosaic.
  int sensor = 0;
  int threads = 0;
  ScalarOptions scalars;
  CameraOptions camera;
  bool keep_12bit = false, preview_8bit = false, quiet = false, verbose = false;

  // Binds the options to this object's own members, so the object must not move or be copied in
  // place of itself between this call and parsing. develop and batch each use one object of their
  // own, which keeps their values apart.
  void add_to(CLI::App& app) {
    app.add_option("--sensor", sensor,
                   "Sensor type: 1 or 2 (camera files: 2, the default)")
        ->check(sensor_type_check());
    app.add_option("--params", params,
                   "Parameter record (656 bytes for sensor 1, "
                   "1536 for sensor 2), or a .json file of named "
                   "fields built over the built-in record, or over the "
                   "record derived from a camera file (see 'rawdev "
                   "record build'); default: the built-in record of "
                   "the demo sensor, or the derived one");
    // The check merely tests the text and the string is stored as typed; dimensions parses it
    // again when an input is loaded.
    app.add_option("--size", size, "WIDTHxHEIGHT of a headerless input")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
              if (parse_size(text)) return {};
              return "expected WIDTHxHEIGHT of whole numbers from 1, got '" +
                     text + "'";
            },
            ""));
    add_scalar_options(app, scalars);
    add_colour_options(app, camera);
    add_geometry_options(app, camera);
    auto* keep = app.add_flag(
        "--keep-12bit", keep_12bit,
        "Write the library's 12-bit values unchanged instead of scaling them "
        "to 16 bits");
    auto* eight =
        app.add_flag("--8bit", preview_8bit, "Write an 8-bit preview");
    // Giving both flags is an error when the command line is parsed, so depth_of sees one of them
    // at most.
    keep->excludes(eight);
    // The transform replaces what was typed with the spelling in the list, so "FAST" is stored as
    // "fast" and the search in output finds it.
    app.add_option("--compression", compression,
                   "none, fast or small. PNG (default fast): stored; Huffman "
                   "coding of the left differences; deflate level 6 of "
                   "them. TIFF (default none): uncompressed; deflate level "
                   "1; deflate level 6, both with the horizontal predictor. "
                   "PPM: none only")
        ->transform(CLI::IsMember(kCompressions, CLI::ignore_case));
    app.add_option("--threads", threads,
                   "Threads developing each frame (default 0: one per core)")
        ->check(whole_number("one thread per core"));
    app.add_flag("-q,--quiet", quiet, "No progress bar");
    app.add_flag("-v,--verbose", verbose,
                 "Print one line per phase to standard error:\n"
                 "  reading INPUT: W x H samples in S.SS s\n"
                 "    white balance ... (R, G, B); brightness xF (camera "
                 "files)\n"
                 "  developing W x H pixels on N threads in S.SS s, R "
                 "Mpix/s\n"
                 "  writing OUTPUT: M.M MB in S.SS s\n"
                 "Rows are written while the frame develops: developing is "
                 "the library's time, writing the time spent converting, "
                 "encoding and writing rows alongside it and completing the "
                 "file");
  }

  // Checked when the command line was parsed.
  std::optional<std::pair<int, int>> dimensions() const {
    // No --size gives no dimensions, which lets load look for a camera file.
    if (size.empty()) return std::nullopt;
    return parse_size(size);
  }

  // Reads an input and settles how it develops. A camera file brings its
  // mosaic, record and scalars, which the options given override.
  LoadedFrame load(const std::string& input) const {
    // The dimensions decide how the bytes are read: with --size the input is taken for a mosaic
    // without asking whether it is a camera file.
    const auto given_size = dimensions();
    std::vector<uint8_t> bytes = read_input(input);
    LoadedFrame frame;
    Development& d = frame.development;
    d.threads = threads;
    if (!given_size && is_camera_file(bytes)) {
      CameraFrame camera = load_camera_file(input, bytes, this->camera);
      // Just an explicit --sensor 1 is refused. Both 0, when the option was left out, and 2 go on
      // as sensor 2.
      if (sensor == RAWDEV_SENSOR_TYPE1)
        throw ToolError(input + ": a camera file develops as sensor 2");
      bytes = {};
      frame.colour = colour_summary(camera);
      d.sensor = RAWDEV_SENSOR_TYPE2;
      d.width = camera.width;
      d.flip = camera.flip;
      frame.warning = std::move(camera.pattern_warning);
      frame.rows = camera.rows;
      frame.columns = camera.columns;
      frame.samples = std::move(camera.mosaic);
      // The scalars that came with the camera file are the base, so an option left out keeps the
      // camera's value, not the default of sensor 2.
      d.settings = scalars.resolve(camera.scalars);
      // Three sources: without --params the derived record, moved out as nothing else needs it
      // then; with a fields file that record as the base the named fields are laid over; with any
      // other file the file's record alone, the derived one being dropped.
      d.record = params.empty() ? std::move(camera.record)
                 : is_fields_file(params)
                     ? record_from_fields_file(params, d.sensor, camera.record)
                     : load_record(params, d.sensor);
      return frame;
    }
    // Nothing in a mosaic file settles the sensor type, and the record and the scalar defaults
    // both depend on it, so there is no default to fall back on.
    if (sensor == 0)
      throw UsageError(input + ": a mosaic file needs --sensor 1 or 2");
    // The decoded picture is kept in frame.mosaic and frame.samples stays empty, which is how
    // DevelopCommand::run tells a mosaic from a camera file.
    frame.mosaic = decode_mosaic(input, bytes, given_size);
    frame.rows = frame.mosaic.height;
    frame.columns = frame.mosaic.width;
    d.sensor = sensor;
    d.settings = scalars.resolve(sensor);
    // The same three sources as for a camera file, but with the built-in record of the sensor as
    // the default and as the base of a fields file.
    d.record = params.empty() ? default_record(sensor)
               : is_fields_file(params)
                   ? record_from_fields_file(params, sensor)
                   : load_record(params, sensor);
    return frame;
  }

  PictureOutput output(OutputType type) const {
    PictureOutput o;
    o.type = type;
    o.depth = depth_of(keep_12bit, preview_8bit);
    // The type's own default holds unless --compression was given; the option's empty string marks
    // that it was not.
    o.compression = default_compression(type);
    if (!compression.empty())
      o.compression = static_cast<Compression>(
          std::find(kCompressions.begin(), kCompressions.end(), compression) -
          kCompressions.begin());
    // "--compression none" passes for a PPM, while fast and small are refused with an error
    // instead of being ignored.
    if (type == OutputType::ppm && o.compression != Compression::none)
      throw ToolError("--compression " + compression +
                      ": a PPM file is never compressed");
    return o;
  }
};

// A path that does not exist passes, because make_folder creates it later. Only something there
// that is not a folder is wrong usage.
void check_folder(const std::string& folder) {
  std::error_code ec;
  if (std::filesystem::exists(folder, ec) &&
      !std::filesystem::is_directory(folder, ec))
    throw UsageError(folder + ": is a file, not a folder; name a folder");
}

void make_folder(const std::string& folder) {
  std::error_code ec;
  // Creates missing parents too, and an existing folder is no error, so calling this again for the
  // same folder does no harm.
  std::filesystem::create_directories(folder, ec);
  if (ec) throw ToolError(folder + ": cannot create folder: " + ec.message());
}

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system's time during a run does not distort the
// figures.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The options that only a camera file takes.
const std::vector<std::string> kCameraOptions = {
    "--white-balance", "--exposure", "--no-auto-bright", "--no-rotate",
    "--pattern"};

// Holds what the parser filled in for develop. camera_options is not bound to an option: run_cli
// fills it after parsing and before it calls run.
struct DevelopCommand {
  std::string input, output;
  DevelopmentOptions options;
  // The camera-file options given on the command line.
  std::vector<std::string> camera_options;

  // A name whose type is not accepted is a mistake in the command line, so the ToolError becomes a
  // UsageError and the exit status 2 instead of 1.
  OutputType output_type() const {
    try {
      return output_type_of(output);
    } catch (const ToolError& e) {
      throw UsageError(e.what());
    }
  }

  void run() const {
    // The output is checked before the input is read, so a wrong one fails
    // at once.
    check_output_file(
        output, input,
        "name the picture file (" +
            (std::filesystem::path(output) / "NAME.png").string() +
            "), or develop files into a folder with 'rawdev batch'");
    // Settled before the input is loaded, so an unsuitable extension, or a compression that the
    // type does not take, is reported without waiting for a long read.
    const PictureOutput picture = options.output(output_type());
    const auto start = Clock::now();
    const LoadedFrame frame = options.load(input);
    // A mosaic file would develop as if they were not there.
    if (frame.samples.empty() && !camera_options.empty())
      throw CLI::ValidationError(
          camera_options.front(),
          "applies to camera files; " + input + " is a mosaic file");
    if (options.verbose) {
      std::cerr << reading_line(input, frame.columns, frame.rows,
                                seconds_since(start))
                << (frame.colour.empty() ? "" : "\n  " + frame.colour)
                << std::endl;
      if (!frame.warning.empty())
        std::cerr << warning_line(input, frame.warning) << std::endl;
    }
    // Loading can take a while; an interrupt that came during it stops the run here, before the
    // output is reserved.
    check_interrupt();
    // Reserve the output before the work, so an unwritable target fails at
    // once.
    AtomicFile file(output);
    FrameReport report;
    {
      // The enclosing block ends the bar's life before the verbose lines below are printed, so the
      // two do not mix on the terminal. The report it fills is declared outside for that reason.
      ProgressBar bar("developing", !options.quiet);
      report = develop_into_file(frame.raw(), frame.rows, frame.columns,
                                 frame.development, picture, file, input,
                                 bar_progress(bar));
    }
    if (options.verbose)
      std::cerr << developing_line(report) << "\n"
                << writing_line(output, report) << std::endl;
  }
};

// Develops one built-in scene for each sensor type. Records and mosaics are extras, written only
// when their folder is named; an empty name means not asked for.
struct DemoCommand {
  std::string folder = ".";
  std::string records_folder, mosaics_folder;
  bool quiet = false;

  void run() const {
    // All the folders are checked before the first is made, so a wrong one leaves no partial
    // output behind.
    for (const std::string& f : {folder, records_folder, mosaics_folder})
      if (!f.empty()) check_folder(f);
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
      // The two sensor types have demo scenes with different row counts but the same number of
      // columns, so rows and mosaic must be chosen by the same test.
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
        // Becomes the maximum value of the PGM. That format uses two bytes for each sample once
        // the maximum exceeds 255, which is why the help speaks of a 16-bit PGM.
        mosaic.max_value = 4095;
        mosaic.samples.assign(raw.begin(), raw.end());
        const auto path =
            std::filesystem::path(mosaics_folder) / (name + ".pgm");
        write_file(path, encode_pgm(mosaic));
        std::cout << "wrote " << path.string() << "\n";
      }
      Development development;
      development.sensor = sensor;
      development.settings = default_settings(sensor);
      development.record = default_record(sensor);
      const auto path = std::filesystem::path(folder) / (name + ".png");
      AtomicFile file(path);
      ProgressBar bar("type " + std::to_string(sensor), !quiet);
      // A default PictureOutput is enough, because demo has no options for depth or compression.
      // The bar and the file belong to one pass of the loop, so each picture is finished before
      // the next begins.
      develop_into_file(raw, rows, kDemoColumns, development, PictureOutput{},
                        file, "demo scene", bar_progress(bar));
      std::cout << "wrote " << path.string() << "\n";
    }
  }
};

// Why the words where a command goes name none, or "" when they do: a word
// that is no command, or none where one is needed.
std::string unknown_command(const CLI::App& app, int argc,
                            const char* const* argv) {
  // Walks down from the program through the words given, for as long as the current level requires
  // a subcommand. "rawdev develp a.dng" stops at the first word and lists the program's commands.
  const CLI::App* level = &app;
  std::string path = "rawdev";
  for (int i = 1; level->get_require_subcommand_min() > 0; ++i) {
    // An option where a command belongs, as in "rawdev --help", is left to the parser.
    if (i < argc && argv[i][0] == '-') break;
    std::string names;
    const CLI::App* found = nullptr;
    // The filter that accepts everything is needed: called without one, CLI11 returns the
    // subcommands that were parsed, and nothing has been parsed at this point.
    for (const CLI::App* command :
         level->get_subcommands([](const CLI::App*) { return true; })) {
      names += (names.empty() ? "" : ", ") + command->get_name();
      if (i < argc && command->get_name() == argv[i]) found = command;
    }
    const std::string commands = " (the commands of " + path + ": " + names +
                                 "; see '" + path + " --help')";
    // Tested before argv[i] is used below. As the loop returns here, i does not go beyond argc.
    if (i == argc) return "a command is needed" + commands;
    if (!found)
      return "unknown command '" + std::string(argv[i]) + "'" + commands;
    level = found;
    path += " " + std::string(argv[i]);
  }
  return {};
}

// For a command line that did not parse: the first argument of its command
// that is written as an option (--name, --name=value or -x) but is none of
// the command's, with the command's closest option name when one is at most
// two edits away; empty when there is none. A misspelt option is then named
// as such rather than reported as a missing required one.
std::string unknown_option(const CLI::App& app, int argc,
                           const char* const* argv) {
  // First follows the command names as far as they match, so that the options are looked up on the
  // innermost command; the second loop goes on from the same i.
  const CLI::App* level = &app;
  std::string path = "rawdev";
  int i = 1;
  for (; i < argc; ++i) {
    const CLI::App* found = nullptr;
    for (const CLI::App* command :
         level->get_subcommands([](const CLI::App*) { return true; }))
      if (command->get_name() == argv[i]) found = command;
    if (found == nullptr) break;
    level = found;
    path += " " + std::string(argv[i]);
  }
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    // Words after a bare "--" are positional by convention, even when they begin with a dash.
    if (arg == "--") break;
    const bool long_name = arg.size() > 2 && arg.starts_with("--");
    // The letter test keeps a negative value such as the -1 in "--red-gain -1" from being taken
    // for an option. Longer words with one dash, such as -qv, are passed over too.
    const bool short_name = arg.size() == 2 && arg[0] == '-' &&
                            std::isalpha(static_cast<unsigned char>(arg[1]));
    if (!long_name && !short_name) continue;
    // Cuts off an attached value: "--threads=4" is looked up as "--threads". Without "=" the whole
    // word is kept.
    const std::string name = arg.substr(0, arg.find('='));
    if (level->get_option_no_throw(name) != nullptr) continue;
    std::string message = "unknown option '" + name + "' for " + path;
    std::string closest;
    // Starts one above the largest distance accepted, as a candidate must be strictly closer.
    // "--sharpnes-mode" is one edit from "--sharpness-mode" and gets that suggestion; between
    // equally close names the first is kept.
    size_t distance = 3;
    for (const CLI::Option* option : level->get_options())
      for (const std::string& known : option->get_lnames())
        if (const size_t d = edit_distance(name, "--" + known); d < distance) {
          distance = d;
          closest = "--" + known;
        }
    if (!closest.empty()) message += "; did you mean '" + closest + "'?";
    return message + " (see '" + path + " --help')";
  }
  return {};
}

}  // namespace

// Sets up the commands, parses, then runs the one chosen. The return value is the exit status of
// the process.
int run_cli(int argc, const char* const* argv) {
  CLI::App app{"rawdev develops raw sensor frames into 16-bit RGB pictures.",
               "rawdev"};
  app.set_version_flag("--version", std::string("rawdev ") + RAWDEV_VERSION);
  // Exactly one command is required. unknown_command reads this requirement back from the app to
  // know that a command name must come first.
  app.require_subcommand(1);

  DevelopCommand develop;
  CLI::App* develop_app = app.add_subcommand(
      "develop",
      "Develop a camera raw file or a raw mosaic file into a picture");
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
  develop.options.add_to(*develop_app);

  BatchRequest batch;
  // A separate object from develop's options, as batch loads many inputs with the same settings.
  // It is declared here because the batch.load callback refers to it until run_batch returns.
  DevelopmentOptions batch_options;
  std::string batch_format = "png";
  CLI::App* batch_app = app.add_subcommand(
      "batch", "Develop many camera or raw mosaic files into FOLDER/STEM.EXT");
  batch_app->add_option("INPUT", batch.inputs, "Inputs, as for develop")
      ->required();
  batch_app
      ->add_option("-o,--output", batch.folder,
                   "Folder for the pictures (created if missing)")
      ->required();
  // Stored in lower case whatever was typed, since the word is used below both to find the type
  // and as the file extension.
  batch_app
      ->add_option("--format", batch_format,
                   "Picture type: png, tif, tiff or ppm (default png)")
      ->transform(
          CLI::IsMember({"png", "tif", "tiff", "ppm"}, CLI::ignore_case));
  batch_app
      ->add_option("--jobs", batch.jobs,
                   "Frames developed at once (default 0: one per core, at "
                   "most one per input)")
      ->check(whole_number("one frame per core"));
  batch_options.add_to(*batch_app);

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

  // These two add their commands to the app themselves, so they must be constructed before the
  // command line is checked and parsed.
  RecordCommand record(app);
  InspectCommand inspect(app);

  app.footer("Run 'rawdev COMMAND --help' for the options of a command.");

  // Asked before parsing, so a wrong or absent command gets a message listing the possible ones
  // instead of the parser's own.
  if (const std::string unknown = unknown_command(app, argc, argv);
      !unknown.empty()) {
    std::cerr << "rawdev: " << unknown << "\n";
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as exceptions with exit code 0; exit prints their text
    // and returns 0.
    if (e.get_exit_code() == 0) return app.exit(e);
    // A misspelt option may surface as a different error, such as a required option that was not
    // given, so the words are searched for one before the parser's message is used.
    if (const std::string unknown = unknown_option(app, argc, argv);
        !unknown.empty()) {
      std::cerr << "rawdev: " << unknown << "\n";
      return 2;
    }
    std::cerr << "rawdev: " << e.what();
    // Extra words after develop are most likely further inputs, which batch accepts, so the
    // message points there. Unknown options have been dealt with above.
    if (*develop_app && dynamic_cast<const CLI::ExtrasError*>(&e))
      std::cerr << "; develop takes one INPUT (develop many with 'rawdev "
                   "batch')";
    std::cerr << " (see 'rawdev --help')\n";
    return 2;
  }

  // Installed after parsing and before the work, so that from here an interrupt can end in
  // Cancelled, with output files cleaned up by unwinding.
  catch_signals();
  if (*develop_app || *demo_app)
    set_stop_note([] { return "; the picture in progress was not written"; });
  try {
    if (*develop_app) {
      // Only known after parsing. CLI11's count throws for a name that the command does not have,
      // so each entry of kCameraOptions must be registered on develop.
      for (const std::string& name : kCameraOptions)
        if (develop_app->count(name) > 0)
          develop.camera_options.push_back(name);
      develop.run();
    }
    if (*batch_app) {
      // The type is found from a made-up file name, so --format and develop's output go by the
      // same rule: "tiff" is asked as "picture.tiff".
      batch.type = output_type_of("picture." + batch_format);
      batch.extension = batch_format;
      // Called for an input at a time by the batch. The capture is by reference, and batch_options
      // stays unchanged while run_batch runs.
      batch.load = [&batch_options](const std::string& input) {
        return batch_options.load(input);
      };
      // Settled once for all pictures, so a compression that the format does not take fails before
      // any input is read.
      batch.output = batch_options.output(batch.type);
      batch.threads = batch_options.threads;
      // Tells an explicit "--threads 0" from the option left out, which the value alone cannot, as
      // both are 0.
      batch.threads_given = batch_app->count("--threads") > 0;
      batch.quiet = batch_options.quiet;
      batch.verbose = batch_options.verbose;
      // The batch decides its own exit status, and the calls below are not reached.
      return run_batch(batch);
    }
    if (*demo_app) demo.run();
    // Both calls are reached after develop and demo as well, so it is left to these objects to
    // tell whether their own command was given.
    record.run();
    inspect.run();
  } catch (const CLI::Error& e) {
    // Parsing is over by now; this handles errors such as the one DevelopCommand::run throws for
    // camera options used with a mosaic file.
    std::cerr << "rawdev: " << e.what() << " (see 'rawdev --help')\n";
    return 2;
  } catch (const Cancelled&) {
    report_cancelled();
    // By shell convention 128 plus the signal's number, here 2 for SIGINT.
    return 130;
  } catch (const UsageError& e) {
    std::cerr << "rawdev: " << e.what() << "\n";
    return 2;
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
