// Sensor numbers, records and scalar settings from Python objects; the
// built-in records and the demo scene; records as named fields and
// settings; the curves a record gives the pipeline.
#include "rawdev/records.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "binding.hpp"
#include "demo/demo_scene.hpp"

namespace rawdev::python {

namespace {

// The bytes of a bytes-like object; nothing for another object.
std::optional<std::vector<uint8_t>> bytes_of(py::handle value) {
  // Any layout: a strided view gives its bytes in C order.
  Py_buffer view;
  // PyBUF_FULL_RO accepts read-only and strided buffers alike. A failed request leaves a Python
  // error set, which is cleared so that the caller can raise a message of its own.
  if (PyObject_GetBuffer(value.ptr(), &view, PyBUF_FULL_RO) != 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  // The length counts bytes, not elements: an array of 328 uint16 values gives 656 bytes.
  std::vector<uint8_t> bytes(static_cast<size_t>(view.len));
  // The result is kept until the view is released, so that the exporter is unlocked on the failing
  // path as well.
  const int copied = PyBuffer_ToContiguous(bytes.data(), &view, view.len, 'C');
  PyBuffer_Release(&view);
  if (copied != 0) throw py::error_already_set();
  return bytes;
}

// The cast goes through the number, so both enumerations must number the sensors alike.
record_type record_type_of(sensor type) {
  return static_cast<record_type>(static_cast<int>(type));
}

py::object json_module() { return py::module_::import("json"); }

// For json.dumps: numpy integers and bools as the Python ints and bools they
// stand for; anything else is refused as json refuses it.
py::object json_value_of(py::handle value) {
  // json.dumps calls this only for a value it cannot encode itself, so plain ints, strings, lists
  // and None never arrive here.
  const py::object numpy = py::module_::import("numpy");
  // numpy's bool_ is not a subclass of its integer type, so it needs a test of its own.
  if (py::isinstance(value, numpy.attr("bool_")))
    return py::bool_(PyObject_IsTrue(value.ptr()) == 1);
  // PyNumber_Index returns a new reference, which steal takes over without counting it again.
  if (py::isinstance(value, numpy.attr("integer")))
    return py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  throw py::type_error("Object of type " + type_name_of(value) +
                       " is not JSON serializable");
}

// Named values as the nested dict their JSON describes.
py::dict dict_of(const std::vector<named_value>& values) {
  return json_module().attr("loads")(to_json(values));
}

// A curve as a one-dimensional array, or one row per mosaic position.
py::array_t<int16_t> array_of(const curve& c) {
  // The rows lie one after another in values, so a row's length is the total divided by the rows:
  // 16384 values in 4 rows give the shape (4, 4096).
  const auto length = static_cast<py::ssize_t>(c.values.size()) / c.rows;
  py::array_t<int16_t> a =
      c.rows == 1 ? py::array_t<int16_t>(length)
                  : py::array_t<int16_t>({py::ssize_t{c.rows}, length});
  // A freshly made array is contiguous in C order, so one flat copy fills all rows in turn.
  std::copy(c.values.begin(), c.values.end(), a.mutable_data());
  return a;
}

// Checks the sensor first, because the record's size and the scalars' defaults both depend on it;
// then the record, and last the scalars. The result has one entry per curve, under the curve's own
// name.
py::dict curves(py::handle record_obj, py::handle sensor_obj,
                const scalar_arguments& scalars) {
  const sensor type = sensor_of(int32_of(sensor_obj, "sensor"));
  // record_of holds the record to the exact size of its type.
  const std::vector<uint8_t> record = record_of(record_obj, type);
  py::dict result;
  // The qualified name selects the library's function; unqualified, it would be hidden by this
  // one.
  for (const curve& c :
       rawdev::curves(record_type_of(type), record, scalars.resolve(type)))
    result[c.name.c_str()] = array_of(c);
  return result;
}

}  // namespace

// Accepts three forms: None gives the built-in record, a dict is built on top of the built-in
// record, and anything else must expose its bytes. Only the last form needs the size check below.
std::vector<uint8_t> record_of(py::handle record, sensor type) {
  if (record.is_none()) return tool::default_record(static_cast<int>(type));
  if (py::isinstance<py::dict>(record))
    return build_record(record, type, py::none());
  // A str has no buffer, so a path given as text ends up in the refusal below, as does a
  // pathlib.Path.
  std::optional<std::vector<uint8_t>> bytes = bytes_of(record);
  if (!bytes) {
    // A path is what the tool's --params takes; here the file's bytes are.
    const bool path = py::isinstance<py::str>(record) ||
                      PyObject_HasAttrString(record.ptr(), "__fspath__");
    throw py::type_error(
        "record must be bytes-like, a dict of named fields or None, not " +
        type_name_of(record) +
        (path ? " (for a record file, pass its bytes: "
                "pathlib.Path(path).read_bytes())"
              : ""));
  }
  // Exactly a record of the type, as rawdev develop --params takes a file
  // (the C API reads the first bytes of a longer block).
  if (bytes->size() != record_bytes(type))
    throw py::value_error("the record has " + std::to_string(bytes->size()) +
                          " bytes; a sensor " +
                          std::to_string(static_cast<int>(type)) +
                          " record has " + std::to_string(record_bytes(type)));
  // The vector sits inside the optional, so without the move it would be copied on return.
  return std::move(*bytes);
}

// Takes the fields through JSON text: json.dumps writes the dict, fields_from_json reads it for
// this record type, and encode_fields puts the values on top of the base record. Names and ranges
// are therefore judged by the library's own code, not here.
std::vector<uint8_t> build_record(py::handle fields, sensor type,
                                  py::handle base) {
  // Tested first because json.dumps would also accept a list or a bare number.
  if (!py::isinstance<py::dict>(fields))
    throw py::type_error("fields must be a dict, not " + type_name_of(fields));
  // The default hook lets numpy scalars through: numpy.int64(3) is written as 3. An object that it
  // refuses makes dumps raise TypeError, which passes on to the caller unchanged.
  const std::string text =
      json_module()
          .attr("dumps")(fields,
                         py::arg("default") = py::cpp_function(&json_value_of))
          .cast<std::string>();
  // Unlike the record argument of record_of, a base may not be a dict. Its size is not compared
  // here but left to encode_fields.
  std::optional<std::vector<uint8_t>> base_record =
      base.is_none() ? tool::default_record(static_cast<int>(type))
                     : bytes_of(base);
  if (!base_record)
    throw py::type_error("base must be bytes-like or None, not " +
                         type_name_of(base));
  // Covers both reading the text and encoding the fields, so a record_error from either step
  // reaches Python as a ValueError with the same message.
  try {
    const record_type rt = record_type_of(type);
    return encode_fields(rt, fields_from_json(rt, text), *base_record);
  } catch (const record_error& e) {
    throw py::value_error(e.what());
  }
}

// Replaces each scalar left as None by the sensor's built-in value. This needs the sensor, which
// is why the arguments stay Python objects until now.
settings scalar_arguments::resolve(sensor type) const {
  const tool::ScalarSettings& d =
      tool::default_settings(static_cast<int>(type));
  // Only None selects the fallback; an explicit 0 is a given value and is kept. The name is passed
  // along to int32_of with the value.
  const auto pick = [](const py::object& v, const char* name, int fallback) {
    return v.is_none() ? fallback : int32_of(v, name);
  };
  // The members are filled by position and are all picked as int, so two swapped lines would still
  // compile. Keep the order of the settings structure.
  return {pick(red_gain, "red_gain", d.red_gain),
          pick(blue_gain, "blue_gain", d.blue_gain),
          pick(sharpness_mode, "sharpness_mode", d.sharpness_mode),
          pick(tone_mode, "tone_mode", d.tone_mode),
          pick(exposure_gain, "exposure_gain", d.exposure_gain),
          pick(saturation, "saturation", d.saturation)};
}

// Bundles the six arguments without converting them; a wrong type is noticed only when resolve
// runs.
scalar_arguments scalars_of(py::handle red_gain, py::handle blue_gain,
                            py::handle sharpness_mode, py::handle tone_mode,
                            py::handle exposure_gain, py::handle saturation) {
  // A handle does not own its object. Borrowing adds a reference, so the bundle keeps its objects
  // alive by itself.
  const auto own = [](py::handle h) {
    return py::reinterpret_borrow<py::object>(h);
  };
  return {own(red_gain),  own(blue_gain),     own(sharpness_mode),
          own(tone_mode), own(exposure_gain), own(saturation)};
}

void add_records(py::module_& m) {
  // The bound functions outlive this call, so they capture this helper by value; a reference to it
  // would dangle once add_records returns.
  const auto sensor_arg = [](py::handle s) {
    return sensor_of(int32_of(s, "sensor"));
  };

  m.def(
      "default_record",
      [sensor_arg](py::handle sensor) {
        const std::vector<uint8_t> r =
            tool::default_record(static_cast<int>(sensor_arg(sensor)));
        // The size is passed explicitly because a record is binary and may contain zero bytes, at
        // which a plain C string would end.
        return py::bytes(reinterpret_cast<const char*>(r.data()), r.size());
      },
      py::arg("sensor"),
      R"doc(default_record(sensor) -> bytes

The built-in parameter record of sensor 1 or 2 (656 or 1536 bytes),
the one rawdev develop uses without --params. Made for the demo scene's
sensors.)doc");

  m.def(
      "default_settings",
      [sensor_arg](py::handle sensor) {
        const tool::ScalarSettings& d =
            tool::default_settings(static_cast<int>(sensor_arg(sensor)));
        // A new dict for each call, so a caller who changes it leaves the built-in settings as
        // they are.
        py::dict s;
        s["red_gain"] = d.red_gain;
        s["blue_gain"] = d.blue_gain;
        s["sharpness_mode"] = d.sharpness_mode;
        s["tone_mode"] = d.tone_mode;
        s["exposure_gain"] = d.exposure_gain;
        s["saturation"] = d.saturation;
        return s;
      },
      py::arg("sensor"),
      R"doc(default_settings(sensor) -> dict

The six scalar settings that go with the built-in record of sensor 1
or 2, as a dict of keyword arguments of develop. They are what develop and
rawdev develop use for a scalar not given.)doc");

  m.def(
      "demo_mosaic",
      [sensor_arg](py::handle sensor) {
        // The parameter named sensor hides the enumeration of that name, hence the qualified one
        // here.
        const bool type1 = sensor_arg(sensor) == rawdev::sensor::type1;
        // The row counts differ so that both sensors develop into 800 rows: 803 raw rows for
        // sensor 1 and 805 for sensor 2.
        const int rows = type1 ? tool::kType1DemoRows : tool::kType2DemoRows;
        const std::vector<int16_t> raw =
            type1 ? tool::type1_demo_mosaic(rows, tool::kDemoColumns)
                  : tool::type2_demo_mosaic(rows, tool::kDemoColumns);
        py::array_t<uint16_t> a({rows, tool::kDemoColumns});
        // Copies int16 samples into a uint16 array bit for bit; samples of 0..4095 read the same
        // in both types. The generator must return exactly rows times kDemoColumns samples, which
        // for sensor 1 is 803 x 1216 = 976448.
        std::memcpy(a.mutable_data(), raw.data(), raw.size() * sizeof(int16_t));
        return a;
      },
      py::arg("sensor"),
      R"doc(demo_mosaic(sensor) -> numpy.ndarray

The raw mosaic of the built-in demo scene as sensor 1 or 2 records
it: uint16 samples 0..4095 of shape (803, 1216) for sensor 1 and (805, 1216)
for sensor 2, which develop into 1200 x 800 pixels. The same samples as the
PGM files of rawdev demo --write-mosaics.)doc");

  m.def(
      "record_fields",
      [sensor_arg](py::handle record, py::handle sensor) {
        const rawdev::sensor type = sensor_arg(sensor);
        // Stands outside the try because record_of already raises Python-facing errors; only the
        // decoding below throws record_error.
        const std::vector<uint8_t> bytes = record_of(record, type);
        try {
          return dict_of(decode_fields(record_type_of(type), bytes));
        } catch (const record_error& e) {
          throw py::value_error(e.what());
        }
      },
      py::arg("record"), py::arg("sensor"),
      R"doc(record_fields(record, sensor) -> dict

The stored fields of a record, as the nested dict that rawdev record
show --fields prints as JSON. build_record(record_fields(r, s), s) == r for
every record r of sensor s. The record must have exactly the size of its
type (656 or 1536 bytes); a dict or None is built first, as in develop.
Raises ValueError otherwise.)doc");

  m.def(
      "record_settings",
      [sensor_arg](py::handle record, py::handle sensor, py::handle red_gain,
                   py::handle blue_gain, py::handle sharpness_mode,
                   py::handle tone_mode) {
        const rawdev::sensor type = sensor_arg(sensor);
        const std::vector<uint8_t> bytes = record_of(record, type);
        // The exposure gain and saturation are passed as None, since decode_settings takes only
        // the other four. They resolve to built-in values that are not used.
        const settings s = scalars_of(red_gain, blue_gain, sharpness_mode,
                                      tone_mode, py::none(), py::none())
                               .resolve(type);
        try {
          // The four values are matched by position, so they must stay in this order.
          return dict_of(decode_settings(
              record_type_of(type), bytes,
              {s.red_gain, s.blue_gain, s.sharpness_mode, s.tone_mode}));
        } catch (const record_error& e) {
          throw py::value_error(e.what());
        }
      },
      py::arg("record"), py::arg("sensor"), py::kw_only(),
      py::arg("red_gain") = py::none(), py::arg("blue_gain") = py::none(),
      py::arg("sharpness_mode") = py::none(), py::arg("tone_mode") = py::none(),
      R"doc(record_settings(record, sensor, *, red_gain=None, blue_gain=None, sharpness_mode=None, tone_mode=None) -> dict

The settings the pipeline develops with, decoded from a record by the
library's own record reader for these scalar settings (None: the built-in
value of the sensor), as the nested dict that rawdev record show prints as
JSON. The record must have exactly the size of its type; a dict or None is
built first, as in develop. Raises ValueError otherwise.)doc");

