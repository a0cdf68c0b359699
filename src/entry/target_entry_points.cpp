/*
 * Fills the table for the target namespace being compiled, giving each sensor type its whole-frame
 * driver and band driver.
 */
#include "entry/entry_points.hpp"
#include "type1/develop.hpp"
#include "type2/develop.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

const entry_points target_entry_points = {
    .type1_develop = &type1_develop,
    .type2_develop = &type2_develop,
    .type1_bands = &type1_band_driver,
    .type2_bands = &type2_band_driver,
};

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
