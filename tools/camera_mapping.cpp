#include "tools/camera_mapping.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "rawdev/rawdev.hpp"
#include "tools/orientation.hpp"

namespace rawdev::tool {
namespace {

constexpr int kPipelineBits = 12;
constexpr int kMaxSample = (1 << kPipelineBits) - 1;
constexpr int kMaxBlackField = 255;
// Gains beyond 8 times would let the linearisation's 16-bit quotients wrap.
constexpr double kMaxGain = 8;
// The input gain's unit (exposure_gain, 1/256).
constexpr int kGainUnit = 256;

// A sample or level of the file on the 12-bit scale.
uint32_t scaled(uint64_t v, int shift) {
  const uint64_t s = shift >= 0 ? v >> shift : v << -shift;
  return static_cast<uint32_t>(std::min<uint64_t>(s, kMaxSample));
}

uint64_t site_black(const CameraMetadata& m, int r, int c) {
  const int colour = m.cell[(r % 2) * 2 + c % 2];
  uint64_t b = uint64_t{m.black} + m.channel_black[size_t(colour) % 4];
  if (m.pattern_rows > 0 && m.pattern_columns > 0)
    b += m.black_pattern[size_t(r % m.pattern_rows) * m.pattern_columns +
                         size_t(c % m.pattern_columns)];
  return std::min<uint64_t>(b, 65535);
}

// Whether every site of position (r, c) of the 2 x 2 cell has the same black
// level: the pattern repeats on the cell.
bool black_repeats_on_cell(const CameraMetadata& m) {
  return m.pattern_rows == 0 || m.pattern_columns == 0 ||
         ((m.pattern_rows == 1 || m.pattern_rows == 2) &&
          (m.pattern_columns == 1 || m.pattern_columns == 2));
}

bool usable(float v) { return std::isfinite(v) && v > 1e-6f && v < 1e6f; }

// The multipliers by colour, when red, green and blue are usable; a second
// green without its own takes the first green's.
std::optional<std::array<double, 4>> multipliers(
    const std::array<float, 4>& mul) {
  if (!usable(mul[0]) || !usable(mul[1]) || !usable(mul[2]))
    return std::nullopt;
  return std::array<double, 4>{mul[0], mul[1], mul[2],
                               usable(mul[3]) ? mul[3] : mul[1]};
}

// Rounded up, so that the white level of every colour reaches the clip.
int gain_field(double gain, int unity) {
  return std::max(
      1, static_cast<int>(std::ceil(std::min(gain, kMaxGain) * unity - 1e-9)));
}

constexpr int kMatrixUnit = 128;

// Rounds wanted entries to integers within [low, high] that sum to `sum`:
// each is clamped and rounded down, then the entries with the largest
// remainders (with room) go up, or those with the smallest go down, until
// the sum is met.
template <size_t N>
std::array<int, N> round_to_sum(const std::array<double, N>& wanted,
                                const std::array<int, N>& low,
                                const std::array<int, N>& high, int sum) {
  std::array<double, N> t{};
  std::array<int, N> q{};
  int total = 0;
  for (size_t c = 0; c < N; ++c) {
    t[c] = std::clamp(wanted[c], double(low[c]), double(high[c]));
    q[c] = static_cast<int>(std::floor(t[c]));
    total += q[c];
  }
  while (total != sum) {
    const int step = total < sum ? 1 : -1;
    int best = -1;
    double best_gain = 0;
    for (size_t c = 0; c < N; ++c) {
      if (step > 0 ? q[c] >= high[c] : q[c] <= low[c]) continue;
      const double gain = step > 0 ? t[c] - q[c] : q[c] - t[c];
      if (best < 0 || gain > best_gain) {
        best = static_cast<int>(c);
        best_gain = gain;
      }
    }
    if (best < 0) break;
    q[size_t(best)] += step;
    total += step;
  }
  return q;
}

// An entry that multiplies a row already computed, in steps of k within
// -(128 - k)..128 - k: every row then sums to exactly 1/k (see
// fit_sequential).
int feedback_entry(double wanted, int k) {
  const double steps =
      std::clamp(wanted * kMatrixUnit / k, -128.0 / k + 1, 128.0 / k - 1);
  return static_cast<int>(std::lround(steps)) * k;
}

double largest_difference(const Matrix3& a, const Matrix3& b) {
  double d = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const double x = std::abs(a[r][c] - b[r][c]);
      d = std::isnan(x) ? std::numeric_limits<double>::infinity()
                        : std::max(d, x);
    }
  return d;
}

// Colour-matrix entries in 1/128 (diagonal ones unsigned bytes, the others
// signed) and the fit of one matrix.
struct SequentialFit {
  std::array<int, 9> q{};
  Matrix3 applied{};  // in camera terms, times k
  double error = 0;
};

// Fits the sequential form of m / k row by row to the rows already stored,
// so that each row makes up for the rounding of the ones before it. Every
// row of the matrix applied sums to exactly 1/k: the first row's entries sum
// to 128 / k; the second row's first entry a is a multiple of k and its
// other two sum to (128 - a) / k; the third row's first two entries sum to
// a multiple b of k and its last is (128 - b) / k. A grey t thus gives t / k
// on every row.
SequentialFit fit_sequential(const Matrix3& m, int k) {
  SequentialFit fit;
  std::array<int, 9>& q = fit.q;
  Matrix3 e{};  // the effective rows in camera terms, divided by k
  const int sum = kMatrixUnit / k;
  const auto unit = [&](int v) { return double(v) / kMatrixUnit; };
  // Row 0 takes the camera's red, green and blue.
  const auto r0 = round_to_sum<3>({m[0][0] * sum, m[0][1] * sum, m[0][2] * sum},
                                  {1, -128, -128}, {255, 127, 127}, sum);
  for (int c = 0; c < 3; ++c) {
    q[size_t(c)] = r0[size_t(c)];
    e[0][c] = unit(r0[size_t(c)]);
  }
  // Row 1: m1 / k = s0 e0 + s1 (0,1,0) + s2 (0,0,1); e0[0] >= 1/128.
  const double s10 = m[1][0] / k / e[0][0];
  q[3] = feedback_entry(s10, k);
  const double a = unit(q[3]);
  const auto r1 =
      round_to_sum<2>({(m[1][1] / k - a * e[0][1]) * kMatrixUnit,
                       (m[1][2] / k - a * e[0][2]) * kMatrixUnit},
                      {1, -128}, {255, 127}, (kMatrixUnit - q[3]) / k);
  q[4] = r1[0];
  q[5] = r1[1];
  for (int c = 0; c < 3; ++c)
    e[1][c] =
        a * e[0][c] + (c == 1 ? unit(q[4]) : 0) + (c == 2 ? unit(q[5]) : 0);
  // Row 2: m2 / k = s0 e0 + s1 e1 + s2 (0,0,1); the determinant of the first
  // two columns of e0 and e1 is e0[0] times the stored diagonal of row 1,
  // both at least 1/128.
  const double det = e[0][0] * e[1][1] - e[1][0] * e[0][1];
  const double s20 = (m[2][0] / k * e[1][1] - m[2][1] / k * e[1][0]) / det;
  const double s21 = (m[2][1] / k * e[0][0] - m[2][0] / k * e[0][1]) / det;
  q[6] = feedback_entry(s20, k);
  // The first two entries sum to a multiple of k that leaves the last one
  // within its range.
  const int low_sum = kMatrixUnit - 255 * k, high_sum = kMatrixUnit - k;
  q[7] = std::clamp(feedback_entry(s21, k), low_sum - q[6], high_sum - q[6]);
  q[7] = std::clamp(q[7], k - kMatrixUnit, kMatrixUnit - k);
  if (q[6] + q[7] > high_sum) q[6] = high_sum - q[7];
  if (q[6] + q[7] < low_sum) q[6] = low_sum - q[7];
  q[8] = (kMatrixUnit - q[6] - q[7]) / k;
  for (int c = 0; c < 3; ++c)
    e[2][c] =
        unit(q[6]) * e[0][c] + unit(q[7]) * e[1][c] + (c == 2 ? unit(q[8]) : 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) fit.applied[r][c] = e[r][c] * k;
  fit.error = largest_difference(fit.applied, m);
  return fit;
}

// The best fit of the factors 1, 2 and 4: the one with the smallest error,
// the smaller factor on a tie.
std::pair<SequentialFit, int> best_sequential_fit(const Matrix3& m) {
  std::pair<SequentialFit, int> best{fit_sequential(m, 1), 1};
  for (int k : {2, 4}) {
    SequentialFit fit = fit_sequential(m, k);
    if (fit.error < best.first.error - 1e-9) best = {fit, k};
  }
  return best;
}

// Whether the wanted matrix has a sequential form with positive diagonal
// entries: finite, of sensible size, with positive leading minors.
bool has_sequential_form(const Matrix3& m) {
  for (const auto& row : m)
    for (double v : row)
      if (!std::isfinite(v) || std::abs(v) > 64) return false;
  const double minor1 = m[0][0];
  const double minor2 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  const double minor3 = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                        m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                        m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  return minor1 > 1e-3 && minor2 > 1e-3 && minor3 > 1e-3;
}

// The matrix that the built-in record's colour-matrix fields apply.
Matrix3 builtin_matrix(const std::vector<uint8_t>& record) {
  std::array<int64_t, 9> q{};
  for (const named_value& f : decode_fields(record_type::type2, record))
    for (int k = 0; k < 9; ++k)
      if (f.name == "colour_matrix[" + std::to_string(k) + "]") q[k] = f.value;
  Matrix3 e{};
  for (int c = 0; c < 3; ++c) {
    e[0][c] = double(q[c]) / kMatrixUnit;
    e[1][c] = (q[3] * e[0][c] + (c == 1 ? q[4] : 0) + (c == 2 ? q[5] : 0)) /
              double(kMatrixUnit);
  }
  for (int c = 0; c < 3; ++c)
    e[2][c] = (q[6] * e[0][c] + q[7] * e[1][c] + (c == 2 ? q[8] : 0)) /
              double(kMatrixUnit);
  return e;
}

// ---- White balance ----

// Grey world over unclipped samples, as LibRaw balances automatically: the
// samples above black of each colour summed over the blocks of 8 x 8
// visible sites that hold no sample within 25 of the white level (in the
// file's units); the multipliers are the inverse means. nullopt when no
// block qualifies.
std::optional<std::array<double, 4>> grey_world(const CameraMetadata& m,
                                                const std::array<int, 4>& cell,
                                                uint32_t white) {
  const uint16_t* origin =
      m.raw + size_t(m.top_margin) * size_t(m.raw_pitch) + m.left_margin;
  const uint32_t clipped = white > 50 ? white - 25 : white / 2;
  std::array<double, 3> sum{};
  std::array<uint64_t, 3> count{};
  constexpr int kBlock = 8;
  for (int top = 0; top < m.height; top += kBlock)
    for (int left = 0; left < m.width; left += kBlock) {
      const int bottom = std::min(top + kBlock, m.height);
      const int right = std::min(left + kBlock, m.width);
      std::array<double, 3> block{};
      std::array<uint64_t, 3> n{};
      bool usable_block = true;
      for (int r = top; r < bottom && usable_block; ++r)
        for (int c = left; c < right; ++c) {
          const uint32_t v =
              origin[size_t(r) * size_t(m.raw_pitch) + size_t(c)];
          if (v > clipped) {
            usable_block = false;
            break;
          }
          const int colour = cell[size_t((r % 2) * 2 + c % 2)];
          const size_t at = colour == 3 ? 1 : size_t(colour);
          const uint64_t b = site_black(m, r, c);
          block[at] += v > b ? double(v - b) : 0;
          ++n[at];
        }
      if (!usable_block) continue;
      for (int c = 0; c < 3; ++c) {
        sum[size_t(c)] += block[size_t(c)];
        count[size_t(c)] += n[size_t(c)];
      }
    }
  std::array<double, 4> mul{};
  for (int c = 0; c < 3; ++c) {
    if (count[size_t(c)] == 0 || !(sum[size_t(c)] > 0)) return std::nullopt;
    mul[size_t(c)] = double(count[size_t(c)]) / sum[size_t(c)];
  }
  mul[3] = mul[1];
  return mul;
}

// The multipliers by colour the options ask for, and what was used.
std::pair<std::array<double, 4>, std::string> choose_balance(
    const CameraMetadata& m, const std::array<int, 4>& cell,
    const CameraOptions& o, uint32_t white) {
  using Mode = WhiteBalanceMode;
  if (o.white_balance == Mode::custom) {
    const auto& b = o.custom_balance;
    for (double v : b)
      if (!std::isfinite(v) || v < 1e-6 || v > 1e6)
        throw CameraError(
            "the white balance R,G,B needs three positive multipliers");
    return {{b[0], b[1], b[2], b[1]}, "custom"};
  }
  std::string reason;
  if (o.white_balance == Mode::as_shot) {
    if (const auto mul = multipliers(m.as_shot)) return {*mul, "as shot"};
    reason = " (the file has no as-shot balance)";
  }
  if (o.white_balance == Mode::daylight) {
    if (const auto mul = multipliers(m.daylight)) return {*mul, "daylight"};
    reason = " (the file has no daylight balance)";
  }
  if (const auto mul = grey_world(m, cell, white))
    return {*mul, "auto" + reason};
  if (const auto mul = multipliers(m.daylight))
    return {*mul, "daylight (no block of the picture is free of clipping)"};
  return {{1, 1, 1, 1}, "none"};
}

// ---- Brightness ----

// The share of the picture's 2 x 2 cells allowed to clip in its brightest
// colour when it is brightened automatically.
constexpr double kClippedShare = 0.01;

// LibRaw's automatic brightening: the 99th percentile of each colour of the
// picture (cells of 2 x 2 visible sites, above black, times the normalised
// multipliers by colour, clipped at the smallest multiplier's white, through
// the camera-to-sRGB matrix and clipped to 0..1), in 8192 steps; the factor
// maps the largest of the three to one, and is at least one.
double automatic_brightness(const CameraMetadata& m,
                            const std::array<int, 4>& cell, uint32_t white,
                            uint64_t highest_black,
                            const std::array<double, 4>& mul,
                            const Matrix3& to_srgb) {
  constexpr int kSteps = 8192;
  std::array<std::vector<uint32_t>, 3> histogram;
  for (auto& h : histogram) h.assign(kSteps, 0);
  const uint16_t* origin =
      m.raw + size_t(m.top_margin) * size_t(m.raw_pitch) + m.left_margin;
  const double range = double(white - highest_black);
  uint64_t cells = 0;
  for (int r = 0; r + 1 < m.height; r += 2)
    for (int c = 0; c + 1 < m.width; c += 2) {
      std::array<double, 3> rgb{};
      for (int k = 0; k < 4; ++k) {
        const int y = r + k / 2, x = c + k % 2;
        const double v =
            double(origin[size_t(y) * size_t(m.raw_pitch) + size_t(x)]);
        const double b = double(site_black(m, y, x));
        const int colour = cell[size_t(k)];
        const double level =
            std::min(1.0, std::max(0.0, v - b) / range * mul[size_t(colour)]);
        rgb[size_t(colour == 3 ? 1 : colour)] += colour % 2 ? level / 2 : level;
      }
      for (int o = 0; o < 3; ++o) {
        const double out = to_srgb[o][0] * rgb[0] + to_srgb[o][1] * rgb[1] +
                           to_srgb[o][2] * rgb[2];
        const double level = out > 0 ? std::min(out, 1.0) : 0;
        const int step = static_cast<int>(level * (kSteps - 1));
        ++histogram[size_t(o)][size_t(step)];
      }
      ++cells;
    }
  const double allowed = double(cells) * kClippedShare;
  int brightest = 32;
  for (const auto& h : histogram) {
    uint64_t total = 0;
    int step = kSteps;
    while (--step > 32)
      if ((total += h[size_t(step)]) > allowed) break;
    brightest = std::max(brightest, step);
  }
  return double(kSteps) / (brightest + 1);
}

// ---- Rendering ----

// The linearisation curve of the derived record (strength 1, no shadow
// roll-off), as a function of an input intensity 0..4095 without the
// table's truncation: the record's closest parametric curve to the sRGB
// transfer.
double transfer(double i) {
  const double x = std::clamp(i / 4095, 0.0, 1.0);
  const double base =
      (1 - std::pow(1 - x, 2.8)) * 0.3 + std::pow(x, 0.45) * 0.7;
  return ((base - x) * (1 - std::pow(10, x - 1) * 0.1) + x) * 4095.9;
}

// Its inverse on 0..4095.9.
double inverse_transfer(double y) {
  double low = 0, high = 4095;
  for (int k = 0; k < 60; ++k) {
    const double mid = (low + high) / 2;
    (transfer(mid) < y ? low : high) = mid;
  }
  return (low + high) / 2;
}

// Input of segment-curve point k (0..20): the end of segment k.
int curve_point_input(int k) {
  const int s = k + 1;
  return s <= 8    ? 128 * s
         : s <= 19 ? 1024 + 256 * (s - 8)
                   : 3840 + 128 * (s - 19);
}

// A segment curve through the values of f at the points' inputs, in units of
// 4; points 1 to 20 are 10-bit fields, the last one is not masked.
std::array<int, 21> segment_curve(const std::function<double(double)>& f) {
  std::array<int, 21> points{};
  for (int k = 0; k < 21; ++k) {
    const int p = static_cast<int>(std::lround(f(curve_point_input(k)) / 4));
    points[size_t(k)] = k < 20 ? std::clamp(p, 0, 1023) : p;
  }
  return points;
}

// Subtracts a black level from the sites k of every 2 x 2 cell of the
// mosaic (k = 2 x row parity + column parity), as the linearisation would.
void subtract_black(std::vector<int16_t>& mosaic, int rows, int columns, int k,
                    int black) {
  for (int r = k / 2; r < rows; r += 2)
    for (int c = k % 2; c < columns; c += 2) {
      int16_t& s = mosaic[size_t(r) * size_t(columns) + size_t(c)];
      s = static_cast<int16_t>(std::max(0, s - black));
    }
}

// Every 2 x 2 cell of the mosaic with a site at or above its white value
// becomes white at all four sites, so that a highlight clipped in one colour
// is not coloured by the ones that are not.
void whiten_clipped_cells(std::vector<int16_t>& mosaic, int rows, int columns,
                          const std::array<int, 4>& white_of_site) {
  for (int r = 0; r < rows; r += 2)
    for (int c = 0; c < columns; c += 2) {
      const int height = std::min(2, rows - r);
      bool clipped = false;
      for (int k = 0; k < 2 * height; ++k)
        clipped |=
            mosaic[size_t(r + k / 2) * size_t(columns) + size_t(c + k % 2)] >=
            white_of_site[size_t(k)];
      if (!clipped) continue;
      for (int k = 0; k < 2 * height; ++k)
        mosaic[size_t(r + k / 2) * size_t(columns) + size_t(c + k % 2)] =
            static_cast<int16_t>(white_of_site[size_t(k)]);
    }
}

// ---- The colour-filter pattern ----

constexpr std::array<const char*, 4> kPatterns = {"RGGB", "BGGR", "GRBG",
                                                  "GBRG"};

// The cell's colours as LibRaw numbers them: the green on red's row is 1,
// the other 3.
std::array<int, 4> cell_of_pattern(const std::string& pattern) {
  if (std::find(kPatterns.begin(), kPatterns.end(), pattern) == kPatterns.end())
    throw CameraError("pattern " + pattern +
                      " is not one of RGGB, BGGR, GRBG and GBRG");
  const int red_row = pattern[0] == 'R' || pattern[1] == 'R' ? 0 : 1;
  std::array<int, 4> cell{};
  for (int k = 0; k < 4; ++k)
    cell[k] = pattern[k] == 'R'   ? 0
              : pattern[k] == 'B' ? 2
              : k / 2 == red_row  ? 1
                                  : 3;
  return cell;
}

// Means above black all below this fraction of the white level cannot tell
// the sites apart, nor can fewer cells than kFewestCells.
constexpr double kDarkest = 0.01;
constexpr int64_t kFewestCells = 16;
// A sample at this fraction of the white level or above may be clipped.
constexpr double kClipped = 0.95;
// The two sites a pattern calls green see the same colour: they differ by
// more than kGreensApart of the larger mean only when the pattern is wrong,
// and then the two other sites, the real greens, agree within a quarter of
// that.
constexpr double kGreensApart = 0.10;
constexpr double kGreensAgree = 0.25;

double apart(double a, double b) {
  const double larger = std::max(a, b);
  return larger > 0 ? std::abs(a - b) / larger : 0;
}

// The mean above black of each site of the origin cell over the visible
// cells none of whose samples may be clipped, or nothing when too few
// cells are bright enough.
std::optional<std::array<double, 4>> site_means(const CameraMetadata& m,
                                                uint32_t white) {
  const auto clipped = static_cast<uint32_t>(std::ceil(kClipped * white));
  const uint16_t* origin =
      m.raw + size_t(m.top_margin) * size_t(m.raw_pitch) + m.left_margin;
  // Black is taken off the means: per site, unless the black pattern does
  // not repeat on the cell.
  const bool per_site = !black_repeats_on_cell(m);
  std::array<uint64_t, 4> sum{}, black{};
  int64_t cells = 0;
  for (int r = 0; r + 1 < m.height; r += 2) {
    const uint16_t* top = origin + size_t(r) * size_t(m.raw_pitch);
    const uint16_t* bottom = top + m.raw_pitch;
    for (int c = 0; c + 1 < m.width; c += 2) {
      const std::array<uint32_t, 4> v{top[c], top[c + 1], bottom[c],
                                      bottom[c + 1]};
      if (std::max({v[0], v[1], v[2], v[3]}) >= clipped) continue;
      for (int k = 0; k < 4; ++k) sum[k] += v[k];
      if (per_site)
        for (int k = 0; k < 4; ++k)
          black[k] += site_black(m, r + k / 2, c + k % 2);
      ++cells;
    }
  }
  if (cells < kFewestCells) return std::nullopt;
  std::array<double, 4> mean{};
  for (int k = 0; k < 4; ++k) {
    const double b = per_site ? double(black[k]) / double(cells)
                              : double(site_black(m, k / 2, k % 2));
    mean[k] = std::max(0.0, double(sum[k]) / double(cells) - b);
  }
  if (*std::max_element(mean.begin(), mean.end()) < kDarkest * white)
    return std::nullopt;
  return mean;
}

// Why the site means contradict the pattern, or "" when they do not.
std::string pattern_warning(const std::string& pattern,
                            const std::array<double, 4>& mean) {
  // The sites the pattern calls green: one diagonal of the cell, sites 1
  // and 2 beside the origin or sites 0 and 3.
  const bool greens_beside = pattern[0] != 'G';
  const std::array<int, 2> greens =
      greens_beside ? std::array<int, 2>{1, 2} : std::array<int, 2>{0, 3};
  const std::array<int, 2> others =
      greens_beside ? std::array<int, 2>{0, 3} : std::array<int, 2>{1, 2};
  const double greens_apart = apart(mean[greens[0]], mean[greens[1]]);
  const double others_apart = apart(mean[others[0]], mean[others[1]]);
  if (greens_apart <= kGreensApart ||
      others_apart >= kGreensAgree * greens_apart)
    return {};
  const auto percent = [](double v) {
    return std::to_string(static_cast<int>(std::lround(v * 100))) + " %";
  };
  return "the pattern " + pattern +
         " looks wrong: its two green sites differ by " +
         percent(greens_apart) + " while the other two differ by " +
         percent(others_apart) +
         "; the greens are likely on the other diagonal (" +
         (greens_beside ? "GRBG or GBRG" : "RGGB or BGGR") + "; try --pattern)";
}

// ---- Geometry ----

// The type-2 development of rows x columns samples gives rows - 5 x columns
// - 16 pixels; pixel (r, x) is developed from the 2 x 2 block of sites at
// rows r + 2, r + 3 and columns x + 7, x + 8. The mosaic holds the visible
// area with two rows above it, three below and eight columns on each side
// (one more on the right for an odd width), so that pixel (r, x) of the
// picture is the block of visible rows r, r + 1 and columns x - 1, x.
constexpr int kTopRows = 2, kMarginRows = 5;
constexpr int kLeftColumns = 8, kMarginColumns = 16;

// The development's width is even: an odd visible area develops one more
// column, which the picture drops.
int mosaic_columns(int width) { return (width + 1) / 2 * 2 + kMarginColumns; }

// The largest visible area whose mosaic the library takes, and the smallest
// that has a whole cell of the colour filter to reflect.
constexpr int kMostColumns = (max_dimension - kMarginColumns) & ~1;
constexpr int kMostRows = max_dimension - kMarginRows;
constexpr int kFewestSites = 2;

// Index i of a row or column folded into 0 .. n - 1 by reflection about the
// first and last sites without repeating them (-1 is 1, n is n - 2): the
// reflection keeps the index's parity, so a reflected site has the colour
// of the site it stands for. n is at least 2.
int reflect(int i, int n) {
  const int period = 2 * (n - 1);
  i %= period;
  if (i < 0) i += period;
  return i < n ? i : period - i;
}

// The visible sites of a row or column from which its slopes at the edges
// are measured: three pairs of sites of each colour.
constexpr int kSlopeSites = 12;
// The lines of the same colours on each side of a line whose slopes are
// averaged with its own.
constexpr int kSlopeNeighbours = 2;

// The margins of `lines` rows or columns of the mosaic. Line l has n visible
// sites, line[0], line[step], ..., line[(n - 1) * step] with line = base +
// l * line_step, and `before` margin sites ahead of them and `after` behind.
// A margin site is the visible site that reflects it (same colour), moved
// by the slope of that colour at that edge times the distance between the
// two, so that a gradient runs on straight into the margin. A plain
// reflection folds it back: a ridge or a valley along the edge, which the
// demosaic and the colour filters, reading up to eight sites into the
// margin, render as false colour and a shift of brightness in the outermost
// four or five pixels.
//
// The slope of a colour at an edge is taken from its six sites nearest the
// edge, as two changes: between the means of its first and second pair of
// sites and between those of the second and third, each averaged over the
// line and the two lines of the same colours on either side (fewer at the
// ends), which keeps the sensor's noise out of it. Where the two changes
// disagree in sign (a line or a step at the edge, texture, noise) the slope
// is 0 and the margin is the plain reflection; otherwise it is the smaller
// change, so that a bend near the edge is not carried on. Margin samples
// are limited to 0..4095 (a cell they take to the white level is whitened
// as a clipped visible cell is). Lines of fewer than kSlopeSites sites are
// reflected plainly.
void extend_lines(int16_t* base, ptrdiff_t line_step, int lines, ptrdiff_t step,
                  int before, int n, int after) {
  // The two changes at each edge site of every line, in sums of two sites:
  // edge sites 0 and 1, then n - 1 and n - 2, moving inward.
  struct Changes {
    std::array<int, 4> near{}, far{};
  };
  std::vector<Changes> changes(static_cast<size_t>(lines));
  if (n >= kSlopeSites)
    for (int l = 0; l < lines; ++l) {
      const int16_t* line = base + l * line_step;
      for (int e = 0; e < 4; ++e) {
        const int edge = e < 2 ? e : n + 1 - e, dir = e < 2 ? 1 : -1;
        const auto pair = [&](int k) {
          return line[(edge + dir * k) * step] +
                 line[(edge + dir * (k + 2)) * step];
        };
        changes[size_t(l)].near[size_t(e)] = pair(4) - pair(0);
        changes[size_t(l)].far[size_t(e)] = pair(8) - pair(4);
      }
    }
  for (int l = 0; l < lines; ++l) {
    // Per edge site: the smaller of the two summed changes, and over how
    // many sites and lines it was summed.
    std::array<int64_t, 4> change{};
    std::array<int64_t, 4> per{};
    for (int e = 0; e < 4; ++e) {
      int64_t near = 0, far = 0, count = 0;
      for (int o = -kSlopeNeighbours; o <= kSlopeNeighbours; ++o) {
        const int q = l + 2 * o;
        if (q < 0 || q >= lines) continue;
        near += changes[size_t(q)].near[size_t(e)];
        far += changes[size_t(q)].far[size_t(e)];
        ++count;
      }
      change[size_t(e)] = near > 0 && far > 0   ? std::min(near, far)
                          : near < 0 && far < 0 ? std::max(near, far)
                                                : 0;
      // A change of the sums of two sites four sites apart: 8 per site.
      per[size_t(e)] = 8 * count;
    }
    int16_t* line = base + l * line_step;
    const auto fill = [&](int k, int e) {
      const int j = reflect(k, n);
      // The distance times the slope, rounded to nearest.
      const int64_t moved = int64_t{std::abs(k - j)} * change[size_t(e)];
      const int64_t half = per[size_t(e)] / 2;
      const int64_t shift =
          (moved + (moved >= 0 ? half : -half)) / per[size_t(e)];
      line[k * step] = static_cast<int16_t>(
          std::clamp<int64_t>(line[j * step] - shift, 0, kMaxSample));
    };
    for (int k = -before; k < 0; ++k) fill(k, -k % 2);
    for (int k = n; k < n + after; ++k) fill(k, 2 + (k - n + 1) % 2);
  }
}

}  // namespace

