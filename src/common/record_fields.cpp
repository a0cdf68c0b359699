/*
 * Moves numbers in and out of bit fields of a byte record. Reading extracts the raw bits, then
 * applies the field's sign rule; writing cuts the value to its stored width and merges it
 * bytewise.
 */
#include "common/record_fields.hpp"

namespace rawdev {

namespace {

constexpr uint64_t field_mask(const record_field& field) {
  return ((uint64_t{1} << field_width(field)) - 1) << field.low_bit;
}

}  // namespace

int64_t read_record_field(const uint8_t* record, const record_field& field) {
  const uint32_t bits = record_field_bits(record, field);
  switch (field.sign) {
    case field_sign::twos_complement:
      return twos_complement_value(bits, field_width(field));
    case field_sign::packed:
      // With sign_width 5, patterns 16..31 read as -16..-1, while 40 stays 40.
      if (bits >= (uint32_t{1} << (field.sign_width - 1)) &&
          bits < (uint32_t{1} << field.sign_width)) {
        return int64_t{bits} - (int64_t{1} << field.sign_width);
      }
      break;
    case field_sign::none:
      break;
  }
  return bits;
}

void write_record_field(uint8_t* record, const record_field& field,
                        int64_t value) {
  // A negative packed value keeps only sign_width bits: -1 with sign_width 5 is stored as 31,
  // which reads back as -1.
  const int stored_width = field.sign == field_sign::packed && value < 0
                               ? field.sign_width
                               : field_width(field);
  const uint64_t bits =
      static_cast<uint64_t>(value) & ((uint64_t{1} << stored_width) - 1);
  const uint64_t mask = field_mask(field);
  const uint64_t placed = bits << field.low_bit;
  for (size_t i = field_first_byte(field); i < field_end_byte(field); ++i) {
    // Counted from offset, not from the first touched byte, because mask and placed are aligned to
    // offset.
    const int shift = static_cast<int>(8 * (i - field.offset));
    const auto keep = static_cast<uint8_t>(~(mask >> shift));
    const auto put = static_cast<uint8_t>((placed & mask) >> shift);
    record[i] = static_cast<uint8_t>((record[i] & keep) | put);
  }
}

}  // namespace rawdev
