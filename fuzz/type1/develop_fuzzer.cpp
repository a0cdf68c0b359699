// Type-1 frames of any content through sig_proc_ex.
#include "fuzz/common/develop_harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return rawdev::fuzz::develop_one(RAWDEV_SENSOR_TYPE1, data, size);
}
