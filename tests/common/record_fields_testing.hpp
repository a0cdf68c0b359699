// Checks a record type's field table against the layout the format
// describes: setting each field alone must change exactly its bits.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "common/record_fields.hpp"

namespace rawdev {

struct field_span {
  int offset, low_bit, high_bit;
};

// name[index]
inline std::string indexed(std::string name, int index) {
  name += '[';
  name += std::to_string(index);
  name += ']';
  return name;
}

inline std::string field_name(const record_field& f) {
  std::string name;
  if (!f.group.empty()) {
    name = f.group;
    if (f.group_index >= 0) name = indexed(name, f.group_index);
    name += '.';
  }
  name += f.member;
  if (f.member_index >= 0) name = indexed(name, f.member_index);
  return name;
}

// Absolute bit positions in which a and b differ.
inline std::vector<int> changed_bits(const std::vector<uint8_t>& a,
                                     const std::vector<uint8_t>& b) {
  std::vector<int> bits;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int j = 0; j < 8; ++j) {
      if (((a[i] ^ b[i]) >> j) & 1) bits.push_back(static_cast<int>(8 * i) + j);
    }
  }
  return bits;
}

inline void expect_fields_match_layout(
    std::span<const record_field> fields,
    const std::map<std::string, field_span>& layout, size_t record_size) {
  ASSERT_EQ(fields.size(), layout.size());
  for (const record_field& field : fields) {
    const std::string name = field_name(field);
    SCOPED_TRACE(name);
    const auto expected = layout.find(name);
    ASSERT_NE(expected, layout.end());
    std::vector<int> want;
    for (int bit = expected->second.low_bit; bit <= expected->second.high_bit;
         ++bit) {
      want.push_back(8 * expected->second.offset + bit);
    }
    // All ones over the field's width: -1 when signed, else the largest
    // value; and back to zero over a record of all ones.
    const int64_t all_ones =
        field.sign == field_sign::twos_complement ? -1 : field_max(field);
    for (const uint8_t background : {0x00, 0xFF}) {
      const std::vector<uint8_t> before(record_size, background);
      std::vector<uint8_t> after = before;
      write_record_field(after.data(), field, background ? 0 : all_ones);
      EXPECT_EQ(changed_bits(before, after), want);
    }
  }
}

}  // namespace rawdev
