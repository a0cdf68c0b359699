// `rawdev record`: what a parameter record means, as JSON of its settings or
// its stored fields, and records written from named fields.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rawdev::tool {

// A binary record file of sensor type 1 or 2, which must have exactly the
// size of that type's record. Throws ToolError naming the file for another
// size, FileError when it cannot be read.
std::vector<uint8_t> read_record_file(const std::filesystem::path& path,
                                      int sensor_type);

// The check of a --sensor option: 1 or 2, refused in words otherwise.
CLI::Validator sensor_type_check();

// The check of a scalar setting's option: a 32-bit integer, refused in words
// otherwise.
CLI::Validator integer32_check();

// A JSON file of named fields rather than a record: its name ends in .json.
bool is_fields_file(const std::filesystem::path& path);

// The record a JSON file of named fields describes, built over base, or over
// the built-in record of the sensor type when base is empty. Throws ToolError
// naming the file.
std::vector<uint8_t> record_from_fields_file(
    const std::filesystem::path& path, int sensor_type,
    std::span<const uint8_t> base = {});

class RecordCommand {
 public:
  // Adds `record` with its subcommands `show`, `build` and `template`.
  explicit RecordCommand(CLI::App& app);

  // Runs the subcommand the command line chose, if it chose one of them.
  void run() const;

 private:
  void show() const;
  void build() const;
  void print_template() const;

  CLI::App* show_app_ = nullptr;
  CLI::App* build_app_ = nullptr;
  CLI::App* template_app_ = nullptr;
  std::string input_, output_, base_;
  int sensor_ = 0;
  bool fields_ = false;
  std::optional<int> red_gain_, blue_gain_, sharpness_mode_, tone_mode_;
};

}  // namespace rawdev::tool
