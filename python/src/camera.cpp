// Camera files for rawdev.imread: a file decoded in a child process (so a
// decoder crash is a CameraFileError, never the end of the Python process),
// its sensor as numpy arrays over the decoded samples, and its development
// as the tool develops it.

#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

#include "binding.hpp"
#include "fileio/frame.hpp"
#include "fileio/input.hpp"
#include "fileio/output_file.hpp"
#include "rawdev/threads.hpp"
#include "tools/camera_process.hpp"

namespace rawdev::python {

namespace {

// rawdev.CameraFileError, created when the module is imported.
PyObject* camera_file_error_type = nullptr;

bool is_text(py::handle value) { return py::isinstance<py::str>(value); }

// The white balance as the tool's --white-balance reads it, or three
// multipliers.
void white_balance_of(py::handle value, tool::CameraOptions& o) {
  // Built before any check because every refusal below quotes it. A wrong kind of object gives
  // TypeError and an unacceptable value ValueError, both with this text.
  const std::string refused =
      "white_balance must be 'as-shot', 'auto', 'daylight', 'R,G,B' or "
      "three positive multipliers, got " +
      py::repr(value).cast<std::string>();
  // Text has to be tested first: a Python str is itself a sequence, so it would pass the test
  // below and be taken apart into characters.
  if (is_text(value)) {
    if (!tool::set_white_balance(o, value.cast<std::string>()))
      throw py::value_error(refused);
    return;
  }
  if (!py::isinstance<py::sequence>(value)) throw py::type_error(refused);
  std::vector<double> gains;
  for (py::handle g : py::reinterpret_borrow<py::sequence>(value)) {
    // Elements are checked for kind before the count is looked at, so [2.0, None] is a TypeError
    // although it is also too short, while [2.0, 1.0] is a ValueError.
    if (!PyNumber_Check(g.ptr())) throw py::type_error(refused);
    gains.push_back(py::float_(py::reinterpret_borrow<py::object>(g)));
  }
  if (gains.size() != 3) throw py::value_error(refused);
  // NaN needs the isfinite test, since g <= 0 is false for it.
  for (double g : gains)
    if (!std::isfinite(g) || g <= 0) throw py::value_error(refused);
  // The options are written only once all three multipliers have passed, so a refused sequence
  // leaves o as it was.
  o.white_balance = tool::WhiteBalanceMode::custom;
  o.custom_balance = {gains[0], gains[1], gains[2]};
}

// True or False: a Python or a numpy bool.
bool flag_of(py::handle value, const char* name) {
  // numpy's bool does not derive from Python's, hence the second test; numpy is looked up only
  // when the first one fails. Integers are refused, 0 and 1 included.
  if (!py::isinstance<py::bool_>(value) &&
      !py::isinstance(value, py::module_::import("numpy").attr("bool_")))
    throw py::type_error(std::string(name) + " must be True or False, not " +
                         type_name_of(value));
  return PyObject_IsTrue(value.ptr()) == 1;
}

}  // namespace

// set_error has to come first, because error_already_set takes over the Python error that is
// pending when it is constructed. The caller must hold the GIL, and add_camera must have created
// the exception type.
[[noreturn]] void raise_camera_file_error(const std::string& message) {
  set_error(camera_file_error_type, message);
  throw py::error_already_set();
}

// Arguments are checked in the order of the parameters, so the first bad one is the one reported.
// A pattern of None leaves the default of CameraOptions in place.
tool::CameraOptions camera_options_of(py::handle white_balance,
                                      py::handle rotate, py::handle pattern,
                                      py::handle exposure,
                                      py::handle auto_bright) {
  tool::CameraOptions o;
  white_balance_of(white_balance, o);
  o.rotate = flag_of(rotate, "rotate");
  if (!pattern.is_none()) {
    const std::string wanted =
        "pattern must be None, 'RGGB', 'BGGR', 'GRBG' "
        "or 'GBRG', got ";
    if (!is_text(pattern))
      throw py::type_error(wanted + py::repr(pattern).cast<std::string>());
    if (!tool::set_pattern(o, pattern.cast<std::string>()))
      throw py::value_error(wanted + py::repr(pattern).cast<std::string>());
  }
  if (!PyNumber_Check(exposure.ptr()) || is_text(exposure))
    throw py::type_error("exposure must be a number of EV, not " +
                         type_name_of(exposure));
  // NaN converts without an error here; the range test below is written as a negated "inside" test
  // so that NaN, for which both comparisons are false, is refused too. The ends -8 and 8 are
  // accepted.
  o.exposure_ev = py::float_(py::reinterpret_borrow<py::object>(exposure));
  // The range of the tool's --exposure.
  if (!(o.exposure_ev >= -8 && o.exposure_ev <= 8))
    throw py::value_error("exposure must be -8..8 EV, got " +
                          text_of(exposure));
  o.auto_bright = flag_of(auto_bright, "auto_bright");
  return o;
}

namespace {

// Refuses the bytes of a mosaic picture, which read_mosaic reads.
void refuse_mosaic(const std::string& name, bool mosaic) {
  // Takes the finished verdict instead of the bytes, so that callers can examine the file without
  // the GIL and call this once they hold it again, as raising needs it.
  if (mosaic)
    raise_camera_file_error(name +
                            ": not a camera file but a mosaic picture (read "
                            "it with read_mosaic)");
}

}  // namespace

std::vector<uint8_t> camera_file_bytes(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  // Carries the message out of the block below: no Python exception may be set while the GIL is
  // released, so the C++ error is caught there and raised after the block.
  std::optional<std::string> failure;
  bool mosaic = false;
  {
    py::gil_scoped_release release;
    try {
      bytes = tool::read_file(path);
      mosaic = !tool::is_camera_file(bytes);
    } catch (const tool::FileError& e) {
      failure = e.what();
    }
  }
  if (failure) {
    set_error(PyExc_OSError, *failure);
    throw py::error_already_set();
  }
  refuse_mosaic(path.string(), mosaic);
  return bytes;
}

namespace {

// A camera file decoded for imread; its arrays keep it alive.
class CameraFile {
 public:
  CameraFile(std::string name, tool::DecodedCamera decoded)
      : name_(std::move(name)), decoded_(std::move(decoded)) {}

