// The curves a record gives the pipeline, through the pipeline's own reader,
// preparation and stages.
#include <memory>
#include <string>
#include <vector>

#include "rawdev/records.hpp"
#include "type1/context.hpp"
#include "type1/params.hpp"
#include "type1/tone_curves.hpp"
#include "type2/context.hpp"
#include "type2/develop.hpp"
#include "type2/params.hpp"

namespace rawdev {

namespace {

template <typename Context>
void set_arguments(Context& context, const curve_arguments& a) {
  context.red_gain = a.red_gain;
  context.blue_gain = a.blue_gain;
  context.sharpness_mode = a.sharpness_mode;
  context.tone_mode = a.tone_mode;
  context.exposure_gain = a.exposure_gain;
  context.saturation = a.saturation;
}

template <typename Values>
std::vector<int16_t> entries_of(const Values& values) {
  return std::vector<int16_t>(std::begin(values), std::end(values));
}

}  // namespace

record_curves decode_curves(record_type type, std::span<const uint8_t> record,
                            const curve_arguments& arguments) {
  if (record.size() < record_size(type))
    throw record_error("the record has " + std::to_string(record.size()) +
                       " bytes; a type-" +
                       std::to_string(static_cast<int>(type)) +
                       " record needs " + std::to_string(record_size(type)));
  record_curves curves;
  if (type == record_type::type1) {
    type1_context context{};
    set_arguments(context, arguments);
    type1_read_params(context, record.data());
    type1_prepare_tone_curves(context);
    // One band of one row holding every intensity, through the stage itself.
    context.plane_width = 4096;
    context.band_rows = 1;
    std::vector<int16_t> planes(6 * 4096);
    for (int i = 0; i < 3 * 4096; ++i)
      planes[i] = static_cast<int16_t>(i % 4096);
    int16_t* p = planes.data();
    type1_tone_curves(p, p + 4096, p + 2 * 4096, p + 3 * 4096, p + 4 * 4096,
                      p + 5 * 4096, context);
    curves.luma.assign(p, p + 4096);
    curves.chroma.assign(p + 3 * 4096, p + 4 * 4096);
    return curves;
  }
  // The context holds the call's tables, too large for the stack.
  auto context = std::make_unique<type2_context>();
  set_arguments(*context, arguments);
  type2_read_params(*context, record.data());
  type2_prepare(*context);
  const type2_tables& tables = context->tables;
  for (const auto& position : tables.linearise)
    curves.linearise.push_back(entries_of(position));
  curves.pre = entries_of(tables.pre_curve);
  curves.post = entries_of(tables.post_curve);
  return curves;
}

}  // namespace rawdev
