// The type-1 record reader on any record and any white-balance gains.
//
// Input layout (little-endian): red_gain, blue_gain, sharpness_mode,
// tone_mode, exposure_gain, saturation (32 bits each), then the record
// (656 bytes, zero-padded).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/common/harness.hpp"
#include "type1/context.hpp"
#include "type1/params.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using rawdev::fuzz::require;
  rawdev::fuzz::input in(data, size);
  rawdev::type1_context context{};
  context.red_gain = in.i32();
  context.blue_gain = in.i32();
  context.sharpness_mode = in.i32();
  context.tone_mode = in.i32();
  context.exposure_gain = in.i32();
  context.saturation = in.i32();
  const std::vector<uint8_t> record = in.block(rawdev::type1_record_size);

  const int alt = rawdev::type1_alt_block_chosen(context, record.data());
  rawdev::type1_read_params(context, record.data());
  require(alt == 0 || alt == 1, "the block choice is 0 or 1");
  require(context.column_phase == 0 || context.column_phase == 1,
          "column_phase is one bit");
  require(context.row_phase == 0 || context.row_phase == 1,
          "row_phase is one bit");
  return 0;
}
