// Signals sent to the program while it writes pictures: whatever ends it,
// short of SIGKILL, leaves only whole files and says what happened.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tool_fixture.hpp"

namespace rawdev::tool {
namespace {

using namespace std::chrono_literals;

constexpr int kBigColumns = 6000, kBigRows = 4000;

struct Ending {
  int status = -1;  // exit status, or -1 when ended by a signal
  std::string screen;
};

class SignalTest : public ToolTest {
 protected:
  // Whether a hidden file of the target is being written in folder.
  bool writing(const std::string& folder, const std::string& target) const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path(folder), ec))
      if (entry.path().filename().string().starts_with("." + target + "."))
        return true;
    return false;
  }

  // Runs the program with a terminal as standard error; once ready(screen)
  // holds, sends the signals 20 ms apart, then reads the terminal to the
  // end.
  Ending run_and_signal(const std::vector<const char*>& args,
                        const std::vector<int>& signals,
                        const std::function<bool(const std::string&)>& ready) {
    Ending ending;
    const auto [child, terminal] = start_on_terminal(args);
    if (child < 0) return ending;
    const auto read_some = [&](int timeout_ms) {
      pollfd p{terminal, POLLIN, 0};
      if (poll(&p, 1, timeout_ms) <= 0) return true;
      char buffer[4096];
      const ssize_t n = read(terminal, buffer, sizeof buffer);
      if (n <= 0) return false;
      ending.screen.append(buffer, static_cast<size_t>(n));
      return true;
    };
    for (int wait = 0; wait < 2000 && !ready(ending.screen); ++wait)
      if (!read_some(5)) break;
    for (size_t i = 0; i < signals.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(20ms);
      kill(child, signals[i]);
    }
    while (read_some(10000)) {
    }
    close(terminal);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status))
      ending.status = WEXITSTATUS(status);
    return ending;
  }

  // What the terminal shows after the bar was last erased.
  static std::string after_bar(const std::string& screen) {
    const size_t erased = screen.rfind("\r\x1b[K");
    return erased == std::string::npos ? "(the bar was never erased)"
                                       : screen.substr(erased + 4);
  }
};

// A large frame developing to TIFF on one thread is ended while its bar is
// drawn: every signal removes the hidden file, keeps the earlier picture at
// the target whole, erases the bar and says why in one line.
TEST_F(SignalTest, EveryEndingRemovesThePictureInProgress) {
  write_mosaic("big.pgm", kBigColumns, kBigRows,
               std::vector<int16_t>(size_t{kBigColumns} * kBigRows, 1000),
               ImageFormat::pnm);
  write("out.tif", {'o', 'l', 'd'});
  const std::set<std::string> before = files();
  struct Case {
    const char* name;
    std::vector<int> signals;
    int status;
    std::string message;
  };
  const std::string note = "; the picture in progress was not written\r\n";
  const Case cases[] = {
      {"Ctrl-C twice", {SIGINT, SIGINT}, 130, "rawdev: cancelled" + note},
      {"SIGTERM", {SIGTERM}, 143, "rawdev: terminated" + note},
      {"SIGHUP", {SIGHUP}, 129, "rawdev: hung up" + note},
  };
  for (const Case& c : cases) {
    const Ending ending = run_and_signal(
        {"develop", "big.pgm", "-o", "out.tif", "--sensor", "2", "--threads",
         "1"},
        c.signals, [&](const std::string& screen) {
          return writing(".", "out.tif") &&
                 screen.find("developing [") != std::string::npos;
        });
    EXPECT_EQ(ending.status, c.status) << c.name << ending.screen;
    EXPECT_EQ(after_bar(ending.screen), c.message) << c.name;
    EXPECT_EQ(files(), before) << c.name;
    EXPECT_EQ(slurp(path("out.tif")), "old") << c.name;
  }
}

// The first Ctrl-C waits for a point where the work can stop; a second one
// ends the program at once, even while it is blocked reading its input.
TEST_F(SignalTest, SecondCtrlCEndsAtOnce) {
  ASSERT_EQ(mkfifo(path("in.pgm").c_str(), 0600), 0);
  const std::string err = path("err.txt").string();
  const pid_t child = start_with_errors_to(
      err, {"develop", "in.pgm", "-o", "out.png", "--sensor", "2"});
  ASSERT_GE(child, 0);
  // Opening the pipe waits for the program to open it; it then waits for
  // the rest of the mosaic.
  const int input = open(path("in.pgm").c_str(), O_WRONLY);
  ASSERT_GE(input, 0);
  ASSERT_EQ(::write(input, "P5\n", 3), 3);
  std::this_thread::sleep_for(50ms);
  kill(child, SIGINT);
  std::this_thread::sleep_for(20ms);
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(input);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(slurp(err),
            "rawdev: cancelled; the picture in progress was not written\n");
}

// A batch ended by SIGTERM once its first frame is written and the next is
// under way keeps the first picture and nothing of the others.
TEST_F(SignalTest, TerminatedBatchKeepsFinishedPicturesOnly) {
  fs::create_directory(path("in"));
  write_flat_pgm("in/a.pgm", 96, 43);
  for (const char* name : {"in/big1.pgm", "in/big2.pgm"})
    write_mosaic(name, kBigColumns, kBigRows,
                 std::vector<int16_t>(size_t{kBigColumns} * kBigRows, 1000),
                 ImageFormat::pnm);
  const Ending ending = run_and_signal(
      {"batch", "in/a.pgm", "in/big1.pgm", "in/big2.pgm", "-o", "out",
       "--sensor", "2", "--jobs", "1", "--threads", "1", "--format", "tif"},
      {SIGTERM},
      [&](const std::string&) { return writing("out", "big1.tif"); });
  EXPECT_EQ(ending.status, 143) << ending.screen;
  EXPECT_EQ(after_bar(ending.screen),
            "rawdev: terminated after developing 1 of 3 frames; the pictures "
            "in progress were not written\r\n");
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(path("out")))
    written.insert(entry.path().filename().string());
  EXPECT_EQ(written, std::set<std::string>{"a.tif"});
  EXPECT_EQ(decode_tiff(read_file(path("out/a.tif"))).height, 43 - 5);
}

}  // namespace
}  // namespace rawdev::tool
