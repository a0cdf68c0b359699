// A scratch folder per test in which the rawdev program runs as a user runs
// it, with helpers to write inputs and read what the program left.
#pragma once

#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/image.hpp"
#include "fileio/output_file.hpp"
#include "tests/fileio/folder_fixture.hpp"

namespace rawdev::tool {

// A status of -1 means that the shell did not exit normally, so there was no exit code to report.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Opened as binary to keep the bytes unchanged. A file that cannot be opened gives an empty
// string, not an error.
inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether text is pattern, in which '#' stands for one or more digits and
// '*' for any characters within a line.
inline bool matches(std::string_view text, std::string_view pattern) {
  // The whole text has to match: text left over when the pattern runs out is a mismatch.
  if (pattern.empty()) return text.empty();
  if (pattern[0] == '#') {
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(text[digits])) ++digits;
    // Tries the longest run of digits first and then gives digits back. For text "12" and pattern
    // "#2", taking both digits leaves nothing for the 2, while taking one succeeds. Without a
    // digit the loop does not run and the match fails.
    for (size_t n = digits; n >= 1; --n)
      if (matches(text.substr(n), pattern.substr(1))) return true;
    return false;
  }
  if (pattern[0] == '*') {
    for (size_t n = 0;; ++n) {
      // Tried before the check for a line end, so what follows '*' may start with the newline
      // itself, but '*' does not step over it.
      if (matches(text.substr(n), pattern.substr(1))) return true;
      if (n == text.size() || text[n] == '\n') return false;
    }
  }
  return !text.empty() && text[0] == pattern[0] &&
         matches(text.substr(1), pattern.substr(1));
}

class ToolTest : public FolderTest {
 protected:
  // Runs the program through the shell inside the scratch folder. The arguments are pasted in
  // unquoted, so the shell splits them, and a name with spaces needs its own quotes. Standard
  // input is empty, so the program cannot wait for typing.
  ToolRun run(const std::string& args) const {
    const fs::path out = dir_ / "..stdout", err = dir_ / "..stderr";
    const std::string command =
        "cd '" + dir_.string() + "' && '" RAWDEV_CLI "' " + args + " >'" +
        out.string() + "' 2>'" + err.string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    ToolRun r;
    // std::system returns a wait status, from which the exit code has to be extracted.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    // The captured output is removed again so that files() does not list it among what the program
    // left.
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  // The tool started in the folder with a terminal as its standard error
  // (and standard output at /dev/null), columns wide when given: its process
  // and the terminal's end to read, or a process of -1 when no terminal could
  // be had.
  struct TerminalChild {
    pid_t pid = -1;
    int terminal = -1;
  };
  TerminalChild start_on_terminal(const std::vector<const char*>& args,
                                  int columns = 0) const {
    TerminalChild started;
    int child_side = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&started.terminal, &child_side, nullptr, nullptr,
                columns > 0 ? &size : nullptr) != 0)
      return started;
    std::vector<const char*> argv{"rawdev"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);
    started.pid = fork();
    if (started.pid == 0) {
      close(started.terminal);
      if (chdir(dir_.c_str()) != 0 || dup2(child_side, STDERR_FILENO) < 0 ||
          !freopen("/dev/null", "w", stdout))
        _exit(99);
      execv(RAWDEV_CLI, const_cast<char* const*>(argv.data()));
      _exit(98);
    }
    close(child_side);
    return started;
  }

  // The tool started in the folder with its standard error into the file
  // err; its process.
  pid_t start_with_errors_to(const std::string& err,
                             const std::vector<const char*>& args) const {
    std::vector<const char*> argv{"rawdev"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(dir_.c_str()) != 0 || !freopen(err.c_str(), "w", stderr))
        _exit(99);
      execv(RAWDEV_CLI, const_cast<char* const*>(argv.data()));
      _exit(98);
    }
    return child;
  }

  // Runs the tool on a terminal (see start_on_terminal) and returns what the
  // terminal showed.
  ToolRun run_on_terminal(const std::vector<const char*>& args,
                          int columns = 0) const {
    ToolRun r;
    const auto [child, terminal] = start_on_terminal(args, columns);
    if (child < 0) return r;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
      r.err.append(buffer, static_cast<size_t>(n));
    close(terminal);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status))
      r.status = WEXITSTATUS(status);
    return r;
  }

  void write_mosaic(const std::string& name, int width, int height,
                    const std::vector<int16_t>& samples, ImageFormat format) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 1;
    image.max_value = 65535;
    // Samples convert from signed to unsigned 16 bits, so -1 would be stored as 65535.
    image.samples.assign(samples.begin(), samples.end());
    write(name, format == ImageFormat::pnm   ? encode_pgm(image)
                : format == ImageFormat::png ? encode_png(image)
                                             : encode_tiff(image));
  }

  void write_flat_pgm(const std::string& name, int width, int height) {
    write_mosaic(name, width, height,
                 std::vector<int16_t>(static_cast<size_t>(width) * height, 900),
                 ImageFormat::pnm);
  }
};

}  // namespace rawdev::tool