  const tool::CameraMetadata& metadata() const { return decoded_.metadata(); }

  // The whole sensor, rows by columns, over the decoded samples.
  static py::array raw_image(py::object self) {
    // The array is a view of the decoded samples, not a copy. Passing self as its base makes numpy
    // hold a reference to the Python object, which is why this is a static function taking the
    // object and not a const method.
    const CameraFile& f = self.cast<const CameraFile&>();
    const tool::CameraMetadata& m = f.metadata();
    return py::array_t<uint16_t>({m.raw_height, m.raw_width},
                                 f.decoded_.samples().data(), self);
  }

  // Develops as rawdev develop does with these options; flip, when given,
  // turns the picture instead of the file's orientation. depth: 16 (bit
  // replication to 16 bits) or 8 (--8bit).
  py::array develop(const tool::CameraOptions& options, std::optional<int> flip,
                    int depth) const {
    tool::CameraFrame frame;
    std::optional<std::string> refused;
    {
      py::gil_scoped_release release;
      try {
        frame = tool::frame_from_metadata(metadata(), options);
      } catch (const tool::CameraError& e) {
        refused = name_ + ": " + e.what();
      }
    }
    if (refused) raise_camera_file_error(*refused);
    // Replaces only the turn applied after development; the mosaic, record and scalars of the
    // frame stay as the metadata gave them.
    if (flip) frame.flip = *flip;

    const int rows = frame.rows, columns = frame.columns;
    int out_rows = output_rows(sensor::type2, rows), out_columns = columns - 16;
    std::vector<uint16_t> rgb(output_samples(sensor::type2, rows, columns));
    // Holds a Python error raised during development. The progress function must not throw, so it
    // parks the error here and it is rethrown once development has returned.
    std::optional<py::error_already_set> interrupted;
    // Runs on the calling thread, which has released the GIL, so it takes it back for each call.
    // When a signal handler raises, as Ctrl-C does by default, emplace() moves the pending Python
    // error into interrupted, and returning false stops the development.
    const auto progress = [&](int, int) {
      py::gil_scoped_acquire gil;
      if (PyErr_CheckSignals() == 0) return true;
      interrupted.emplace();
      return false;
    };
    result developed;
    {
      py::gil_scoped_release release;
      developed = rawdev::develop(
          sensor::type2, frame.mosaic, rows, columns, frame.scalars,
          std::as_bytes(std::span(frame.record)),
          std::span(reinterpret_cast<int16_t*>(rgb.data()), rgb.size()),
          progress, threading{0});
      if (developed) {
        // An odd visible width develops one more column, which the picture
        // drops.
        if (frame.width < out_columns) {
          // Closes up the rows in place. Row 0 already lies right, and going upwards is sound
          // because each row moves towards the front: with 102 columns developed and 101 visible,
          // row 1 moves from sample 306 to 303. This must precede the turn, while the surplus
          // column is still at the end of each row.
          for (int r = 1; r < out_rows; ++r)
            std::copy_n(&rgb[size_t(r) * out_columns * 3],
                        size_t(frame.width) * 3,
                        &rgb[size_t(r) * frame.width * 3]);
          out_columns = frame.width;
          rgb.resize(size_t(out_rows) * out_columns * 3);
        }
        tool::orient_picture(rgb, out_rows, out_columns, frame.flip);
        // In place: each sample is read before it is written.
        tool::convert_samples(
            {reinterpret_cast<const int16_t*>(rgb.data()), rgb.size()},
            depth == 8 ? tool::OutputDepth::preview8
                       : tool::OutputDepth::replicated16,
            rgb.data());
      }
    }
    // Must come before raise_if_stopped: an interrupted development also counts as cancelled, and
    // would otherwise surface as rawdev.Cancelled instead of the signal handler's own exception.
    if (interrupted) throw std::move(*interrupted);
    raise_if_stopped(developed);
    // Whatever is neither a success, a cancellation nor a lack of memory ends here, as a refusal
    // that names the file.
    if (!developed) raise_camera_file_error(name_ + ": " + developed.message());
    if (depth == 16) {
      py::array_t<uint16_t> out({out_rows, out_columns, 3});
      std::memcpy(out.mutable_data(), rgb.data(),
                  rgb.size() * sizeof(uint16_t));
      return out;
    }
    py::array_t<uint8_t> out({out_rows, out_columns, 3});
    uint8_t* to = out.mutable_data();
    // The 8-bit picture still occupies one 16-bit element per sample, so it is narrowed one by one
    // and cannot be copied as a block.
    for (size_t i = 0; i < rgb.size(); ++i)
      to[i] = static_cast<uint8_t>(rgb[i]);
    return out;
  }

