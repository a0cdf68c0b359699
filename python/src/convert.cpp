// Conversions of Python objects shared by the parts of the module.
#include <climits>

#include "binding.hpp"

namespace rawdev::python {

// os.fsencode takes str, bytes or a path-like object and turns surrogate escapes back into raw
// bytes, so a name that does not decode still reaches its file.
std::filesystem::path path_of(py::handle path) {
  const py::bytes name = py::module_::import("os").attr("fsencode")(path);
  return std::filesystem::path(name.cast<std::string>());
}

void set_error(PyObject* type, const std::string& message) {
  // Undecodable bytes of a path in the message become surrogate escapes, not a decoding error. The
  // Python error is only set here; the caller has to throw.
  const auto text =
      py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
          message.data(), static_cast<Py_ssize_t>(message.size())));
  if (!text) throw py::error_already_set();
  PyErr_SetObject(type, text.ptr());
}

std::string type_name_of(py::handle value) {
  return Py_TYPE(value.ptr())->tp_name;
}

std::string text_of(py::handle value) {
  return py::str(value).cast<std::string>();
}

sensor sensor_of(int number) {
  const auto type = static_cast<sensor>(number);
  // The frame passed is empty, so any result but a complaint about the sensor type is ignored.
  const result r = check(type, {}, 0, 0, {}, {});
  if (r.what == argument::sensor_type) throw py::value_error(r.message());
  return type;
}

int int32_of(py::handle value, const char* name) {
  // Takes int and objects with __index__, such as numpy integers, but not floats.
  const auto index =
      py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) {
    PyErr_Clear();
    throw py::type_error(std::string(name) + " must be an integer, not " +
                         type_name_of(value));
  }
  int overflow = 0;
  // On overflow the value returned is -1, which is in range, so the flag must be tested too.
  const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0 || v < INT_MIN || v > INT_MAX)
    throw py::value_error(std::string(name) +
                          " must be a 32-bit integer, got " + text_of(index));
  return static_cast<int>(v);
}

py::array samples_of(const py::array& samples) {
  const py::dtype dtype = samples.dtype();
  // numpy.require copies only when the order, layout or alignment does not fit already.
  return py::module_::import("numpy").attr("require")(
      samples, py::arg("dtype") = dtype.attr("newbyteorder")("="),
      py::arg("requirements") = "CA");
}

}  // namespace rawdev::python
