// Whole frames for the entry-point tests: raw samples, parameter records and
// output buffers of a chosen geometry, filled from a seed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "rawdev/development.hpp"
#include "rawdev/rawdev.h"

namespace rawdev::test {

// Output samples are 0..4095, so this value marks a sample never written.
inline constexpr int16_t unwritten = -21846;

// xorshift64*: the same sequence on every platform.
class sequence {
 public:
  // Doubling the seed and adding one makes the first state odd, so it cannot be zero; a zero state
  // would stay zero through all the shifts below.
  explicit sequence(uint64_t seed) : state_(seed * 2 + 1) {}
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }

 private:
  uint64_t state_;
};

struct frame {
  int sensor_type;
  int rows;
  int columns;
  int red_gain, blue_gain, sharpness_mode, tone_mode, exposure_gain, saturation;
  std::vector<int16_t> raw;
  std::vector<uint8_t> params;

  // The six settings, as the checked API and the drivers take them.
  rawdev::settings values() const {
    return {red_gain,  blue_gain,     sharpness_mode,
            tone_mode, exposure_gain, saturation};
  }
  int output_rows() const { return rows - (sensor_type == 2 ? 5 : 3); }
  std::size_t output_row_samples() const {
    return static_cast<std::size_t>(columns - 16) * 3;
  }
  std::size_t output_samples() const {
    return static_cast<std::size_t>(output_rows()) * output_row_samples();
  }
  std::vector<int16_t> blank_output() const {
    return std::vector<int16_t>(output_samples(), unwritten);
  }
};

