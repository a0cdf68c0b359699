#include <cstddef>
#include <cstdint>
#include <rawdev/threads.hpp>
#include <span>

// A host's plugin: a shared library of its own with the threaded development
// linked in, which exports this function and none of rawdev's.
extern "C" int consumer_plugin_develop(const std::int16_t* raw, int rows,
                                       int columns, const void* record,
                                       std::int16_t* out) {
  const rawdev::sensor type = rawdev::sensor::type1;
  const rawdev::settings values{128, 128, 0, 0, 256, 128};
  const rawdev::result r = rawdev::develop(
      type, std::span(raw, rawdev::raw_samples(rows, columns)), rows, columns,
      values,
      std::span(static_cast<const std::byte*>(record),
                rawdev::record_bytes(type)),
      std::span(out, rawdev::output_samples(type, rows, columns)),
      rawdev::threading{.threads = 2});
  return r ? 1 : 0;
}
