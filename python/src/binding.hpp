// Conversions shared by the parts of the rawdev module: sensor numbers,
// integer arguments, records and the six scalar settings, each refused with
// ValueError (a value outside what is accepted) or TypeError (an object of
// the wrong kind) before any work starts.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "demo/default_records.hpp"
#include "rawdev/rawdev.hpp"
#include "tools/camera_file.hpp"

namespace rawdev::python {

namespace py = pybind11;

// The file a str, bytes or os.PathLike names, as os.fsencode gives it, so
// that a name that is not UTF-8 (a str with surrogate escapes, as os.listdir
// returns it) is that file.
std::filesystem::path path_of(py::handle path);

// Sets the Python exception of this type with the message, whose file names
// may hold bytes that are not UTF-8: decoded as os.fsdecode does.
void set_error(PyObject* type, const std::string& message);

// str() of a Python object, and the name of its type.
std::string text_of(py::handle value);
std::string type_name_of(py::handle value);

// The array's samples C-contiguous, aligned and in native byte order: the
// array itself when they already are, else a copy.
py::array samples_of(const py::array& samples);

// The sensor type numbered 1 or 2; others are refused with the checked API's
// message.
sensor sensor_of(int number);

// A Python integer that fits 32 bits; name says which argument it is.
int int32_of(py::handle value, const char* name);

// The record a Python object names: bytes-like (used as given; it must have
// exactly the size of the type's record), a dict of named fields (built over
// the built-in record) or None (the built-in record).
std::vector<uint8_t> record_of(py::handle record, sensor type);

// The built-in record of a sensor type with these fields, as
// `rawdev record build` writes it; base, when not None, replaces the
// built-in record.
std::vector<uint8_t> build_record(py::handle fields, sensor type,
                                  py::handle base);

// The scalar settings given as keywords (None: the sensor's built-in value).
struct scalar_arguments {
  py::object red_gain, blue_gain, sharpness_mode, tone_mode, exposure_gain,
      saturation;

  settings resolve(sensor type) const;
};

scalar_arguments scalars_of(py::handle red_gain, py::handle blue_gain,
                            py::handle sharpness_mode, py::handle tone_mode,
                            py::handle exposure_gain, py::handle saturation);

// The keyword arguments of the six scalars, all defaulting to None.
#define RAWDEV_SCALAR_ARGS                                                   \
  py::arg("red_gain") = py::none(), py::arg("blue_gain") = py::none(),       \
  py::arg("sharpness_mode") = py::none(), py::arg("tone_mode") = py::none(), \
  py::arg("exposure_gain") = py::none(), py::arg("saturation") = py::none()

// Raises rawdev.Cancelled for a development that stopped after done_rows of
// total_rows rows.
[[noreturn]] void raise_cancelled(const result& stopped);

// Raises rawdev.Cancelled or MemoryError for a development that was
// cancelled or ran out of memory; returns for any other result.
void raise_if_stopped(const result& developed);

// Raises rawdev.CameraFileError (a ValueError) with the message.
[[noreturn]] void raise_camera_file_error(const std::string& message);

// The tool's camera-file options from the package's keyword arguments:
// white_balance ('as-shot', 'auto', 'daylight', 'R,G,B' or three
// multipliers), rotate, pattern (None or 'RGGB', 'BGGR', 'GRBG', 'GBRG'),
// exposure (EV) and auto_bright.
tool::CameraOptions camera_options_of(py::handle white_balance,
                                      py::handle rotate, py::handle pattern,
                                      py::handle exposure,
                                      py::handle auto_bright);

// The bytes of a camera file; OSError when it cannot be read,
// CameraFileError when it is a mosaic picture.
std::vector<uint8_t> camera_file_bytes(const std::filesystem::path& path);

// The keyword arguments of the camera-file options with the tool's
// defaults; rotate only where a picture is developed.
#define RAWDEV_CAMERA_ARGS                                               \
  py::arg("white_balance") = "as-shot", py::arg("pattern") = py::none(), \
  py::arg("exposure") = 0.0, py::arg("auto_bright") = true

void add_develop(py::module_& m);
void add_records(py::module_& m);
void add_files(py::module_& m);
void add_camera(py::module_& m);

}  // namespace rawdev::python
