#include "tools/progress.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace rawdev::tool {
namespace {

volatile std::sig_atomic_t interrupt_flag = 0;

extern "C" void on_interrupt(int) { interrupt_flag = 1; }

std::string minutes_seconds(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

void catch_interrupts() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
}

bool interrupted() { return interrupt_flag != 0; }

ProgressBar::ProgressBar(std::string label, bool enabled)
    : label_(std::move(label)),
      visible_(enabled && isatty(STDERR_FILENO)),
      start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() { clear(); }

int ProgressBar::callback(int done_rows, int total_rows, void* context) {
  auto* bar = static_cast<ProgressBar*>(context);
  if (bar->visible_) bar->draw(done_rows, total_rows);
  return interrupted() ? 0 : 1;
}

void ProgressBar::draw(int done_rows, int total_rows) {
  constexpr int kWidth = 30;
  if (total_rows <= 0) return;
  // A frame of many narrow bands would otherwise redraw faster than anyone
  // reads; the last report is always drawn.
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && done_rows < total_rows &&
      now - last_draw_ < std::chrono::milliseconds(50))
    return;
  last_draw_ = now;
  const double fraction = static_cast<double>(done_rows) / total_rows;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double rate = elapsed > 0 ? done_rows / elapsed : 0;
  const int filled = static_cast<int>(fraction * kWidth);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kWidth, '.');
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
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace rawdev::tool
