// Whole type-1 frames for the driver and entry-point tests: a parameter record
// whose stages all do visible work, random raw samples, and a callback that
// records what it was told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/memory.hpp"

namespace rawdev::fixture {

// Output samples are 0..4095, so this marks a sample no band has written.
inline constexpr int16_t kUnwritten = -12345;

class type1_record {
 public:
  type1_record() : bytes_(656, 0) {
    word(12, 3);            // column and row phase 1
    word(20, 255);          // clip level 4095
    word(28, 2047);         // colour-difference limit
    word(32, 0x40404040);   // colour knees at 2567
    halves(48, 1, 40);      // luma step: mode 1 from 40
    halves(52, 2, 30);      // second colour step: mode 2 from 30
    word(56, 3);            // chroma smoothing kernel
    word(100, 0x00020301);  // primary offsets
    halves(256, 64, 10);    // tone preset 0: luma curve, roll-off
    halves(260, 48, 0);     // tone preset 0: colour curve
    word(124, 306);         // luma weights, 1/1024
    word(128, 601);
    word(132, 117);
    word(152, 1);        // colour-difference coring 16
    halves(156, 1, 40);  // sharpening preset 1
    halves(160, 1, 30);
    word(164, 20);
    halves(428, 0, 24);  // sharpening preset 0
    halves(432, 0, 16);
    halves(436, 0, 12);
    halves(172, 1, 200);    // dark colour knee
    halves(180, 2, 64);     // colour edge attenuation
    halves(184, 100, 120);  // red colour-difference half knees
    halves(188, 1, 150);    // sharpening knees
    halves(192, 2, 3600);
    word(200, 2);  // final colour kernel
    word(204, 1);  // final luma mean
    for (const int block : {476, 556}) {
      word(block + 0, 1);            // bright colour mode
      word(block + 4, 3000);         // bright colour knee
      word(block + 8, 4000);         // luma ceiling
      halves(block + 12, 2, 200);    // detail bright knee
      word(block + 16, 0x907880A0);  // colour gains
      word(block + 20, 0x10141210);  // first colour-difference weights
      word(block + 24, 0x0E101210);  // second colour-difference weights
      word(block + 28, 256);
      word(block + 32, 90);
      word(block + 36, 40);
      word(block + 40, 256);
      word(block + 44, 30);
      word(block + 48, 30);
      word(block + 52, 256);
      word(block + 56, 1000);  // -24 as a 10-bit field
      word(block + 60, 100);
      word(block + 64, 0xF0);  // -16 as an 8-bit field
      word(block + 68, 120);
      word(block + 72, 110);
      word(block + 76, 0xF8);  // -8 as an 8-bit field
    }
  }

  type1_record& word(int offset, uint32_t value) {
    for (int k = 0; k < 4; ++k)
      bytes_[static_cast<std::size_t>(offset + k)] =
          static_cast<uint8_t>(value >> (8 * k));
    return *this;
  }
  type1_record& halves(int offset, uint32_t high, uint32_t low) {
    return word(offset, high << 16 | (low & 0xFFFF));
  }
  const void* data() const { return bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
};

// rows x columns samples in 0..1023 (mid-tones after development) from a
// fixed linear congruential sequence, so every run sees the same frame.
inline std::vector<int16_t> random_raw(int rows, int columns,
                                       uint32_t seed = 1) {
  std::vector<int16_t> raw(static_cast<std::size_t>(rows) *
                           static_cast<std::size_t>(columns));
  uint32_t state = seed;
  for (int16_t& s : raw) {
    state = state * 1664525u + 1013904223u;
    s = static_cast<int16_t>(state >> 22);
  }
  return raw;
}

struct progress_call {
  int done_rows, total_rows;
  void* context;
  long allocations;  // attempted by the call so far
  bool operator==(const progress_call&) const = default;
};

// Records every callback; returns 0 on the call numbered stop_at (0-based).
struct progress_log {
  std::vector<progress_call> calls;
  long stop_at = -1;

  static int record(int done_rows, int total_rows, void* context) {
    auto* log = static_cast<progress_log*>(context);
    log->calls.push_back({done_rows, total_rows, context,
                          rawdev::testing::allocations_attempted()});
    return static_cast<long>(log->calls.size()) - 1 == log->stop_at ? 0 : 1;
  }
};

}  // namespace rawdev::fixture
