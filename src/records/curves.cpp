// The curves a record gives the pipeline, from the contexts its drivers fill.
#include <memory>

#include "rawdev/records.hpp"
#include "records/record_table.hpp"
#include "type1/develop.hpp"
#include "type1/tone_curves.hpp"
#include "type2/develop.hpp"

namespace rawdev {

namespace {

// One sample for each input value 0..4095; the type 1 curves have no stored table here, so they
// are found by running every value through the tone step.
constexpr int intensities = 4096;

template <typename Table>
curve curve_of(std::string name, const Table& table) {
  // The values start empty and are then copied from the table, so the curve outlives the context
  // that holds the table.
  curve c{std::move(name), 1, {}};
  c.values.assign(std::begin(table), std::end(table));
  return c;
}

}  // namespace

std::vector<curve> curves(record_type type, std::span<const uint8_t> record,
                          const settings& values) {
  // Comes first because the fill functions get a bare pointer and no length.
  records_detail::check_record_size(type, record, "the record");
  // The contexts hold the call's tables, too large for the stack.
  if (type == record_type::type1) {
    const auto context = std::make_unique<type1_context>();
    type1_fill_settings(*context, values, record.data());
    // Sized up front, since the loop writes by index.
    curve luma{"luma", 1, std::vector<int16_t>(intensities)};
    curve chroma{"chroma", 1, std::vector<int16_t>(intensities)};
    for (int v = 0; v < intensities; ++v) {
      const type1_toned toned = type1_tone_sample(v, *context);
      luma.values[v] = static_cast<int16_t>(toned.luma);
      chroma.values[v] = static_cast<int16_t>(toned.colour);
    }
    return {std::move(luma), std::move(chroma)};
  }
  const auto context = std::make_unique<type2_context>();
  type2_fill_settings(*context, values, record.data());
  const type2_tables& tables = context->tables;
  curve linearise{"linearise", 4, {}};
  // The tables are joined end to end: all of the first position's values, then all of the
  // second's.
  for (const auto& position : tables.linearise)
    linearise.values.insert(linearise.values.end(), std::begin(position),
                            std::end(position));
  return {std::move(linearise), curve_of("pre", tables.pre_curve),
          curve_of("post", tables.post_curve)};
}

}  // namespace rawdev