void check_visible_size(int width, int height) {
  const std::string area = "visible area of " + std::to_string(width) + " x " +
                           std::to_string(height) + " sites";
  if (width > kMostColumns || height > kMostRows)
    throw CameraError(area + " is too large (at most " +
                      std::to_string(kMostColumns) + " x " +
                      std::to_string(kMostRows) + ")");
  if (width < kFewestSites || height < kFewestSites)
    throw CameraError(area + " is too small (at least 2 x 2)");
}

bool set_white_balance(CameraOptions& options, const std::string& text) {
  using Mode = WhiteBalanceMode;
  std::string name = text;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (name == "as-shot" || name == "auto" || name == "daylight") {
    options.white_balance = name == "as-shot" ? Mode::as_shot
                            : name == "auto"  ? Mode::automatic
                                              : Mode::daylight;
    return true;
  }
  std::array<double, 3> b{};
  size_t at = 0;
  for (int c = 0; c < 3; ++c) {
    const size_t end = c < 2 ? text.find(',', at) : text.size();
    if (end == std::string::npos || end == at) return false;
    const std::string part = text.substr(at, end - at);
    size_t used = 0;
    try {
      b[size_t(c)] = std::stod(part, &used);
    } catch (const std::exception&) {
      return false;
    }
    if (used != part.size() || !std::isfinite(b[size_t(c)]) ||
        b[size_t(c)] <= 0)
      return false;
    at = end + 1;
  }
  options.white_balance = Mode::custom;
  options.custom_balance = b;
  return true;
}

