/*
 * Writes files through a temporary that is renamed over the target, and reads whole files into
 * memory. An AtomicFile goes from its constructor through any number of writes to one commit();
 * destroyed without a successful commit, it deletes the temporary and the target keeps its old
 * content. Failed system calls that lose data are thrown as FileError with the path and the
 * system's reason.
 */
#include "tools/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace rawdev::tool {
namespace {

std::string reason(int error) { return std::strerror(error); }

// The permissions a newly created file gets under the process's umask.
mode_t default_file_mode() {
  // The mask can only be read by setting it, so it is set to 0 and put back at once. A mask of 022
  // gives 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target)
    : target_(std::move(target)) {
  std::error_code ec;
  if (std::filesystem::is_directory(target_, ec))
    throw FileError(target_.string() + ": cannot write: is a folder");
  // The temporary shares the target's folder because rename cannot cross file systems. A bare name
  // such as out.pgm has no parent path, so the current folder is used.
  const std::filesystem::path folder =
      target_.has_parent_path() ? target_.parent_path() : ".";
  std::string hidden(1, '.');
  hidden += target_.filename().string();
  hidden += ".rawdev-XXXXXX";
  const std::string pattern = (folder / hidden).string();
  // mkstemp replaces the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = mkstemp(name.data());
  if (fd_ < 0) {
    const int error = errno;
    throw FileError(target_.string() + ": cannot write: " + reason(error));
  }
  temporary_ = name.data();
  // mkstemp creates the file with mode 0600, which the rename would otherwise carry over to the
  // target.
  fchmod(fd_, default_file_mode());
}

AtomicFile::~AtomicFile() {
  if (!committed_) discard();
}

void AtomicFile::discard() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

void AtomicFile::write(std::span<const uint8_t> bytes) {
  write_at(end_, bytes);
}

void AtomicFile::write_at(uint64_t offset, std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // pwrite may take fewer bytes than asked, so the loop advances by n; a call interrupted by a
    // signal is repeated.
    const ssize_t n = ::pwrite(fd_, p, left, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      throw FileError(target_.string() + ": cannot write: " + reason(error));
    }
    p += n;
    offset += static_cast<uint64_t>(n);
    left -= static_cast<size_t>(n);
  }
  // Rewriting earlier bytes must not move the end back: with end_ at 100, 10 bytes written at
  // offset 0 leave it at 100, and write() still appends there.
  end_ = std::max(end_, offset);
}

void AtomicFile::commit() {
  const int fd = fd_;
  // Cleared before close so that discard() cannot close the descriptor again if a step below
  // throws; committed_ is then still false, and the destructor removes the temporary.
  fd_ = -1;
  if (close(fd) != 0) {
    const int error = errno;
    throw FileError(target_.string() + ": cannot write: " + reason(error));
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    throw FileError(target_.string() + ": cannot write: " + reason(error));
  }
  committed_ = true;
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw FileError(path.string() + ": cannot read: is a folder");
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    const int error = errno;
    throw FileError(path.string() + ": cannot read: " + reason(error));
  }
  // Room for the whole of a regular file at once, so that a large mosaic is
  // held once, not through a vector's growth; anything else grows as read.
  struct stat info {};
  const size_t expected =
      fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
          ? static_cast<size_t>(info.st_size)
          : 0;
  std::vector<uint8_t> bytes(expected);
  size_t filled = 0;
  for (;;) {
    // Reading into zero bytes of room returns 0, which would look like the end of the file, so a
    // full buffer grows by 64 KiB first.
    if (filled == bytes.size()) bytes.resize(filled + (size_t{1} << 16));
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      throw FileError(path.string() + ": cannot read: " + reason(error));
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(filled);
  return bytes;
}

void write_file(const std::filesystem::path& path,
                std::span<const uint8_t> bytes) {
  AtomicFile file(path);
  file.write(bytes);
  file.commit();
}

}  // namespace rawdev::tool