 private:
  std::string name_;
  tool::DecodedCamera decoded_;
};

// The black level of each colour: the common level, the colour's own, and
// a black-level pattern that repeats on the 2 x 2 cell, at its sites'
// colours (a larger pattern varies within a colour and is left out).
std::array<uint64_t, 4> black_per_channel(const tool::CameraMetadata& m) {
  std::array<uint64_t, 4> black{};
  // Widening the common level first makes the sum 64-bit.
  for (int c = 0; c < 4; ++c) black[c] = uint64_t{m.black} + m.channel_black[c];
  const int pr = m.pattern_rows, pc = m.pattern_columns;
  // A pattern size of 0 means nothing to add; leaving it out here also keeps the remainders below
  // from dividing by zero.
  if (pr >= 1 && pr <= 2 && pc >= 1 && pc <= 2)
    for (int k = 0; k < 4; ++k) {
      const size_t colour = size_t(m.cell[k]) % 4;
      // k walks the cell row by row, and the remainders repeat a smaller pattern over it: with one
      // pattern row and two columns, k = 3 is row 1, column 1 and reads entry 1. In a cell of 0,
      // 1, 1, 2, colour 1 takes its level at k = 1 and is passed over at k = 2.
      const int r = k / 2, c = k % 2;
      // Each colour takes its level once, from its first site in the cell.
      if (std::find(m.cell.begin(), m.cell.begin() + k, m.cell[k]) ==
          m.cell.begin() + k)
        black[colour] += m.black_pattern[size_t(r % pr) * pc + c % pc];
    }
  return black;
}

// The camera file at path, or, when data (bytes) is not None, the file of
// these bytes, which path names in messages.
CameraFile open_camera_file(py::handle path_obj, py::handle data_obj) {
  std::string name;
  std::vector<uint8_t> bytes;
  if (data_obj.is_none()) {
    const std::filesystem::path path = path_of(path_obj);
    bytes = camera_file_bytes(path);
    name = path.string();
  } else {
    name = path_of(path_obj).string();
    const std::string data = py::cast<py::bytes>(data_obj);
    // A copy of its own lets the check and the decoding below run without the GIL, independent of
    // the Python object.
    bytes.assign(data.begin(), data.end());
    bool mosaic = false;
    {
      py::gil_scoped_release release;
      mosaic = !tool::is_camera_file(bytes);
    }
    refuse_mosaic(name, mosaic);
  }
  // Optional so that it can be filled inside the block without the GIL and outlive it. After the
  // block either refused or decoded is set, so the dereference in the return is valid.
  std::optional<tool::DecodedCamera> decoded;
  std::optional<std::string> refused;
  {
    py::gil_scoped_release release;
    try {
      decoded.emplace(tool::decode_named_camera_file(name, bytes, ""));
    } catch (const tool::ToolError& e) {
      refused = e.what();
    }
  }
  if (refused) raise_camera_file_error(*refused);
  return CameraFile(name, std::move(*decoded));
}

}  // namespace

void add_camera(py::module_& m) {
  camera_file_error_type = PyErr_NewExceptionWithDoc(
      "rawdev.CameraFileError",
      "A camera file that cannot be read or developed: not a camera file, "
      "cut short, refused by the decoder or by the development, or a file "
      "on which the decoder crashed (it runs in a child process, so this "
      "process goes on). A ValueError; the message names the file and the "
      "reason, as rawdev develop prints it.",
      PyExc_ValueError, nullptr);
  if (camera_file_error_type == nullptr) throw py::error_already_set();
  // The module gets a reference of its own; the one from the creation stays with the global
  // pointer, which raise_camera_file_error uses for as long as the process runs.
  m.add_object("CameraFileError",
               py::reinterpret_borrow<py::object>(camera_file_error_type));

  // No constructor is bound, so Python code obtains these objects from _open_camera_file.
  py::class_<CameraFile>(m, "_CameraFile",
                         "A decoded camera file; rawdev.imread wraps it.")
      .def_property_readonly("raw_image", &CameraFile::raw_image)
      .def_property_readonly("_metadata",
                             [](const CameraFile& f) {
                               // Hides the module m of the enclosing function. The dict is built
                               // anew at each access, so changing it does not alter the decoded
                               // file.
                               const tool::CameraMetadata& m = f.metadata();
                               py::dict d;
                               d["raw_height"] = m.raw_height;
                               d["raw_width"] = m.raw_width;
                               d["height"] = m.height;
                               d["width"] = m.width;
                               d["top_margin"] = m.top_margin;
                               d["left_margin"] = m.left_margin;
                               d["flip"] = m.flip;
                               d["cell"] = m.cell;
                               d["colours"] = py::bytes(m.colours);
                               d["black_level_per_channel"] =
                                   black_per_channel(m);
                               d["white_level"] = m.white;
                               d["camera_whitebalance"] = m.as_shot;
                               d["daylight_whitebalance"] = m.daylight;
                               d["camera_to_srgb"] = m.camera_to_srgb;
                               d["make"] = m.make;
                               d["model"] = m.model;
                               return d;
                             })
      .def(
          "_develop",
          [](const CameraFile& f, py::handle white_balance, py::handle rotate,
             py::handle pattern, py::handle exposure, py::handle auto_bright,
             py::handle flip_obj, py::handle depth_obj) {
            const tool::CameraOptions o = camera_options_of(
                white_balance, rotate, pattern, exposure, auto_bright);
            std::optional<int> flip;
            if (!flip_obj.is_none()) {
              flip = int32_of(flip_obj, "user_flip");
              if (*flip < 0 || *flip > 7)
                throw py::value_error("user_flip must be 0..7, got " +
                                      text_of(flip_obj));
            }
            // CameraFile::develop relies on this check: it treats any depth but 8 as 16 when
            // converting, yet any depth but 16 as 8 when building the array, so a 12 would yield
            // the low bytes of 16-bit samples.
            const int depth = int32_of(depth_obj, "output_bps");
            if (depth != 8 && depth != 16)
              throw py::value_error("output_bps must be 8 or 16, got " +
                                    text_of(depth_obj));
            return f.develop(o, flip, depth);
          },
          py::kw_only(), py::arg("white_balance"), py::arg("rotate"),
          py::arg("pattern"), py::arg("exposure"), py::arg("auto_bright"),
          py::arg("flip"), py::arg("depth"));

  m.def("_open_camera_file", &open_camera_file, py::arg("path"),
        py::arg("data") = py::none(),
        "_open_camera_file(path, data=None) -> _CameraFile\n\nDecodes a "
        "camera file in a child process for rawdev.imread: the file at path, "
        "or the bytes of data, which path names.");
}

}  // namespace rawdev::python
