// rawdev.develop: a numpy frame through the checked API, with the GIL
// released while the pipeline runs and Python's progress function and
// signal handlers called between bands.

#include <algorithm>
#include <bit>
#include <climits>
#include <optional>
#include <span>
#include <string>

#include "binding.hpp"
#include "rawdev/threads.hpp"

namespace rawdev::python {

namespace {

// A native-order 16-bit integer dtype of the given kind ('i' or 'u').
bool is_native_16(const py::dtype& dtype, char kind) {
  constexpr char native =
      std::endian::native == std::endian::little ? '<' : '>';
  // NumPy marks native order with '=' and uses '|' where order does not apply; this machine's own
  // explicit mark is accepted as well.
  const char order = dtype.byteorder();
  return dtype.kind() == kind && dtype.itemsize() == 2 &&
         (order == '=' || order == '|' || order == native);
}

std::string shape_text(const py::array& a) {
  std::string text = "(";
  for (py::ssize_t k = 0; k < a.ndim(); ++k) {
    if (k > 0) text += ", ";
    text += std::to_string(a.shape(k));
  }
  // A single dimension gets Python's trailing comma, so five elements read "(5,)" and a 4 by 6
  // array "(4, 6)".
  return text + (a.ndim() == 1 ? ",)" : ")");
}

int dimension_of(py::ssize_t n) {
  // Clamped, not just cast: a length of 4294967396 would wrap to 100 and look like a valid
  // dimension, while INT_MAX is still refused as too large.
  return static_cast<int>(std::min<py::ssize_t>(n, INT_MAX));
}

// The raw frame as an array of 16-bit samples the library can read in place.
py::array raw_frame_of(py::handle raw_obj) {
  // ensure also converts sequences such as nested lists. On failure it clears the Python error and
  // returns a null array, hence the test below.
  py::array raw = py::array::ensure(raw_obj);
  if (!raw)
    throw py::type_error("raw must be a 2-D array of int16 or uint16 samples");
  if (raw.ndim() != 2)
    throw py::value_error("raw must be a 2-D array (rows, columns), got " +
                          std::to_string(raw.ndim()) +
                          (raw.ndim() == 1 ? " dimension" : " dimensions"));
  // The type is tested before samples_of, which changes byte order and layout but keeps kind and
  // size. Other types are refused, not converted, so no value is silently cut to 16 bits.
  const py::dtype dtype = raw.dtype();
  if ((dtype.kind() != 'i' && dtype.kind() != 'u') || dtype.itemsize() != 2)
    throw py::value_error(
        "raw must hold int16 or uint16 samples, got " + text_of(dtype) +
        " (numpy.clip(raw, 0, 4095).astype(numpy.uint16) converts it)");
  py::array samples = samples_of(raw);
  if (dtype.kind() == 'i') return samples;
  // Unsigned samples above 4095 are white, as the tool reads them; the
  // library would read 32768 and above as negative. Copied only when needed.
  const auto* data = static_cast<const uint16_t*>(samples.data());
  const std::span<const uint16_t> values(data,
                                         static_cast<size_t>(samples.size()));
  // This scan decides whether a copy is needed: a frame with no sample above 4095 is returned as
  // samples_of gave it, which may be the caller's own memory.
  if (std::ranges::all_of(values, [](uint16_t v) { return v <= 4095; }))
    return samples;
  // The clamped samples go to a new array because samples may be the caller's array, which must
  // stay unchanged. A sample of 5000 becomes 4095 there, and 4095 stays as it is.
  py::array_t<uint16_t> white({samples.shape(0), samples.shape(1)});
  std::ranges::transform(values, white.mutable_data(), [](uint16_t v) {
    return std::min<uint16_t>(v, 4095);
  });
  return white;
}

// The caller's output array, checked against the picture's shape.
py::array output_of(py::handle out_obj, int rows, int columns) {
  // Unlike raw, out is never converted: a converted copy would receive the picture and leave the
  // caller's array untouched. Whatever does not fit exactly is therefore an error.
  if (!py::isinstance<py::array>(out_obj))
    throw py::type_error("out must be a numpy array or None");
  py::array out = py::reinterpret_borrow<py::array>(out_obj);
  const std::string wanted =
      "(" + std::to_string(rows) + ", " + std::to_string(columns) + ", 3)";
  if (!is_native_16(out.dtype(), 'u'))
    throw py::value_error("out must be a uint16 array, got " +
                          text_of(out.dtype()));
  if (out.ndim() != 3 || out.shape(0) != rows || out.shape(1) != columns ||
      out.shape(2) != 3)
    throw py::value_error("out must have shape " + wanted +
                          " for this frame, got " + shape_text(out));
  // The picture is written through one flat span over the array's memory, so rows and channels
  // must lie packed with no strides between them.
  if (!(out.flags() & py::array::c_style) ||
      !(out.flags() & py::detail::npy_api::NPY_ARRAY_ALIGNED_))
    throw py::value_error("out must be C-contiguous and aligned");
  if (!out.writeable()) throw py::value_error("out must be writable");
  return out;
}

// The library's progress function: with the GIL held, runs Python's signal
// handlers, then the caller's progress function. A raised exception stops
// the development and is kept for the caller.
struct progress_relay {
  py::object progress;  // None: only the signal handlers
  // Filled at most by the call that stops the development; develop reads it once the library has
  // returned.
  std::optional<py::error_already_set> error;

