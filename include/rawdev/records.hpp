// Parameter records as named fields and named settings (C++ only; not part
// of the C interface of sig_proc_ex).
//
// A parameter record has two views here:
// - its stored fields: every field the pipeline's record reader reads, by
//   name, with its byte offset, bit range and sign, as the record stores it;
// - its settings: what the pipeline develops with, decoded by the library's
//   own record reader for given scalar arguments.
//
// Names. A field or setting name is `member`, `member[k]`, `group.member`,
// `group[k].member` or `group[k].member[j]`; indices count from 0. In JSON
// a name is either written whole as a key ("tone_preset[1].luma_strength")
// or nested: an object member for each `.` and an array element for each
// `[k]`. The JSON the functions below write is nested, with arrays in index
// order and the members of each object in the order of the values given.
//
// Type-1 records: whole words are signed 32-bit fields, halves and bytes
// unsigned. Type-2 records: 16-bit fields are signed, bytes and bit-fields
// unsigned, except where the reader sign-extends them. A field the reader
// decodes as an n-bit two's-complement number inside a wider field (for
// example chroma1_luma_weight, 5 bits in a 16-bit half) accepts
// -2^(n-1)..2^width-1: negative values are stored as n-bit patterns and read
// back as negative; wider patterns read back as their unsigned value.
//
// Groups. Type 1: tone_preset[k] and sharpen_preset[k] (k as the modes
// select them; tone_preset[1] stores its shape as luma_band and luma_weight,
// chroma_band and chroma_weight), extra_wb_pair, alt_wb_pairs[0..7],
// main_colour_block and alt_colour_block. Type 2: tone_preset[k] is the group
// tone_mode k selects and sharpness_preset[k] the one sharpness_mode k
// selects (1 is the custom fields in both; tone_preset[5] and
// sharpness_preset[4] serve every other mode, negative ones included; the
// custom tone shape is stored as tone_band and tone_weight), filter_block
// (its switch and the filter settings; luma_v_taps are six-bit fields of
// which version-2 records use the low five) and adjustments.
//
// Records have exactly the size of their type (656 bytes for type 1, 1536
// for type 2). Errors are reported by throwing record_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rawdev/development.hpp"

namespace rawdev {

// The sensor type a record is for, as sig_proc_ex's sensor_type.
enum class record_type : int { type1 = 1, type2 = 2 };

// A bad record, field name, field value or JSON text. what() says which.
class record_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// 656 for type 1, 1536 for type 2.
size_t record_size(record_type type);

// The record type of sensor_type 1 or 2; throws record_error for others.
record_type record_type_from_number(int sensor_type);

// Edits (insertions, deletions, substitutions) that turn a into b: how near
// a misspelt name is to a known one, as the unknown-field errors measure it.
size_t edit_distance(std::string_view a, std::string_view b);

// Where a stored field lies and which values it takes. The field holds bits
// low_bit..high_bit of the little-endian 32-bit value starting at byte
// offset.
struct field_layout {
  std::string name;
  size_t offset;
  int low_bit;
  int high_bit;
  bool is_signed;
  // For a field read as a narrower two's-complement number, that number's
  // width; else 0.
  int sign_width;
  int64_t min;
  int64_t max;
};

// Every stored field of the record type, in record order within each group.
std::vector<field_layout> record_fields(record_type type);

// A field or setting and its value.
struct named_value {
  std::string name;
  int64_t value;
  friend bool operator==(const named_value&, const named_value&) = default;
};

// The record's stored fields, one per field of record_fields, in that order.
std::vector<named_value> decode_fields(record_type type,
                                       std::span<const uint8_t> record);

// A record holding the given fields. Fields not given keep their value from
// base, and so do the bytes no field covers; an empty base is all zeros.
// Throws for a base of the wrong size, an unknown name (suggesting the
// closest known one), a name given twice and a value outside its field's
// range (naming the field and the range). encode_fields(type,
// decode_fields(type, r), r) == r, and encode_fields(type,
// decode_fields(type, r)) differs from r only in bytes the reader does not
// read.
std::vector<uint8_t> encode_fields(record_type type,
                                   std::span<const named_value> fields,
                                   std::span<const uint8_t> base = {});

// The scalar arguments of sig_proc_ex that decide what the record reader
// decodes.
struct record_arguments {
  int32_t red_gain = 128;
  int32_t blue_gain = 128;
  int32_t sharpness_mode = 0;
  int32_t tone_mode = 0;
};

// The settings the pipeline develops with, as the library's record reader
// decodes them for these arguments, in the order the pipeline's context
// holds them, with array elements in index order.
std::vector<named_value> decode_settings(record_type type,
                                         std::span<const uint8_t> record,
                                         const record_arguments& arguments);

// A table the pipeline develops with: rows rows of equal length, row-major.
struct curve {
  std::string name;
  int rows;
  std::vector<int16_t> values;
  friend bool operator==(const curve&, const curve&) = default;
};

// The curves a record gives the pipeline for these settings, built by the
// pipeline's own code, each indexed by intensity 0..4095. Type 1: "luma" and
// "chroma", the tone curves of the preset tone_mode selects (entries clamped
// to 0..4095). Type 2: "linearise", one row per mosaic position, what the
// linearisation makes of a black-corrected sample (white balance, offset,
// white clip and the linearising curve); "pre" and "post", the segment
// curves before and after the colour matrix (the post-curve stored
// unclamped).
std::vector<curve> curves(record_type type, std::span<const uint8_t> record,
                          const settings& values);

// Nested JSON of named values (two-space indent, newline at the end).
std::string to_json(std::span<const named_value> values);

// The fields a JSON object names, checked against the record type's fields
// (unknown names, names given twice, values that are not integers or lie
// outside their field's range), in record order. null values are skipped.
// Malformed JSON is reported with its line and column.
std::vector<named_value> fields_from_json(record_type type,
                                          std::string_view json);

}  // namespace rawdev
