// The pipeline fuzzers: geometry, the six settings, a parameter record and
// raw samples come from the fuzzer's bytes and are developed by sig_proc_ex
// in buffers of exactly the sizes the call may use, so that the sanitizers
// see any access past them. The output sits between guard zones that must
// stay untouched, every sample written must be 0..4095, the raw frame and
// the record must be left as they were and the progress callback must see
// the band sequence the geometry gives. The scalar copy of the pipeline
// must develop the same picture as the copy sig_proc_ex dispatched to, and
// so must the bands of a whole frame developed on three threads.
//
// Input layout (little-endian):
//   0   rows (32 bits; only the low 16 count, as in sig_proc_ex)
//   4   columns (likewise)
//   8   red_gain, blue_gain, sharpness_mode, tone_mode, exposure_gain,
//       saturation (32 bits each)
//   32  stop: the callback returns 0 on its stop-th call (0: never; 255: no
//       callback at all); from 128 to 254 the frame is also developed
//       through the checked API, stopping after band stop - 128, which must
//       give the same samples
//   33  the parameter record (656 or 1536 bytes, zero-padded)
//   ... raw samples, 16 bits each, repeated to fill the frame
// Frames are kept small so that each input runs in milliseconds: a width
// above max_columns or a height above max_rows is folded back into range,
// keeping the high 16 bits of the argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "entry/dispatch.hpp"
#include "fuzz/common/harness.hpp"
#include "rawdev/rawdev.h"
#include "rawdev/rawdev.hpp"
#include "rawdev/threads.hpp"

