/*
 * Checks how a record_field maps a bit range of a little-endian 32-bit word to a number and back.
 * A small factory builds descriptors that differ in position, width and sign handling. The tests
 * go from the value limits, through the exact bytes a write changes, to round trips of negative
 * values, each on a byte array local to the test.
 */
#include "common/record_fields.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace rawdev {
namespace {

// The defaults describe an unsigned field, so a sign width is given just for packed ones. The
// empty group and the two -1 indexes give a plain, unindexed member.
constexpr record_field make(uint16_t offset, uint8_t low_bit, uint8_t high_bit,
                            field_sign sign = field_sign::none,
                            uint8_t sign_width = 0) {
  return {{}, -1, "f", -1, offset, low_bit, high_bit, sign, sign_width};
}

TEST(RecordFieldsTest, RangesFollowWidthAndSign) {
  struct Case {
    record_field field;
    int64_t min, max;
  };
  // A packed field takes its minimum from the sign width and its maximum from the full width: with
  // 16 bits and sign width 5 that is -2^4 = -16 and 2^16 - 1 = 65535.
  const Case cases[] = {
      {make(0, 0, 31, field_sign::twos_complement), INT32_MIN, INT32_MAX},
      {make(0, 16, 31), 0, 65535},
      {make(0, 0, 15, field_sign::twos_complement), -32768, 32767},
      {make(0, 3, 3), 0, 1},
      {make(0, 0, 5, field_sign::twos_complement), -32, 31},
      {make(0, 0, 15, field_sign::packed, 5), -16, 65535},
      {make(0, 0, 12, field_sign::packed, 10), -512, 8191},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_min(c.field), c.min);
    EXPECT_EQ(field_max(c.field), c.max);
  }
}

TEST(RecordFieldsTest, WritesOnlyTheFieldsBitsLittleEndian) {
  std::array<uint8_t, 8> record;
  // 0xA5 mixes ones and zeros in both nibbles, so a neighbouring bit that is wrongly set or
  // wrongly cleared shows up.
  record.fill(0xA5);
  write_record_field(record.data(), make(4, 12, 17), 0x3F);
  // Bits 12..17 of the word at 4: the high nibble of byte 5, the low two bits
  // of byte 6.
  EXPECT_EQ(record[4], 0xA5);
  EXPECT_EQ(record[5], 0xF5);
  EXPECT_EQ(record[6], 0xA7);
  EXPECT_EQ(record[7], 0xA5);
  EXPECT_EQ(read_record_field(record.data(), make(4, 12, 17)), 0x3F);
  // Writing zero must clear the old ones rather than OR into them, while the neighbours keep their
  // 0xA5 bits: 0xF5 becomes 0x05 and 0xA7 becomes 0xA4.
  write_record_field(record.data(), make(4, 12, 17), 0);
  EXPECT_EQ(record[5], 0x05);
  EXPECT_EQ(record[6], 0xA4);
}

TEST(RecordFieldsTest, SignedFieldsReadBackTheirValue) {
  std::array<uint8_t, 4> record{};
  const record_field word = make(0, 0, 31, field_sign::twos_complement);
  for (int64_t value :
       {int64_t{INT32_MIN}, int64_t{-1}, int64_t{0}, int64_t{INT32_MAX}}) {
    write_record_field(record.data(), word, value);
    EXPECT_EQ(read_record_field(record.data(), word), value);
  }
  write_record_field(record.data(), word, -2);
  EXPECT_EQ(record, (std::array<uint8_t, 4>{0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(RecordFieldsTest, PackedFieldStoresNegativesInItsSignWidth) {
  std::array<uint8_t, 4> record{};
  const record_field half = make(0, 16, 31, field_sign::packed, 5);
  // -1 becomes five ones, 31, and not sixteen, so byte 3 stays 0. A stored 31 therefore reads back
  // as -1.
  write_record_field(record.data(), half, -1);
  EXPECT_EQ(record[2], 31);
  EXPECT_EQ(record[3], 0);
  EXPECT_EQ(read_record_field(record.data(), half), -1);
  write_record_field(record.data(), half, 15);
  EXPECT_EQ(read_record_field(record.data(), half), 15);
  // Patterns wider than the sign width read back as themselves.
  write_record_field(record.data(), half, 65535);
  EXPECT_EQ(read_record_field(record.data(), half), 65535);
  write_record_field(record.data(), half, 32);
  EXPECT_EQ(read_record_field(record.data(), half), 32);
}

}  // namespace
}  // namespace rawdev
