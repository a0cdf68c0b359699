#include "common/output.hpp"

#include <algorithm>
#include <cstddef>

#include "common/fixed.hpp"

// The AVX2 copy converts sixteen pixels at a time with the intrinsics below;
// the AVX-512 copy keeps the compiler's vectorisation of the portable loop,
// which with eight doubles a vector and two-source word permutes runs twice
// as fast.
#if defined(__AVX2__) && !defined(__AVX512BW__)
#define RAWDEV_OUTPUT_AVX2
#include <immintrin.h>
#endif

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// The integer part of a converted sample, read as 16 bits and clamped to
// 0..4095. Samples of 16 bits keep every result far inside the 32-bit range.
inline int16_t to_output(double v) {
  return static_cast<int16_t>(
      std::clamp(as16(static_cast<int32_t>(v)), int32_t{0}, int32_t{4095}));
}

// Evaluated in double precision in exactly this order.
inline void convert(int16_t y16, int16_t cb16, int16_t cr16, int16_t* rgb) {
  const double y = y16, cb = cb16, cr = cr16;
  const double red = (cr * 1.4) + y;
  const double green = (y - cb * 0.344) - cr * 0.713;
  const double blue = (cb * 1.771) + y;
  rgb[0] = to_output(red);
  rgb[1] = to_output(green);
  rgb[2] = to_output(blue);
}

#if defined(RAWDEV_OUTPUT_AVX2)
// Sixteen pixels at a time: four doubles per conversion step as above, then
// the low 16 bits of each truncated result placed straight into red, green,
// blue triples and clamped there (the clamp is the same on every sample).
//
// Within a 128-bit half of eight pixels, each colour's samples are first
// rotated so that every word already sits at the position one of the three
// output vectors takes it from; two word blends per output vector then make
// the triples:
//   out0 = r0 g0 b0 r1 g1 b1 r2 g2   (red at 0 3 6, green at 1 4 7, blue 2 5)
//   out1 = b2 r3 g3 b3 r4 g4 b4 r5   (blue at 0 3 6, red 1 4 7, green 2 5)
//   out2 = g5 b5 r6 g6 b6 r7 g7 b7   (green at 0 3 6, blue 1 4 7, red 2 5)

