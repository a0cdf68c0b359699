/*
 * Reads, prints and writes parameter records for the command line. The constructor binds the
 * options to members and run() later dispatches on the subcommand CLI11 marked as parsed, so
 * parsing has to happen between the two, and the object must stay where it is because the parser
 * keeps references to its members. Data goes from a file, as record bytes or JSON text, through
 * the records library's encode and decode functions, then to standard output or an output file.
 * Errors in a fields file are rethrown as ToolError with the path in front.
 */
#include "tools/record_command.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>

#include "demo/default_records.hpp"
#include "fileio/output_file.hpp"
#include "rawdev/records.hpp"
#include "tools/cli.hpp"

namespace rawdev::tool {

namespace {

// A record file as it is; its size must be that of the sensor type's record.
std::vector<uint8_t> read_record_file(const std::filesystem::path& path,
                                      record_type type) {
  std::vector<uint8_t> record = read_file(path);
  // The match is exact, so a longer file is refused as well as a shorter one: a 1536-byte sensor 2
  // record read with --sensor 1 stops here instead of being decoded with the wrong layout.
  if (record.size() != record_size(type)) {
    throw ToolError(path.string() + ": the record has " +
                    std::to_string(record.size()) + " bytes; a sensor " +
                    std::to_string(static_cast<int>(type)) + " record has " +
                    std::to_string(record_size(type)));
  }
  return record;
}

std::string read_text(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// The three subcommands bind the same member. That works because only one of them can be parsed in
// a run, and the required, checked option leaves it at 1 or 2.
void add_sensor_option(CLI::App& app, int& sensor) {
  app.add_option("--sensor", sensor, "Sensor type: 1 or 2")
      ->required()
      ->check(sensor_type_check());
}

}  // namespace

CLI::Validator sensor_type_check() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // CLI11 takes an empty string from a validator as acceptance. The comparison is on the
        // text, so "01" and "+1" are refused although they are numbers.
        if (text == "1" || text == "2") return {};
        return "expected the sensor type 1 or 2, got '" + text + "'";
      },
      "");
}

CLI::Validator integer32_check() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        int32_t value = 0;
        // A leading '+' is a sign too, as the option's conversion takes it.
        const bool plus = text.size() > 1 && text[0] == '+' && text[1] != '-';
        // from_chars does not take a leading '+', so it is stepped over: "+5" parses as 5. For
        // "+-5" the plus stays and parsing fails, so two signs are never accepted.
        const char* begin = text.data() + (plus ? 1 : 0);
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(begin, end, value);
        // Both tests are needed: "12abc" yields 12 without an error but stops before the end,
        // while 2147483648 is consumed whole and reports an overflow.
        if (error == std::errc() && stop == end) return {};
        return "expected a whole number from -2147483648 to 2147483647, got "
               "'" +
               text + "'";
      },
      "");
}

std::vector<uint8_t> read_record_file(const std::filesystem::path& path,
                                      int sensor_type) {
  return read_record_file(path, record_type_from_number(sensor_type));
}

bool is_fields_file(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // The lambda takes unsigned char because tolower is undefined for negative char values. "A.JSON"
  // counts as a fields file too.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return extension == ".json";
}

std::vector<uint8_t> record_from_fields_file(const std::filesystem::path& path,
                                             int sensor_type,
                                             std::span<const uint8_t> base) {
  const record_type type = record_type_from_number(sensor_type);
  // Read outside the try block, so a failure to read the file keeps its own error type; only
  // errors in the content gain the path here.
  const std::string text = read_text(path);
  try {
    if (!base.empty())
      return encode_fields(type, fields_from_json(type, text), base);
    return encode_fields(type, fields_from_json(type, text),
                         default_record(sensor_type));
  } catch (const record_error& e) {
    throw ToolError(path.string() + ": " + e.what());
  }
}

