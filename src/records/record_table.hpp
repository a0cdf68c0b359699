// The field table of each record type with the fields' full names, shared by
// the fields, settings and JSON views.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/record_fields.hpp"
#include "rawdev/records.hpp"

namespace rawdev::records_detail {

struct record_table {
  std::span<const record_field> fields;
  std::vector<std::string> names;  // names[i] is the name of fields[i]
  std::map<std::string, size_t, std::less<>> index_of_name;

  std::optional<size_t> find(std::string_view name) const;
  // The known name nearest to name by edit distance, to the whole name or
  // to its last member's own name.
  const std::string& closest(std::string_view name) const;
};

const record_table& table_of(record_type type);

// Reports a name no field of the record type has, with the closest one.
[[noreturn]] void throw_unknown_field(record_type type, std::string_view name);

// Throws unless record has the size of its type.
void check_record_size(record_type type, std::span<const uint8_t> record,
                       std::string_view what);

}  // namespace rawdev::records_detail