// Four samples of a plane as doubles.
inline __m256d load4(const int16_t* p) {
  return _mm256_cvtepi32_pd(
      _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

struct converted4 {
  __m128i red, green, blue;  // truncated to 32 bits
};

inline converted4 convert4(const int16_t* luma, const int16_t* cb,
                           const int16_t* cr) {
  const __m256d y = load4(luma), b = load4(cb), r = load4(cr);
  const __m256d red = _mm256_add_pd(_mm256_mul_pd(r, _mm256_set1_pd(1.4)), y);
  const __m256d green =
      _mm256_sub_pd(_mm256_sub_pd(y, _mm256_mul_pd(b, _mm256_set1_pd(0.344))),
                    _mm256_mul_pd(r, _mm256_set1_pd(0.713)));
  const __m256d blue =
      _mm256_add_pd(_mm256_mul_pd(b, _mm256_set1_pd(1.771)), y);
  return {_mm256_cvttpd_epi32(red), _mm256_cvttpd_epi32(green),
          _mm256_cvttpd_epi32(blue)};
}

// Byte shuffle that puts the low half of 32-bit sample from[j] of a group of
// four at word j of each half (-1: zero).
struct word_shuffle {
  alignas(32) int8_t bytes[32];
  constexpr explicit word_shuffle(const int (&from)[8]) : bytes{} {
    for (int j = 0; j < 16; ++j) {
      const int w = from[j % 8];
      bytes[2 * j] = static_cast<int8_t>(w < 0 ? -1 : 4 * w);
      bytes[2 * j + 1] = static_cast<int8_t>(w < 0 ? -1 : 4 * w + 1);
    }
  }
  __m256i get() const {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
  }
};

// Where each colour's words go within a half: red to r0 r3 r6 r1 r4 r7 r2 r5,
// green to g5 g0 g3 g6 g1 g4 g7 g2, blue to b2 b5 b0 b3 b6 b1 b4 b7; first
// takes pixels 0-3 of the half, second pixels 4-7.
constexpr word_shuffle red_first({0, 3, -1, 1, -1, -1, 2, -1});
constexpr word_shuffle red_second({-1, -1, 2, -1, 0, 3, -1, 1});
constexpr word_shuffle green_first({-1, 0, 3, -1, 1, -1, -1, 2});
constexpr word_shuffle green_second({1, -1, -1, 2, -1, 0, 3, -1});
constexpr word_shuffle blue_first({2, -1, 0, 3, -1, 1, -1, -1});
constexpr word_shuffle blue_second({-1, 1, -1, -1, 2, -1, 0, 3});

// Four pixels of one colour from each half (0-3 and 8-11, or 4-7 and
// 12-15), their words moved to where shuffle puts them.
inline __m256i placed(__m128i low_half, __m128i high_half,
                      const word_shuffle& shuffle) {
  return _mm256_shuffle_epi8(
      _mm256_inserti128_si256(_mm256_castsi128_si256(low_half), high_half, 1),
      shuffle.get());
}

inline __m256i clamped(__m256i v) {
  return _mm256_max_epi16(_mm256_min_epi16(v, _mm256_set1_epi16(4095)),
                          _mm256_setzero_si256());
}

inline void convert16(const int16_t* luma, const int16_t* cb, const int16_t* cr,
                      int16_t* out) {
  const converted4 c0 = convert4(luma, cb, cr);
  const converted4 c8 = convert4(luma + 8, cb + 8, cr + 8);
  const __m256i red_0_8 = placed(c0.red, c8.red, red_first);
  const __m256i green_0_8 = placed(c0.green, c8.green, green_first);
  const __m256i blue_0_8 = placed(c0.blue, c8.blue, blue_first);
  const converted4 c4 = convert4(luma + 4, cb + 4, cr + 4);
  const converted4 c12 = convert4(luma + 12, cb + 12, cr + 12);
  const __m256i red =
      _mm256_or_si256(red_0_8, placed(c4.red, c12.red, red_second));
  const __m256i green =
      _mm256_or_si256(green_0_8, placed(c4.green, c12.green, green_second));
  const __m256i blue =
      _mm256_or_si256(blue_0_8, placed(c4.blue, c12.blue, blue_second));
  const __m256i out0 = clamped(
      _mm256_blend_epi16(_mm256_blend_epi16(red, green, 0x92), blue, 0x24));
  const __m256i out1 = clamped(
      _mm256_blend_epi16(_mm256_blend_epi16(blue, red, 0x92), green, 0x24));
  const __m256i out2 = clamped(
      _mm256_blend_epi16(_mm256_blend_epi16(green, blue, 0x92), red, 0x24));
  // Each vector holds pixels 0-7 in its low half and 8-15 in its high half.
  __m256i* const o = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(o, _mm256_permute2x128_si256(out0, out1, 0x20));
  _mm256_storeu_si256(o + 1, _mm256_blend_epi32(out2, out0, 0xf0));
  _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(out1, out2, 0x31));
}
#endif

}  // namespace

void convert_pixel(int16_t y, int16_t cb, int16_t cr, int16_t* rgb) {
  convert(y, cb, cr, rgb);
}

void output_row(const int16_t* __restrict luma_row,
                const int16_t* __restrict cb_row,
                const int16_t* __restrict cr_row, int16_t* __restrict out,
                std::ptrdiff_t width) {
  std::ptrdiff_t x = 0;
#if defined(RAWDEV_OUTPUT_AVX2)
  for (; x + 16 <= width; x += 16)
    convert16(luma_row + x, cb_row + x, cr_row + x, out + 3 * x);
#endif
  for (; x < width; ++x)
    convert(luma_row[x], cb_row[x], cr_row[x], out + 3 * x);
}

// For the upper bound 4095 clamp_zero_high and clamp_range agree on every
// input, so both pipelines share one conversion.
void output_band(const int16_t* luma_plane, const int16_t* cb_plane,
                 const int16_t* cr_plane, int16_t* out,
                 const output_geometry& geometry) {
  for (std::ptrdiff_t i = 0; i < geometry.band_rows; ++i) {
    const std::ptrdiff_t p0 =
        (i + geometry.first_plane_row) * geometry.plane_stride +
        geometry.first_column;
    output_row(luma_plane + p0, cb_plane + p0, cr_plane + p0,
               out + 3 * i * geometry.out_width, geometry.out_width);
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
