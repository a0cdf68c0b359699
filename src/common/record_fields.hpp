// Stored fields of the parameter records, described as data: where each one
// lies, how wide it is and how its bits are read as a number. The tables of
// both record types use this description for reading and writing alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/target.hpp"

namespace rawdev {

// How the bits of a field are read as a number.
enum class field_sign : uint8_t {
  // Zero-extended.
  none,
  // Two's complement over the whole width of the field.
  twos_complement,
  // A sign_width-bit two's-complement number held in a wider field: the
  // reader decodes all the field's bits, subtracting 2^sign_width once from
  // values at or above 2^(sign_width - 1). Values -2^(sign_width - 1)..-1 are
  // stored as sign_width-bit patterns; larger patterns remain readable as
  // their unsigned value.
  packed,
};

// One stored field: bits low_bit..high_bit of the little-endian 32-bit value
// whose first byte is at offset. Its name is
// group[group_index].member[member_index], each part present when given
// (an index of -1 is absent, an empty group leaves only the member).
struct record_field {
  std::string_view group;
  int16_t group_index;
  std::string_view member;
  int16_t member_index;
  uint16_t offset;
  uint8_t low_bit;
  uint8_t high_bit;
  field_sign sign;
  uint8_t sign_width;
};

// What the record readers of the pipeline use at run time belongs to each
// copy of the pipeline (common/target.hpp).
inline namespace RAWDEV_TARGET {

constexpr int field_width(const record_field& field) {
  return field.high_bit - field.low_bit + 1;
}

// First and one-past-last byte of the record that hold bits of the field.
constexpr size_t field_first_byte(const record_field& field) {
  return size_t{field.offset} + field.low_bit / 8;
}
constexpr size_t field_end_byte(const record_field& field) {
  return size_t{field.offset} + field.high_bit / 8 + 1;
}

// The field's bits shifted down to bit 0, not yet read as a number, from a
// record that holds at least field_end_byte bytes. Inline so that a reader
// naming a field known at compile time reads it with a few loads and shifts.
constexpr uint32_t record_field_bits(const uint8_t* record,
                                     const record_field& field) {
  uint64_t unit = 0;
  for (size_t i = field_first_byte(field); i < field_end_byte(field); ++i) {
    unit |= uint64_t{record[i]} << (8 * (i - field.offset));
  }
  const uint64_t mask = (uint64_t{1} << field_width(field)) - 1;
  return static_cast<uint32_t>((unit >> field.low_bit) & mask);
}

// The bits of a two's-complement field read as a signed number.
constexpr int32_t twos_complement_value(uint32_t bits, int width) {
  const int unused = 32 - width;
  return static_cast<int32_t>(bits << unused) >> unused;
}

}  // namespace RAWDEV_TARGET

// Smallest and largest value the field accepts.
constexpr int64_t field_min(const record_field& field) {
  switch (field.sign) {
    case field_sign::twos_complement:
      return -(int64_t{1} << (field_width(field) - 1));
    case field_sign::packed:
      return -(int64_t{1} << (field.sign_width - 1));
    case field_sign::none:
      break;
  }
  return 0;
}

constexpr int64_t field_max(const record_field& field) {
  if (field.sign == field_sign::twos_complement) {
    return (int64_t{1} << (field_width(field) - 1)) - 1;
  }
  return (int64_t{1} << field_width(field)) - 1;
}

// Reads the field from a record that holds at least field_end_byte bytes.
int64_t read_record_field(const uint8_t* record, const record_field& field);

// The field of fields named group[group_index].member[member_index] (an
// empty group and indices of -1 as in record_field). Meant for compile time:
// a name the table lacks is not a constant expression.
consteval record_field find_record_field(std::span<const record_field> fields,
                                         std::string_view group,
                                         int group_index,
                                         std::string_view member,
                                         int member_index) {
  for (const record_field& field : fields) {
    if (field.group_index == group_index &&
        field.member_index == member_index && field.member == member &&
        field.group == group) {
      return field;
    }
  }
  throw "no such field in the record layout";
}

// Stores value, which lies in field_min..field_max, leaving every other bit
// of the record as it was.
void write_record_field(uint8_t* record, const record_field& field,
                        int64_t value);

// Collects a record type's fields at compile time, so that the repeated
// groups of a layout are written as loops over their offsets.
template <size_t capacity>
struct record_field_table {
  std::array<record_field, capacity> fields{};
  size_t count = 0;

  constexpr void add(const record_field& field) { fields[count++] = field; }

  constexpr void add(std::string_view member, uint16_t offset, uint8_t low_bit,
                     uint8_t high_bit, field_sign sign = field_sign::none,
                     uint8_t sign_width = 0) {
    add({{}, -1, member, -1, offset, low_bit, high_bit, sign, sign_width});
  }

  constexpr std::span<const record_field> view() const {
    return {fields.data(), count};
  }
};

// The fields of one record type, found by name at compile time:
// group[group_index].member[member_index], or a member without group; -1 for
// an absent index.
template <const auto& table>
struct record_field_names {
  consteval record_field operator()(std::string_view member,
                                    int member_index = -1) const {
    return find_record_field(table.view(), {}, -1, member, member_index);
  }
  consteval record_field operator()(std::string_view group, int group_index,
                                    std::string_view member,
                                    int member_index = -1) const {
    return find_record_field(table.view(), group, group_index, member,
                             member_index);
  }
};

}  // namespace rawdev
