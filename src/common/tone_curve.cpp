/*
 * Evaluates the curve at each 12-bit index scaled to 0..1: two power curves are mixed, blended
 * with the identity by strength, then multiplied by a roll-off gain.
 */
#include "common/tone_curve.hpp"

#include <cmath>

#include "common/fixed.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

void build_tone_curve(tone_table& table, double strength, int32_t shape,
                      double full_scale) {
  // Roll-off band and weight: shape = 64 * band - (63 - weight) - 64 + 63.
  const int32_t band = shape == 0 ? 0 : shape / 64 + 1;
  // Shape 63 gives band 1, weight 0; shape 64 gives band 2, weight 63. The gain thus moves from e
  // to 63/64 of e plus 1/64 of d, a small step.
  const double weight = static_cast<double>(63 - shape % 64);
  const double step = 1.0 / 4095.0;

  for (int i = 0; i < 4096; ++i) {
    const double x = i * step;
    const double a = (1.0 - std::pow(1.0 - x, 2.8)) * 0.3;
    const double b = a + std::pow(x, 0.45) * 0.7;
    const double c =
        ((b - x) * (1.0 - std::pow(10.0, x - 1.0) * 0.1)) * strength + x;

    // The roll-off ramps are evaluated only for the bands that blend them.
    double g = 1.0;
    if (band == 1 || band == 2) {
      const double e = 1.0 - std::pow(1e10, -x);
      if (band == 1) {
        const double f = 1.0 - std::pow(1e24, -x);
        g = (f - e) * weight * (1.0 / 64.0) + e;
      } else {
        double d = (1.0 - std::pow(100000.0, -x)) * 1.003;
        if (d > 1.0) d = 1.0;
        g = (e - d) * weight * (1.0 / 64.0) + d;
      }
    }
    // An out-of-range or NaN product becomes INT32_MIN, whose low 16 bits store 0.
    table[i] = static_cast<int16_t>(as16(trunc32((g * c) * full_scale)));
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
