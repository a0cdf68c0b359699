// The type-2 record reader on any record and any scalar settings.
//
// Input layout (little-endian): red_gain, blue_gain, sharpness_mode,
// tone_mode, exposure_gain, saturation (32 bits each), then the record
// (1536 bytes, zero-padded).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/common/harness.hpp"
#include "rawdev/rawdev.h"
#include "type2/context.hpp"
#include "type2/params.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using rawdev::fuzz::require;
  rawdev::fuzz::input in(data, size);
  rawdev::type2_context context{};
  context.red_gain = in.i32();
  context.blue_gain = in.i32();
  context.sharpness_mode = in.i32();
  context.tone_mode = in.i32();
  context.exposure_gain = in.i32();
  context.saturation = in.i32();
  const std::vector<uint8_t> record = in.block(RAWDEV_TYPE2_PARAMS_SIZE);

  rawdev::type2_read_params(context, record.data());
  for (int16_t phase :
       {context.raw_column_phase, context.raw_row_phase,
        context.demosaic_column_phase, context.demosaic_row_phase})
    require(phase == 0 || phase == 1, "mosaic phases are one bit");
  return 0;
}
