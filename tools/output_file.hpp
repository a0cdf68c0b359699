// Output files that appear whole or not at all: the bytes go to a hidden
// temporary file in the target's folder, which is renamed over the target
// only when everything has been written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/image_io.hpp"

namespace rawdev::tool {

// A failure to create, write or rename a file; the message names the file.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Encoders write into it as a ByteSink.
class AtomicFile final : public ByteSink {
 public:
  // Creates the temporary file beside target.
  explicit AtomicFile(std::filesystem::path target);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless commit() has succeeded.
  ~AtomicFile();

  // Appends after everything written so far.
  void write(std::span<const uint8_t> bytes);
  void write_at(uint64_t offset, std::span<const uint8_t> bytes) override;
  // Closes the temporary file and renames it to the target.
  void commit();

  const std::filesystem::path& target() const { return target_; }
  // Bytes written so far.
  uint64_t size() const { return end_; }

 private:
  void discard() noexcept;

  std::filesystem::path target_;
  std::string temporary_;
  int fd_ = -1;
  uint64_t end_ = 0;
  bool committed_ = false;
};

// Reads a whole file; the message of a failure names the file and the reason.
std::vector<uint8_t> read_file(const std::filesystem::path& path);

// Writes a whole file through an AtomicFile.
void write_file(const std::filesystem::path& path,
                std::span<const uint8_t> bytes);

}  // namespace rawdev::tool
