/*
 * Defines this target's table of drivers, one per sensor type, which the dispatch reaches by
 * namespace.
 */
#include "entry/entry_points.hpp"
#include "type1/develop.hpp"
#include "type2/develop.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

const entry_points target_entry_points = {
    .type1 = &type1_band_driver,
    .type2 = &type2_band_driver,
};

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
