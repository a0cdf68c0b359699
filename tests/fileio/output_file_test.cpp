#include "fileio/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <thread>
#include <vector>

#include "folder_fixture.hpp"

namespace rawdev::tool {
namespace {

using OutputFileTest = FolderTest;

std::string host() {
  char name[HOST_NAME_MAX + 1] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// The id of a process that has ended and been reaped.
pid_t gone_process() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// The hidden file being written is named after the target, this host and
// this process; the whole file replaces the target only on commit.
TEST_F(OutputFileTest, TemporaryFileNamesTargetHostAndProcess) {
  AtomicFile file(path("out.png"));
  file.write(std::vector<uint8_t>{1, 2, 3});
  const std::set<std::string> names = files();
  ASSERT_EQ(names.size(), 1u);
  const std::string prefix =
      ".out.png.rawdev-" + host() + "-" + std::to_string(getpid()) + "-";
  EXPECT_TRUE(names.begin()->starts_with(prefix)) << *names.begin();
  EXPECT_EQ(names.begin()->size(), prefix.size() + 6) << *names.begin();
  file.commit();
  EXPECT_EQ(files(), std::set<std::string>{"out.png"});
}

// Writing a target first removes what killed processes of this host left
// for the same target, and nothing else: not a running process's file, not
// another host's, not another target's, not a name it did not make.
TEST_F(OutputFileTest, StaleTemporariesOfTheTargetAreRemoved) {
  const std::string here = ".out.png.rawdev-" + host() + "-";
  const std::string gone = std::to_string(gone_process());
  const std::string running = std::to_string(getppid());
  const std::vector<std::pair<std::string, bool>> leftovers = {
      {here + gone + "-a1B2c3", false},
      {here + running + "-a1B2c3", true},
      {".out.png.rawdev-elsewhere-" + gone + "-a1B2c3", true},
      {".other.png.rawdev-" + host() + "-" + gone + "-a1B2c3", true},
      {".out.png.rawdev-a1B2c3", true},
      {here + gone + "-a1B2c3.keep", true},
  };
  for (const auto& [name, stays] : leftovers) write(name, {7});
  {
    AtomicFile file(path("out.png"));
    file.write(std::vector<uint8_t>{1});
    file.commit();
  }
  std::set<std::string> expected{"out.png"};
  for (const auto& [name, stays] : leftovers)
    if (stays) expected.insert(name);
  EXPECT_EQ(files(), expected);
}

// An output is refused before any work: a folder or the input itself as a
// usage error, a folder that is missing or is a file as a failure to write.
TEST_F(OutputFileTest, OutputsThatCannotBeWrittenAreRefusedFirst) {
  write("in.pgm", {1});
  fs::create_hard_link(path("in.pgm"), path("linked.pgm"));
  fs::create_symlink(path("in.pgm"), path("pointing.pgm"));
  fs::create_directory(path("folder"));
  enum class Refusal { none, usage, file };
  struct Case {
    std::string output;
    Refusal refusal;
    std::string message;  // after the output's path
  };
  for (const Case& c : {
           Case{"out.png", Refusal::none, ""},
           Case{"folder/out.png", Refusal::none, ""},
           Case{"folder", Refusal::usage, ": the output is a folder; HINT"},
           Case{"none/", Refusal::usage, ": the output names a folder; HINT"},
           Case{"in.pgm", Refusal::usage,
                ": the output is the input file; name another file"},
           Case{"folder/../in.pgm", Refusal::usage,
                ": the output is the input file; name another file"},
           Case{"linked.pgm", Refusal::usage,
                ": the output is the input file; name another file"},
           Case{"pointing.pgm", Refusal::usage,
                ": the output is the input file; name another file"},
           Case{"none/out.png", Refusal::file,
                ": cannot write: folder DIR/none does not exist"},
           Case{"in.pgm/out.png", Refusal::file,
                ": cannot write: DIR/in.pgm is not a folder"},
       }) {
    const std::string output = path(c.output).string();
    std::string expected = output + c.message;
    if (const auto at = expected.find("DIR"); at != std::string::npos)
      expected.replace(at, 3, dir_.string());
    Refusal refusal = Refusal::none;
    std::string message;
    try {
      check_output_file(output, path("in.pgm").string(), "HINT");
    } catch (const UsageError& e) {
      refusal = Refusal::usage;
      message = e.what();
    } catch (const FileError& e) {
      refusal = Refusal::file;
      message = e.what();
    }
    EXPECT_EQ(refusal, c.refusal) << c.output;
    if (c.refusal != Refusal::none) {
      EXPECT_EQ(message, expected);
    }
  }
  EXPECT_EQ(files(), (std::set<std::string>{"folder", "in.pgm", "linked.pgm",
                                            "pointing.pgm"}));
}

// A file is read whole whatever its size against the probe that looks for
// its end: empty, smaller or larger than it, over a few huge pages; and a
// pipe, whose size nothing announces.
TEST_F(OutputFileTest, FilesAndPipesAreReadWhole) {
  const auto pattern = [](size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
      bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
  };
  for (const size_t n : {size_t{0}, size_t{1}, size_t{65535}, size_t{65537},
                         (size_t{5} << 20) + 3}) {
    write("in.bin", pattern(n));
    EXPECT_EQ(read_file(path("in.bin")), pattern(n)) << n;
  }
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  const std::vector<uint8_t> piped = pattern((size_t{1} << 20) + 11);
  std::thread writer([&] {
    const int fd = open(path("pipe").c_str(), O_WRONLY);
    for (size_t at = 0; at < piped.size();) {
      const ssize_t n = ::write(fd, piped.data() + at, piped.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(fd);
  });
  const std::vector<uint8_t> read = read_file(path("pipe"));
  writer.join();
  EXPECT_EQ(read, piped);
}

}  // namespace
}  // namespace rawdev::tool