  m.def(
      "build_record",
      [sensor_arg](py::handle fields, py::handle sensor, py::handle base) {
        // The sensor is converted before build_record is entered, so a bad sensor is reported
        // ahead of faults in the fields or the base.
        const std::vector<uint8_t> r =
            build_record(fields, sensor_arg(sensor), base);
        return py::bytes(reinterpret_cast<const char*>(r.data()), r.size());
      },
      py::arg("fields"), py::arg("sensor"), py::arg("base") = py::none(),
      R"doc(build_record(fields, sensor, base=None) -> bytes

A record holding the named fields, as rawdev record build writes it.

fields: a dict of stored fields, by whole name ({"tone_preset[1].luma_band":
    3}) or nested ({"tone_preset": [None, {"luma_band": 3}]}), as
    record_fields returns them; a None value is skipped.
base: the record whose other fields and bytes are kept (bytes-like, exactly
    the size of the type); None is the built-in record.

Raises ValueError, with the tool's message, for an unknown name (suggesting
the closest), a name given twice, a value that is not an integer or lies
outside its field's range, and a base of the wrong size.)doc");

  m.def(
      "_full_record",
      [sensor_arg](py::handle record, py::handle sensor) {
        // Uses the same record_of as the other functions here, so None, a dict and a bytes-like
        // object all come out as a full record of the sensor's size.
        const std::vector<uint8_t> r = record_of(record, sensor_arg(sensor));
        return py::bytes(reinterpret_cast<const char*>(r.data()), r.size());
      },
      py::arg("record"), py::arg("sensor"),
      "_full_record(record, sensor) -> bytes\n\nThe bytes of a record as "
      "develop takes it (bytes-like, dict or None), "
      "refused with develop's message when it has another size.");

