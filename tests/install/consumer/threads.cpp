/*
 * Develops one flat frame twice through the library's public headers, on two threads and without a
 * threading argument, and exits with 0 only if both calls succeed and the outputs match sample for
 * sample.
 */
#include <cstddef>
#include <cstdint>
#include <rawdev/threads.hpp>
#include <vector>

int main() {
  // A frame of one type-1 band, developed on two threads and with one.
  const int rows = 13;
  const int columns = 40;
  const std::vector<std::int16_t> raw(rows * columns, 1000);
  // The vector zeroes its elements, so the record is all zero bytes.
  const std::vector<std::byte> record(RAWDEV_TYPE1_PARAMS_SIZE);
  std::vector<std::int16_t> out(
      rawdev::output_samples(rawdev::sensor::type1, rows, columns));
  std::vector<std::int16_t> single(out.size());
  const rawdev::settings values{128, 128, 0, 0, 256, 128};
  const bool threaded = static_cast<bool>(
      rawdev::develop(rawdev::sensor::type1, raw, rows, columns, values, record,
                      out, rawdev::threading{.threads = 2}));
  const bool alone = static_cast<bool>(rawdev::develop(
      rawdev::sensor::type1, raw, rows, columns, values, record, single));
  return threaded && alone && out == single ? 0 : 1;
}
