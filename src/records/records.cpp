/*
 * Turns parameter records into named values and back, driven by one field table per record type.
 * The tables are built once, with each field's full name and a map from name to index, and
 * everything else works through them. Decoding walks a table in order, while encoding looks up
 * each given name, checks it and writes it into a copy of the base record. Wrong sizes, unknown or
 * repeated names and values out of range end in a record_error.
 */
#include <algorithm>
#include <numeric>

#include "records/record_table.hpp"
#include "type1/params_fields.hpp"
#include "type2/params_fields.hpp"

namespace rawdev {

namespace records_detail {

namespace {

// A negative index means the group or member is not an array, and an empty group leaves out the
// dot too. Group "tone_preset" with index 0 and member "tone_strength" gives
// "tone_preset[0].tone_strength".
std::string full_name(const record_field& field) {
  std::string name;
  if (!field.group.empty()) {
    name += field.group;
    if (field.group_index >= 0) {
      name += '[' + std::to_string(field.group_index) + ']';
    }
    name += '.';
  }
  name += field.member;
  if (field.member_index >= 0) {
    name += '[' + std::to_string(field.member_index) + ']';
  }
  return name;
}

// The table keeps only a view of the fields, so their storage must outlive it.
record_table make_table(std::span<const record_field> fields) {
  record_table table{fields, {}, {}};
  table.names.reserve(fields.size());
  for (const record_field& field : fields) {
    // The size of names before the push is this field's own index, so the map entry must be added
    // first. On a repeated name emplace would keep the earlier index.
    table.index_of_name.emplace(full_name(field), table.names.size());
    table.names.push_back(full_name(field));
  }
  return table;
}

}  // namespace

std::optional<size_t> record_table::find(std::string_view name) const {
  const auto it = index_of_name.find(name);
  if (it == index_of_name.end()) return std::nullopt;
  return it->second;
}

// Compares against every name, which is fine because it only runs on the way to an error. On a tie
// the earlier field wins, and the table must hold at least one name.
const std::string& record_table::closest(std::string_view name) const {
  size_t best = 0, best_distance = SIZE_MAX;
  for (size_t i = 0; i < names.size(); ++i) {
    // A name may also be a member's own name, as in "tone_strength" for
    // "tone_preset[0].tone_strength".
    const std::string_view full = names[i];
    // Without a dot rfind gives npos, and adding 1 wraps to 0, so the member is then the whole
    // name.
    const std::string_view member = full.substr(full.rfind('.') + 1);
    const size_t distance =
        std::min(edit_distance(name, full), edit_distance(name, member));
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return names[best];
}

// Both tables are built on the first call, whichever type is asked for, and last for the rest of
// the program, so callers may hold on to the reference.
const record_table& table_of(record_type type) {
  static const record_table type1 = make_table(type1_fields.view());
  static const record_table type2 = make_table(type2_fields.view());
  return type == record_type::type1 ? type1 : type2;
}

void throw_unknown_field(record_type type, std::string_view name) {
  throw record_error("unknown type-" + std::to_string(static_cast<int>(type)) +
                     " field \"" + std::string(name) + "\"; did you mean \"" +
                     table_of(type).closest(name) + "\"?");
}

void check_record_size(record_type type, std::span<const uint8_t> record,
                       std::string_view what) {
  const size_t size = record_size(type);
  if (record.size() != size) {
    throw record_error(std::string(what) + " has " +
                       std::to_string(record.size()) + " bytes; a type-" +
                       std::to_string(static_cast<int>(type)) + " record has " +
                       std::to_string(size));
  }
}

}  // namespace records_detail

using records_detail::table_of;

// Counts the insertions, deletions and substitutions that turn a into b, keeping a single row of
// the usual table. For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1, so the distance is 1. Two
// swapped letters cost 2.
size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because it is the diagonal neighbour of the next column.
      const size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

size_t record_size(record_type type) {
  return type == record_type::type1 ? type1_record_size : type2_record_size;
}

record_type record_type_from_number(int sensor_type) {
  if (sensor_type == 1) return record_type::type1;
  if (sensor_type == 2) return record_type::type2;
  throw record_error("sensor type " + std::to_string(sensor_type) +
                     " has no parameter record; use 1 or 2");
}

std::vector<field_layout> record_fields(record_type type) {
  const auto& table = table_of(type);
  std::vector<field_layout> layouts;
  layouts.reserve(table.fields.size());
  for (size_t i = 0; i < table.fields.size(); ++i) {
    const record_field& field = table.fields[i];
    // The sign width is reported for packed signs only; any other field gets 0.
    layouts.push_back({table.names[i], field.offset, field.low_bit,
                       field.high_bit, field.sign != field_sign::none,
                       field.sign == field_sign::packed ? field.sign_width : 0,
                       field_min(field), field_max(field)});
  }
  return layouts;
}

std::vector<named_value> decode_fields(record_type type,
                                       std::span<const uint8_t> record) {
  records_detail::check_record_size(type, record, "the record");
  const auto& table = table_of(type);
  std::vector<named_value> values;
  values.reserve(table.fields.size());
  for (size_t i = 0; i < table.fields.size(); ++i) {
    values.push_back(
        {table.names[i], read_record_field(record.data(), table.fields[i])});
  }
  return values;
}

// Fields that are not named keep the bits of base, or zero when base is empty. fields_from_json
// calls this only for its checks and drops the result.
std::vector<uint8_t> encode_fields(record_type type,
                                   std::span<const named_value> fields,
                                   std::span<const uint8_t> base) {
  std::vector<uint8_t> record(record_size(type), 0);
  if (!base.empty()) {
    records_detail::check_record_size(type, base, "the base record");
    std::copy(base.begin(), base.end(), record.begin());
  }
  const auto& table = table_of(type);
  // Marks by table index which fields have been set, so a second value is refused instead of
  // silently replacing the first.
  std::vector<bool> given(table.fields.size(), false);
  for (const named_value& value : fields) {
    const auto index = table.find(value.name);
    if (!index) records_detail::throw_unknown_field(type, value.name);
    if (given[*index]) {
      throw record_error("field \"" + value.name + "\" is given twice");
    }
    given[*index] = true;
    const record_field& field = table.fields[*index];
    // Checked on the full 64-bit value, before the write narrows it to the field's bits.
    if (value.value < field_min(field) || value.value > field_max(field)) {
      throw record_error("value " + std::to_string(value.value) +
                         " of field \"" + value.name + "\" is outside " +
                         std::to_string(field_min(field)) + ".." +
                         std::to_string(field_max(field)));
    }
    write_record_field(record.data(), field, value.value);
  }
  return record;
}

}  // namespace rawdev
