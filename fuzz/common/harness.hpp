// What every fuzz target shares: reading fields from the fuzzer's bytes and
// stopping loudly when a property fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace rawdev::fuzz {

// Aborts with a message, so that libFuzzer keeps the input as a crash.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

// Little-endian fields from the front of the input; past its end every field
// reads as zero.
class input {
 public:
  input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  uint8_t u8() { return at_end() ? 0 : data_[offset_++]; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
  uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
  int32_t i32() { return static_cast<int32_t>(u32()); }

  // The next bytes as a block of exactly size bytes, zero-padded.
  std::vector<uint8_t> block(std::size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    const std::size_t n = remaining() < size ? remaining() : size;
    if (n != 0) std::memcpy(bytes.data(), data_ + offset_, n);
    offset_ += n;
    return bytes;
  }

  std::size_t remaining() const { return size_ - offset_; }
  const uint8_t* rest() const { return data_ + offset_; }

 private:
  bool at_end() const { return offset_ >= size_; }
  const uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

// Appends little-endian fields, for the seed generator.
class output {
 public:
  void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v);
    u16(v >> 16);
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void append(const std::vector<uint8_t>& block) {
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  std::vector<uint8_t> bytes;
};

}  // namespace rawdev::fuzz