// Little-endian fields written into a zeroed record.
class record_writer {
 public:
  explicit record_writer(std::size_t size) : bytes_(size, 0) {}
  // The other writers end here. Only the low eight bits of v are kept, and at() throws for an
  // offset past the record.
  void byte(std::size_t at, uint32_t v) { bytes_.at(at) = uint8_t(v); }
  // Low byte first, negatives in two's complement: -64 becomes the bytes C0 FF.
  void half(std::size_t at, int32_t v) {
    byte(at, uint32_t(v));
    byte(at + 1, uint32_t(v) >> 8);
  }
  void word(std::size_t at, int32_t v) {
    half(at, int32_t(uint32_t(v) & 0xFFFF));
    half(at + 2, int32_t(uint32_t(v) >> 16));
  }
  // Bits lo..hi of the word at at, holding v (two's complement if negative).
  void bits(std::size_t at, int lo, int hi, int32_t v) {
    // The one is shifted in 64 bits because a field may be the whole word: bits 0..31 need a shift
    // by 32, which a 32-bit type does not define.
    const uint32_t mask = uint32_t((uint64_t{1} << (hi - lo + 1)) - 1);
    uint32_t w = 0;
    // Reads the word back first, so that fields sharing it can be set one by one. In type1_record
    // the three fields of the word at 108 (48, 62 << 12 and 1 << 24) together make 0103E030.
    for (int i = 0; i < 4; ++i) w |= uint32_t(bytes_.at(at + i)) << (8 * i);
    w = (w & ~(mask << lo)) | ((uint32_t(v) & mask) << lo);
    word(at, int32_t(w));
  }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// A type-1 record for ideal magenta, green, yellow and cyan filters, with
// moderate smoothing, sharpening and colour knees.
inline std::vector<uint8_t> type1_record() {
  record_writer w(RAWDEV_TYPE1_PARAMS_SIZE);
  w.word(0, 1);
  w.word(4, 256);
  w.word(20, 255);
  w.word(28, 3000);
  for (int k = 0; k < 4; ++k) w.byte(32 + k, 200);
  w.half(48, 40);
  w.half(50, 1);
  w.half(52, 32);
  w.half(54, 1);
  w.word(56, 2);
  w.bits(108, 0, 11, 48);
  w.bits(108, 12, 17, 62);
  w.bits(108, 24, 31, 1);
  w.bits(112, 0, 11, 48);
  w.word(124, 306);
  w.word(128, 601);
  w.word(132, 117);
  w.word(152, 1);
  w.half(158, 2);
  w.half(162, 2);
  w.word(168, 2);
  const int16_t fields[][2] = {{172, 32},  {174, 3},  {180, 48}, {182, 1},
                               {184, 96},  {186, 96}, {188, 16}, {190, 3},
                               {192, 960}, {194, 2}};
  for (const auto& f : fields) w.half(std::size_t(f[0]), f[1]);
  w.word(200, 2);
  const int tones[][2] = {{64, 0}, {64, 63}, {40, 0}, {64, 96}, {0, 0}};
  for (int p = 0; p < 5; ++p) {
    // Each entry is eight bytes and holds its pair twice, second number first: {64, 63} is stored
    // as 63, 64, 63, 64.
    const std::size_t at = std::size_t(256 + 8 * p);
    w.half(at + 2, tones[p][0]);
    w.half(at, tones[p][1]);
    w.half(at + 6, tones[p][0]);
    w.half(at + 4, tones[p][1]);
  }
  const int sharpen[][3] = {{8, 8, 6}, {4, 4, 3}, {12, 12, 10}, {16, 16, 14}};
  for (int p = 0; p < 4; ++p)
    for (int g = 0; g < 3; ++g)
      w.half(std::size_t(428 + 12 * p + 4 * g), sharpen[p][g]);
  // Two blocks with equal contents, 80 bytes each: the first ends where the second starts, and the
  // second ends at 636, where the next fields begin.
  for (std::size_t block : {476u, 556u}) {
    w.half(block + 0, 3);
    w.half(block + 4, 960);
    w.half(block + 8, 15);
    w.half(block + 12, 800);
    w.half(block + 14, 1);
    for (std::size_t k = 0; k < 4; ++k) {
      w.byte(block + 16 + k, 128);
      w.byte(block + 20 + k, 16);
      w.byte(block + 24 + k, 16);
    }
    const int matrix[9] = {128, 192, -64, 128, 64, 64, 128, -64, 192};
    for (std::size_t i = 0; i < 9; ++i)
      w.bits(block + 28 + 4 * i, 0, 31, matrix[i]);
    // Offsets 36 and 56 are entries 2 and 7 of the matrix just written, and this replaces their
    // low ten bits. The values agree at -64; change both places together.
    w.bits(block + 36, 0, 9, -64);
    w.bits(block + 56, 0, 9, -64);
    w.bits(block + 64, 0, 7, -43);
    w.half(block + 68, 128);
    w.half(block + 72, 128);
    w.bits(block + 76, 0, 7, -21);
  }
  w.half(636, 200);
  w.half(640, 50);
  w.half(644, 200);
  w.half(648, 50);
  return w.take();
}

// A type-2 record: black 64, greens at unity, median pre-filter, false-colour
// median, identity segment curves and colour matrix, moderate sharpening and
// 1-2-1 chroma filters.
inline std::vector<uint8_t> type2_record() {
  record_writer w(RAWDEV_TYPE2_PARAMS_SIZE);
  w.half(720, 3);
  for (std::size_t k = 0; k < 4; ++k) w.byte(8 + k, 64);
  w.half(14, 512);
  w.half(16, 512);
  w.half(28, 4031);
  w.bits(20, 1, 1, 1);
  w.bits(56, 0, 0, 1);
  w.half(92, 16);
  w.bits(88, 0, 8, 32);
  w.bits(88, 16, 19, 4);
  w.byte(76, 8);
  w.byte(78, 16);
  w.bits(80, 0, 9, 24);
  w.bits(80, 16, 20, 8);
  w.half(84, 8);
  w.half(36, 1);
  w.half(64, 8);
  w.half(66, 16);
  w.half(68, 4);
  w.half(70, 16);
  w.bits(96, 0, 3, 8);
  w.bits(96, 8, 11, 8);
  w.bits(96, 16, 20, 2);
  w.bits(232, 0, 8, 48);
  w.bits(232, 16, 20, 4);
  w.bits(32, 0, 6, 48);
  // The identity segment curve: 21 points, in units of 4.
  int curve[21];
  // The points rise in steps of 128, then 256, then 128 again: points 8, 19 and 21 are 1024, 3840
  // and 4096, stored as 256, 960 and 1024.
  for (int s = 1; s <= 21; ++s)
    curve[s - 1] = (s <= 8    ? 128 * s
                    : s <= 19 ? 1024 + 256 * (s - 8)
                              : 3840 + 128 * (s - 19)) /
                   4;
  // Packs points 1 to 20 two to a word, over 40 bytes from at. Point 21 is 1024, one more than ten
  // bits can hold, so it goes into a half of its own, whose distance from the others varies by
  // curve.
  const auto put_curve = [&](std::size_t at, std::size_t at21) {
    for (std::size_t i = 0; i < 10; ++i) {
      w.bits(at + 4 * i, 0, 9, curve[2 * i]);
      w.bits(at + 4 * i, 16, 25, curve[2 * i + 1]);
    }
    w.half(at21, curve[20]);
  };
  put_curve(100, 224);
  put_curve(140, 228);
  const int tones[][2] = {{64, 0}, {48, 0}, {64, 63}, {40, 0}, {0, 0}};
  for (std::size_t g = 0; g < 5; ++g) {
    // A group fills its 96 bytes: two values, a curve at 8 with its last point at 48, and another
    // at 52 with its last point at 92.
    const std::size_t at = 768 + 96 * g;
    w.half(at, tones[g][0]);
    w.half(at + 4, tones[g][1]);
    put_curve(at + 8, at + 48);
    put_curve(at + 52, at + 92);
  }
  w.byte(180, 128);
  w.byte(185, 128);
  w.byte(190, 128);
  w.half(192, 306);
  w.half(196, 601);
  w.half(200, 117);
  // The mask in bits keeps a negative value inside its field: -86 becomes 3AA, and with 256 above
  // it the word is 010003AA.
  w.bits(204, 0, 9, -86);
  w.bits(204, 16, 28, 256);
  w.bits(208, 0, 12, 256);
  w.bits(208, 16, 25, -42);
  w.half(220, 1);
  const int sharpen[][12] = {{16, 1, 8, 1, 8, 1, 32, 4, 32, 4, 96, 96},
                             {8, 1, 4, 1, 4, 1, 32, 4, 32, 4, 64, 64},
                             {28, 1, 14, 1, 14, 1, 48, 4, 48, 4, 160, 160}};
  // Each row is split over two tables, its first six numbers going to the one at 1408 and its last
  // six to the one at 1488.
  for (std::size_t p = 0; p < 3; ++p)
    for (std::size_t i = 0; i < 6; ++i) {
      w.half(1408 + 12 * p + 2 * i, sharpen[p][i]);
      w.half(1488 + 12 * p + 2 * i, sharpen[p][6 + i]);
    }
  const int16_t fields[][2] = {
      {408, 8},    {410, 1},    {412, 16},   {414, 1},    {420, 8},
      {422, 1},    {708, 32},   {710, 4},    {712, 32},   {714, 4},
      {716, 96},   {718, 96},   {416, 8},    {418, 1},    {468, 32},
      {470, 4},    {472, 32},   {474, 4},    {488, 96},   {490, 96},
      {476, 8},    {436, 16},   {438, 3},    {440, 960},  {442, 2},
      {444, 15},   {424, 32},   {426, 3},    {432, 96},   {434, 1},
      {452, 384},  {454, 4},    {456, 384},  {458, 4},    {460, 384},
      {462, 4},    {464, 384},  {466, 4},    {1472, 3},   {1474, 3},
      {1478, 200}, {1480, 960}, {1482, 960}, {1456, 100}, {1458, 100},
      {1462, 100}, {448, 2},    {496, 1},    {524, 1},    {526, 1}};
  for (const auto& f : fields) w.half(std::size_t(f[0]), f[1]);
  w.bits(504, 16, 21, 1);
  w.bits(508, 24, 29, 1);
  w.bits(512, 8, 11, 1);
  w.bits(512, 16, 19, 1);
  w.bits(516, 16, 19, 1);
  w.bits(516, 24, 27, 1);
  return w.take();
}

// A frame of smooth gradients with noise (samples 0..4095) and settings near
// their neutral values, both picked by seed, with the record above.
inline frame make_frame(int sensor_type, int rows, int columns, uint64_t seed) {
  // Settings and samples come from one sequence in a fixed order, so an added or moved draw
  // changes the later values for every seed.
  sequence random(seed);
  frame f{sensor_type, rows, columns, 0, 0, 0, 0, 0, 0, {}, {}};
  const bool type2 = sensor_type == 2;
  f.red_gain = (type2 ? 320 : 160) + static_cast<int>(random.next() % 64);
  f.blue_gain = (type2 ? 320 : 160) + static_cast<int>(random.next() % 64);
  f.sharpness_mode = static_cast<int>(random.next() % 6);
  f.tone_mode = static_cast<int>(random.next() % 7);
  f.exposure_gain = 224 + static_cast<int>(random.next() % 64);
  f.saturation = type2 ? 256 : 128;
  f.raw.resize(static_cast<std::size_t>(rows) * columns);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      // The ramp wraps at 3000 to leave room for the rest: at most 2999 + 511 + 300 = 3810, inside
      // 0..4095. With seed 100, row 1 and column 2 give 37 + 46 + 303 = 386, and the odd r + c
      // adds 300 before noise.
      const int smooth =
          (r * 37 + c * 23 + static_cast<int>(seed % 97) * 101) % 3000;
      const int noise = static_cast<int>(random.next() % 512);
      f.raw[static_cast<std::size_t>(r) * columns + c] =
          static_cast<int16_t>(smooth + noise + ((r + c) % 2) * 300);
    }
  f.params = type2 ? type2_record() : type1_record();
  return f;
}

