// Binary PNM: the P5 and P6 reader and the streaming writer.
#include <algorithm>
#include <cctype>

#include "fileio/formats.hpp"
#include "fileio/image.hpp"

namespace rawdev::tool {
namespace {

// Reads the next header token of a PNM file, skipping whitespace and
// comments.
bool pnm_token(std::span<const uint8_t> bytes, size_t& pos, unsigned& value) {
  // Loops because a comment may be followed by more whitespace or another comment; only a byte
  // that is neither ends the skipping.
  for (;;) {
    while (pos < bytes.size() && std::isspace(bytes[pos])) ++pos;
    if (pos < bytes.size() && bytes[pos] == '#') {
      while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      continue;
    }
    break;
  }
  // A sign is not a digit, so negative numbers are refused here, as is a header that ends early.
  if (pos >= bytes.size() || !std::isdigit(bytes[pos])) return false;
  uint64_t v = 0;
  while (pos < bytes.size() && std::isdigit(bytes[pos])) {
    v = v * 10 + (bytes[pos++] - '0');
    // Tested after each digit, so v never passes 10000009 and cannot overflow however long the
    // number is; 1000000 itself is accepted.
    if (v > 1000000) return false;
  }
  // Reached only on success, with pos on the byte just after the last digit, where decode_pnm
  // looks for the separator.
  value = static_cast<unsigned>(v);
  return true;
}

// Binary PNM: P5 for grey, P6 for RGB.
class PnmWriter final : public PictureWriter {
 public:
  // The header goes to the sink during construction, so the rows that follow start at the offset
  // end_ has reached.
  PnmWriter(const PictureLayout& layout, ByteSink& sink)
      : count_(layout), wide_(layout.max_value > 255), sink_(sink) {
    const std::string header = std::string(layout.channels == 1 ? "P5" : "P6") +
                               "\n" + std::to_string(layout.width) + " " +
                               std::to_string(layout.height) + "\n" +
                               std::to_string(layout.max_value) + "\n";
    write({reinterpret_cast<const uint8_t*>(header.data()), header.size()});
    // At least one row long, so even a very wide picture can be packed a whole row at a time.
    packed_.resize(std::max(kPackBytes, row_bytes()));
  }

  void write_rows(std::span<const uint16_t> samples) override {
    int rows = count_.take(samples);
    const size_t per_row = count_.per_row();
    // Whole rows per write: a 100000-byte buffer and 30000-byte rows would give groups of 3.
    const int group =
        static_cast<int>(std::max<size_t>(1, packed_.size() / row_bytes()));
    for (const uint16_t* next = samples.data(); rows > 0;) {
      const int n = std::min(rows, group);
      pack_samples({next, per_row * n}, wide_, packed_.data());
      write({packed_.data(), row_bytes() * n});
      next += per_row * n;
      rows -= n;
    }
  }

  void finish() override { count_.check_complete(); }

 private:
  size_t row_bytes() const { return count_.per_row() * (wide_ ? 2 : 1); }

  void write(std::span<const uint8_t> bytes) {
    sink_.write_at(end_, bytes);
    // Advanced only once write_at has returned, so a throwing sink leaves end_ unchanged.
    end_ += bytes.size();
  }

  RowCount count_;
  bool wide_;
  // Held by reference, so the sink must outlive the writer.
  ByteSink& sink_;
  uint64_t end_ = 0;
  std::vector<uint8_t> packed_;
};

}  // namespace

Image decode_pnm(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != 'P' ||
      (bytes[1] != '5' && bytes[1] != '6'))
    throw ImageError("not a binary PGM or PPM file");
  const int channels = bytes[1] == '5' ? 1 : 3;
  size_t pos = 2;
  unsigned width = 0, height = 0, max_value = 0;
  if (!pnm_token(bytes, pos, width) || !pnm_token(bytes, pos, height) ||
      !pnm_token(bytes, pos, max_value))
    throw ImageError("malformed PNM header");
  if (max_value == 0 || max_value > 65535)
    throw ImageError("PNM maximum value " + std::to_string(max_value) +
                     " is outside 1..65535");
  if (pos >= bytes.size() || !std::isspace(bytes[pos]))
    throw ImageError("malformed PNM header");
  // Exactly one whitespace byte is skipped, since the first sample may itself have the value of a
  // space or newline.
  ++pos;
  check_geometry(width, height);
  const size_t bytes_per_sample = max_value > 255 ? 2 : 1;
  const size_t count = static_cast<size_t>(width) * height * channels;
  // pos is at most the size here, so the subtraction cannot wrap. Bytes beyond the needed samples
  // are ignored.
  if (bytes.size() - pos < count * bytes_per_sample)
    throw ImageError(
        "file is truncated: " + std::to_string(count * bytes_per_sample) +
        " bytes of samples needed, " + std::to_string(bytes.size() - pos) +
        " present");
  Image image = make_image(static_cast<int>(width), static_cast<int>(height),
                           channels, static_cast<int>(max_value), true);
  const uint8_t* p = bytes.data() + pos;
  // Two-byte samples are stored high byte first: 0x0F then 0xFF gives 4095.
  for (size_t i = 0; i < count; ++i)
    image.samples[i] = bytes_per_sample == 2
                           ? static_cast<uint16_t>(p[2 * i] << 8 | p[2 * i + 1])
                           : p[i];
  return image;
}

std::unique_ptr<PictureWriter> make_pnm_writer(const PictureLayout& layout,
                                               ByteSink& sink) {
  return std::make_unique<PnmWriter>(layout, sink);
}

}  // namespace rawdev::tool
