// The functions behind rawdev.js: each converts its JavaScript arguments,
// calls the checked API, the records library or the demo, and returns the
// result, or a RangeError or TypeError that says what the call got wrong,
// which api.js throws. Nothing is thrown out of here: a JavaScript exception
// would leave the C++ frames it crosses without their destructors.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "demo/default_records.hpp"
#include "demo/demo_scene.hpp"
#include "rawdev/rawdev.hpp"
#include "rawdev/records.hpp"
#include "tools/camera_mapping.hpp"
#include "tools/orientation.hpp"

namespace rawdev::web {

namespace {

using emscripten::val;

// A call refused by the conversions: the JavaScript error class to answer
// with and the message.
struct refusal {
  // Name of a global JavaScript constructor. The pointer is not owned, so it must refer to a
  // string literal, as in the two functions below.
  const char* error_class;
  std::string message;
};

// Because this never returns, a function such as record_of may end in a refusal without a return
// statement.
[[noreturn]] void refuse_type(std::string message) {
  throw refusal{"TypeError", std::move(message)};
}

[[noreturn]] void refuse_range(std::string message) {
  throw refusal{"RangeError", std::move(message)};
}

// Constructs the error object as an ordinary value and does not raise it.
val error_of(const char* error_class, const std::string& message) {
  return val::global(error_class).new_(message);
}

// body's value, or the error a refusal, a bad record or exhausted memory
// answers with.
template <typename Body>
val answer(Body&& body) {
  // The exported functions run their bodies through here. A refusal raised deep inside a
  // conversion unwinds the C++ frames first, destroying their vectors and val handles, and only
  // then is the JavaScript error built. A new exception type that a body may throw needs a handler
  // here.
  try {
    return body();
  } catch (const refusal& r) {
    return error_of(r.error_class, r.message);
  } catch (const record_error& e) {
    return error_of("RangeError", e.what());
  } catch (const tool::CameraError& e) {
    return error_of("RangeError", e.what());
  } catch (const std::bad_alloc&) {
    return error_of("RangeError", "out of memory");
  } catch (const std::length_error&) {
    // A buffer larger than the 32-bit address space.
    return error_of("RangeError", "out of memory");
  }
}

std::string text_of(const val& v) {
  // Calling String as a function also handles null and undefined, which have no toString method to
  // call.
  return val::global("String")(v).as<std::string>();
}

// What a value is, for messages: "undefined", "null", "string", "Float32Array".
std::string kind_of(const val& v) {
  // typeof null is "object", so null has to be recognised before the type is looked at.
  if (v.isNull()) return "null";
  const std::string type = v.typeOf().as<std::string>();
  if (type != "object") return type;
  // An object made with Object.create(null) has no constructor and is reported as plain "object";
  // for [1, 2] the constructor's name gives "Array".
  const val constructor = v["constructor"];
  if (constructor.isUndefined() || constructor.isNull()) return "object";
  return text_of(constructor["name"]);
}

// What counts as not given for optional values. 0, false and "" are not absent: they go on to the
// conversion and are judged there.
bool is_absent(const val& v) { return v.isUndefined() || v.isNull(); }

// The constructor comes from the module's own global scope, so an array created in another realm,
// such as an iframe, does not match.
bool is_instance(const val& v, const char* constructor) {
  return v.instanceof (val::global(constructor));
}

bool is_array_like(const val& v) {
  // isView is true for typed arrays and also for DataView, which has neither a length nor indexed
  // entries and is therefore excluded.
  return val::global("Array").call<bool>("isArray", v) ||
         (val::global("ArrayBuffer").call<bool>("isView", v) &&
          !is_instance(v, "DataView"));
}

// A JavaScript number that is a 32-bit integer; name says which argument.
int int32_of(const val& v, const std::string& name) {
  if (!v.isNumber())
    refuse_type(name + " must be an integer, not " + kind_of(v));
  // A double holds 32-bit integers exactly, so the tests lose nothing. The finiteness test is
  // needed because trunc leaves an infinity unchanged. 2.5 is refused as not an integer and
  // 3000000000 as not 32-bit, before the cast, which is undefined for values out of int's range.
  const double d = v.as<double>();
  if (!std::isfinite(d) || d != std::trunc(d))
    refuse_range(name + " must be an integer, got " + text_of(v));
  if (d < INT32_MIN || d > INT32_MAX)
    refuse_range(name + " must be a 32-bit integer, got " + text_of(v));
  return static_cast<int>(d);
}

sensor sensor_of(const val& v) {
  // The number is cast unchecked and the library decides whether it is a sensor. The other
  // arguments are empty placeholders, so only a complaint about the sensor type counts and any
  // other finding is ignored.
  const auto type = static_cast<sensor>(int32_of(v, "sensor"));
  const result r = check(type, {}, 0, 0, {}, {});
  if (r.what == argument::sensor_type) refuse_range(r.message());
  return type;
}

// The conversion goes through the number, so both enumerations must give a sensor the same value.
record_type record_type_of(sensor type) {
  return static_cast<record_type>(static_cast<int>(type));
}

// A view of wasm memory; valid until memory next grows.
template <typename T>
val view_of(std::span<T> samples) {
  return val(emscripten::typed_memory_view(samples.size(), samples.data()));
}

// A JavaScript typed array holding a copy of the values.
template <typename T>
val copy_of(std::span<const T> values) {
  // slice allocates a new JavaScript buffer, so the result stays valid after the C++ storage is
  // freed and memory grows. The element type picks the array class: uint16_t gives a Uint16Array,
  // int16_t an Int16Array.
  return view_of(values).template call<val>("slice");
}

val bytes_value(const std::vector<uint8_t>& bytes) {
  // A const vector makes std::span deduce a const element type, which copy_of needs; for a mutable
  // vector the span type has to be written out.
  return copy_of(std::span(bytes));
}

// The bytes of a Uint8Array.
std::vector<uint8_t> bytes_of(const val& array) {
  // The vector is sized before the view is made, because the allocation may grow memory and would
  // invalidate an earlier view. The copy then runs from JavaScript into wasm memory.
  std::vector<uint8_t> bytes(array["length"].as<std::size_t>());
  view_of(std::span(bytes)).call<void>("set", array);
  return bytes;
}

// A plain object of named fields as the JSON text the records library reads,
// through api.js, whose JSON.stringify answers an Error instead of throwing.
std::string fields_text_of(const val& fields, const std::string& name) {
  // typeof also answers "object" for null, arrays and typed arrays, so these are ruled out one by
  // one; otherwise an array would be turned into JSON and fail later with a less direct message.
  if (fields.typeOf().as<std::string>() != "object" || fields.isNull() ||
      val::global("ArrayBuffer").call<bool>("isView", fields) ||
      val::global("Array").call<bool>("isArray", fields))
    refuse_type(name + " must be an object of named fields, not " +
                kind_of(fields));
  // fieldsText must have been set on the module before a call gets here. A result that is not a
  // string is the Error, for instance for an object that contains itself, and its message is
  // passed on after the argument's name.
  const val text = val::module_property("fieldsText")(fields);
  if (!text.isString()) refuse_type(name + ": " + text_of(text["message"]));
  return text.as<std::string>();
}

std::vector<uint8_t> built_record(const val& fields, sensor type,
                                  const std::vector<uint8_t>& base) {
  // Fields not named keep the value they have in base. A record_error from parsing or encoding
  // becomes a RangeError in answer().
  const record_type rt = record_type_of(type);
  return encode_fields(
      rt, fields_from_json(rt, fields_text_of(fields, "fields")), base);
}

// The record a JavaScript value names: a Uint8Array (as given), an object of
// named fields (built over the built-in record) or undefined or null (the
// built-in record).
std::vector<uint8_t> record_of(const val& record, sensor type) {
  // The length of a byte array is not tested here: develop hands the bytes to check(), and curves
  // compares the size itself.
  if (is_absent(record)) return tool::default_record(static_cast<int>(type));
  if (is_instance(record, "Uint8Array")) return bytes_of(record);
  if (record.typeOf().as<std::string>() == "object" &&
      !val::global("ArrayBuffer").call<bool>("isView", record))
    return built_record(record, type,
                        tool::default_record(static_cast<int>(type)));
  refuse_type(
      "record must be a Uint8Array, an object of named fields or undefined, "
      "not " +
      kind_of(record));
}

// The names options may hold; anything else is refused, so that a misspelt
// setting is not silently left at its built-in value.
constexpr std::array<std::string_view, 6> scalar_names = {
    "red_gain",  "blue_gain",     "sharpness_mode",
    "tone_mode", "exposure_gain", "saturation"};

void check_option_names(const val& options,
                        std::span<const std::string_view> allowed,
                        const std::string& what) {
  // Object.keys lists own enumerable names only, so inherited properties go unnoticed. A name
  // counts even when its value is undefined: {gamma: undefined} is refused just as {gamma: 1} is.
  const val names = val::global("Object").call<val>("keys", options);
  const auto count = names["length"].as<std::size_t>();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = names[i].as<std::string>();
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
      refuse_type("unknown " + what + " \"" + name + "\"");
  }
}

// An options object: undefined counts as {} where none is needed.
val options_of(const val& options, bool needed) {
  // Only undefined stands for an empty object; null is refused even where options are optional. An
  // array passes this test, but its index names such as "0" then fail check_option_names.
  if (options.isUndefined() && !needed) return val::object();
  if (options.typeOf().as<std::string>() != "object" || options.isNull())
    refuse_type("options must be an object, not " + kind_of(options));
  return options;
}

// The six scalar settings in options; those not given (or undefined) take
// the sensor's built-in values.
settings scalars_of(const val& options, sensor type) {
  const tool::ScalarSettings& d =
      tool::default_settings(static_cast<int>(type));
  // An absent setting takes the fallback, while an explicit 0 is kept as 0. The option's name
  // doubles as the argument name in error messages.
  const auto pick = [&](std::string_view name, int fallback) {
    const val v = options[std::string(name)];
    return is_absent(v) ? fallback : int32_of(v, std::string(name));
  };
  // The values are assigned by position, so this order has to follow the members of settings; two
  // swapped lines would compile and exchange two integers.
  return {pick("red_gain", d.red_gain),
          pick("blue_gain", d.blue_gain),
          pick("sharpness_mode", d.sharpness_mode),
          pick("tone_mode", d.tone_mode),
          pick("exposure_gain", d.exposure_gain),
          pick("saturation", d.saturation)};
}

// The keys equal scalar_names, so the object can be passed back to curves as it is, and its
// entries can be merged into develop's options. recordSettings accepts only the first four of
// them.
val settings_value(const settings& s) {
  val v = val::object();
  v.set("red_gain", s.red_gain);
  v.set("blue_gain", s.blue_gain);
  v.set("sharpness_mode", s.sharpness_mode);
  v.set("tone_mode", s.tone_mode);
  v.set("exposure_gain", s.exposure_gain);
  v.set("saturation", s.saturation);
  return v;
}

// The raw frame's first `needed` samples (all of them when it holds fewer):
// an Int16Array as the C API reads it, a Uint16Array with samples above
// 4095 clamped to 4095, as the Python package reads uint16 frames.
std::vector<int16_t> raw_of(const val& raw, std::size_t needed) {
  // The two element types get different treatment below: signed samples are copied unchanged,
  // negative ones included, while unsigned ones are clamped.
  const bool is_signed = is_instance(raw, "Int16Array");
  if (!is_signed && !is_instance(raw, "Uint16Array"))
    refuse_type("raw must be an Int16Array or Uint16Array, not " +
                kind_of(raw));
  // Surplus samples are never copied. A short frame keeps its short length, so that the library's
  // check can report it.
  const std::size_t count = std::min(raw["length"].as<std::size_t>(), needed);
  // subarray shares the caller's buffer, so the only copy made is the one into the frame.
  const val samples = raw.call<val>("subarray", 0, count);
  std::vector<int16_t> frame(count);
  if (is_signed) {
    view_of(std::span(frame)).call<void>("set", samples);
    return frame;
  }
  // Views the same storage as unsigned, which the aliasing rules allow for the signed and unsigned
  // forms of one type. Clamping must happen in this form: 65535 becomes 4095 here, whereas read as
  // int16_t it would already be -1.
  const std::span unsigned_frame(reinterpret_cast<uint16_t*>(frame.data()),
                                 frame.size());
  view_of(unsigned_frame).call<void>("set", samples);
  for (uint16_t& sample : unsigned_frame)
    sample = std::min<uint16_t>(sample, 4095);
  return frame;
}

// Converts the arguments in a fixed order, so with several mistakes the first one met is reported:
// option names, sensor, sizes, progress, frame, record, then scalars. The development runs only
// when all of them have passed.
val develop(const val& raw_value, const val& options_value) {
  return answer([&] {
    const val options = options_of(options_value, true);
    static constexpr std::array<std::string_view, 11> names = {
        "rows",          "columns",    "sensor",         "record",
        "red_gain",      "blue_gain",  "sharpness_mode", "tone_mode",
        "exposure_gain", "saturation", "progress"};
    check_option_names(options, names, "option");
    const sensor type = sensor_of(options["sensor"]);
    const int rows = int32_of(options["rows"], "rows");
    const int columns = int32_of(options["columns"], "columns");
    const val progress = options["progress"];
    if (!is_absent(progress) &&
        progress.typeOf().as<std::string>() != "function")
      refuse_type("progress must be a function or undefined, not " +
                  kind_of(progress));
    const std::vector<int16_t> raw =
        raw_of(raw_value, raw_samples(rows, columns));
    const std::vector<uint8_t> record = record_of(options["record"], type);
    const settings values = scalars_of(options, type);
    // A view into record and not a copy, so record has to live until the development is done.
    const std::span<const std::byte> params = std::as_bytes(std::span(record));

    // Everything but the output first, so that a malformed frame is
    // reported as such and no output is allocated for it.
    const result frame = check(type, raw, rows, columns, params, {});
    // The output passed to the check is empty on purpose, so a complaint about it is expected and
    // ignored. Any other finding ends the call.
    if (!frame && frame.what != argument::out) refuse_range(frame.message());
    std::vector<int16_t> out(output_samples(type, rows, columns));
    // A progress function that answers false, 0 or "" stops the development;
    // undefined and null, as from a function that returns nothing, go on.
    const auto relay = [&progress](int done_rows, int total_rows) {
      // Called synchronously from inside the running development, which waits for the JavaScript
      // function to return. Without a function the work always goes on.
      if (is_absent(progress)) return true;
      const val go_on = progress(done_rows, total_rows);
      return is_absent(go_on) || go_on.as<bool>();
    };
    const result developed =
        rawdev::develop(type, raw, rows, columns, values, params, out, relay);
    // The cases are listed without a default so that a compiler can warn when a new status is
    // added and not handled.
    switch (developed.code) {
      case status::ok:
        // The library writes into int16_t storage, but the samples are handed out as unsigned: the
        // bit pattern of -1 arrives as 65535.
        return copy_of(std::span<const uint16_t>(
            reinterpret_cast<const uint16_t*>(out.data()), out.size()));
      case status::cancelled:
        // A stop asked for by progress is also returned as a value, built by a constructor set on
        // the module. It carries the rows done and the total, so the caller can tell a
        // cancellation from an error.
        return val::module_property("Cancelled")
            .new_(developed.message(), developed.done_rows,
                  developed.total_rows);
      case status::out_of_memory:
      case status::invalid_argument:
        break;
    }
    // Reached for exhausted memory and for an invalid argument alike; the library's message tells
    // them apart.
    return error_of("RangeError", developed.message());
  });
}

val demo_mosaic(const val& sensor_value) {
  return answer([&] {
    // sensor_of has already refused numbers that are no sensor type, so whatever is not type1 is
    // type 2.
    const bool type1 = sensor_of(sensor_value) == sensor::type1;
    const int rows = type1 ? tool::kType1DemoRows : tool::kType2DemoRows;
    const std::vector<int16_t> raw =
        type1 ? tool::type1_demo_mosaic(rows, tool::kDemoColumns)
              : tool::type2_demo_mosaic(rows, tool::kDemoColumns);
    val mosaic = val::object();
    // A Uint16Array copy, one of the two forms develop accepts as raw, with the sizes it needs set
    // beside it.
    mosaic.set("data",
               copy_of(std::span<const uint16_t>(
                   reinterpret_cast<const uint16_t*>(raw.data()), raw.size())));
    mosaic.set("rows", rows);
    mosaic.set("columns", tool::kDemoColumns);
    return mosaic;
  });
}

val default_record(const val& sensor_value) {
  return answer([&] {
    // Each call returns a new array, so a caller may edit it without changing the built-in record.
    return bytes_value(
        tool::default_record(static_cast<int>(sensor_of(sensor_value))));
  });
}

val default_settings(const val& sensor_value) {
  return answer([&] {
    const tool::ScalarSettings& d =
        tool::default_settings(static_cast<int>(sensor_of(sensor_value)));
    // Moves the values by position into the settings type that settings_value expects, so the
    // order matters here as well.
    return settings_value({d.red_gain, d.blue_gain, d.sharpness_mode,
                           d.tone_mode, d.exposure_gain, d.saturation});
  });
}

// Used on text the C++ side has generated itself, so that callers receive a JavaScript object and
// not a string to parse.
val json_value(const std::string& text) {
  return val::global("JSON").call<val>("parse", text);
}

// The record may be bytes, named fields or absent. Passing a partial object therefore returns the
// full set of fields, with the built-in values filled in around the given ones.
val record_fields(const val& record, const val& sensor_value) {
  return answer([&] {
    const sensor type = sensor_of(sensor_value);
    return json_value(
        to_json(decode_fields(record_type_of(type), record_of(record, type))));
  });
}

val record_settings(const val& record, const val& sensor_value,
                    const val& options_value) {
  return answer([&] {
    const sensor type = sensor_of(sensor_value);
    const val options = options_of(options_value, false);
    // Decoding reads only the first four scalars, so exposure_gain and saturation are refused as
    // unknown here instead of being silently ignored. scalars_of still fills all six, and the last
    // two go unused.
    check_option_names(options, std::span(scalar_names).first(4), "setting");
    const std::vector<uint8_t> bytes = record_of(record, type);
    const settings s = scalars_of(options, type);
    return json_value(to_json(decode_settings(
        record_type_of(type), bytes,
        {s.red_gain, s.blue_gain, s.sharpness_mode, s.tone_mode})));
  });
}

val record_layout(const val& sensor_value) {
  return answer([&] {
    // The namespace is needed: the unqualified name would find the exported function above, which
    // takes JavaScript values.
    const std::vector<field_layout> layout =
        rawdev::record_fields(record_type_of(sensor_of(sensor_value)));
    val fields = val::array();
    for (std::size_t i = 0; i < layout.size(); ++i) {
      const field_layout& f = layout[i];
      val field = val::object();
      field.set("name", f.name);
      // Converted to double so that it arrives as an ordinary JavaScript number whatever the width
      // of the C++ integer; min and max are treated the same way.
      field.set("offset", static_cast<double>(f.offset));
      field.set("low_bit", f.low_bit);
      field.set("high_bit", f.high_bit);
      field.set("is_signed", f.is_signed);
      field.set("sign_width", f.sign_width);
      field.set("min", static_cast<double>(f.min));
      field.set("max", static_cast<double>(f.max));
      fields.set(i, field);
    }
    return fields;
  });
}

val build_record(const val& fields, const val& sensor_value, const val& base) {
  return answer([&] {
    const sensor type = sensor_of(sensor_value);
    std::vector<uint8_t> base_record;
    // Unlike the record argument elsewhere, base may not be an object of named fields: it is
    // bytes, or absent for the built-in record.
    if (is_absent(base))
      base_record = tool::default_record(static_cast<int>(type));
    else if (is_instance(base, "Uint8Array"))
      base_record = bytes_of(base);
    else
      refuse_type("base must be a Uint8Array or undefined, not " +
                  kind_of(base));
    return bytes_value(built_record(fields, type, base_record));
  });
}

val int16_value(const std::vector<int16_t>& values) {
  return copy_of(std::span(values));
}

val curves(const val& record, const val& sensor_value,
           const val& options_value) {
  return answer([&] {
    const sensor type = sensor_of(sensor_value);
    const val options = options_of(options_value, false);
    check_option_names(options, scalar_names, "setting");
    const std::vector<uint8_t> bytes = record_of(record, type);
    // The curve functions receive the bytes without a prior check(), so the size is compared here.
    // Building the refusal through the library gives the message its usual form. Only a record
    // that is too small is refused; a longer one passes.
    if (bytes.size() < record_bytes(type))
      refuse_range(detail::refuse(type, argument::params, problem::too_small,
                                  static_cast<int64_t>(bytes.size()),
                                  static_cast<int64_t>(record_bytes(type)))
                       .message());
    val result = val::object();
    for (const curve& c : rawdev::curves(record_type_of(type), bytes,
                                         scalars_of(options, type))) {
      // A curve shared by the mosaic positions becomes a single Int16Array, while one with several
      // rows becomes an array of them, so callers have to expect both shapes.
      if (c.rows == 1) {
        result.set(c.name, int16_value(c.values));
        continue;
      }
      // One row per mosaic position.
      const std::size_t length = c.values.size() / std::size_t(c.rows);
      val rows = val::array();
      for (int row = 0; row < c.rows; ++row)
        rows.set(row, copy_of(std::span(c.values).subspan(
                          std::size_t(row) * length, length)));
      result.set(c.name, rows);
    }
    return result;
  });
}

// ---- Camera files ----

// A JavaScript number, NaN and infinities included (the mapping decides
// what is usable).
double number_of(const val& v, const std::string& name) {
  if (!v.isNumber()) refuse_type(name + " must be a number, not " + kind_of(v));
  return v.as<double>();
}

uint32_t uint32_of(const val& v, const std::string& name) {
  if (!v.isNumber())
    refuse_type(name + " must be an integer, not " + kind_of(v));
  // Covers the upper half of the unsigned range, which int32_of would refuse: 4294967295 passes,
  // while 4294967296 and -1 do not.
  const double d = v.as<double>();
  if (!std::isfinite(d) || d != std::trunc(d) || d < 0 || d > UINT32_MAX)
    refuse_range(name + " must be an integer in 0..4294967295, got " +
                 text_of(v));
  return static_cast<uint32_t>(d);
}

bool flag_of(const val& v, const std::string& name) {
  // Only the two booleans are taken. Unlike the answer of a progress function, 0, 1 and "true" are
  // not interpreted.
  if (!v.isTrue() && !v.isFalse())
    refuse_type(name + " must be true or false, not " + kind_of(v));
  return v.isTrue();
}

std::string string_of(const val& v, const std::string& name) {
  // Nothing is converted to text, so the number 5 is refused and does not become "5".
  if (!v.isString()) refuse_type(name + " must be a string, not " + kind_of(v));
  return v.as<std::string>();
}

// The entries of an Array or typed array, each converted by entry_of; count
// 0 takes any length.
template <typename T, typename Entry>
std::vector<T> entries_of(const val& v, const std::string& name, size_t count,
                          Entry entry_of) {
  if (!is_array_like(v))
    refuse_type(name + " must be an array, not " + kind_of(v));
  // The length is read once and sizes the vector, so an absurdly long array ends as "out of
  // memory" in answer().
  const auto length = v["length"].as<size_t>();
  if (count > 0 && length != count)
    refuse_range(name + " must hold " + std::to_string(count) +
                 " entries, not " + std::to_string(length));
  std::vector<T> values;
  values.reserve(length);
  // The index becomes part of the name, so a bad third entry is reported as metadata.cell[2]. A
  // hole in a sparse array reads as undefined and is left to entry_of to refuse.
  for (size_t i = 0; i < length; ++i)
    values.push_back(entry_of(v[i], name + "[" + std::to_string(i) + "]"));
  return values;
}

template <typename T, size_t N, typename Entry>
void set_entries(std::array<T, N>& into, const val& v, const std::string& name,
                 Entry entry_of) {
  // N comes from the target array, so the length must match it exactly. All entries are converted
  // before the first is stored, so a refusal leaves the target as it was.
  const std::vector<T> values = entries_of<T>(v, name, N, entry_of);
  std::copy(values.begin(), values.end(), into.begin());
}

// What LibRaw reports of a camera file, as CameraMetadata's plain values
// under its names; the samples are copied into `samples`, which metadata.raw
// then points at. A value not given keeps CameraMetadata's default.
tool::CameraMetadata camera_metadata_of(const val& value,
                                        std::vector<uint16_t>& samples) {
  if (value.typeOf().as<std::string>() != "object" || value.isNull() ||
      is_array_like(value))
    refuse_type("metadata must be an object, not " + kind_of(value));
  static constexpr std::array<std::string_view, 21> names = {"make",
                                                             "model",
                                                             "raw_width",
                                                             "raw_height",
                                                             "raw_pitch",
                                                             "top_margin",
                                                             "left_margin",
                                                             "width",
                                                             "height",
                                                             "cell",
                                                             "black",
                                                             "channel_black",
                                                             "pattern_rows",
                                                             "pattern_columns",
                                                             "black_pattern",
                                                             "white",
                                                             "as_shot",
                                                             "daylight",
                                                             "camera_to_srgb",
                                                             "flip",
                                                             "raw"};
  // Done before anything is converted, so a misspelt name is reported and does not quietly leave a
  // default in place.
  check_option_names(value, names, "metadata field");
  tool::CameraMetadata m;
  // Treats null like undefined: both give an empty optional, and the member keeps its default.
  const auto given = [&](const char* name) {
    const val v = value[name];
    return is_absent(v) ? std::optional<val>() : std::optional<val>(v);
  };
  const auto name_of = [](const char* name) {
    return std::string("metadata.") + name;
  };
  const auto integer = [&](const char* name, int& into) {
    if (const auto v = given(name)) into = int32_of(*v, name_of(name));
  };
  const auto unsigned_integer = [&](const char* name, uint32_t& into) {
    if (const auto v = given(name)) into = uint32_of(*v, name_of(name));
  };
  if (const auto v = given("make")) m.make = string_of(*v, name_of("make"));
  if (const auto v = given("model")) m.model = string_of(*v, name_of("model"));
  integer("raw_width", m.raw_width);
  integer("raw_height", m.raw_height);
  // The pitch defaults to the width, so this must come after raw_width is read and before
  // raw_pitch is. A raw_width of 4000 with no pitch gives 4000, counted in samples.
  m.raw_pitch = m.raw_width;
  integer("raw_pitch", m.raw_pitch);
  integer("top_margin", m.top_margin);
  integer("left_margin", m.left_margin);
  integer("width", m.width);
  integer("height", m.height);
  if (const auto v = given("cell"))
    set_entries(m.cell, *v, name_of("cell"), int32_of);
  unsigned_integer("black", m.black);
  if (const auto v = given("channel_black"))
    set_entries(m.channel_black, *v, name_of("channel_black"), uint32_of);
  integer("pattern_rows", m.pattern_rows);
  integer("pattern_columns", m.pattern_columns);
  if (const auto v = given("black_pattern"))
    m.black_pattern =
        entries_of<uint32_t>(*v, name_of("black_pattern"), 0, uint32_of);
  unsigned_integer("white", m.white);
  // JavaScript numbers are doubles and the metadata holds floats, so the values are rounded to
  // single precision.
  const auto single = [](const val& v, const std::string& name) {
    return static_cast<float>(number_of(v, name));
  };
  if (const auto v = given("as_shot"))
    set_entries(m.as_shot, *v, name_of("as_shot"), single);
  if (const auto v = given("daylight"))
    set_entries(m.daylight, *v, name_of("daylight"), single);
  // The target's entries are themselves arrays of three, so the conversion nests: the outer call
  // extends the name with the row and the inner one with the column, and a bad value is reported
  // as metadata.camera_to_srgb[1][2].
  if (const auto v = given("camera_to_srgb"))
    set_entries(m.camera_to_srgb, *v, name_of("camera_to_srgb"),
                [&](const val& row, const std::string& name) {
                  std::array<float, 3> r{};
                  set_entries(r, row, name, single);
                  return r;
                });
  integer("flip", m.flip);

  // The one entry that is required: an absent raw fails the instance test and is refused.
  const val raw = value["raw"];
  if (!is_instance(raw, "Uint16Array"))
    refuse_type("metadata.raw must be a Uint16Array, not " + kind_of(raw));
  // The mapping reads raw_height rows of raw_pitch samples.
  if (m.raw_width < 0 || m.raw_height < 0 || m.raw_pitch < m.raw_width)
    refuse_range(
        "metadata: raw_width and raw_height must not be negative, nor "
        "raw_pitch below raw_width");
  // Multiplied in 64 bits because 70000 x 70000 is 4900000000, which does not fit 32. The sizes
  // were found not negative just before, so the conversions to unsigned keep their values.
  const uint64_t needed = uint64_t(m.raw_pitch) * uint64_t(m.raw_height);
  const auto length = raw["length"].as<size_t>();
  if (length < needed)
    refuse_range("metadata.raw holds " + std::to_string(length) +
                 " samples, fewer than raw_pitch x raw_height = " +
                 std::to_string(needed));
  // The comparison above showed that needed is no larger than a size_t length, so the cast loses
  // nothing.
  samples.resize(size_t(needed));
  // The source is cut to exactly needed samples because set throws when it is longer than its
  // target. The bound is passed as a double since a 64-bit integer would not arrive as an ordinary
  // number.
  view_of(std::span(samples))
      .call<void>("set", raw.call<val>("subarray", 0, double(needed)));
  // Taken after the resize, which may move the storage. The caller must keep the vector alive and
  // unresized for as long as it uses the metadata.
  m.raw = samples.data();
  return m;
}

// The tool's camera-file options: white_balance ("as-shot", "auto",
// "daylight", "R,G,B" or three multipliers), exposure (EV), auto_bright,
// rotate and pattern ("" or undefined: the file's tag).
tool::CameraOptions camera_options_of(const val& value) {
  const val options = options_of(value, false);
  static constexpr std::array<std::string_view, 5> names = {
      "white_balance", "exposure", "auto_bright", "rotate", "pattern"};
  check_option_names(options, names, "option");
  tool::CameraOptions o;
  if (const val wb = options["white_balance"]; !is_absent(wb)) {
    const std::string refused =
        "white_balance must be \"as-shot\", \"auto\", \"daylight\", "
        "\"R,G,B\" or three positive multipliers, got ";
    if (wb.isString()) {
      // Strings are parsed by the tool's own function, so the module accepts the spellings the
      // command line does; false means the text was not understood.
      if (!tool::set_white_balance(o, wb.as<std::string>()))
        refuse_range(refused + "\"" + wb.as<std::string>() + "\"");
    } else if (is_array_like(wb)) {
      // Any length is taken at this point so that a wrong count gets the white-balance message
      // below and not the general one. The message quotes the whole array: [1, "a", 2] ends in
      // "got 1,a,2".
      const std::vector<double> b = entries_of<double>(
          wb, "white_balance", 0, [&](const val& v, const std::string&) {
            if (!v.isNumber()) refuse_type(refused + text_of(wb));
            return v.as<double>();
          });
      // The count is tested first, then zero, negative, infinite and NaN multipliers are turned
      // away. [2, 1, 1.5] is accepted and switches the mode to custom.
      if (b.size() != 3 || std::any_of(b.begin(), b.end(), [](double g) {
            return !std::isfinite(g) || g <= 0;
          }))
        refuse_range(refused + text_of(wb));
      o.white_balance = tool::WhiteBalanceMode::custom;
      o.custom_balance = {b[0], b[1], b[2]};
    } else {
      refuse_type(refused + kind_of(wb));
    }
  }
  if (const val ev = options["exposure"]; !is_absent(ev)) {
    // number_of lets NaN through, so the range test is written as a negated "inside": comparisons
    // with NaN are false, and it is refused along with 8.5. Both ends, -8 and 8, are allowed.
    o.exposure_ev = number_of(ev, "exposure");
    // The range of the tool's --exposure.
    if (!(o.exposure_ev >= -8 && o.exposure_ev <= 8))
      refuse_range("exposure must be -8..8 EV, got " + text_of(ev));
  }
  if (const val v = options["auto_bright"]; !is_absent(v))
    o.auto_bright = flag_of(v, "auto_bright");
  if (const val v = options["rotate"]; !is_absent(v))
    o.rotate = flag_of(v, "rotate");
  if (const val v = options["pattern"]; !is_absent(v))
    o.pattern = string_of(v, "pattern");
  return o;
}

val camera_frame(const val& metadata_value, const val& options_value) {
  return answer([&] {
    // The options come first, so a mistake in them is reported before a whole raw frame has been
    // copied.
    const tool::CameraOptions options = camera_options_of(options_value);
    // Owns the memory that metadata.raw points into, so it is declared outside the conversion and
    // lives until the frame has been built.
    std::vector<uint16_t> samples;
    const tool::CameraMetadata metadata =
        camera_metadata_of(metadata_value, samples);
    const tool::CameraFrame f = tool::frame_from_metadata(metadata, options);
    val frame = val::object();
    // An Int16Array, which develop takes as raw. Together with rows, columns, sensor, record and
    // the scalars it supplies what a development of the picture needs.
    frame.set("mosaic", copy_of(std::span<const int16_t>(f.mosaic)));
    frame.set("rows", f.rows);
    frame.set("columns", f.columns);
    frame.set("width", f.width);
    frame.set("height", f.height);
    frame.set("flip", f.flip);
    frame.set("sensor", 2);
    frame.set("record", bytes_value(f.record));
    frame.set("scalars", settings_value(f.scalars));
    val fields = val::object();
    // The names become flat keys, so one with brackets or dots stays a single property and is not
    // expanded into nested objects.
    for (const named_value& v : f.fields)
      fields.set(v.name, static_cast<double>(v.value));
    frame.set("fields", fields);
    frame.set("make", f.make);
    frame.set("model", f.model);
    frame.set("pattern", f.pattern);
    frame.set("file_pattern", f.file_pattern);
    val warnings = val::array();
    // warnings is an array in either case, empty or with one entry, so callers can loop over it
    // without a test.
    if (!f.pattern_warning.empty()) warnings.set(0, f.pattern_warning);
    frame.set("warnings", warnings);
    frame.set("white_balance", f.white_balance);
    frame.set("summary", tool::colour_summary(f));
    frame.set("report", json_value(tool::inspect_json(f)));
    return frame;
  });
}

// A developed picture of rows x columns pixels with only the first width
// of each row kept, turned by LibRaw's flip, as the tool writes a camera
// file's picture.
val orient_picture(const val& rgb_value, const val& options_value) {
  return answer([&] {
    const val options = options_of(options_value, true);
    static constexpr std::array<std::string_view, 4> names = {"rows", "columns",
                                                              "width", "flip"};
    check_option_names(options, names, "option");
    if (!is_instance(rgb_value, "Uint16Array"))
      refuse_type("rgb must be a Uint16Array, not " + kind_of(rgb_value));
    const int rows = int32_of(options["rows"], "rows");
    const int columns = int32_of(options["columns"], "columns");
    // Without a width the full rows are kept. The test below keeps it from exceeding columns, so
    // the crop never reads past the end of a row.
    const int width = is_absent(options["width"])
                          ? columns
                          : int32_of(options["width"], "width");
    const int flip =
        is_absent(options["flip"]) ? 0 : int32_of(options["flip"], "flip");
    if (rows < 0 || columns < 0 || width < 0 || width > columns)
      refuse_range(
          "rows, columns and width must not be negative, nor width "
          "above columns");
    if (flip < 0 || flip > 7)
      refuse_range("flip must be 0..7, got " + std::to_string(flip));
    const size_t count = 3 * size_t(rows) * size_t(columns);
    // The length must match exactly: 2 rows of 4 columns need 24 samples, and the columns to be
    // cropped are part of that count.
    if (rgb_value["length"].as<size_t>() != count)
      refuse_range(
          "rgb holds " + text_of(rgb_value["length"]) +
          " samples, not rows x columns x 3 = " + std::to_string(count));
    std::vector<uint16_t> rgb(count);
    view_of(std::span(rgb)).call<void>("set", rgb_value);
    const tool::Orientation turn(flip, rows, width, columns);
    // Turning only moves pixels, so the size is the same for all flips: 2 rows cropped from 4
    // columns to 3 give 18 samples, whether they end up as 2 x 3 or 3 x 2.
    std::vector<uint16_t> turned(3 * size_t(rows) * size_t(width));
    // The row range is counted in the turned picture, so 0 to turn.rows() copies all of it in one
    // call.
    turn.copy_rows(rgb.data(), 0, turn.rows(), turned.data());
    val picture = val::object();
    picture.set("data", copy_of(std::span<const uint16_t>(turned)));
    // Taken from the orientation and not from the options, because a quarter turn exchanges rows
    // and columns.
    picture.set("rows", turn.rows());
    picture.set("columns", turn.columns());
    return picture;
  });
}

}  // namespace

}  // namespace rawdev::web

// Registers the functions under the names JavaScript calls them by, when the module is loaded.
// They take and return plain JavaScript values, so embind converts no argument itself and type
// mistakes reach the checks above.
EMSCRIPTEN_BINDINGS(rawdev) {
  using namespace rawdev::web;
  emscripten::function("develop", &develop);
  emscripten::function("demoMosaic", &demo_mosaic);
  emscripten::function("defaultRecord", &default_record);
  emscripten::function("defaultSettings", &default_settings);
  emscripten::function("recordFields", &record_fields);
  emscripten::function("recordSettings", &record_settings);
  emscripten::function("recordLayout", &record_layout);
  emscripten::function("buildRecord", &build_record);
  emscripten::function("curves", &curves);
  emscripten::function("cameraFrame", &camera_frame);
  emscripten::function("orientPicture", &orient_picture);
}
