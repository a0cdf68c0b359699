#include "type2/median.hpp"

namespace rawdev {

void type2_median(const int16_t*, int16_t*, int16_t*, const int16_t*,
                  const type2_context&) {}

void type2_colour_blend(int16_t*, const int16_t*, int16_t*, const int16_t*,
                        const int16_t*, const type2_context&) {}

}  // namespace rawdev
