// Parameter records as named fields, on any record and any JSON text.
//
// Input: one byte choosing the record type (even: type 1, odd: type 2),
// then the rest, used twice: as a record (zero-padded to the type's size)
// and as JSON text. Properties:
//   - the fields decoded from any record encode back to the same record,
//     also through the JSON text they are written as;
//   - JSON text either is refused with record_error or names fields that
//     encode into a record and decode back with the values given.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/common/harness.hpp"
#include "rawdev/records.hpp"

namespace {

using rawdev::named_value;
using rawdev::record_type;
using rawdev::fuzz::require;

void record_round_trip(record_type type, const std::vector<uint8_t>& record) {
  const std::vector<named_value> fields = rawdev::decode_fields(type, record);
  require(rawdev::encode_fields(type, fields, record) == record,
          "decoded fields encode back to the record");
  const std::vector<named_value> from_json =
      rawdev::fields_from_json(type, rawdev::to_json(fields));
  require(rawdev::encode_fields(type, from_json, record) == record,
          "decoded fields read back from their JSON encode to the record");
  (void)rawdev::decode_settings(type, record, {});
}

void json_round_trip(record_type type, std::string_view text) {
  std::vector<named_value> fields;
  try {
    fields = rawdev::fields_from_json(type, text);
  } catch (const rawdev::record_error&) {
    return;
  }
  const std::vector<uint8_t> record = rawdev::encode_fields(type, fields);
  const std::vector<named_value> decoded = rawdev::decode_fields(type, record);
  for (const named_value& given : fields) {
    bool found = false;
    for (const named_value& d : decoded)
      if (d.name == given.name) found = d.value == given.value;
    require(found, "a field given in JSON decodes with its value");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  rawdev::fuzz::input in(data, size);
  const record_type type =
      in.u8() % 2 == 0 ? record_type::type1 : record_type::type2;
  const std::string_view text(reinterpret_cast<const char*>(in.rest()),
                              in.remaining());
  json_round_trip(type, text);
  record_round_trip(type, in.block(rawdev::record_size(type)));
  return 0;
}
