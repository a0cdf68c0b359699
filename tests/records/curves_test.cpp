/*
 * Checks the curve tables that curves() derives from a record and settings, by name, row count and
 * table size, and its refusal of a record one byte short.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rawdev/records.hpp"

namespace rawdev {
namespace {

struct curves_case {
  record_type type;
  std::vector<std::string> names;
  std::vector<int> rows;
};

TEST(Curves, EachTypeGivesItsNamedCurvesOfEveryIntensity) {
  const curves_case cases[] = {
      {record_type::type1, {"luma", "chroma"}, {1, 1}},
      {record_type::type2, {"linearise", "pre", "post"}, {4, 1, 1}},
  };
  const settings values{128, 128, 0, 1, 256, 256};
  for (const curves_case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.type));
    const std::vector<uint8_t> record(record_size(k.type), 0);
    const std::vector<curve> got = curves(k.type, record, values);
    // Stops here on a wrong count, since the loop indexes names and rows by the position in got.
    ASSERT_EQ(got.size(), k.names.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, k.names[i]);
      EXPECT_EQ(got[i].rows, k.rows[i]);
      // Rows share one flat vector of 4096 values each, so the four rows of linearise need 16384.
      EXPECT_EQ(got[i].values.size(), std::size_t(4096) * k.rows[i]);
    }
  }
}

TEST(Curves, RecordOfTheWrongSizeIsRefused) {
  const std::vector<uint8_t> short_record(record_size(record_type::type2) - 1);
  EXPECT_THROW(curves(record_type::type2, short_record, {128, 128, 0, 0, 0, 0}),
               record_error);
}

}  // namespace
}  // namespace rawdev