bool set_pattern(CameraOptions& options, const std::string& text) {
  std::string name = text;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  if (std::find(kPatterns.begin(), kPatterns.end(), name) == kPatterns.end())
    return false;
  options.pattern = name;
  return true;
}

CameraFrame frame_from_metadata(const CameraMetadata& m,
                                const CameraOptions& options) {
  // Geometry first: nothing is allocated or read for an area outside the
  // frame or beyond the library's limits.
  if (m.width <= 0 || m.height <= 0)
    throw CameraError("the visible area of the sensor is empty");
  check_visible_size(m.width, m.height);
  if (!m.raw || m.top_margin < 0 || m.left_margin < 0 ||
      m.raw_pitch < m.raw_width ||
      int64_t{m.left_margin} + m.width > m.raw_width ||
      int64_t{m.top_margin} + m.height > m.raw_height)
    throw CameraError("the visible area lies outside the sensor's samples");
  // The colours of the origin cell: the file's, or the ones --pattern
  // names. Black levels stay with the sites LibRaw gave them to.
  const std::array<int, 4> cell =
      options.pattern.empty() ? m.cell : cell_of_pattern(options.pattern);
  int reds = 0, greens = 0, blues = 0;
  for (int colour : cell) {
    reds += colour == 0;
    greens += colour == 1 || colour == 3;
    blues += colour == 2;
  }
  if (reds != 1 || greens != 2 || blues != 1)
    throw CameraError(
        "2 x 2 pattern without one red, two green and one blue site; only 2 "
        "x 2 Bayer mosaics are developed");
  if (m.pattern_rows < 0 || m.pattern_columns < 0 ||
      m.black_pattern.size() != size_t(m.pattern_rows) * m.pattern_columns)
    throw CameraError("malformed black-level pattern");

  if (!std::isfinite(options.exposure_ev) || std::abs(options.exposure_ev) > 16)
    throw CameraError("an exposure of " + std::to_string(options.exposure_ev) +
                      " EV is beyond -16..16");

  CameraFrame f;
  f.make = m.make;
  f.model = m.model;
  f.flip = options.rotate ? m.flip & 7 : 0;
  f.width = m.width;
  f.height = m.height;
  f.columns = mosaic_columns(m.width);
  f.rows = m.height + kMarginRows;

  static constexpr char kColourNames[] = "RGBG";
  for (int colour : cell) f.pattern += kColourNames[colour];
  for (int colour : m.cell)
    f.file_pattern += colour >= 0 && colour < 4 ? kColourNames[colour] : '?';

  // The white level, or the largest sample when the file gives none.
  const uint16_t* origin =
      m.raw + size_t(m.top_margin) * size_t(m.raw_pitch) + m.left_margin;
  const auto sample = [&](int r, int c) {
    return origin[size_t(r) * size_t(m.raw_pitch) + size_t(c)];
  };
  uint32_t white = std::min<uint32_t>(m.white, 65535);
  if (white == 0)
    for (int r = 0; r < m.height; ++r)
      for (int c = 0; c < m.width; ++c)
        white = std::max<uint32_t>(white, sample(r, c));
  f.white = white;
  f.site_means = site_means(m, white);
  if (f.site_means)
    f.pattern_warning = pattern_warning(f.pattern, *f.site_means);
  f.bits = std::max(1, int(std::bit_width(white)));
  f.shift = f.bits - kPipelineBits;

  // Black levels of the origin cell's sites. A pattern that does not repeat
  // on the cell repeats, with the colours, every twice its size: the largest
  // black level of that block bounds them all.
  const bool per_position = black_repeats_on_cell(m);
  uint64_t highest_black = 0;
  for (int k = 0; k < 4; ++k) {
    f.black[k] = static_cast<uint32_t>(site_black(m, k / 2, k % 2));
    highest_black = std::max<uint64_t>(highest_black, f.black[k]);
  }
  if (!per_position)
    for (int r = 0; r < 2 * m.pattern_rows; ++r)
      for (int c = 0; c < 2 * m.pattern_columns; ++c)
        highest_black = std::max(highest_black, site_black(m, r, c));
  if (highest_black >= white)
    throw CameraError("black level " + std::to_string(highest_black) +
                      " is not below the white level " + std::to_string(white));

  std::array<int, 4> black_field{};
  for (int k = 0; k < 4; ++k) {
    const uint32_t b = scaled(f.black[k], f.shift);
    f.black_in_samples[k] = !per_position || b > kMaxBlackField;
    black_field[k] = f.black_in_samples[k] ? 0 : static_cast<int>(b);
  }
  const int white_level = std::max<int>(
      1, int(scaled(white, f.shift)) - int(scaled(highest_black, f.shift)));

  // The visible area in the mosaic: visible site (r, c) is mosaic site
  // (r + kTopRows, c + kLeftColumns). Both offsets are even, so the origin
  // cell's colours hold for the mosaic too.
  f.mosaic.resize(size_t(f.rows) * size_t(f.columns));
  for (int r = 0; r < m.height; ++r) {
    int16_t* row = f.mosaic.data() + size_t(r + kTopRows) * size_t(f.columns) +
                   kLeftColumns;
    for (int c = 0; c < m.width; ++c) {
      const int k = (r % 2) * 2 + c % 2;
      uint32_t s = sample(r, c);
      if (f.black_in_samples[k]) {
        const uint64_t b = per_position ? f.black[k] : site_black(m, r, c);
        s = s > b ? static_cast<uint32_t>(s - b) : 0;
      }
      row[c] = static_cast<int16_t>(scaled(s, f.shift));
    }
  }
  // The margin around it, the columns of the visible rows first, then the
  // rows (whole, so the corners continue the margin columns).
  extend_lines(
      f.mosaic.data() + size_t(kTopRows) * size_t(f.columns) + kLeftColumns,
      f.columns, m.height, 1, kLeftColumns, m.width,
      f.columns - kLeftColumns - m.width);
  extend_lines(f.mosaic.data() + size_t(kTopRows) * size_t(f.columns), 1,
               f.columns, f.columns, kTopRows, m.height,
               kMarginRows - kTopRows);

  // Position of site (r, c) of the origin cell: ((p_c + c) mod 2) + 2 x
  // ((p_r + r + 1) mod 2); position 0 goes on the red site.
  const int red_site =
      static_cast<int>(std::find(cell.begin(), cell.end(), 0) - cell.begin());
  const int column_phase = red_site % 2, row_phase = (red_site / 2 + 1) % 2;
  const auto position = [&](int k) {
    return (column_phase + k % 2) % 2 + 2 * ((row_phase + k / 2 + 1) % 2);
  };
  std::array<int, 4> site_of{};  // site of each position
  for (int k = 0; k < 4; ++k) site_of[position(k)] = k;

  // White balance by site, normalised so that the smallest gain is one.
  auto [mul, source] = choose_balance(m, cell, options, white);
  f.white_balance = source;
  const double smallest_mul = std::min({mul[0], mul[1], mul[2], mul[3]});
  for (double& v : mul) v /= smallest_mul;
  f.balance = {mul[0], (mul[1] + mul[3]) / 2, mul[2]};
  std::array<double, 4> gain{};
  for (int k = 0; k < 4; ++k) gain[k] = mul[size_t(cell[k])];

  // Colour matrix, divided by the factor that fits it best.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) f.wanted[r][c] = m.camera_to_srgb[r][c];
  const std::vector<uint8_t> base = type2_default_record();
  std::vector<named_value> matrix;
  f.matrix_fitted = has_sequential_form(f.wanted);
  if (f.matrix_fitted) {
    const auto [fit, k] = best_sequential_fit(f.wanted);
    for (int i = 0; i < 9; ++i)
      matrix.push_back({"colour_matrix[" + std::to_string(i) + "]", fit.q[i]});
    f.stored = fit.applied;
    f.matrix_scale = k;
  } else {
    f.stored = builtin_matrix(base);
  }
  f.matrix_error = largest_difference(f.stored, f.wanted);

  // Brightness: the smallest multiplier's white at 4095 times it. The
  // white-balance gains are at most 8 times; beyond that the input gain
  // takes a common factor of up to 8 more, as long as no white-balance gain
  // falls below one (the input gain clips at 4095 before them).
  f.auto_brightness =
      options.auto_bright
          ? automatic_brightness(m, cell, white, highest_black, mul, f.stored)
          : 1;
  const double wanted_brightness =
      f.auto_brightness * std::exp2(options.exposure_ev);
  const double to_full_scale = 4095.0 / white_level;
  const double largest_gain = *std::max_element(gain.begin(), gain.end());
  const double input_factor =
      largest_gain > kMaxGain ? 1
                              : std::clamp(largest_gain * wanted_brightness *
                                               to_full_scale / kMaxGain,
                                           1.0, kMaxGain);
  const int input_gain =
      static_cast<int>(std::ceil(input_factor * kGainUnit - 1e-9));
  const double input = double(input_gain) / kGainUnit;
  f.brightness = std::min(wanted_brightness,
                          kMaxGain * input / (largest_gain * to_full_scale));
  f.brightness_limited = f.brightness < wanted_brightness;
  std::array<int, 4> gain_of_site{};  // in 1/256 or 1/512 by position
  for (int k = 0; k < 4; ++k) {
    const int unit = position(k) == 0 || position(k) == 3 ? 256 : 512;
    const double wanted_gain = gain[k] * f.brightness * to_full_scale;
    gain_of_site[k] = gain_field(wanted_gain / input, unit);
    // The input gain is rounded up, which can leave a gain that should be
    // at least one a fraction of a unit below it.
    if (wanted_gain / input_factor >= 1)
      gain_of_site[k] = std::max(gain_of_site[k], unit);
  }

  // The input gain scales the record's black levels too: with it, they are
  // taken from the samples.
  std::array<int, 4> white_of_site{};
  for (int k = 0; k < 4; ++k) {
    const uint64_t b = per_position ? f.black[k] : highest_black;
    white_of_site[k] =
        static_cast<int>(f.black_in_samples[k] ? scaled(white - b, f.shift)
                                               : scaled(white, f.shift));
  }
  if (input_gain > kGainUnit)
    for (int k = 0; k < 4; ++k) {
      if (black_field[k] == 0) continue;
      subtract_black(f.mosaic, f.rows, f.columns, k, black_field[k]);
      white_of_site[k] -= black_field[k];
      black_field[k] = 0;
      f.black_in_samples[k] = true;
    }

  // A clipped cell is white at every site; every colour clips at what a
  // site at the white level reaches with the smallest gain.
  int clip = 4095;
  for (int k = 0; k < 4; ++k) {
    const int amplified =
        std::min(4095, white_of_site[k] * input_gain / kGainUnit);
    const int above_black = std::max(0, amplified - black_field[k]);
    const int unit = position(k) == 0 || position(k) == 3 ? 256 : 512;
    clip = std::min(
        clip, static_cast<int>(int64_t{gain_of_site[k]} * above_black / unit));
  }
  whiten_clipped_cells(f.mosaic, f.rows, f.columns, white_of_site);

  f.scalars = kType2DefaultSettings;
  f.scalars.red_gain = gain_of_site[site_of[0]];
  f.scalars.blue_gain = gain_of_site[site_of[3]];
  f.scalars.exposure_gain = input_gain;
  f.scalars.tone_mode = 1;

  // The rendering: the luma through the linearisation curve; the colour side
  // back to linear, through the matrix and encoded again, times k.
  const std::array<int, 21> pre = segment_curve(inverse_transfer);
  const int k = f.matrix_scale;
  const std::array<int, 21> post = segment_curve(
      [k](double y) { return transfer(std::min(4095.0, y * k)); });

  f.fields = {
      {"black_level_0", black_field[site_of[0]]},
      {"black_level_1", black_field[site_of[1]]},
      {"black_level_2", black_field[site_of[2]]},
      {"black_level_3", black_field[site_of[3]]},
      {"wb_gain_1", gain_of_site[site_of[1]]},
      {"wb_gain_2", gain_of_site[site_of[2]]},
      {"raw_column_phase", column_phase},
      {"raw_row_phase", row_phase},
      {"white_level", std::max(1, clip)},
      {"demosaic_column_phase", 1 - column_phase},
      {"demosaic_row_phase", 1 - row_phase},
      {"tone_preset[1].tone_strength", 64},
      {"tone_preset[1].tone_band", 0},
      {"tone_preset[1].tone_weight", 0},
  };
  for (int i = 0; i < 21; ++i) {
    f.fields.push_back(
        {"tone_preset[1].pre_curve_points[" + std::to_string(i) + "]", pre[i]});
    f.fields.push_back(
        {"tone_preset[1].post_curve_points[" + std::to_string(i) + "]",
         post[i]});
  }
  f.fields.insert(f.fields.end(), matrix.begin(), matrix.end());
  if (f.matrix_fitted) {
    // The luma of the colour side's red, green and blue is that of the
    // camera's through the matrix: the luma side sees the camera's colours.
    static constexpr std::array<double, 3> kLuma{0.299, 0.587, 0.114};
    std::array<double, 3> weight{};
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) weight[c] += kLuma[r] * f.stored[r][c] * 1024;
    const auto w = round_to_sum<3>(weight, {-4096, -4096, -4096},
                                   {4096, 4096, 4096}, 1024);
    f.fields.insert(f.fields.end(), {{"luma_red_weight", w[0]},
                                     {"luma_green_weight", w[1]},
                                     {"luma_blue_weight", w[2]}});
  }
  f.record = encode_fields(record_type::type2, f.fields, base);
  return f;
}

