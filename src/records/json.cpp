#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "records/record_table.hpp"

namespace rawdev {

namespace {

using json = nlohmann::ordered_json;

// One step of a name: an object member, or an array element when key is
// empty.
struct name_step {
  std::string_view key;
  size_t index;
};

// Splits group[k].member[j] into its steps. Names come from the field and
// setting tables, so they are well formed.
std::vector<name_step> split_name(std::string_view name) {
  std::vector<name_step> steps;
  size_t i = 0;
  while (i < name.size()) {
    if (name[i] == '.') {
      ++i;
    } else if (name[i] == '[') {
      const size_t close = name.find(']', i);
      steps.push_back(
          {{}, std::stoul(std::string(name.substr(i + 1, close - i - 1)))});
      i = close + 1;
    } else {
      const size_t end = name.find_first_of(".[", i);
      const size_t stop = end == std::string_view::npos ? name.size() : end;
      steps.push_back({name.substr(i, stop - i), 0});
      i = stop;
    }
  }
  return steps;
}

// Field names have at most four steps (group[k].member[j]).
constexpr int deepest_name = 4;

void flatten(record_type type, const json& node, const std::string& name,
             int depth, std::vector<named_value>& out) {
  if (depth > deepest_name) records_detail::throw_unknown_field(type, name);
  switch (node.type()) {
    case json::value_t::object:
      for (const auto& [key, value] : node.items()) {
        flatten(type, value, name.empty() ? key : name + "." + key, depth + 1,
                out);
      }
      return;
    case json::value_t::array:
      for (size_t k = 0; k < node.size(); ++k) {
        flatten(type, node[k], name + "[" + std::to_string(k) + "]", depth + 1,
                out);
      }
      return;
    case json::value_t::null:
      return;
    case json::value_t::number_integer:
      out.push_back({name, node.get<int64_t>()});
      return;
    case json::value_t::number_unsigned: {
      const auto value = node.get<uint64_t>();
      if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        throw record_error("value " + std::to_string(value) + " of field \"" +
                           name + "\" is far outside any field's range");
      }
      out.push_back({name, static_cast<int64_t>(value)});
      return;
    }
    default:
      throw record_error("field \"" + name + "\" needs an integer, not " +
                         node.dump());
  }
}

// Line and column (both from 1) of the character at byte offset position.
std::string line_and_column(std::string_view text, size_t position) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < position && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The parser's own account of the fault, without its prefix and position.
std::string parse_fault(const json::parse_error& error) {
  const std::string_view what = error.what();
  const size_t column = what.find("column ");
  const size_t colon =
      what.find(": ", column == std::string_view::npos ? 0 : column);
  if (colon == std::string_view::npos) return std::string(what);
  return std::string(what.substr(colon + 2));
}

}  // namespace

std::string to_json(std::span<const named_value> values) {
  json root = json::object();
  for (const named_value& value : values) {
    json* node = &root;
    for (const name_step& step : split_name(value.name)) {
      node = step.key.empty() ? &(*node)[step.index]
                              : &(*node)[std::string(step.key)];
    }
    *node = value.value;
  }
  return root.dump(2) + "\n";
}

std::vector<named_value> fields_from_json(record_type type,
                                          std::string_view text) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& error) {
    // byte is one past the last character read.
    const size_t position = error.byte > 0 ? error.byte - 1 : 0;
    throw record_error("malformed JSON at " + line_and_column(text, position) +
                       ": " + parse_fault(error));
  } catch (const json::out_of_range&) {
    // A number beyond the range of a double, such as 1e400.
    throw record_error("malformed JSON: a number is too large");
  }
  if (!root.is_object()) {
    throw record_error("the fields must be a JSON object, not " +
                       std::string(root.type_name()));
  }
  std::vector<named_value> fields;
  flatten(type, root, {}, 0, fields);
  encode_fields(type, fields);
  // In record order, whatever the order and nesting of the text.
  const auto& table = records_detail::table_of(type);
  std::stable_sort(fields.begin(), fields.end(),
                   [&](const named_value& a, const named_value& b) {
                     return *table.find(a.name) < *table.find(b.name);
                   });
  return fields;
}

}  // namespace rawdev