  // The sensor is handed on unconverted, as the function called below checks it itself. pybind11
  // pairs argument names with parameters by position, so RAWDEV_SCALAR_ARGS must list the six
  // scalars in the order of the lambda's parameters.
  m.def(
      "curves",
      [](py::handle record, py::handle sensor, py::handle red_gain,
         py::handle blue_gain, py::handle sharpness_mode, py::handle tone_mode,
         py::handle exposure_gain, py::handle saturation) {
        return curves(record, sensor,
                      scalars_of(red_gain, blue_gain, sharpness_mode, tone_mode,
                                 exposure_gain, saturation));
      },
      py::arg("record"), py::arg("sensor"), py::kw_only(), RAWDEV_SCALAR_ARGS,
      R"doc(curves(record, sensor, *, red_gain=None, blue_gain=None, sharpness_mode=None, tone_mode=None, exposure_gain=None, saturation=None) -> dict

The curves a record gives the pipeline for these scalar settings
(None: the built-in value of the sensor), each an int16 array of 4096
entries indexed by intensity 0..4095, computed by the library's own code.

Sensor 1: "luma" and "chroma", the tone curves of the preset tone_mode
selects, as the tone stage maps the luma path and the colour path (values
clamped to 0..4095).
Sensor 2: "linearise", of shape (4, 4096): for each mosaic position, what
the linearisation makes of a black-corrected sample (white balance, offset,
white clip and the linearising curve); "pre" and "post", the segment curves
before and after the colour matrix (the post-curve's values are stored
unclamped).

record is bytes-like, a dict of named fields or None, as in develop.)doc");
}

}  // namespace rawdev::python