// Develops f through sig_proc_ex into out.
inline int develop(const frame& f, int16_t* out, progress_fn progress = nullptr,
                   void* progress_context = nullptr) {
  return sig_proc_ex(f.raw.data(), f.rows, f.columns, f.red_gain, f.blue_gain,
                     f.sharpness_mode, f.tone_mode, f.exposure_gain,
                     f.saturation, f.params.data(), progress, progress_context,
                     out, f.sensor_type);
}

// Whether out holds the first done_rows rows of full, the picture of f, and
// after them, band by band (ten rows, the last band the remainder), either
// that band of full or nothing but unwritten samples: never part of a band.
inline bool rows_then_whole_bands(const frame& f,
                                  const std::vector<int16_t>& out,
                                  const std::vector<int16_t>& full,
                                  int done_rows) {
  const std::size_t row = f.output_row_samples();
  const std::size_t kept = static_cast<std::size_t>(done_rows) * row;
  if (!std::equal(out.begin(), out.begin() + kept, full.begin())) return false;
  // Bands are counted from done_rows, which therefore has to lie on a band boundary. With 44
  // output rows and done_rows 20 they are rows 20..29, 30..39 and 40..43.
  for (std::size_t first = kept; first < out.size(); first += 10 * row) {
    const std::size_t last = std::min(first + 10 * row, out.size());
    const bool whole = std::equal(out.begin() + first, out.begin() + last,
                                  full.begin() + first);
    const bool untouched =
        std::all_of(out.begin() + first, out.begin() + last,
                    [](int16_t s) { return s == unwritten; });
    // A band that mixes picture and unwritten samples matches neither case, as unwritten lies
    // outside the range of picture samples.
    if (!whole && !untouched) return false;
  }
  return true;
}

// The picture of f developed on its own.
inline std::vector<int16_t> reference_output(const frame& f) {
  // Starting from blank_output, a sample that develop leaves alone stays out of range instead of
  // passing for a plausible zero.
  std::vector<int16_t> out = f.blank_output();
  develop(f, out.data());
  return out;
}

}  // namespace rawdev::test
