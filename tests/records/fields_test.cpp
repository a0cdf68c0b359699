/*
 * Checks how record bytes, lists of named field values and JSON text turn into one another. Random
 * records go from bytes to fields and back, directly or through JSON, and a mask built from
 * record_fields tells which bits must survive when no base record is given. The remaining tests
 * pin down exact bytes, JSON layout and the wording of record_error, which error_of captures.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "rawdev/records.hpp"

namespace rawdev {

// Sits outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup in
// the namespace of named_value.
void PrintTo(const named_value& v, std::ostream* os) {
  *os << v.name << "=" << v.value;
}

namespace {

// The standard fixes the output of mt19937 for a given seed, so a failing seed gives the same
// record again; the cast keeps the low eight bits of each draw.
std::vector<uint8_t> random_record(record_type type, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> record(record_size(type));
  for (uint8_t& b : record) b = static_cast<uint8_t>(rng());
  return record;
}

// 1 for each record bit some field holds.
std::vector<uint8_t> field_bits(record_type type) {
  std::vector<uint8_t> mask(record_size(type), 0);
  for (const field_layout& f : record_fields(type)) {
    // Both bit ends are inclusive and count up from the byte at offset, so a field may run into
    // later bytes: bit 10 of a field at offset 4 is bit 2 of byte 5.
    for (int bit = f.low_bit; bit <= f.high_bit; ++bit) {
      mask[f.offset + bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
    }
  }
  return mask;
}

// Message of the record_error that f throws.
template <typename F>
std::string error_of(F f) {
  // Only record_error is caught; an exception of another type leaves this function and fails the
  // test by itself.
  try {
    f();
  } catch (const record_error& e) {
    return e.what();
  }
  ADD_FAILURE() << "no record_error";
  return {};
}

class RecordFieldsTest : public testing::TestWithParam<record_type> {};

// The lambda names the instances Type1 and Type2, which would otherwise be numbered.
INSTANTIATE_TEST_SUITE_P(BothTypes, RecordFieldsTest,
                         testing::Values(record_type::type1,
                                         record_type::type2),
                         [](const auto& info) {
                           return info.param == record_type::type1 ? "Type1"
                                                                   : "Type2";
                         });

TEST_P(RecordFieldsTest, RandomRecordsRoundTripThroughFields) {
  const record_type type = GetParam();
  const auto mask = field_bits(type);
  for (uint32_t seed = 1; seed <= 50; ++seed) {
    const auto record = random_record(type, seed);
    const auto fields = decode_fields(type, record);
    // With the record as its own base, bits outside the fields are carried over, so the whole
    // record must come back.
    EXPECT_EQ(encode_fields(type, fields, record), record);
    // Without a base, the bytes no field covers are zero.
    const auto rebuilt = encode_fields(type, fields);
    for (size_t i = 0; i < record.size(); ++i) {
      // Compared bit by bit: in a byte that fields cover only in part, the uncovered bits must be
      // zero too.
      ASSERT_EQ(rebuilt[i], record[i] & mask[i]) << "byte " << i;
    }
  }
}

TEST_P(RecordFieldsTest, RandomRecordsRoundTripThroughJson) {
  const record_type type = GetParam();
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    const auto fields = decode_fields(type, random_record(type, seed));
    // Vector equality also compares order, so the values must return in the order decode_fields
    // gives them.
    EXPECT_EQ(fields_from_json(type, to_json(fields)), fields);
  }
}

TEST_P(RecordFieldsTest, EveryDecodedValueLiesInItsFieldRange) {
  const record_type type = GetParam();
  const auto layouts = record_fields(type);
  // Read as signed bytes, the fills are 0, 127, -128 and -1, which drives fields towards the ends
  // of their ranges.
  for (const uint8_t fill : {0x00, 0x7F, 0x80, 0xFF}) {
    const auto fields =
        decode_fields(type, std::vector<uint8_t>(record_size(type), fill));
    // Field i is checked against layout i, so the two lists must have equal length and order.
    ASSERT_EQ(fields.size(), layouts.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_GE(fields[i].value, layouts[i].min) << fields[i].name;
      EXPECT_LE(fields[i].value, layouts[i].max) << fields[i].name;
    }
  }
}

TEST_P(RecordFieldsTest, FieldsNotGivenKeepTheBaseRecord) {
  const record_type type = GetParam();
  const auto base = random_record(type, 7);
  const auto layouts = record_fields(type);
  const named_value change{layouts[3].name, layouts[3].min};
  // The braces pass a single value as a view of length one, with no vector needed.
  const auto record = encode_fields(type, {&change, 1}, base);
  auto fields = decode_fields(type, base);
  fields[3].value = layouts[3].min;
  // Comparing all decoded fields also catches a write that spills into a neighbouring field.
  EXPECT_EQ(decode_fields(type, record), fields);
}

TEST_P(RecordFieldsTest, RecordOfTheWrongSizeIsRefused) {
  const record_type type = GetParam();
  const std::vector<uint8_t> short_record(record_size(type) - 1);
  EXPECT_NE(error_of([&] {
              decode_fields(type, short_record);
            }).find(std::to_string(record_size(type) - 1) + " bytes"),
            std::string::npos);
  // The list of fields is empty, so only the size of the base can cause the error.
  EXPECT_NE(error_of([&] {
              encode_fields(type, {}, short_record);
            }).find("base record"),
            std::string::npos);
}

TEST(RecordFieldsErrorsTest, UnknownFieldSuggestsTheClosestName) {
  // The last two letters of "strength" are swapped; the preset index must survive in the
  // suggestion.
  const named_value typo{"tone_preset[1].luma_strenght", 1};
  EXPECT_EQ(error_of([&] {
              encode_fields(record_type::type1, {&typo, 1});
            }),
            "unknown type-1 field \"tone_preset[1].luma_strenght\"; did you "
            "mean \"tone_preset[1].luma_strength\"?");
  const named_value other{"white_levl", 1};
  EXPECT_NE(error_of([&] {
              encode_fields(record_type::type2, {&other, 1});
            }).find("did you mean \"white_level\"?"),
            std::string::npos);
  // A member's own name, without the preset it belongs to: the record's
  // first preset that has it.
  const named_value member{"tone_strength", 1};
  EXPECT_NE(error_of([&] {
              encode_fields(record_type::type2, {&member, 1});
            }).find("did you mean \"tone_preset[1].tone_strength\"?"),
            std::string::npos);
}

TEST(RecordFieldsErrorsTest, ValueOutsideTheFieldNamesFieldAndRange) {
  struct Case {
    record_type type;
    const char* name;
    // 64 bits wide because 2147483648 does not fit in 32: narrowed, it would wrap to -2147483648,
    // which is inside the range of sep_luma_mode, and no error would come.
    int64_t value;
    const char* range;
  };
  // Each value lies one step past an end of its range, such as 8192 against -512..8191, so a bound
  // that is off by one shows up.
  const Case cases[] = {
      {record_type::type1, "colour_knee[2]", 256, "0..255"},
      {record_type::type1, "colour_knee[2]", -1, "0..255"},
      {record_type::type1, "chroma1_luma_weight", -17, "-16..65535"},
      {record_type::type1, "sep_luma_mode", 2147483648,
       "-2147483648..2147483647"},
      {record_type::type1, "column_phase", 2, "0..1"},
      {record_type::type2, "white_level", 32768, "-32768..32767"},
      {record_type::type2, "cb_red_weight", 8192, "-512..8191"},
      {record_type::type2, "filter_block.luma_v_taps[0]", -33, "-32..31"},
      {record_type::type2, "tone_preset[0].pre_curve_points[3]", 1024,
       "0..1023"},
  };
  for (const Case& c : cases) {
    const named_value value{c.name, c.value};
    EXPECT_EQ(error_of([&] {
                encode_fields(c.type, {&value, 1});
              }),
              "value " + std::to_string(c.value) + " of field \"" + c.name +
                  "\" is outside " + c.range);
  }
}

// The array already gives colour_knee[1] the value 2; the key spelt out in full names the same
// field, and neither value may silently win.
TEST(RecordFieldsErrorsTest, FieldGivenTwiceIsRefused) {
  EXPECT_EQ(error_of([] {
              fields_from_json(
                  record_type::type1,
                  R"({"colour_knee": [1, 2], "colour_knee[1]": 3})");
            }),
            "field \"colour_knee[1]\" is given twice");
}

TEST(RecordFieldsJsonTest, NestedAndWholeNamesMixAndNullsAreSkipped) {
  // The null gives tone_preset[0] no value but still takes up index 0, so luma_band belongs to
  // preset 1.
  const auto fields = fields_from_json(record_type::type1, R"({
    "tone_preset": [null, {"luma_band": 3}],
    "alt_wb_pairs[5]": {"red_gain": 256},
    "alt_wb_pairs[5].blue_gain": 300,
    "chroma1_luma_weight": -1
  })");
  // In record order.
  const std::vector<named_value> want = {{"chroma1_luma_weight", -1},
                                         {"tone_preset[1].luma_band", 3},
                                         {"alt_wb_pairs[5].red_gain", 256},
                                         {"alt_wb_pairs[5].blue_gain", 300}};
  EXPECT_EQ(fields, want);
  const auto record = encode_fields(record_type::type1, fields);
  // Values are stored low byte first: blue_gain 300 is 0x012C, giving 0x2C then 0x01, and red_gain
  // 256 is 0x0100. The red bytes follow the blue ones although red_gain is listed first, so the
  // order of fields is not the order of bytes.
  EXPECT_EQ(record[352], 0x2C);
  EXPECT_EQ(record[353], 0x01);
  EXPECT_EQ(record[354], 0x00);
  EXPECT_EQ(record[355], 0x01);
  // 31 is 0x1F, the five low bits of -1 in two's complement.
  EXPECT_EQ(record[44], 31);
  EXPECT_EQ(record[111], 3);
}

// Top-level keys keep the order in which they first appear, while array elements are sorted by
// index: tone_preset[1] is given first but written second.
TEST(RecordFieldsJsonTest, WritesArraysInIndexOrderAndGroupsAsObjects) {
  const std::vector<named_value> values = {{"tone_preset[1].luma_band", 3},
                                           {"colour_knee[0]", 5},
                                           {"colour_knee[1]", 6},
                                           {"tone_preset[0].luma_band", 2},
                                           {"red_offset", -4}};
  EXPECT_EQ(to_json(values), R"({
  "tone_preset": [
    {
      "luma_band": 2
    },
    {
      "luma_band": 3
    }
  ],
  "colour_knee": [
    5,
    6
  ],
  "red_offset": -4
}
)");
}

TEST(RecordFieldsJsonTest, MalformedJsonGivesLineAndColumn) {
  const std::string message = error_of([] {
    fields_from_json(record_type::type2,
                     "{\n  \"white_level\": 4095,\n  "
                     "\"luma_offset\" 3\n}");
  });
  EXPECT_EQ(message.rfind("malformed JSON at line 3, column 17: ", 0), 0u)
      << message;
}

TEST(RecordFieldsJsonTest, NestingDeeperThanAnyFieldIsAnUnknownField) {
  // The reported name ends after four indexes, so the reader has to give up early; following
  // 100000 levels by recursion could exhaust the stack.
  const std::string deep = "{\"colour_knee\": " + std::string(100000, '[') +
                           std::string(100000, ']') + "}";
  EXPECT_EQ(error_of([&] {
              fields_from_json(record_type::type1, deep);
            }).rfind("unknown type-1 field \"colour_knee[0][0][0][0]\"", 0),
            0u);
}

TEST(RecordFieldsJsonTest, NonIntegerValuesAndNonObjectsAreRefused) {
  EXPECT_EQ(error_of([] {
              fields_from_json(record_type::type2, R"({"white_level": 1.5})");
            }),
            "field \"white_level\" needs an integer, not 1.5");
  // A string of digits is not converted, and the message keeps its quotes to tell it from the
  // number 1.
  EXPECT_EQ(error_of([] {
              fields_from_json(record_type::type2, R"({"white_level": "1"})");
            }),
            "field \"white_level\" needs an integer, not \"1\"");
  EXPECT_EQ(error_of([] { fields_from_json(record_type::type2, "[1]"); }),
            "the fields must be a JSON object, not array");
}

}  // namespace
}  // namespace rawdev
