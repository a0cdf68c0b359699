// Progress reporting and cancellation while a frame develops: the library's
// progress callback draws a bar on a terminal and asks the library to stop
// after the current band once Ctrl-C has been pressed.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "fileio/fileio.hpp"

namespace rawdev::tool {

// Takes SIGINT, SIGTERM and SIGHUP on a thread of its own from here on; call
// it before any other thread starts, so that every thread leaves them to
// that one. The first Ctrl-C (SIGINT) only sets the flag that interrupted()
// reports: the work stops after the current band and cleans up after
// itself. A second Ctrl-C, a SIGTERM or a SIGHUP ends the process at once:
// it removes the temporary files of the pictures in progress (whole files
// already written stay), erases the progress bar, says what happened
// ("rawdev: cancelled", "terminated" or "hung up", and the stop note) and
// exits with 130, 143 or 129.
void catch_signals();

// What follows the word when a stop is reported, such as "; the picture in
// progress was not written"; called on the thread that reports the stop.
// Empty until set.
void set_stop_note(std::function<std::string()> note);

// Prints "rawdev: cancelled" and the stop note, unless a signal that ends
// the process has already said why it stops.
void report_cancelled();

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
