#include "type2/tone_curves.hpp"

#include <algorithm>
#include <cstdint>

#include "common/fixed.hpp"
#include "common/primitives.hpp"

// The AVX2 copy renders sixteen samples at a time with the intrinsics below;
// the AVX-512 copy keeps the compiler's vectorisation of the portable loop.
#if defined(__AVX2__) && !defined(__AVX512BW__)
#define RAWDEV_TONE_CURVES_AVX2
#include <immintrin.h>
#endif

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Input value at which point s of a curve lies: eight segments of 128 up to
// 1024, eleven of 256 up to 3840, then two of 128 up to 4096.
constexpr int32_t segment_start(int32_t s) {
  if (s <= 8) return 128 * s;
  if (s <= 19) return 1024 + 256 * (s - 8);
  return 3840 + 128 * (s - 19);
}

#if defined(RAWDEV_TONE_CURVES_AVX2)
// Sixteen samples of each plane as two sets of eight in 32-bit lanes: the
// even samples from the low halves of the lanes, the odd ones from the high
// halves, so that neither widening nor narrowing moves a sample across
// lanes. The pre-curve's entries keep 16 bits (type2_segment_tables), so a
// lane holding the green sample in its low half and the blue in its high
// half gives two terms of a matrix row in one multiply-add of words; so does
// a lane holding the first row's result and the second's for the third row.

struct matrix_lanes {
  __m256i m0, m3;
  __m256i m1_m2, m4_m5, zero_m8;  // word pairs for (green, blue)
  __m256i m6_m7;                  // for the first two rows' results
};

inline __m256i word_pair(int32_t low, int32_t high) {
  return _mm256_set1_epi32(
      static_cast<int32_t>((static_cast<uint32_t>(low) & 0xffffu) |
                           (static_cast<uint32_t>(high) << 16)));
}

inline __m256i looked_up(const int32_t* table, __m256i index) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
}

// quotient_as16_lane(v, 7) in the upper half of the lane, the lower half
// holding other bits.
inline __m256i quotient_in_upper_half(__m256i v) {
  const __m256i toward_zero =
      _mm256_add_epi32(v, _mm256_srli_epi32(_mm256_srai_epi32(v, 31), 25));
  return _mm256_slli_epi32(toward_zero, 9);
}

inline __m256i quotient_as16_by128(__m256i v) {
  return _mm256_srai_epi32(quotient_in_upper_half(v), 16);
}

inline __m256i post_index(__m256i v) {
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()),
                          _mm256_set1_epi32(4095));
}

inline __m256i pre_index(const int16_t* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()),
                          _mm256_set1_epi16(4095));
}

// The even samples of sixteen in 32-bit lanes ([0]) and the odd ones ([1]).
struct split16 {
  __m256i half[2];
  explicit split16(__m256i v)
      : half{_mm256_and_si256(v, _mm256_set1_epi32(0xffff)),
             _mm256_srli_epi32(v, 16)} {}
};

inline void store_words(int16_t* p, const __m256i (&v)[2]) {
  _mm256_storeu_si256(
      reinterpret_cast<__m256i*>(p),
      _mm256_blend_epi16(v[0], _mm256_slli_epi32(v[1], 16), 0xaa));
}

// The pre-curve lookups of both halves are started before the arithmetic of
// either, so that they overlap it.
inline void render16(int16_t* red, int16_t* green, int16_t* blue,
                     const int32_t* pre, const int32_t* post,
                     const matrix_lanes& m) {
  const split16 r(pre_index(red)), g(pre_index(green)), b(pre_index(blue));
  __m256i a[2], bc[2], red_out[2], green_out[2], blue_out[2];
  for (int h = 0; h < 2; ++h) {
    a[h] = looked_up(pre, r.half[h]);
    bc[h] = looked_up(pre, g.half[h]);
  }
  for (int h = 0; h < 2; ++h)
    bc[h] = _mm256_blend_epi16(
        bc[h], _mm256_slli_epi32(looked_up(pre, b.half[h]), 16), 0xaa);
  for (int h = 0; h < 2; ++h) {
    const __m256i x = quotient_as16_by128(_mm256_add_epi32(
        _mm256_mullo_epi32(m.m0, a[h]), _mm256_madd_epi16(bc[h], m.m1_m2)));
    const __m256i y_upper = quotient_in_upper_half(_mm256_add_epi32(
        _mm256_mullo_epi32(m.m3, x), _mm256_madd_epi16(bc[h], m.m4_m5)));
    const __m256i y = _mm256_srai_epi32(y_upper, 16);
    const __m256i z = quotient_as16_by128(_mm256_add_epi32(
        _mm256_madd_epi16(_mm256_blend_epi16(x, y_upper, 0xaa), m.m6_m7),
        _mm256_madd_epi16(bc[h], m.zero_m8)));
    red_out[h] = looked_up(post, post_index(x));
    green_out[h] = looked_up(post, post_index(y));
    blue_out[h] = looked_up(post, post_index(z));
  }
  store_words(red, red_out);
  store_words(green, green_out);
  store_words(blue, blue_out);
}
#endif

}  // namespace