namespace rawdev::fuzz {

inline constexpr int max_columns = 96;
inline constexpr int max_rows = 48;
inline constexpr uint8_t no_callback = 255;
inline constexpr int16_t unwritten = -21846;
inline constexpr std::size_t guard_samples = 64;

struct develop_settings {
  uint32_t rows;
  uint32_t columns;
  int32_t values[6];
  uint8_t stop;
};

// Bands of ten output rows, the last one shorter, that a frame develops in.
inline int bands_of(int total_rows) { return (total_rows + 9) / 10; }

// The input that develop_one reads back as these arguments.
inline std::vector<uint8_t> encode_develop(const develop_settings& s,
                                           const std::vector<uint8_t>& record,
                                           const std::vector<int16_t>& raw) {
  output o;
  o.u32(s.rows);
  o.u32(s.columns);
  for (int32_t v : s.values) o.i32(v);
  o.u8(s.stop);
  o.append(record);
  for (int16_t sample : raw) o.u16(static_cast<uint16_t>(sample));
  return o.bytes;
}

struct progress_log {
  int stop;
  int calls = 0;
  int done_rows = 0;
  int total_rows = 0;
  bool in_order = true;
};

inline int log_progress(int done_rows, int total_rows, void* context) {
  auto& log = *static_cast<progress_log*>(context);
  ++log.calls;
  const int expected =
      log.calls * 10 < total_rows ? log.calls * 10 : total_rows;
  if (done_rows != expected || (log.calls > 1 && total_rows != log.total_rows))
    log.in_order = false;
  log.done_rows = done_rows;
  log.total_rows = total_rows;
  return log.calls == log.stop ? 0 : 1;
}

// Develops the frame again through rawdev::develop, stopping after band
// s.stop - 128 (0: never), and compares with the picture of sig_proc_ex in
// full (between its guard zones).
inline void develop_checked(int sensor_type, const develop_settings& s,
                            int rows, int columns,
                            const std::vector<int16_t>& raw,
                            const std::vector<uint8_t>& record,
                            const std::vector<int16_t>& full) {
  const std::span<const int16_t> picture =
      std::span(full).subspan(guard_samples, full.size() - 2 * guard_samples);
  std::vector<int16_t> out(picture.size(), unwritten);
  const int stop_band = s.stop - 128;
  int calls = 0;
  const result r = develop(static_cast<sensor>(sensor_type), raw, rows, columns,
                           {s.values[0], s.values[1], s.values[2], s.values[3],
                            s.values[4], s.values[5]},
                           std::as_bytes(std::span(record)), out,
                           [&](int, int) { return ++calls != stop_band; });
  const int bands = bands_of(r.total_rows);
  const bool stopped = stop_band >= 1 && stop_band <= bands;
  require(r.code == (stopped ? status::cancelled : status::ok),
          "the checked call succeeds unless stopped");
  require(
      r.done_rows == (stopped && stop_band * 10 < r.total_rows ? stop_band * 10
                                                               : r.total_rows),
      "the checked call reports the rows it finished");
  const std::size_t written =
      static_cast<std::size_t>(r.done_rows) * (columns - 16) * 3;
  for (std::size_t i = 0; i < out.size(); ++i)
    require(out[i] == (i < written ? picture[i] : unwritten),
            "the checked call writes what sig_proc_ex writes");
}

inline int develop_one(int sensor_type, const uint8_t* data, std::size_t size) {
  input in(data, size);
  develop_settings s{};
  s.rows = in.u32();
  s.columns = in.u32();
  for (int32_t& v : s.values) v = in.i32();
  s.stop = in.u8();
  const std::vector<uint8_t> record =
      in.block(record_bytes(static_cast<sensor>(sensor_type)));

  int columns = static_cast<int16_t>(s.columns & 0xFFFF);
  if (columns > max_columns) {
    columns = 17 + (columns - 17) % (max_columns - 16);
    s.columns = (s.columns & 0xFFFF0000u) | static_cast<uint32_t>(columns);
  }
  int rows = static_cast<int16_t>(s.rows & 0xFFFF);
  if (rows > max_rows) {
    rows %= max_rows + 1;
    s.rows = (s.rows & 0xFFFF0000u) | static_cast<uint32_t>(rows);
  }
  const bool type2 = sensor_type == RAWDEV_SENSOR_TYPE2;
  const bool refused = columns < 17 || (type2 && columns % 2 != 0);
  const int total_rows = output_rows(static_cast<sensor>(sensor_type), rows);
  const bool developed = !refused && total_rows > 0;

  // A refused call or one without output rows may read nothing: one sample
  // is all it gets.
  const std::size_t raw_samples =
      developed ? static_cast<std::size_t>(rows) * columns : 1;
  std::vector<int16_t> raw(raw_samples, 0);
  const std::size_t given = in.remaining() / 2;
  const uint8_t* samples = in.rest();
  for (std::size_t i = 0; given != 0 && i < raw_samples; ++i) {
    const std::size_t j = i % given;
    raw[i] = static_cast<int16_t>(samples[2 * j] | samples[2 * j + 1] << 8);
  }

  const std::size_t row_samples =
      developed ? static_cast<std::size_t>(columns - 16) * 3 : 0;
  const std::size_t out_samples =
      developed ? static_cast<std::size_t>(total_rows) * row_samples : 0;
  std::vector<int16_t> out(out_samples + 2 * guard_samples, unwritten);
  progress_log log{s.stop};
  const bool with_callback = s.stop != no_callback;
  const std::vector<int16_t> raw_before = raw;
  const std::vector<uint8_t> record_before = record;

  const int result = sig_proc_ex(
      raw.data(), static_cast<int>(s.rows), static_cast<int>(s.columns),
      s.values[0], s.values[1], s.values[2], s.values[3], s.values[4],
      s.values[5], record.data(), with_callback ? log_progress : nullptr, &log,
      out.data() + guard_samples, sensor_type);

  require(raw == raw_before && record == record_before,
          "the raw frame and the record are only read");
  std::vector<int16_t> scalar_out(out.size(), unwritten);
  progress_log scalar_log{s.stop};
  const int scalar_result = sig_proc_ex_with(
      target::scalar, raw.data(), static_cast<int>(s.rows),
      static_cast<int>(s.columns), s.values[0], s.values[1], s.values[2],
      s.values[3], s.values[4], s.values[5], record.data(),
      with_callback ? log_progress : nullptr, &scalar_log,
      scalar_out.data() + guard_samples, sensor_type);
  require(scalar_result == result && scalar_out == out &&
              scalar_log.calls == log.calls,
          "the scalar copy develops what the dispatched copy develops");
  for (std::size_t i = 0; i < guard_samples; ++i) {
    require(out[i] == unwritten, "nothing is written before the output");
    require(out[out.size() - 1 - i] == unwritten,
            "nothing is written after the output");
  }
  if (refused) {
    require(result == 0, "a refused call returns 0");
    require(log.calls == 0, "a refused call does not call back");
    return 0;
  }
  if (!developed) {
    require(result == 1, "a frame without output rows returns 1");
    require(log.calls == 0, "a frame without output rows does not call back");
    return 0;
  }
  const int bands = bands_of(total_rows);
  const bool stopped = with_callback && s.stop >= 1 && s.stop <= bands;
  require(result == (stopped ? 0 : 1), "the call returns 1 unless stopped");
  require(log.in_order, "the callback sees done_rows 10, 20, ... total");
  if (with_callback)
    require(log.calls == (stopped ? s.stop : bands),
            "the callback is called once per band until it stops");
  const int done_rows = with_callback ? log.done_rows : total_rows;
  const std::size_t written = static_cast<std::size_t>(done_rows) * row_samples;
  for (std::size_t i = 0; i < out_samples; ++i) {
    const int16_t sample = out[guard_samples + i];
    if (i < written)
      require(sample >= 0 && sample <= 4095, "output samples are 0..4095");
    else
      require(sample == unwritten, "rows after a stop are not written");
  }
  if (!stopped) {
    std::vector<int16_t> threaded_out(out.size(), unwritten);
    const int threaded_result = detail::develop_on_threads(
        3, raw.data(), static_cast<int>(s.rows), static_cast<int>(s.columns),
        {s.values[0], s.values[1], s.values[2], s.values[3], s.values[4],
         s.values[5]},
        record.data(), nullptr, nullptr, threaded_out.data() + guard_samples,
        sensor_type);
    require(threaded_result == 1 && threaded_out == out,
            "three threads develop the picture of sig_proc_ex");
  }
  if (with_callback && s.stop >= 128)
    develop_checked(sensor_type, s, rows, columns, raw, record, out);
  return 0;
}

}  // namespace rawdev::fuzz
