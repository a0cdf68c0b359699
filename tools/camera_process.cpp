/*
 * Runs the camera-file decoder in a forked child and brings its result back through a shared
 * memory file. The child serialises metadata with Encoder and appends the samples; after it has
 * exited, the parent maps the file, reads the fields with Decoder and points the metadata at the
 * samples in place. Both directions go through code_metadata, so the order of the fields is the
 * format. Errors travel the same way as a tagged record, while a child that ends without
 * completing is reported by its wait status.
 */
#include "tools/camera_process.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <utility>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace rawdev::tool {
namespace {

// ---- The child process ----

std::string system_error(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// An unnamed file in shared memory, which the child fills and the parent
// maps.
class SharedFile {
 public:
  // If no file can be made the constructor throws, so the destructor runs only for an open
  // descriptor.
  SharedFile() {
#if defined(__linux__)
    fd_ = memfd_create("rawdev-camera-file", MFD_CLOEXEC);
#else
    std::string name =
        (std::filesystem::temp_directory_path() / "rawdev-camera-XXXXXX")
            .string();
    fd_ = mkstemp(name.data());
    // Unlinked at once, the file lives on through its descriptor alone and leaves nothing behind,
    // however either process ends.
    if (fd_ >= 0) unlink(name.c_str());
#endif
    if (fd_ < 0)
      throw CameraError(
          system_error("cannot start the camera-file decoder (shared memory)"));
  }
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  ~SharedFile() { close(fd_); }

  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// The child dies of the signals of a crash, leaving no core file, and with
// the parent; it never returns from here.
template <class Work>
[[noreturn]] void run_as_child(const Work& work) {
  // A forked child inherits the parent's signal handlers. With the default actions restored, a
  // crash ends the child by that signal, which run_in_child's caller can then read from the wait
  // status.
  for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS})
    std::signal(s, SIG_DFL);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
#if defined(__linux__)
  prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  // Stays 1 when work throws, so an exception that escapes it reads as a failed child and does not
  // unwind into the parent's code copied by the fork.
  int status = 1;
  try {
    status = work();
  } catch (...) {
  }
  // No atexit handlers and no flushing of the parent's buffers.
  _exit(status);
}

// How a child that did not hand back a result ended, for the message.
std::string how_it_ended(int status) {
  if (WIFSIGNALED(status)) {
    const int s = WTERMSIG(status);
    const char* name = strsignal(s);
    return "signal " + std::to_string(s) +
           (name ? std::string(", ") + name : "");
  }
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

// Forks, runs work in the child (its return value is the exit status) and
// returns the child's wait status.
template <class Work>
int run_in_child(const Work& work) {
  // The child gets a copy of the whole address space, so work may use what it captured by
  // reference, such as the input bytes, without any of it being sent.
  const pid_t pid = fork();
  if (pid < 0)
    throw CameraError(system_error("cannot start the camera-file decoder"));
  if (pid == 0) run_as_child(work);
  int status = 0;
  // A signal handled by the parent can interrupt the wait with EINTR; the loop then waits again,
  // so the child is still reaped.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      throw CameraError(
          system_error("cannot wait for the camera-file decoder"));
  return status;
}

bool completed(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- What the child hands back ----

// The shared file: a magic number, the kind of result, its fields, and for
// a report the samples from the first multiple of 64 bytes after them.
constexpr uint32_t kMagic = 0x46434452;  // "RDCF"
enum class Kind : uint32_t { report, camera_error, out_of_memory };
constexpr size_t kSampleAlignment = 64;

// Appends values as their bytes in memory, with no conversion: reader and writer are the same
// program. The template suits plain values without pointers; strings and vectors take the
// overloads, which put a 64-bit count before the contents.
class Encoder {
 public:
  template <class T>
  void put(const T& v) {
    append(&v, sizeof v);
  }
  void put(const std::string& s) {
    put(uint64_t{s.size()});
    append(s.data(), s.size());
  }
  void put(const std::vector<uint32_t>& v) {
    put(uint64_t{v.size()});
    for (uint32_t x : v) put(x);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void append(const void* p, size_t n) {
    const size_t at = bytes_.size();
    bytes_.resize(at + n);
    if (n > 0) std::memcpy(bytes_.data() + at, p, n);
  }

  std::vector<uint8_t> bytes_;
};

// Reads values back in the order Encoder put them. Each read passes through take, which keeps at_
// at or below the size, so its subtraction cannot wrap around.
class Decoder {
 public:
  explicit Decoder(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  template <class T>
  void get(T& v) {
    std::memcpy(&v, take(sizeof v), sizeof v);
  }
  void get(std::string& s) {
    uint64_t n = 0;
    get(n);
    const uint8_t* p = take(n);
    s.assign(reinterpret_cast<const char*>(p), n);
  }
  void get(std::vector<uint32_t>& v) {
    uint64_t n = 0;
    get(n);
    // Checked before the resize, so a wrong count cannot ask for a huge allocation; take still
    // checks each element.
    if (n > bytes_.size() / sizeof(uint32_t)) throw_malformed();
    v.resize(n);
    for (uint32_t& x : v) get(x);
  }
  size_t offset() const { return at_; }

 private:
  const uint8_t* take(uint64_t n) {
    if (n > bytes_.size() - at_) throw_malformed();
    const uint8_t* p = bytes_.data() + at_;
    at_ += n;
    return p;
  }
  [[noreturn]] static void throw_malformed() {
    throw CameraError("the camera-file decoder handed back a malformed report");
  }

  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// Every field of CameraMetadata but raw, in one order for both directions.
// A field added to CameraMetadata needs its line here; the size check below
// says so on the platform the tests run on.
template <class Coder, class Metadata>
void code_metadata(Coder& c, Metadata& m) {
  c.put_or_get(m.make);
  c.put_or_get(m.model);
  c.put_or_get(m.raw_width);
  c.put_or_get(m.raw_height);
  c.put_or_get(m.raw_pitch);
  c.put_or_get(m.top_margin);
  c.put_or_get(m.left_margin);
  c.put_or_get(m.width);
  c.put_or_get(m.height);
  c.put_or_get(m.cell);
  c.put_or_get(m.black);
  c.put_or_get(m.channel_black);
  c.put_or_get(m.pattern_rows);
  c.put_or_get(m.pattern_columns);
  c.put_or_get(m.black_pattern);
  c.put_or_get(m.white);
  c.put_or_get(m.as_shot);
  c.put_or_get(m.daylight);
  c.put_or_get(m.camera_to_srgb);
  c.put_or_get(m.flip);
  c.put_or_get(m.colours);
}
#if defined(__x86_64__) && defined(__GLIBCXX__)
static_assert(sizeof(CameraMetadata) == 280,
              "a field added to CameraMetadata needs its line in "
              "code_metadata");
#endif

// Writing and Reading give Encoder and Decoder the one method name that code_metadata calls, so a
// single list of fields serves both.
struct Writing {
  Encoder& e;
  template <class T>
  void put_or_get(const T& v) {
    e.put(v);
  }
};
struct Reading {
  Decoder& d;
  template <class T>
  void put_or_get(T& v) {
    d.get(v);
  }
};

// Writes the result into the shared file, sized to hold it; samples, when
// given, are raw_height rows of raw_width samples at raw_pitch.
void hand_back(int fd, const Encoder& fields, const CameraMetadata* samples) {
  const size_t head = fields.bytes().size();
  // Rounds the end of the fields up to a multiple of 64: a head of 300 bytes gives 363 / 64 = 5,
  // so start is 320, and a head of 320 stays 320. decode_in_child repeats this sum to find the
  // samples.
  const size_t start =
      (head + kSampleAlignment - 1) / kSampleAlignment * kSampleAlignment;
  const size_t row = samples ? size_t(samples->raw_width) : 0;
  const size_t rows = samples ? size_t(samples->raw_height) : 0;
  const size_t total = start + row * rows * sizeof(uint16_t);
  // Sets the size in either direction, so an error record written after a report that failed
  // midway replaces its length too.
  if (ftruncate(fd, static_cast<off_t>(total)) != 0) throw std::bad_alloc();
  void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  auto* out = static_cast<uint8_t*>(base);
  std::memcpy(out, fields.bytes().data(), head);
  // Row by row, because raw_pitch may exceed raw_width: with a width of 4000 and a pitch of 4096,
  // the 96 samples of padding are left out and the rows end up adjacent.
  for (size_t r = 0; r < rows; ++r)
    std::memcpy(out + start + r * row * sizeof(uint16_t),
                samples->raw + r * size_t(samples->raw_pitch),
                row * sizeof(uint16_t));
  munmap(base, total);
}

Encoder header(Kind kind) {
  Encoder e;
  e.put(kMagic);
  e.put(static_cast<uint32_t>(kind));
  return e;
}

// The child: decodes and hands back the report, or the error.
int decode_and_hand_back(int fd, std::span<const uint8_t> bytes,
                         unsigned max_raw_megabytes) {
  try {
    decode_camera_file(bytes, max_raw_megabytes, [&](const CameraMetadata& m) {
      // The report must be handed back inside this callback, while the decoder's samples that
      // m.raw points at can still be read.
      Encoder e = header(Kind::report);
      Writing w{e};
      code_metadata(w, m);
      hand_back(fd, e, &m);
    });
  } catch (const CameraError& error) {
    Encoder e = header(Kind::camera_error);
    e.put(uint8_t{error.unrecognised()});
    e.put(std::string(error.what()));
    hand_back(fd, e, nullptr);
  } catch (const std::bad_alloc&) {
    // If this hand-back fails as well, its bad_alloc leaves the function and run_as_child exits
    // with status 1.
    hand_back(fd, header(Kind::out_of_memory), nullptr);
  }
  return 0;
}

}  // namespace

DecodedCamera::DecodedCamera(DecodedCamera&& other) noexcept
    : metadata_(std::move(other.metadata_)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_bytes_(std::exchange(other.mapped_bytes_, 0)) {
  // The mapping keeps its address when it changes owner, so the raw pointer taken over stays
  // valid; the source drops its own, as it no longer owns those pages.
  other.metadata_.raw = nullptr;
}

DecodedCamera& DecodedCamera::operator=(DecodedCamera&& other) noexcept {
  if (this != &other) {
    // The mapping held so far is released first, since its address is about to be overwritten;
    // self-assignment is excluded above, or this would unmap the samples being kept.
    if (mapping_) munmap(mapping_, mapped_bytes_);
    metadata_ = std::move(other.metadata_);
    other.metadata_.raw = nullptr;
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
  }
  return *this;
}

DecodedCamera::~DecodedCamera() {
  if (mapping_) munmap(mapping_, mapped_bytes_);
}

DecodedCamera decode_in_child(std::span<const uint8_t> bytes,
                              unsigned max_raw_megabytes) {
  const SharedFile shared;
  const int status = run_in_child([&] {
    return decode_and_hand_back(shared.fd(), bytes, max_raw_megabytes);
  });
  struct stat file {};
  if (!completed(status) || fstat(shared.fd(), &file) != 0 ||
      file.st_size < off_t(2 * sizeof(uint32_t)))
    throw CameraError("the camera-file decoder crashed on this file (" +
                      how_it_ended(status) + ")");

  DecodedCamera decoded;
  decoded.mapped_bytes_ = static_cast<size_t>(file.st_size);
  // MAP_PRIVATE with PROT_WRITE makes changes through samples() copy-on-write, so they stay in
  // this process. The mapping outlasts the descriptor that shared closes on return.
  void* base = mmap(nullptr, decoded.mapped_bytes_, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE, shared.fd(), 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  // Owned from here on, so each throw below unmaps it through the destructor.
  decoded.mapping_ = base;
  const std::span<const uint8_t> result(static_cast<const uint8_t*>(base),
                                        decoded.mapped_bytes_);
  Decoder d(result);
  uint32_t magic = 0, kind = 0;
  d.get(magic);
  d.get(kind);
  if (magic != kMagic)
    throw CameraError("the camera-file decoder handed back a malformed report");
  switch (static_cast<Kind>(kind)) {
    case Kind::report:
      break;
    case Kind::camera_error: {
      uint8_t unrecognised = 0;
      std::string reason;
      d.get(unrecognised);
      d.get(reason);
      throw CameraError(reason, unrecognised != 0);
    }
    case Kind::out_of_memory:
      throw std::bad_alloc();
    default:
      throw CameraError(
          "the camera-file decoder handed back a malformed report");
  }
  CameraMetadata& m = decoded.metadata_;
  Reading r{d};
  code_metadata(r, m);
  const size_t start =
      (d.offset() + kSampleAlignment - 1) / kSampleAlignment * kSampleAlignment;
  // Negative dimensions count as 0, and the product of two non-negative ints fits 64 bits. The
  // check below divides the space left instead of multiplying the samples, which avoids overflow.
  const uint64_t samples =
      uint64_t(std::max(m.raw_width, 0)) * uint64_t(std::max(m.raw_height, 0));
  if (start > result.size() ||
      samples > (result.size() - start) / sizeof(uint16_t))
    throw CameraError("the camera-file decoder handed back a malformed report");
  // hand_back wrote the rows without padding, so the pitch the child reported no longer applies.
  m.raw_pitch = m.raw_width;
  m.raw = reinterpret_cast<const uint16_t*>(result.data() + start);
  return decoded;
}

bool libraw_opens_in_child(std::span<const uint8_t> bytes) {
  // Status 2 stands for a plain no, apart from the 1 that run_as_child gives for an exception;
  // that 1 counts as opening, like a death by signal.
  const int status = run_in_child([&] { return libraw_opens(bytes) ? 0 : 2; });
  return !(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

}  // namespace rawdev::tool