std::string colour_summary(const CameraFrame& f) {
  char line[200];
  std::snprintf(line, sizeof line,
                "white balance %s (R %.3f, G %.3f, B %.3f); brightness x%.2f "
                "(automatic x%.2f%s)",
                f.white_balance.c_str(), f.balance[0], f.balance[1],
                f.balance[2], f.brightness, f.auto_brightness,
                f.brightness_limited ? ", limited by the gains" : "");
  return line;
}

void orient_picture(std::vector<uint16_t>& rgb, int& rows, int& columns,
                    int flip) {
  const Orientation o(flip, rows, columns);
  if (o.flip() == 0) return;
  if (o.swaps()) {
    std::vector<uint16_t> turned(rgb.size());
    o.copy_rows(rgb.data(), 0, o.rows(), turned.data());
    rgb.swap(turned);
  } else {
    // Reversing rows, columns or both pairs each pixel with one other: the
    // picture turns in place.
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const size_t from = o.source(r, c), to = size_t(r) * columns + c;
        if (from < to)
          std::swap_ranges(&rgb[3 * from], &rgb[3 * from] + 3, &rgb[3 * to]);
      }
  }
  rows = o.rows();
  columns = o.columns();
}

std::string inspect_json(const CameraFrame& f) {
  using json = nlohmann::ordered_json;
  const auto matrix = [](const Matrix3& m) {
    json rows = json::array();
    for (const auto& row : m) rows.push_back(row);
    return rows;
  };
  json fields = json::object();
  for (const named_value& v : f.fields) fields[v.name] = v.value;
  json black_in_samples = json::array();
  for (bool b : f.black_in_samples) black_in_samples.push_back(b);
  const Orientation turn(f.flip, f.height, f.width);
  const json report = {
      {"camera", {{"make", f.make}, {"model", f.model}}},
      {"picture",
       {{"columns", turn.columns()}, {"rows", turn.rows()}, {"flip", f.flip}}},
      {"mosaic",
       {{"columns", f.columns},
        {"rows", f.rows},
        {"pattern", f.pattern},
        {"file_pattern", f.file_pattern},
        {"site_means", f.site_means ? json(*f.site_means) : json(nullptr)},
        {"bits", f.bits},
        {"black", f.black},
        {"white", f.white},
        {"shift", f.shift},
        {"black_in_samples", black_in_samples}}},
      {"sensor", 2},
      {"scalars",
       {{"red_gain", f.scalars.red_gain},
        {"blue_gain", f.scalars.blue_gain},
        {"sharpness_mode", f.scalars.sharpness_mode},
        {"tone_mode", f.scalars.tone_mode},
        {"exposure_gain", f.scalars.exposure_gain},
        {"saturation", f.scalars.saturation}}},
      {"white_balance", f.white_balance},
      {"balance", f.balance},
      {"brightness",
       {{"applied", f.brightness},
        {"automatic", f.auto_brightness},
        {"limited", f.brightness_limited}}},
      {"record", fields},
      {"colour_matrix",
       {{"camera_to_srgb", matrix(f.wanted)},
        {"applied", matrix(f.stored)},
        {"fitted", f.matrix_fitted},
        {"scale", f.matrix_scale}}},
      {"matrix_error", f.matrix_error},
      {"pattern_warning",
       f.pattern_warning.empty() ? json(nullptr) : json(f.pattern_warning)},
  };
  return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace rawdev::tool