  bool operator()(int done_rows, int total_rows) {
    // The library runs with the GIL released, so it must be taken before anything below touches a
    // Python object. Errors are stored and answered with false, so no Python exception has to
    // unwind through the library.
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) {
      // Constructing error_already_set with no arguments takes over the Python error that the
      // signal handler left pending.
      error.emplace();
      return false;
    }
    if (progress.is_none()) return true;
    try {
      const py::object answer = progress(done_rows, total_rows);
      // None means go on, so a progress function without a return statement does not stop the
      // development. Other answers count by their truth value: 0 stops, 1 goes on.
      if (answer.is_none()) return true;
      const int truth = PyObject_IsTrue(answer.ptr());
      // Testing the truth can itself raise, as it does for a numpy array of several elements; the
      // throw sends that error to the handler below, which keeps it like one from progress.
      if (truth < 0) throw py::error_already_set();
      return truth != 0;
    } catch (py::error_already_set& e) {
      error.emplace(std::move(e));
      return false;
    }
  }
};

// Every argument is converted and checked while the GIL is held; the library then works on plain
// spans. The arrays and the record behind those spans are locals here, so they stay alive until
// the library returns.
py::array develop(py::handle raw_obj, py::handle record_obj,
                  py::handle sensor_obj, const scalar_arguments& scalars,
                  py::object progress, py::handle threads_obj,
                  py::handle out_obj) {
  const sensor type = sensor_of(int32_of(sensor_obj, "sensor"));
  const int threads = int32_of(threads_obj, "threads");
  if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
    throw py::type_error("progress must be callable or None");
  const py::array raw = raw_frame_of(raw_obj);
  const std::vector<uint8_t> record = record_of(record_obj, type);
  const settings values = scalars.resolve(type);

  const int rows = dimension_of(raw.shape(0));
  const int columns = dimension_of(raw.shape(1));
  // Both accepted types are read as int16. For uint16 this changes no value, since raw_frame_of
  // has limited those samples to 4095; int16 samples pass with whatever sign they have.
  const std::span<const std::int16_t> raw_samples(
      static_cast<const std::int16_t*>(raw.data()),
      static_cast<std::size_t>(raw.size()));
  const std::span<const std::byte> params = std::as_bytes(std::span(record));

  // Everything but the output first, so that a malformed frame is reported
  // as such and no output is allocated for it.
  const result frame = check(type, raw_samples, rows, columns, params, {});
  if (!frame && frame.what != argument::out)
    throw py::value_error(frame.message());
  const int out_rows = output_rows(type, rows);
  // The frame has passed the check by now, so columns - 16 is a positive size. A frame 100 columns
  // wide gives a picture 84 wide, and a given out must have that same shape.
  py::array out = out_obj.is_none()
                      ? py::array_t<std::uint16_t>({out_rows, columns - 16, 3})
                      : output_of(out_obj, out_rows, columns - 16);
  const std::span<std::int16_t> out_samples(
      static_cast<std::int16_t*>(out.mutable_data()),
      static_cast<std::size_t>(out.size()));

  // Declared outside the block below because the exception it may hold is needed after the GIL is
  // back.
  progress_relay relay{std::move(progress), std::nullopt};
  result developed;
  {
    // Until this block ends no Python object may be touched except through the relay, which takes
    // the GIL for itself.
    py::gil_scoped_release release;
    developed = rawdev::develop(type, raw_samples, rows, columns, values,
                                params, out_samples, relay, threading{threads});
  }
  // An exception from progress is raised again as it was. KeyboardInterrupt is left out, so an
  // interrupt goes on to raise_if_stopped and is reported as a stopped development.
  if (relay.error && !relay.error->matches(PyExc_KeyboardInterrupt))
    throw std::move(*relay.error);
  // Has to come before the next line, which would turn a stopped development into a ValueError.
  raise_if_stopped(developed);
  if (!developed) throw py::value_error(developed.message());
  return out;
}

}  // namespace

