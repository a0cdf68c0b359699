// Faults the fuzzers found in the JSON reading of records, kept as cases.
#include <gtest/gtest.h>

#include "rawdev/records.hpp"

namespace rawdev {
namespace {

// The JSON parser reports a number beyond a double's range as a range error
// of its own, which used to escape fields_from_json and end the tool.
TEST(RecordsJson, NumberTooLargeForADoubleIsARecordError) {
  for (const char* text :
       {R"({"sep_luma_mode": 1e400})", R"([1, {"a": -0.5e400}])"})
    EXPECT_THROW((void)fields_from_json(record_type::type1, text), record_error)
        << text;
}

}  // namespace
}  // namespace rawdev
