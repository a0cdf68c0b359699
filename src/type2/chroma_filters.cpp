#include "type2/chroma_filters.hpp"

namespace rawdev {

void type2_chroma_prefilter(const int16_t*, const int16_t*, const int16_t*,
                            int16_t*, int16_t*, int16_t*,
                            const type2_context&) {}

void type2_final_filters(const int16_t*, const int16_t*, const int16_t*,
                         int16_t*, int16_t*, int16_t*, int16_t*, int16_t*,
                         int16_t*, const type2_context&) {}

void type2_luma_filters(const int16_t*, int16_t*, int16_t*,
                        const type2_context&) {}

void type2_chroma_filters(int16_t*, int16_t*, const type2_context&) {}

}  // namespace rawdev