void type2_segment_curve(tone_table& table, int32_t which,
                         const type2_context& context) {
  const int16_t* points =
      which == 0 ? context.pre_curve_points : context.post_curve_points;
  int32_t p[22];
  p[0] = 0;
  for (int s = 1; s <= 21; ++s) p[s] = points[s - 1];
  for (int32_t s = 0; s < 21; ++s) {
    const int32_t start = segment_start(s);
    const int32_t length = segment_start(s + 1) - start;
    // Entries are four times the points: from 0 to 100 the rise is 400, and entry 64 of 128 holds
    // 200. A step of 9000 gives 36000, which wraps to -29536, so the segment falls.
    const int32_t rise = as16(4 * as16(p[s + 1] - p[s]));
    for (int32_t k = 0; k < length; ++k)
      table[start + k] = static_cast<int16_t>(4 * p[s] + rise * k / length);
  }
}

void type2_segment_tables(type2_tables& tables, const type2_context& context) {
  tone_table pre, post;
  type2_segment_curve(pre, 0, context);
  type2_segment_curve(post, 1, context);
  tables.post_curve_low = tables.post_curve_high = post[0];
  for (int32_t v = 0; v < 4096; ++v) {
    tables.pre_curve[v] = pre[v];
    tables.post_curve[v] = post[v];
    tables.post_curve_low = std::min(tables.post_curve_low, post[v]);
    tables.post_curve_high = std::max(tables.post_curve_high, post[v]);
  }
}

// Each sample through the pre-curve (clamped into the table first), the
// matrix applied in sequence, each row seeing the rows already computed as
// 16-bit values, and the post-curve.
void type2_tone_curves(plane chroma_red_plane, plane chroma_green_plane,
                       plane chroma_blue_plane, const type2_tables& tables,
                       const type2_context& context) {
  int16_t* __restrict const chroma_red = chroma_red_plane.data;
  int16_t* __restrict const chroma_green = chroma_green_plane.data;
  int16_t* __restrict const chroma_blue = chroma_blue_plane.data;
  const int32_t count = run_samples(chroma_red_plane);
  const int32_t* __restrict pre = tables.pre_curve;
  const int32_t* __restrict post = tables.post_curve;
  const int16_t* m = context.colour_matrix;
  const int32_t m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4],
                m5 = m[5], m6 = m[6], m7 = m[7], m8 = m[8];
  int32_t k = 0;
#if defined(RAWDEV_TONE_CURVES_AVX2)
  const matrix_lanes lanes{_mm256_set1_epi32(m0), _mm256_set1_epi32(m3),
                           word_pair(m1, m2),     word_pair(m4, m5),
                           word_pair(0, m8),      word_pair(m6, m7)};
  for (; k + 16 <= count; k += 16)
    render16(chroma_red + k, chroma_green + k, chroma_blue + k, pre, post,
             lanes);
#endif
  for (; k < count; ++k) {
    const int32_t a = pre[min32(max32(chroma_red[k], 0), 4095)];
    const int32_t b = pre[min32(max32(chroma_green[k], 0), 4095)];
    const int32_t c = pre[min32(max32(chroma_blue[k], 0), 4095)];
    const int32_t x = quotient_as16_lane(
        add32(add32(mul32(m0, a), mul32(m1, b)), mul32(m2, c)), 7);
    const int32_t y = quotient_as16_lane(
        add32(add32(mul32(m3, x), mul32(m4, b)), mul32(m5, c)), 7);
    const int32_t z = quotient_as16_lane(
        add32(add32(mul32(m6, x), mul32(m7, y)), mul32(m8, c)), 7);
    chroma_red[k] = static_cast<int16_t>(post[min32(max32(x, 0), 4095)]);
    chroma_green[k] = static_cast<int16_t>(post[min32(max32(y, 0), 4095)]);
    chroma_blue[k] = static_cast<int16_t>(post[min32(max32(z, 0), 4095)]);
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
