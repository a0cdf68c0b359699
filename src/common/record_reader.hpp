// Reads the settings of a parameter record as the pipelines take them.
#pragma once

#include <cstdint>

#include "common/primitives.hpp"
#include "common/record_fields.hpp"
#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Reads fields of the record as the layout describes them, whatever the
// host's byte order, into settings of type Setting: a packed field goes
// through sign_extend32 with the field's sign width, and a 16-bit setting
// keeps the low 16 bits of the value.
template <class Setting>
class record_reader {
 public:
  explicit record_reader(const void* params)
      : bytes_(static_cast<const uint8_t*>(params)) {}

  Setting operator()(const record_field& field) const {
    const uint32_t bits = record_field_bits(bytes_, field);
    int32_t value = static_cast<int32_t>(bits);
    switch (field.sign) {
      case field_sign::twos_complement:
        value = twos_complement_value(bits, field_width(field));
        break;
      case field_sign::packed:
        value = sign_extend32(value, field.sign_width);
        break;
      case field_sign::none:
        break;
    }
    return static_cast<Setting>(value);
  }

 private:
  const uint8_t* bytes_;
};

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
