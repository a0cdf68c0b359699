// Progress reporting and cancellation while a frame develops: the library's
// progress callback draws a bar on a terminal and asks the library to stop
// after the current band once Ctrl-C has been pressed.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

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

// One bar for a batch whose frames develop on several workers at once: each
// worker reports how far its frame is, the bar shows the whole batch. Lines
// printed through it do not tear the bar. Every member may be called from
// any thread.
class BatchProgress {
 public:
  // Draws only when enabled and standard error is a terminal.
  BatchProgress(int frames, int workers, bool enabled);
  BatchProgress(const BatchProgress&) = delete;
  BatchProgress& operator=(const BatchProgress&) = delete;
  ~BatchProgress();

  // The frame of this worker is done_rows of total_rows along.
  void update(int worker, int done_rows, int total_rows);
  // The frame of this worker is over, written or failed.
  void frame_over(int worker);
  // Prints text and a newline to standard error.
  void print(const std::string& text);
  // Erases the bar.
  void clear();

 private:
  void draw(bool force);

  std::mutex mutex_;
  int frames_;
  int over_ = 0;
  std::vector<double> fraction_;
  bool visible_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace rawdev::tool
