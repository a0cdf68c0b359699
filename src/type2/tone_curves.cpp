#include "type2/tone_curves.hpp"

namespace rawdev {

void type2_segment_curve(tone_table&, int32_t, const type2_context&) {}

void type2_tone_curves(int16_t*, int16_t*, int16_t*, const type2_context&) {}

}  // namespace rawdev
