// rawdev for C++: a checked call over sig_proc_ex.
//
// rawdev::develop takes the raw frame, the parameter record and the output as
// spans that carry their sizes, checks every argument before anything is read
// or written, and says why it refused a call. A call it accepts runs the same
// pipeline as sig_proc_ex and writes exactly the same samples.
//
// The header is self-contained and needs only sig_proc_ex from the library.
#ifndef RAWDEV_RAWDEV_HPP
#define RAWDEV_RAWDEV_HPP

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201709L
#error "rawdev.hpp and threads.hpp need C++20 (-std=c++20, /std:c++20)"
#endif

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <type_traits>

#include "rawdev/development.hpp"
#include "rawdev/rawdev.h"

namespace rawdev {

enum class status {
  ok,
  cancelled,         // the progress function asked to stop
  out_of_memory,     // working memory could not be obtained
  invalid_argument,  // refused before anything was read or written
};

// The argument a refused call got wrong.
enum class argument {
  none,
  sensor_type,
  rows,
  columns,
  raw,
  params,
  out,
  threads,
};

// What is wrong with it.
enum class problem {
  none,
  out_of_range,  // value outside low..high
  odd,           // type-2 columns must be even
  too_small,     // buffer holds value elements, needs low
  overlaps_raw,  // the output buffer shares memory with the raw frame
  overlaps_params,
};

// Output rows of a frame of the given raw rows: rows - 3 for type 1, rows - 5
// for type 2: 0 or less for a frame without output rows (for rows above
// INT_MIN + 5; output_samples takes any rows).
constexpr int output_rows(sensor type, int rows) {
  return type == sensor::type2 ? rows - 5 : rows - 3;
}

// Smallest number of raw rows that gives one output row.
constexpr int min_rows(sensor type) { return type == sensor::type2 ? 6 : 4; }

// Bytes of the parameter record a sensor type reads.
constexpr std::size_t record_bytes(sensor type) {
  return type == sensor::type2 ? RAWDEV_TYPE2_PARAMS_SIZE
                               : RAWDEV_TYPE1_PARAMS_SIZE;
}

// Samples of the raw frame: rows x columns (0 for a negative dimension).
constexpr std::size_t raw_samples(int rows, int columns) {
  if (rows <= 0 || columns <= 0) return 0;
  return std::size_t(rows) * std::size_t(columns);
}

// Samples of the developed picture: output rows x (columns - 16) pixels of
// three samples (0 when the geometry gives no output).
constexpr std::size_t output_samples(sensor type, int rows, int columns) {
  if (rows < min_rows(type) || columns < min_columns) return 0;
  return std::size_t(output_rows(type, rows)) * std::size_t(columns - 16) * 3;
}

struct [[nodiscard]] result {
  status code = status::ok;
  // For invalid_argument: which argument, what is wrong, the value given (a
  // buffer's size in elements) and the range allowed (low..high) or, for a
  // buffer, the size needed (low).
  argument what = argument::none;
  problem why = problem::none;
  std::int64_t value = 0;
  std::int64_t low = 0;
  std::int64_t high = 0;
  sensor type = sensor::type1;
  // Output rows finished and written to out, of total_rows. When a call is
  // cancelled or runs out of memory, rows done_rows onward are not written.
  int done_rows = 0;
  int total_rows = 0;

  explicit operator bool() const noexcept { return code == status::ok; }

