// Final conversion of a band's luma and colour differences into 12-bit red,
// green, blue triples in the caller's buffer.
#pragma once

#include <cstdint>

namespace rawdev {

struct type1_context;
struct type2_context;

// Type-1 band: output row i, column x come from plane row i, column x + 6.
void type1_output(const int16_t* luma_plane, const int16_t* cb_plane,
                  const int16_t* cr_plane, int16_t* out,
                  const type1_context& context);

// Type-2 band: output column x comes from plane column x + 5; output row i
// from plane row i in the first band and plane row i + 3 in later bands.
void type2_output(const int16_t* luma_plane, const int16_t* cb_plane,
                  const int16_t* cr_plane, int16_t* out,
                  const type2_context& context);

// One pixel of the conversion, exposed for tests: writes red, green, blue.
void convert_pixel(int16_t y, int16_t cb, int16_t cr, int16_t* rgb);

}  // namespace rawdev
