// Output files that appear whole or not at all: the bytes go to a hidden
// temporary file in the target's folder, which is renamed over the target
// only when everything has been written. The temporary file is named
// .NAME.rawdev-HOST-PID-XXXXXX after the target, the host and the process
// that writes it; the process keeps a list of those it has open, so that a
// signal that ends it can remove them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fileio/fileio.hpp"
#include "fileio/image.hpp"

namespace rawdev::tool {

// A failure to create, write or rename a file; the message names the file.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Encoders write into it as a ByteSink.
class AtomicFile final : public ByteSink {
 public:
  // Creates the temporary file beside target, first removing those of the
  // same target that this host's processes left when they were killed (the
  // process in the name is gone and the file is the caller's).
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

// Throws FileError when target cannot be created as a file: it is a folder,
// or its folder is missing or is not a folder. AtomicFile checks this first;
// a command checks it before its work, so that it fails at once.
void check_file_target(const std::filesystem::path& target);

// Refuses a file a command is to write, before its work: UsageError when
// output is a folder (the message ends with folder_hint) or the same file as
// input, FileError as check_file_target.
void check_output_file(const std::string& output, const std::string& input,
                       const std::string& folder_hint);

// Removes the temporary file of every AtomicFile not yet committed, and
// holds back new ones and commits until the process ends: for a process
// about to end at once, so that it leaves only whole files. Safe to call
// from any thread while others write.
void remove_temporary_files_for_exit();

// Reads a whole file; the message of a failure names the file and the reason.
std::vector<uint8_t> read_file(const std::filesystem::path& path);

// Writes a whole file through an AtomicFile.
void write_file(const std::filesystem::path& path,
                std::span<const uint8_t> bytes);

}  // namespace rawdev::tool
