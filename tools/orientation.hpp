// A developed picture turned as LibRaw's flip says: bit 2 swaps rows and
// columns, then bit 1 reverses the rows and bit 0 the columns. Pictures are
// rows of RGB triples without gaps.
#pragma once

#include <cstddef>
#include <utility>

namespace rawdev::tool {

class Orientation {
 public:
  // A picture of rows x columns pixels, pitch pixels from one row to the
  // next, turned by flip (only its low three bits count).
  Orientation(int flip, int rows, int columns, int pitch = 0)
      : flip_(flip & 7),
        rows_(rows),
        columns_(columns),
        pitch_(pitch > 0 ? pitch : columns) {}

  int flip() const { return flip_; }
  bool swaps() const { return (flip_ & 4) != 0; }
  int rows() const { return swaps() ? columns_ : rows_; }
  int columns() const { return swaps() ? rows_ : columns_; }
  int pitch() const { return pitch_; }

  // The pixel of the unturned picture that lands at (row, column) of the
  // turned one.
  size_t source(int row, int column) const {
    if (swaps()) std::swap(row, column);
    if (flip_ & 2) row = rows_ - 1 - row;
    if (flip_ & 1) column = columns_ - 1 - column;
    return size_t(row) * size_t(pitch_) + size_t(column);
  }

  // Rows first .. first + count - 1 of the turned picture into out, without
  // gaps, from the unturned picture in. With rows and columns swapped a turned
  // row is a column of the unturned one: the loop then runs down the group's
  // rows first, so that it reads count neighbouring pixels of one unturned row.
  template <class In, class Out>
  void copy_rows(const In* in, int first, int count, Out* out) const {
    const int width = columns();
    const auto copy = [&](int k, int c) {
      const In* from = in + 3 * source(first + k, c);
      Out* to = out + 3 * (size_t(k) * size_t(width) + size_t(c));
      for (int s = 0; s < 3; ++s) to[s] = static_cast<Out>(from[s]);
    };
    if (swaps()) {
      for (int c = 0; c < width; ++c)
        for (int k = 0; k < count; ++k) copy(k, c);
    } else {
      for (int k = 0; k < count; ++k)
        for (int c = 0; c < width; ++c) copy(k, c);
    }
  }

 private:
  int flip_, rows_, columns_, pitch_;
};

}  // namespace rawdev::tool