void add_develop(py::module_& m) {
  // The arguments arrive as plain handles, so wrong types reach the checks of this module and get
  // its messages. sensor defaults to None for the same reason, though it is required.
  m.def(
      "develop",
      [](py::handle raw, py::handle record, py::handle sensor,
         py::handle red_gain, py::handle blue_gain, py::handle sharpness_mode,
         py::handle tone_mode, py::handle exposure_gain, py::handle saturation,
         py::object progress, py::handle threads, py::handle out,
         const py::kwargs& unknown) {
        // Said as Python says it, not as a list of the accepted signatures
        // that shows the whole array.
        if (sensor.is_none())
          throw py::type_error(
              "develop() missing 1 required keyword-only argument: 'sensor' "
              "(1 or 2)");
        // Unknown keywords are gathered in kwargs so that the call gets this far; the loop throws
        // on the first one, and an empty kwargs passes straight through.
        for (const auto& [name, value] : unknown)
          throw py::type_error(
              "develop() got an unexpected keyword argument '" +
              py::str(name).cast<std::string>() + "'");
        const scalar_arguments scalars =
            scalars_of(red_gain, blue_gain, sharpness_mode, tone_mode,
                       exposure_gain, saturation);
        return develop(raw, record, sensor, scalars, std::move(progress),
                       threads, out);
      },
      py::arg("raw"), py::arg("record") = py::none(), py::kw_only(),
      py::arg("sensor") = py::none(), RAWDEV_SCALAR_ARGS,
      py::arg("progress") = py::none(), py::arg("threads") = 1,
      py::arg("out") = py::none(),
      R"doc(develop(raw, record=None, *, sensor, red_gain=None, blue_gain=None, sharpness_mode=None, tone_mode=None, exposure_gain=None, saturation=None, progress=None, threads=1, out=None) -> numpy.ndarray

Develop one raw frame into 12-bit RGB.

raw: 2-D array (rows, columns) of int16 or uint16 samples, 0..4095. uint16
    samples above 4095 are white (taken as 4095), as rawdev develop reads a
    16-bit mosaic; int16 samples go to the library as they are. A
    C-contiguous array in native byte order is used in place; any other, or
    a uint16 array holding samples above 4095, is copied first.
record: the parameter record: bytes-like (exactly 656 bytes for sensor 1,
    1536 for sensor 2), a dict of named fields built over the built-in
    record (as build_record does), or None for the built-in record.
sensor: 1 or 2.
red_gain, blue_gain, sharpness_mode, tone_mode, exposure_gain, saturation:
    the six scalar settings, 32-bit integers; None takes the built-in value
    of the sensor (default_settings(sensor): 128, 128, 0, 0, 256, 128 for
    sensor 1; 464, 336, 0, 0, 256, 256 for sensor 2), as rawdev develop does.
    tone_mode and sharpness_mode choose presets of the record, and every
    value is taken: for sensor 1, tone modes 1..5 and sharpness modes 1..4
    choose a preset, any other value preset 0; for sensor 2, modes 0, 2, 3
    and 4 choose a preset, 1 the record's custom fields, any other value
    the last preset.
progress: called as progress(done_rows, total_rows) after each band of ten
    output rows, with the GIL held. False (any false value but None) stops
    the development; an exception it raises stops it and is raised again.
threads: the threads that develop the frame's bands, 0 for one per CPU
    the calling thread may run on;
    the picture is the same bytes for every count. The GIL is released while
    the frame develops, so other Python threads run meanwhile; progress is
    called on the calling thread.
out: a writable C-contiguous uint16 array of shape (output rows,
    columns - 16, 3) to develop into, instead of a new one. It must not share
    memory with raw.

Returns the picture, uint16 of shape (rows - 3, columns - 16, 3) for sensor
1 and (rows - 5, columns - 16, 3) for sensor 2 (out when given).

Raises ValueError for a malformed call (the message says what is wrong, e.g.
"columns must be 17..32767, got 12"); nothing is written to out then.
TypeError for arguments of the wrong kind. Cancelled when progress stops the
development or Ctrl-C interrupts it (checked after each band); the first
done_rows rows of out are written (with several threads, later bands may be
written whole too). MemoryError when the library runs out of memory.)doc");
}

}  // namespace rawdev::python
