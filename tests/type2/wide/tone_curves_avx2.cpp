/*
 * Renders three planes in place from plain arrays. The curve points and the matrix are copied into
 * an otherwise zeroed context, the segment tables are built from that context on the heap, and
 * only then can the curves be applied through them.
 */
#include "type2/wide/tone_curves_avx2.hpp"

#include <algorithm>
#include <memory>

#include "type2/tone_curves.hpp"

namespace rawdev::test {

void avx2_tone_curves(int16_t* red, int16_t* green, int16_t* blue,
                      int32_t count, const int16_t (&pre_points)[21],
                      const int16_t (&post_points)[21],
                      const int16_t (&matrix)[9]) {
  type2_context context{};
  std::copy_n(pre_points, 21, context.pre_curve_points);
  std::copy_n(post_points, 21, context.post_curve_points);
  std::copy_n(matrix, 9, context.colour_matrix);
  const auto tables = std::make_unique<type2_tables>();
  type2_segment_tables(*tables, context);
  type2_tone_curves(packed_plane(red, count, 1), packed_plane(green, count, 1),
                    packed_plane(blue, count, 1), *tables, context);
}

}  // namespace rawdev::test
