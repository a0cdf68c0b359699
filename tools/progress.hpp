// Progress reporting and cancellation while a frame develops: the library's
// progress callback draws a bar on a terminal and asks the library to stop
// after the current band once Ctrl-C has been pressed.
#pragma once

#include <chrono>
#include <string>

namespace rawdev::tool {

// Catches SIGINT from here on: the first Ctrl-C only sets the flag that
// interrupted() reports, a second one ends the process at once.
void catch_interrupts();
bool interrupted();

class ProgressBar {
 public:
  // Draws only when enabled and standard error is a terminal.
  ProgressBar(std::string label, bool enabled);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar();

  // progress_fn of the library; context is the ProgressBar. Returns 0, which
  // stops the development, once an interrupt has arrived.
  static int callback(int done_rows, int total_rows, void* context);

 private:
  void draw(int done_rows, int total_rows);
  void clear();

  std::string label_;
  bool visible_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace rawdev::tool
