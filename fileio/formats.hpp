// What the readers and writers of the three formats (pnm.cpp, png.cpp,
// tiff.cpp) share: the size a picture may have, the row count a writer keeps
// and the big-endian packing of PNM and PNG samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fileio/image.hpp"

namespace rawdev::tool {

// Why a picture of this size cannot be read, or empty when it can. A picture
// wider or taller than the largest frame is refused from its header, before
// anything is allocated for it.
std::string size_refusal(uint64_t width, uint64_t height);

void check_geometry(uint64_t width, uint64_t height);

// A picture's geometry, with room for all its samples when allocate is set.
Image make_image(int width, int height, int channels, int max_value,
                 bool allocate);

// Writers take whole rows; at most this many bytes of them are packed into
// the file's byte order at a time.
inline constexpr size_t kPackBytes = size_t{1} << 18;

// Counts the rows a writer has been given and refuses more than the picture
// holds, or a finish before the last row.
class RowCount {
 public:
  explicit RowCount(const PictureLayout& layout)
      : per_row_(static_cast<size_t>(layout.width) * layout.channels),
        height_(layout.height) {}

  size_t per_row() const { return per_row_; }

  // The number of rows in samples, which must be whole rows that fit.
  int take(std::span<const uint16_t> samples) {
    const size_t rows = samples.size() / per_row_;
    if (samples.size() % per_row_ != 0 ||
        rows > static_cast<size_t>(height_ - done_))
      throw ImageError("internal error: rows do not fit the picture");
    done_ += static_cast<int>(rows);
    return static_cast<int>(rows);
  }

  void check_complete() const {
    if (done_ != height_)
      throw ImageError("internal error: picture finished after " +
                       std::to_string(done_) + " of " +
                       std::to_string(height_) + " rows");
  }

 private:
  size_t per_row_;
  int height_;
  int done_ = 0;
};

// v in big-endian byte order at p.
inline void put_be16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Big-endian 16-bit or 8-bit samples, as PNM and PNG store them.
void pack_samples(std::span<const uint16_t> samples, bool wide, uint8_t* out);

// The writers of make_picture_writer, for a layout it has checked.
std::unique_ptr<PictureWriter> make_pnm_writer(const PictureLayout& layout,
                                               ByteSink& sink);
std::unique_ptr<PictureWriter> make_png_writer(const PictureLayout& layout,
                                               Compression compression,
                                               ByteSink& sink);
std::unique_ptr<PictureWriter> make_tiff_writer(const PictureLayout& layout,
                                                Compression compression,
                                                ByteSink& sink);

}  // namespace rawdev::tool
