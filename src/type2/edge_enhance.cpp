#include "type2/edge_enhance.hpp"

namespace rawdev {

void type2_edge_signal(const int16_t*, const int16_t*, const int16_t*,
                       const int16_t*, int16_t*, int16_t*,
                       const type2_context&) {}

void type2_edge_enhance(int16_t*, const int16_t*, const type2_context&) {}

}  // namespace rawdev
