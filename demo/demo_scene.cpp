#include "demo/demo_scene.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "demo/default_records.hpp"

namespace rawdev::tool {
namespace {

struct Srgb {
  int r, g, b;
};

double srgb_to_linear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

LinearRgb linear(Srgb c) {
  return {srgb_to_linear(c.r / 255.0), srgb_to_linear(c.g / 255.0),
          srgb_to_linear(c.b / 255.0)};
}

LinearRgb grey(double srgb) {
  const double l = srgb_to_linear(srgb / 255.0);
  return {l, l, l};
}

// The patch grid: three rows of colours, then six greys from white to black.
constexpr Srgb kPatches[4][6] = {
    {{200, 40, 40},
     {230, 130, 30},
     {235, 215, 40},
     {140, 200, 50},
     {40, 160, 60},
     {30, 170, 160}},
    {{40, 180, 220},
     {110, 150, 210},
     {40, 60, 180},
     {110, 60, 170},
     {200, 60, 170},
     {230, 140, 170}},
    {{225, 180, 155},
     {140, 95, 75},
     {85, 110, 60},
     {120, 80, 40},
     {180, 200, 230},
     {110, 30, 35}},
    {{245, 245, 245},
     {200, 200, 200},
     {155, 155, 155},
     {115, 115, 115},
     {75, 75, 75},
     {40, 40, 40}},
};

constexpr double kGridU0 = 0.03, kGridU1 = 0.63;
constexpr double kGridV0 = 0.04, kGridV1 = 0.70;
constexpr double kPatchGap = 0.12;  // share of a cell left as background

constexpr double kEdgeU0 = 0.67, kEdgeU1 = 0.97;
constexpr double kEdgeV0 = 0.04, kEdgeV1 = 0.34;
constexpr double kStarU = 0.82, kStarV = 0.54, kStarRadius = 0.15;
constexpr double kBarsV0 = 0.74, kBarsV1 = 0.84;
constexpr double kRampV0 = 0.87, kRampV1 = 0.96;
constexpr double kBandU0 = 0.03, kBandU1 = 0.97;

// The frame is 3:2, so one unit of v spans 1.5 units of u on the sensor.
constexpr double kAspect = 1.5;

const LinearRgb& background() {
  static const LinearRgb colour = grey(60);
  return colour;
}

bool patch_at(double u, double v, LinearRgb& out) {
  if (u < kGridU0 || u >= kGridU1 || v < kGridV0 || v >= kGridV1) return false;
  const double cu = (u - kGridU0) / (kGridU1 - kGridU0) * 6;
  const double cv = (v - kGridV0) / (kGridV1 - kGridV0) * 4;
  const int column = std::min(5, static_cast<int>(cu));
  const int row = std::min(3, static_cast<int>(cv));
  const double fu = cu - column, fv = cv - row;
  const double half_gap = kPatchGap / 2;
  if (fu < half_gap || fu > 1 - half_gap || fv < half_gap || fv > 1 - half_gap)
    return false;
  static const auto colours = [] {
    std::array<std::array<LinearRgb, 6>, 4> table{};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 6; ++c) table[r][c] = linear(kPatches[r][c]);
    return table;
  }();
  out = colours[row][column];
  return true;
}

bool slanted_edge_at(double u, double v, LinearRgb& out) {
  if (u < kEdgeU0 || u >= kEdgeU1 || v < kEdgeV0 || v >= kEdgeV1) return false;
  static const LinearRgb light = grey(200), dark = grey(40);
  const double angle = 5 * std::numbers::pi / 180;
  const double du = (u - (kEdgeU0 + kEdgeU1) / 2) * kAspect;
  const double dv = v - (kEdgeV0 + kEdgeV1) / 2;
  const double x = du * std::cos(angle) + dv * std::sin(angle);
  const double y = -du * std::sin(angle) + dv * std::cos(angle);
  const double half = 0.09;
  out = (std::abs(x) < half && std::abs(y) < half) ? dark : light;
  return true;
}

bool star_at(double u, double v, LinearRgb& out) {
  const double du = (u - kStarU) * kAspect, dv = v - kStarV;
  const double radius = std::hypot(du, dv);
  if (radius >= kStarRadius) return false;
  static const LinearRgb white = grey(235), black = grey(20);
  out = std::sin(36 * std::atan2(dv, du)) >= 0 ? white : black;
  return true;
}

bool bars_at(double u, double v, LinearRgb& out) {
  if (u < kBandU0 || u >= kBandU1 || v < kBarsV0 || v >= kBarsV1) return false;
  static const LinearRgb white = grey(235), black = grey(20);
  // Phase grows quadratically, so the bar frequency rises linearly from 8 to
  // about 300 cycles across the band.
  const double t = (u - kBandU0) / (kBandU1 - kBandU0);
  const double cycles = 8 * t + 146 * t * t;
  out = std::sin(2 * std::numbers::pi * cycles) >= 0 ? white : black;
  return true;
}

bool ramp_at(double u, double v, LinearRgb& out) {
  if (u < kBandU0 || u >= kBandU1 || v < kRampV0 || v >= kRampV1) return false;
  out = grey(255 * (u - kBandU0) / (kBandU1 - kBandU0));
  return true;
}

// The scene averaged over one sensor site, from 2 x 2 samples: the site
// integrates the light that falls on its area.
LinearRgb site_light(int x, int y, int rows, int columns) {
  LinearRgb sum;
  for (int sy = 0; sy < 2; ++sy)
    for (int sx = 0; sx < 2; ++sx) {
      const LinearRgb c = demo_scene((x + 0.25 + 0.5 * sx) / columns,
                                     (y + 0.25 + 0.5 * sy) / rows);
      sum.r += c.r;
      sum.g += c.g;
      sum.b += c.b;
    }
  return {sum.r / 4, sum.g / 4, sum.b / 4};
}

int16_t to_sample(double value) {
  return static_cast<int16_t>(std::clamp(std::lround(value), 0L, 4095L));
}

// Both sensors: a black level of 64, and a white scene of linear value 1
// gives 3900 above black behind a filter that passes one primary fully.
constexpr double kBlack = 64;
constexpr double kFullScale = 3900;

}  // namespace

