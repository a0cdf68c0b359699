// Builds type-2 parameter records byte by byte for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "rawdev/rawdev.h"

namespace rawdev::test {

struct type2_record {
  std::vector<uint8_t> bytes =
      std::vector<uint8_t>(RAWDEV_TYPE2_PARAMS_SIZE, 0);

  type2_record& put8(int offset, uint32_t value) {
    // at() throws std::out_of_range for an offset outside the record, so a mistyped offset fails
    // the test instead of corrupting memory.
    bytes.at(offset) = static_cast<uint8_t>(value);
    return *this;
  }
  // Low byte first, negatives in two's complement: -2 at offset 4 stores 0xFE at 4, 0xFF at 5.
  type2_record& put16(int offset, int32_t value) {
    put8(offset, static_cast<uint32_t>(value));
    return put8(offset + 1, static_cast<uint32_t>(value) >> 8);
  }
  type2_record& put32(int offset, uint32_t value) {
    put16(offset, static_cast<int32_t>(value & 0xFFFF));
    return put16(offset + 2, static_cast<int32_t>(value >> 16));
  }
  const void* data() const { return bytes.data(); }
};

}  // namespace rawdev::test
