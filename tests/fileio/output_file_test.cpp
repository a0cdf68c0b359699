#include "fileio/output_file.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>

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

}  // namespace
}  // namespace rawdev::tool