LinearRgb demo_scene(double u, double v) {
  LinearRgb c;
  if (patch_at(u, v, c) || slanted_edge_at(u, v, c) || star_at(u, v, c) ||
      bars_at(u, v, c) || ramp_at(u, v, c))
    return c;
  return background();
}

std::array<SceneRegion, 6> demo_grey_patches() {
  std::array<SceneRegion, 6> regions{};
  const double cell_u = (kGridU1 - kGridU0) / 6,
               cell_v = (kGridV1 - kGridV0) / 4;
  for (int c = 0; c < 6; ++c) {
    const double u0 = kGridU0 + c * cell_u, v0 = kGridV0 + 3 * cell_v;
    regions[c] = {u0 + 0.25 * cell_u, v0 + 0.25 * cell_v, u0 + 0.75 * cell_u,
                  v0 + 0.75 * cell_v};
  }
  return regions;
}

// Type-1 sensor: complementary filters in a 2 x 2 pattern, numbered by the
// parities of row and column as the pipeline numbers its colours (row parity
// 1: colours 0, 1; row parity 0: colours 3, 2 at column parity 0, 1), with
// both phases 0:
//   colour 0 magenta (red + blue) / 2,  colour 1 green,
//   colour 2 yellow (red + green) / 2,  colour 3 cyan (green + blue) / 2.
// So raw row 0 reads cyan, yellow, cyan, ... and row 1 magenta, green, ...
// The filters are balanced for the scene's daylight: a grey gives four equal
// samples. (The type-1 pipeline removes colour at edges and in the shadows
// before its white balance, so it needs a balanced sensor: colour
// differences of zero must mean grey.)
std::vector<int16_t> type1_demo_mosaic(int rows, int columns) {
  std::vector<int16_t> raw(static_cast<size_t>(rows) * columns);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      const LinearRgb c = site_light(x, y, rows, columns);
      const double r = c.r, g = c.g, b = c.b;
      double t = 0;
      if (y % 2 == 1)
        t = x % 2 == 0 ? (r + b) / 2 : g;
      else
        t = x % 2 == 0 ? (g + b) / 2 : (r + g) / 2;
      raw[static_cast<size_t>(y) * columns + x] =
          to_sample(kBlack + kFullScale * t);
    }
  return raw;
}

// Type-2 sensor: red, green / green, blue, red at even rows and even columns.
// Under the scene's daylight the silicon answers less to red and blue than to
// green, at 256/464 and 256/336 of its strength; the white-balance gains of
// the default settings restore the balance exactly.
std::vector<int16_t> type2_demo_mosaic(int rows, int columns) {
  const double red = 256.0 / kType2DefaultSettings.red_gain;
  const double blue = 256.0 / kType2DefaultSettings.blue_gain;
  std::vector<int16_t> raw(static_cast<size_t>(rows) * columns);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      const LinearRgb c = site_light(x, y, rows, columns);
      double t = 0;
      if (y % 2 == 0)
        t = x % 2 == 0 ? c.r * red : c.g;
      else
        t = x % 2 == 0 ? c.g : c.b * blue;
      raw[static_cast<size_t>(y) * columns + x] =
          to_sample(kBlack + kFullScale * t);
    }
  return raw;
}

}  // namespace rawdev::tool