  // The outcome in words, e.g. "columns must be 17..32767, got 12".
  std::string message() const;
};

namespace detail {

inline std::string type_name(sensor type) {
  return type == sensor::type2 ? "type 2" : "type 1";
}

inline std::string buffer_name(argument what) {
  switch (what) {
    case argument::raw:
      return "raw frame";
    case argument::params:
      return "record";
    default:
      return "output buffer";
  }
}

inline result refuse(sensor type, argument what, problem why,
                     std::int64_t value, std::int64_t low = 0,
                     std::int64_t high = 0) {
  result r;
  r.code = status::invalid_argument;
  r.type = type;
  r.what = what;
  r.why = why;
  r.value = value;
  r.low = low;
  r.high = high;
  return r;
}

// Whether [a, a + a_bytes) and [b, b + b_bytes) share a byte.
inline bool overlap(const void* a, std::size_t a_bytes, const void* b,
                    std::size_t b_bytes) {
  const auto a0 = reinterpret_cast<std::uintptr_t>(a);
  const auto b0 = reinterpret_cast<std::uintptr_t>(b);
  return a_bytes != 0 && b_bytes != 0 && a0 < b0 + b_bytes && b0 < a0 + a_bytes;
}

// Shared state between develop and the callback it hands to sig_proc_ex.
template <typename Progress>
struct progress_state {
  Progress* progress = nullptr;  // nullptr: no progress function
  int done_rows = 0;
  bool stopped = false;
  std::exception_ptr error;
};

template <typename Progress>
int relay_progress(int done_rows, int total_rows, void* context) noexcept {
  auto& state = *static_cast<progress_state<Progress>*>(context);
  state.done_rows = done_rows;
  if (state.progress == nullptr) return 1;
#if defined(__cpp_exceptions) || defined(_CPPUNWIND)
  try {
#endif
    using answer = std::invoke_result_t<Progress&, int, int>;
    if constexpr (std::is_void_v<answer>) {
      std::invoke(*state.progress, done_rows, total_rows);
      return 1;
    } else {
      if (static_cast<bool>(
              std::invoke(*state.progress, done_rows, total_rows)))
        return 1;
    }
#if defined(__cpp_exceptions) || defined(_CPPUNWIND)
  } catch (...) {
    state.error = std::current_exception();
  }
#endif
  state.stopped = true;
  return 0;
}

struct no_progress {
  void operator()(int, int) const noexcept {}
};

// Runs a checked development: run(relay, state) calls the pipeline with the
// progress relay and its state and returns its 1 or 0, which becomes the
// result's code.
template <typename Progress, typename Run>
result run_checked(result r, Progress& progress, Run run) {
  using callable = std::remove_reference_t<Progress>;
  progress_state<callable> state;
  state.progress = &progress;
  // A null function pointer or an empty std::function is no progress function;
  // a function itself is never null.
  if constexpr (!std::is_function_v<callable> &&
                std::is_constructible_v<bool, callable&>) {
    if (!static_cast<bool>(progress)) state.progress = nullptr;
  }
  const int developed =
      run(&relay_progress<callable>, static_cast<void*>(&state));
  if (state.error) std::rethrow_exception(state.error);
  r.done_rows = state.done_rows;
  if (developed == 0)
    r.code = state.stopped ? status::cancelled : status::out_of_memory;
  return r;
}

}  // namespace detail

// A progress function: called as progress(done_rows, total_rows), returning
// something that converts to bool (false stops the development) or nothing.
template <typename F>
concept progress_function = std::invocable<F&, int, int> &&
    (std::is_void_v<std::invoke_result_t<F&, int, int>> ||
     std::convertible_to<std::invoke_result_t<F&, int, int>, bool>);

// Checks the arguments of a development without running it. Returns a result
// with code ok and total_rows set, or the first invalid argument, checked in
// this order:
//   sensor type   1 or 2;
//   columns       17..32767, and even for type 2 (an odd width would shift
//                 the colour mosaic from one raw row to the next);
//   rows          from the first that gives an output row (4 for type 1,
//                 6 for type 2) to 32767; a type-2 frame of 6 to 14 rows is
//                 developed as one band of rows - 5 rows;
//   params        at least 656 bytes for type 1, 1536 for type 2;
//   raw           at least rows x columns samples;
//   out           at least output_samples(type, rows, columns) samples, and
//                 sharing no memory with raw or params.
// Larger buffers are accepted; the samples past the picture are not touched.
// Unlike sig_proc_ex, rows and columns are used whole: 65539 rows is refused,
// not read as 3.
inline result check(sensor type, std::span<const std::int16_t> raw, int rows,
                    int columns, std::span<const std::byte> params,
                    std::span<const std::int16_t> out) {
  using detail::refuse;
  if (type != sensor::type1 && type != sensor::type2)
    return refuse(type, argument::sensor_type, problem::out_of_range,
                  static_cast<int>(type), 1, 2);
  if (columns < min_columns || columns > max_dimension)
    return refuse(type, argument::columns, problem::out_of_range, columns,
                  min_columns, max_dimension);
  if (type == sensor::type2 && columns % 2 != 0)
    return refuse(type, argument::columns, problem::odd, columns);
  if (rows < min_rows(type) || rows > max_dimension)
    return refuse(type, argument::rows, problem::out_of_range, rows,
                  min_rows(type), max_dimension);
  if (params.size() < record_bytes(type))
    return refuse(type, argument::params, problem::too_small,
                  static_cast<std::int64_t>(params.size()),
                  static_cast<std::int64_t>(record_bytes(type)));
  const std::size_t raw_needed = raw_samples(rows, columns);
  if (raw.size() < raw_needed)
    return refuse(type, argument::raw, problem::too_small,
                  static_cast<std::int64_t>(raw.size()),
                  static_cast<std::int64_t>(raw_needed));
  const std::size_t out_needed = output_samples(type, rows, columns);
  if (out.size() < out_needed)
    return refuse(type, argument::out, problem::too_small,
                  static_cast<std::int64_t>(out.size()),
                  static_cast<std::int64_t>(out_needed));
  const std::size_t out_bytes = out_needed * sizeof(std::int16_t);
  if (detail::overlap(out.data(), out_bytes, raw.data(),
                      raw_needed * sizeof(std::int16_t)))
    return refuse(type, argument::out, problem::overlaps_raw, 0);
  if (detail::overlap(out.data(), out_bytes, params.data(), record_bytes(type)))
    return refuse(type, argument::out, problem::overlaps_params, 0);
  result r;
  r.type = type;
  r.total_rows = output_rows(type, rows);
  return r;
}

// Develops one frame: checks the arguments as check() does, then runs the
// pipeline of the sensor type. progress, if given, is called on this thread
// after each band of output rows is written. The result is
//   ok              every output row is written;
//   cancelled       progress returned false (also after the last band);
//   out_of_memory   working memory ran out;
//   invalid_argument nothing was read or written.
// After cancelled or out_of_memory the first done_rows output rows are in out
// and the rest are untouched. If progress throws, the development stops after
// that band, its memory is released and the exception leaves develop.
template <progress_function Progress>
result develop(sensor type, std::span<const std::int16_t> raw, int rows,
               int columns, const settings& values,
               std::span<const std::byte> params, std::span<std::int16_t> out,
               Progress&& progress) {
  const result r = check(type, raw, rows, columns, params, out);
  if (!r) return r;
  return detail::run_checked(r, progress, [&](progress_fn relay, void* state) {
    return sig_proc_ex(raw.data(), rows, columns, values.red_gain,
                       values.blue_gain, values.sharpness_mode,
                       values.tone_mode, values.exposure_gain,
                       values.saturation, params.data(), relay, state,
                       out.data(), static_cast<int>(type));
  });
}

inline result develop(sensor type, std::span<const std::int16_t> raw, int rows,
                      int columns, const settings& values,
                      std::span<const std::byte> params,
                      std::span<std::int16_t> out) {
  return develop(type, raw, rows, columns, values, params, out,
                 detail::no_progress{});
}

inline std::string result::message() const {
  const auto number = [](std::int64_t v) { return std::to_string(v); };
  const std::string rows_done =
      " after " + number(done_rows) + " of " + number(total_rows) + " rows";
  switch (code) {
    case status::ok:
      return "developed " + number(total_rows) + " rows";
    case status::cancelled:
      return "cancelled" + rows_done;
    case status::out_of_memory:
      return "out of memory" + rows_done;
    case status::invalid_argument:
      break;
  }
  switch (why) {
    case problem::out_of_range: {
      const std::string range = number(low) + ".." + number(high);
      if (what == argument::sensor_type)
        return "sensor type must be 1 or 2, got " + number(value);
      if (what == argument::columns)
        return "columns must be " + range + ", got " + number(value);
      if (what == argument::threads)
        return "threads must be 0 or more, got " + number(value);
      return "rows must be " + range + " for " + detail::type_name(type) +
             ", got " + number(value);
    }
    case problem::odd:
      return "columns must be even for type 2, got " + number(value);
    case problem::too_small: {
      const std::string unit = what == argument::params ? " bytes" : " samples";
      const std::string needs = what == argument::params
                                    ? ", " + detail::type_name(type) + " needs "
                                    : ", needs ";
      return detail::buffer_name(what) + " holds " + number(value) + unit +
             needs + number(low);
    }
    case problem::overlaps_raw:
      return "output buffer overlaps the raw frame";
    case problem::overlaps_params:
      return "output buffer overlaps the record";
    case problem::none:
      break;
  }
  return "invalid argument";
}

}  // namespace rawdev

#endif  // RAWDEV_RAWDEV_HPP
