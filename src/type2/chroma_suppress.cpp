#include "type2/chroma_suppress.hpp"

namespace rawdev {

void type2_chroma_luma_attenuate(const int16_t*, int16_t*, int16_t*,
                                 const type2_context&) {}

void type2_chroma_edge_attenuate(const int16_t*, int16_t*, int16_t*,
                                 const type2_context&) {}

void type2_chroma_curve(int16_t*, int16_t*, const type2_context&) {}

}  // namespace rawdev
