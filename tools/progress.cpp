#include "tools/progress.hpp"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "fileio/output_file.hpp"

namespace rawdev::tool {
namespace {

using namespace std::chrono_literals;

// Whether the reason of the stop has been printed.
std::atomic<bool> stop_reported = false;

// The objects below are never destroyed: the signal thread may use them
// while the process exits.
struct StopNote {
  std::mutex mutex;
  std::function<std::string()> note;
};

StopNote& stop_note() {
  static StopNote* note = new StopNote;
  return *note;
}

std::string stop_note_text() {
  StopNote& s = stop_note();
  const std::lock_guard lock(s.mutex);
  return s.note ? s.note() : std::string();
}

// Held while a bar is drawn or erased or a line printed under it; the
// signal thread takes it last and keeps it, so no bar is drawn after its
// message.
std::timed_mutex& terminal() {
  static std::timed_mutex* mutex = new std::timed_mutex;
  return *mutex;
}
// Whether a bar is on the terminal's line now.
bool bar_shown = false;

const char* stop_word(int signal) {
  switch (signal) {
    case SIGTERM:
      return "terminated";
    case SIGHUP:
      return "hung up";
    default:
      return "cancelled";
  }
}

[[noreturn]] void end_at_once(int signal) {
  remove_temporary_files_for_exit();
  if (!stop_reported.exchange(true)) {
    std::string text = std::string("rawdev: ") + stop_word(signal);
    text += stop_note_text();
    text += '\n';
    // A thread blocked writing to a full terminal must not keep the message
    // back for ever.
    if (terminal().try_lock_for(200ms) && bar_shown) text.insert(0, "\r\x1b[K");
    for (size_t done = 0; done < text.size();) {
      const ssize_t n =
          write(STDERR_FILENO, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  std::fflush(stdout);
  _exit(128 + signal);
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

// Draws a bar's line over the last, with terminal() held. The line is cut
// to the terminal's width, less its last column (writing there makes some
// terminals wrap): a line that wraps leaves its first part on the screen at
// each redraw.
void draw_line(std::string line) {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 &&
      line.size() >= size.ws_col)
    line.resize(size.ws_col - 1u);
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
  bar_shown = true;
}

// With terminal() held.
void erase_line() {
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  bar_shown = false;
}

}  // namespace

void catch_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
      for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        if (signal == SIGINT && !interrupt()) continue;
        end_at_once(signal);
      }
    }).detach();
  });
}

void set_stop_note(std::function<std::string()> note) {
  StopNote& s = stop_note();
  const std::lock_guard lock(s.mutex);
  s.note = std::move(note);
}

void report_cancelled() {
  if (stop_reported.exchange(true)) return;
  const std::string text = "rawdev: cancelled" + stop_note_text() + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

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
  const double rate = elapsed > 0 ? done_rows / elapsed : 0;
  const std::string bar = bar_of(fraction);
  std::string left = "--:--";
  if (rate > 0) left = minutes_seconds((total_rows - done_rows) / rate);
  char counts[96];
  std::snprintf(counts, sizeof counts, "%d/%d rows  %.0f rows/s  %s left",
                done_rows, total_rows, rate, left.c_str());
  const std::lock_guard terminal_lock(terminal());
  draw_line(label_ + " [" + bar + "] " + counts);
  drawn_ = true;
}

void ProgressBar::clear() {
  if (!drawn_) return;
  const std::lock_guard terminal_lock(terminal());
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
  const std::lock_guard terminal_lock(terminal());
  if (drawn_) erase_line();
  drawn_ = false;
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void BatchProgress::clear() {
  const std::lock_guard lock(mutex_);
  const std::lock_guard terminal_lock(terminal());
  if (drawn_) erase_line();
  drawn_ = false;
}

void BatchProgress::draw(bool force) {
  if (!visible_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && !force && now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  double done = over_;
  for (double f : fraction_) done += f;
  const double fraction = done / frames_;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  std::string left = "--:--";
  if (fraction > 0) left = minutes_seconds(elapsed * (1 - fraction) / fraction);
  char counts[64];
  std::snprintf(counts, sizeof counts, "%d/%d frames  %s left", over_, frames_,
                left.c_str());
  const std::lock_guard terminal_lock(terminal());
  draw_line("batch [" + bar_of(fraction) + "] " + counts);
  drawn_ = true;
}

}  // namespace rawdev::tool
