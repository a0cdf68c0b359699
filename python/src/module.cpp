// The extension module rawdev._rawdev; the package rawdev re-exports it.
#include <exception>

#include "binding.hpp"

namespace rawdev::python {

namespace {

// rawdev.Cancelled, created when the module is imported.
PyObject* cancelled_type = nullptr;

}  // namespace

// Calls the exception type with the message and sets the two counts on that instance, where they
// shadow the class's defaults. The instance becomes Python's current error, and error_already_set
// carries it through the C++ frames, so this function never returns.
void raise_cancelled(const result& stopped) {
  py::object error =
      py::reinterpret_borrow<py::object>(cancelled_type)(stopped.message());
  error.attr("done_rows") = stopped.done_rows;
  error.attr("total_rows") = stopped.total_rows;
  PyErr_SetObject(cancelled_type, error.ptr());
  throw py::error_already_set();
}

// Turns the two stopping states of a development into Python exceptions; any other status returns
// normally and raises nothing.
void raise_if_stopped(const result& developed) {
  if (developed.code == status::cancelled) raise_cancelled(developed);
  if (developed.code == status::out_of_memory) {
    PyErr_SetString(PyExc_MemoryError, developed.message().c_str());
    throw py::error_already_set();
  }
}

}  // namespace rawdev::python

PYBIND11_MODULE(_rawdev, m) {
  namespace py = pybind11;
  using namespace rawdev::python;
  m.doc() =
      "Bit-exact development of raw sensor frames into 12-bit RGB, on numpy "
      "arrays.";

  // These become class attributes, so a Cancelled raised from Python code, without
  // raise_cancelled, still has both counts, as 0.
  py::dict defaults;
  defaults["done_rows"] = 0;
  defaults["total_rows"] = 0;
  // The new reference returned here stays in cancelled_type for raise_cancelled; the module gets
  // one of its own below.
  cancelled_type = PyErr_NewExceptionWithDoc(
      "rawdev.Cancelled",
      "The development stopped before its end: the progress function "
      "returned False, or Ctrl-C (KeyboardInterrupt) arrived while it "
      "ran.\n\nA KeyboardInterrupt, so that it passes through 'except "
      "Exception' as a Ctrl-C does. done_rows of total_rows output rows were "
      "written.",
      PyExc_KeyboardInterrupt, defaults.ptr());
  if (cancelled_type == nullptr) throw py::error_already_set();
  m.add_object("Cancelled", py::reinterpret_borrow<py::object>(cancelled_type));

  // The messages of refusals name files, whose names may not be UTF-8.
  py::register_local_exception_translator([](std::exception_ptr thrown) {
    try {
      // An exception that neither handler matches leaves the translator, and pybind11 offers it to
      // the next one.
      if (thrown) std::rethrow_exception(thrown);
    } catch (const py::value_error& e) {
      set_error(PyExc_ValueError, e.what());
    } catch (const py::type_error& e) {
      set_error(PyExc_TypeError, e.what());
    }
  });

  // Each docstring starts with the function's Python signature.
  py::options options;
  // The setting lasts as long as the options object, so it must be made before the add_ calls and
  // outlive them.
  options.disable_function_signatures();
  add_develop(m);
  add_records(m);
  add_files(m);
  add_camera(m);
}
