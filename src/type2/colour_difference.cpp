#include "type2/colour_difference.hpp"

namespace rawdev {

void type2_colour_difference(const int16_t*, const int16_t*, const int16_t*,
                             const int16_t*, const int16_t*, const int16_t*,
                             int16_t*, int16_t*, int16_t*,
                             const type2_context&) {}

}  // namespace rawdev
