// The built-in demo: a synthetic scene and the two sensors that photograph
// it, so the tool can show what the library does without any file.
//
// The scene, in coordinates u (left to right) and v (top to bottom) of 0..1,
// framed for a 3:2 picture:
//   - a grid of 6 x 4 patches: three rows of colours around the hue circle
//     and of skin and natural tones, and a row of six neutral greys;
//   - a dark square turned by 5 degrees on a light ground (a slanted edge);
//   - a star of 36 black and white spokes (fine detail up to the limit of
//     the sensor);
//   - a band of vertical bars whose frequency rises from left to right;
//   - a grey ramp from black to white.
// Colours are given as 8-bit sRGB values and turned into linear light.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace rawdev::tool {

// Linear-light red, green, blue, each 0..1.
struct LinearRgb {
  double r = 0, g = 0, b = 0;
};

LinearRgb demo_scene(double u, double v);

// The inner part of a patch in scene coordinates, clear of its edges.
struct SceneRegion {
  double u0, v0, u1, v1;
};

// The six neutral patches, from white to black.
std::array<SceneRegion, 6> demo_grey_patches();

// Raw frames of the demo scene as each sensor records it, rows x columns
// samples in 0..4095 (the sensor models are described in demo_scene.cpp).
std::vector<int16_t> type1_demo_mosaic(int rows, int columns);
std::vector<int16_t> type2_demo_mosaic(int rows, int columns);

// Geometry of the demo's raw frames: 1200 x 800 developed pixels.
inline constexpr int kDemoColumns = 1216;
inline constexpr int kType1DemoRows = 803;
inline constexpr int kType2DemoRows = 805;

}  // namespace rawdev::tool