RecordCommand::RecordCommand(CLI::App& app) {
  CLI::App* record = app.add_subcommand(
      "record",
      "Show what a parameter record means, or write one from named "
      "fields (JSON)");
  // Exactly one subcommand must follow, which is what lets them share input_ and sensor_.
  record->require_subcommand(1);

  show_app_ = record->add_subcommand(
      "show", "Print the settings the pipeline decodes from a record, as JSON");
  show_app_
      ->add_option("RECORD", input_,
                   "Parameter record (656 bytes for sensor 1, 1536 for "
                   "sensor 2), or a .json file of fields built over the "
                   "built-in record")
      ->required();
  add_sensor_option(*show_app_, sensor_);
  // The optional stays empty when the option is absent. Its default depends on --sensor, so show()
  // can only fill it in after parsing.
  show_app_
      ->add_option("--red-gain", red_gain_,
                   "Red white-balance gain the record is read for "
                   "(default: the demo's)")
      ->check(integer32_check());
  show_app_
      ->add_option("--blue-gain", blue_gain_,
                   "Blue white-balance gain (default: the demo's)")
      ->check(integer32_check());
  show_app_
      ->add_option("--sharpness-mode", sharpness_mode_,
                   "Sharpening preset (default: the demo's)")
      ->check(integer32_check());
  show_app_
      ->add_option("--tone-mode", tone_mode_,
                   "Tone-curve preset (default: the demo's)")
      ->check(integer32_check());
  show_app_->add_flag("--fields", fields_,
                      "Print the record's stored fields instead");

  build_app_ = record->add_subcommand(
      "build", "Write a record from a JSON file of named fields");
  build_app_
      ->add_option("FIELDS", input_,
                   "JSON object of fields, by whole name "
                   "(\"tone_preset[1].luma_band\": 3) or nested")
      ->required();
  add_sensor_option(*build_app_, sensor_);
  build_app_->add_option("-o,--output", output_, "Record to write")->required();
  build_app_->add_option("--base", base_,
                         "Record whose other fields are kept (default: the "
                         "built-in record of the sensor type)");

  template_app_ = record->add_subcommand(
      "template", "Print the built-in record's fields as JSON, to edit");
  add_sensor_option(*template_app_, sensor_);
}

void RecordCommand::run() const {
  // An App converts to true once it was parsed. When no record subcommand was chosen nothing
  // happens, so the call needs no test beforehand.
  if (*show_app_)
    show();
  else if (*build_app_)
    build();
  else if (*template_app_)
    print_template();
}

void RecordCommand::show() const {
  const record_type type = record_type_from_number(sensor_);
  const std::vector<uint8_t> record =
      is_fields_file(input_) ? record_from_fields_file(input_, sensor_)
                             : read_record_file(input_, type);
  // The stored fields do not depend on the gains or modes, so this path leaves before those are
  // resolved.
  if (fields_) {
    std::cout << to_json(decode_fields(type, record));
    return;
  }
  const ScalarSettings& defaults = default_settings(sensor_);
  const record_arguments arguments{
      red_gain_.value_or(defaults.red_gain),
      blue_gain_.value_or(defaults.blue_gain),
      sharpness_mode_.value_or(defaults.sharpness_mode),
      tone_mode_.value_or(defaults.tone_mode)};
  std::cout << to_json(decode_settings(type, record, arguments));
}

void RecordCommand::build() const {
  // Runs before any input is read, so an unsuitable output is reported first. With -o out the hint
  // names out/NAME.rec.
  check_output_file(output_, input_,
                    "name the record file (" +
                        (std::filesystem::path(output_) / "NAME.rec").string() +
                        ")");
  const record_type type = record_type_from_number(sensor_);
  std::vector<named_value> fields;
  try {
    fields = fields_from_json(type, read_text(input_));
  } catch (const record_error& e) {
    throw ToolError(input_ + ": " + e.what());
  }
  // A --base file goes through the same exact size check as a record given to show.
  const std::vector<uint8_t> base =
      base_.empty() ? default_record(sensor_) : read_record_file(base_, type);
  // The record is complete in memory before write_file is called, so a failed encoding leaves the
  // output alone.
  write_file(output_, encode_fields(type, fields, base));
  std::cout << "wrote " << output_ << "\n";
}

void RecordCommand::print_template() const {
  const record_type type = record_type_from_number(sensor_);
  std::cout << to_json(decode_fields(type, default_record(sensor_)));
}

}  // namespace rawdev::tool
