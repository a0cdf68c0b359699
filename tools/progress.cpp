/*
 * Turns Ctrl-C into a flag and draws progress bars on standard error. The signal handler only
 * stores the flag; ProgressBar::callback reads it after each report and passes the stop request
 * back through its return value. Both bar classes redraw one terminal line in place, skip redraws
 * that come too soon, and use drawn_ to erase only a line that is really there. BatchProgress adds
 * a mutex, because several workers share its counts and its line.
 */
#include "tools/progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

namespace rawdev::tool {
namespace {

// Set by the signal handler, read by the threads that develop and write: a
// lock-free atomic serves both.
std::atomic<bool> interrupt_flag = false;
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_interrupt(int) {
  // Relaxed order is enough, as the flag publishes no other data. A handler may do very little, so
  // everything else is left to the threads that poll the flag.
  interrupt_flag.store(true, std::memory_order_relaxed);
}

std::string minutes_seconds(double seconds) {
  // Rounds to the nearest second before splitting, so 59.6 becomes 60 and prints as "1:00", not
  // "0:60".
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

constexpr int kBarWidth = 30;

std::string bar_of(double fraction) {
  // Truncation keeps the bar from looking full early: 0.99 * 30 = 29.7 gives 29 marks and one dot.
  // The clamp keeps a fraction outside 0 to 1 from producing a bad length.
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string bar(static_cast<size_t>(std::clamp(filled, 0, kBarWidth)), '#');
  bar.resize(kBarWidth, '.');
  return bar;
}

// A frame of many narrow bands, or a batch of many workers, would otherwise
// redraw faster than anyone reads.
constexpr auto kRedrawInterval = std::chrono::milliseconds(50);

void erase_line() {
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
}

}  // namespace

void catch_interrupts() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND restores the default action after the first signal, which is why the second one
  // ends the process. SA_RESTART lets restartable system calls under way resume instead of failing
  // with EINTR.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
}

bool interrupted() { return interrupt_flag.load(std::memory_order_relaxed); }

ProgressBar::ProgressBar(std::string label, bool enabled)
    : label_(std::move(label)),
      visible_(enabled && isatty(STDERR_FILENO)),
      start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() { clear(); }

int ProgressBar::callback(int done_rows, int total_rows, void* context) {
  auto* bar = static_cast<ProgressBar*>(context);
  if (bar->visible_) bar->draw(done_rows, total_rows);
  // Checked even when the bar is hidden, so cancelling also works without a terminal.
  return interrupted() ? 0 : 1;
}

void ProgressBar::draw(int done_rows, int total_rows) {
  if (total_rows <= 0) return;
  // The last report is always drawn.
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && done_rows < total_rows && now - last_draw_ < kRedrawInterval)
    return;
  last_draw_ = now;
  const double fraction = static_cast<double>(done_rows) / total_rows;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // The average since the start: 300 of 1000 rows after 3 s is 100 rows/s, so the remaining 700
  // rows show as "0:07". With no rate yet, the time stays "--:--" and nothing is divided by zero.
  const double rate = elapsed > 0 ? done_rows / elapsed : 0;
  const std::string bar = bar_of(fraction);
  std::string left = "--:--";
  if (rate > 0) left = minutes_seconds((total_rows - done_rows) / rate);
  std::fprintf(stderr, "\r%s [%s] %d/%d rows  %.0f rows/s  %s left\x1b[K",
               label_.c_str(), bar.c_str(), done_rows, total_rows, rate,
               left.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::clear() {
  if (!drawn_) return;
  erase_line();
  drawn_ = false;
}

BatchProgress::BatchProgress(int frames, int workers, bool enabled)
    : frames_(frames),
      fraction_(static_cast<size_t>(workers), 0.0),
      visible_(enabled && frames > 0 && isatty(STDERR_FILENO)),
      start_(std::chrono::steady_clock::now()) {}

BatchProgress::~BatchProgress() { clear(); }

void BatchProgress::update(int worker, int done_rows, int total_rows) {
  const std::lock_guard lock(mutex_);
  // worker indexes fraction_, so it must lie from 0 to workers - 1. A total of 0 keeps the
  // worker's previous fraction.
  if (total_rows > 0)
    fraction_[static_cast<size_t>(worker)] =
        static_cast<double>(done_rows) / total_rows;
  draw(false);
}

void BatchProgress::frame_over(int worker) {
  const std::lock_guard lock(mutex_);
  // Reset under the same lock that counts the frame, or the finished frame would count twice, once
  // in over_ and once as a fraction.
  fraction_[static_cast<size_t>(worker)] = 0;
  ++over_;
  draw(true);
}

void BatchProgress::print(const std::string& text) {
  const std::lock_guard lock(mutex_);
  if (drawn_) erase_line();
  // With drawn_ false, the next draw() skips the interval check and restores the bar below the
  // text at the next report.
  drawn_ = false;
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void BatchProgress::clear() {
  const std::lock_guard lock(mutex_);
  if (drawn_) erase_line();
  drawn_ = false;
}

// The caller must hold mutex_. It is not recursive, so locking it here would deadlock.
void BatchProgress::draw(bool force) {
  if (!visible_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && !force && now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  // Finished frames plus the parts under way: 3 over and two workers at 0.5 make 4 of 10 frames,
  // or 0.4. If that took 60 s, 60 * 0.6 / 0.4 = 90 s remain, shown as "1:30".
  double done = over_;
  for (double f : fraction_) done += f;
  const double fraction = done / frames_;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  std::string left = "--:--";
  if (fraction > 0) left = minutes_seconds(elapsed * (1 - fraction) / fraction);
  std::fprintf(stderr, "\rbatch [%s] %d/%d frames  %s left\x1b[K",
               bar_of(fraction).c_str(), over_, frames_, left.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace rawdev::tool
