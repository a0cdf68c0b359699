#include "fileio/output_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "fileio/huge_pages.hpp"

namespace rawdev::tool {
namespace {

std::string reason(int error) { return std::strerror(error); }

// The permissions a newly created file gets under the process's umask.
mode_t default_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The temporary files of this process not yet committed or discarded. The
// mutex also orders their creation, renaming and removal against
// remove_temporary_files_for_exit(). Never destroyed, since a thread taking
// a signal may use it while the process exits.
struct TemporaryFiles {
  std::mutex mutex;
  std::set<std::string> paths;
};

TemporaryFiles& temporary_files() {
  static TemporaryFiles* files = new TemporaryFiles;
  return *files;
}

std::string host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
    return "localhost";
  return name;
}

// Removes the temporary files in folder named after target by this host's
// processes that are gone. Another process's file whose process still runs,
// a file of another host (a shared folder) and a file of another user stay.
void remove_stale_temporaries(const std::filesystem::path& folder,
                              const std::string& prefix) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  if (ec) return;
  const uid_t user = getuid();
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    // PID-XXXXXX after the prefix.
    const char* begin = name.data() + prefix.size();
    const char* end = name.data() + name.size();
    pid_t pid = 0;
    const auto [digits_end, error] = std::from_chars(begin, end, pid);
    if (error != std::errc() || pid <= 0 || end - digits_end != 7 ||
        *digits_end != '-' || pid == getpid())
      continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != user)
      continue;
    unlink(entry.path().c_str());
  }
}

}  // namespace

void check_file_target(const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(target, ec) || !target.has_filename())
    throw FileError(target.string() + ": cannot write: is a folder");
  if (!target.has_parent_path()) return;
  const fs::path folder = target.parent_path();
  const fs::file_status status = fs::status(folder, ec);
  if (status.type() == fs::file_type::not_found)
    throw FileError(target.string() + ": cannot write: folder " +
                    folder.string() + " does not exist");
  if (fs::exists(status) && !fs::is_directory(status))
    throw FileError(target.string() + ": cannot write: " + folder.string() +
                    " is not a folder");
}

void check_output_file(const std::string& output, const std::string& input,
                       const std::string& folder_hint) {
  namespace fs = std::filesystem;
  const fs::path target(output);
  std::error_code ec;
  if (fs::is_directory(target, ec))
    throw UsageError(output + ": the output is a folder; " + folder_hint);
  if (!target.has_filename())
    throw UsageError(output + ": the output names a folder; " + folder_hint);
  if (fs::equivalent(target, input, ec))
    throw UsageError(output +
                     ": the output is the input file; name another file");
  check_file_target(target);
}

AtomicFile::AtomicFile(std::filesystem::path target)
    : target_(std::move(target)) {
  check_file_target(target_);
  const std::filesystem::path folder =
      target_.has_parent_path() ? target_.parent_path() : ".";
  std::string prefix(1, '.');
  prefix += target_.filename().string();
  prefix += ".rawdev-";
  prefix += host_name();
  prefix += '-';
  remove_stale_temporaries(folder, prefix);
  const std::string pattern =
      (folder / (prefix + std::to_string(getpid()) + "-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  TemporaryFiles& files = temporary_files();
  const std::lock_guard lock(files.mutex);
  fd_ = mkstemp(name.data());
  if (fd_ < 0) {
    const int error = errno;
    throw FileError(target_.string() + ": cannot write: " + reason(error));
  }
  temporary_ = name.data();
  files.paths.insert(temporary_);
  fchmod(fd_, default_file_mode());
}

AtomicFile::~AtomicFile() {
  if (!committed_) discard();
}

void AtomicFile::discard() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (temporary_.empty()) return;
  TemporaryFiles& files = temporary_files();
  const std::lock_guard lock(files.mutex);
  unlink(temporary_.c_str());
  files.paths.erase(temporary_);
  temporary_.clear();
}

void AtomicFile::write(std::span<const uint8_t> bytes) {
  write_at(end_, bytes);
}

void AtomicFile::write_at(uint64_t offset, std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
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
  end_ = std::max(end_, offset);
}

void AtomicFile::commit() {
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    const int error = errno;
    throw FileError(target_.string() + ": cannot write: " + reason(error));
  }
  TemporaryFiles& files = temporary_files();
  const std::lock_guard lock(files.mutex);
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    throw FileError(target_.string() + ": cannot write: " + reason(error));
  }
  files.paths.erase(temporary_);
  temporary_.clear();
  committed_ = true;
}

void remove_temporary_files_for_exit() {
  TemporaryFiles& files = temporary_files();
  // Held until the process ends: no file is created or renamed after this.
  files.mutex.lock();
  for (const std::string& path : files.paths) unlink(path.c_str());
  files.paths.clear();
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
  // A file read to the size it had is usually whole: its end is looked for
  // with a read into a small buffer, and the vector grows only for bytes
  // found there.
  struct stat info {};
  const size_t expected =
      fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
          ? static_cast<size_t>(info.st_size)
          : 0;
  std::vector<uint8_t> bytes;
  resize_in_huge_pages(bytes, expected);
  std::vector<uint8_t> more(size_t{1} << 16);
  size_t filled = 0;
  for (;;) {
    const bool room = filled < bytes.size();
    uint8_t* const into = room ? bytes.data() + filled : more.data();
    const size_t wanted = room ? bytes.size() - filled : more.size();
    const ssize_t n = ::read(fd, into, wanted);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      throw FileError(path.string() + ": cannot read: " + reason(error));
    }
    if (n == 0) break;
    if (room) {
      filled += static_cast<size_t>(n);
    } else {
      bytes.insert(bytes.end(), more.begin(), more.begin() + n);
      filled = bytes.size();
    }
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
