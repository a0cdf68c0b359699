// The widest frames, tall enough that sample offsets into the output pass
// 2^31: the last rows must land where they belong, and nothing may be
// written past the picture. The frame is mapped rather than allocated: raw
// rows that are never written read as zeros without taking memory, and the
// output rows are given back to the system as soon as they are finished,
// except the last ones, which are compared with the same rows developed from
// a short frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "entry/frames.hpp"
#include "rawdev/rawdev.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace rawdev {
namespace {

#if defined(__linux__)

// Anonymous memory that reads as zeros until written, followed by a page
// that faults on any access.
class mapping {
 public:
  explicit mapping(std::size_t bytes)
      : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
        size_((bytes + page_ - 1) / page_ * page_),
        bytes_(bytes) {
    void* base = mmap(nullptr, size_ + page_, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<std::byte*>(base);
    mprotect(base_ + size_, page_, PROT_NONE);
  }
  ~mapping() {
    if (base_ != nullptr) munmap(base_, size_ + page_);
  }
  mapping(const mapping&) = delete;
  mapping& operator=(const mapping&) = delete;

  bool ok() const { return base_ != nullptr; }
  // The bytes asked for, ending right before the faulting page.
  std::byte* data() const { return base_ + (size_ - bytes_); }

  // Gives the whole pages inside data()[begin, end) back; they read as
  // zeros afterwards.
  void discard(std::size_t begin, std::size_t end) {
    const std::size_t offset = size_ - bytes_;
    const std::size_t first = (offset + begin + page_ - 1) / page_ * page_;
    const std::size_t last = (offset + end) / page_ * page_;
    if (last > first) madvise(base_ + first, last - first, MADV_DONTNEED);
  }

 private:
  std::size_t page_;
  std::size_t size_;
  std::size_t bytes_;
  std::byte* base_ = nullptr;
};

struct large_case {
  int sensor_type;
  int columns;
  // Output rows of the frame, and the first of them that is compared. The
  // comparison starts at a band boundary, below the row whose samples cross
  // 2^31, and ends at the last row, in a remainder band.
  int output_rows;
  int first_compared;
  // First raw row of the short frame; for type 2 its first band, which has
  // no rows above it, differs from the large frame's and is not compared.
  int short_first_row;
};

void develop_large_frame(const large_case& k) {
  const sensor type = static_cast<sensor>(k.sensor_type);
  const int rows = k.output_rows + (k.sensor_type == 2 ? 5 : 3);
  const std::size_t row_samples = std::size_t(k.columns - 16) * 3;
  const std::size_t out_samples = std::size_t(k.output_rows) * row_samples;
  ASSERT_LT(std::size_t(k.first_compared) * row_samples, std::size_t{1} << 31);
  ASSERT_GT(std::size_t(k.output_rows - 1) * row_samples, std::size_t{1} << 31);

  mapping raw_map(raw_samples(rows, k.columns) * sizeof(int16_t));
  mapping out_map(out_samples * sizeof(int16_t));
  ASSERT_TRUE(raw_map.ok() && out_map.ok());
  const std::span<int16_t> raw(reinterpret_cast<int16_t*>(raw_map.data()),
                               raw_samples(rows, k.columns));
  const std::span<int16_t> out(reinterpret_cast<int16_t*>(out_map.data()),
                               out_samples);

  // The short frame's raw rows carry a picture; the rows above stay zero.
  const int short_rows = rows - k.short_first_row;
  const test::frame short_frame =
      test::make_frame(k.sensor_type, short_rows, k.columns, 5);
  std::copy(short_frame.raw.begin(), short_frame.raw.end(),
            raw.begin() + std::ptrdiff_t(k.short_first_row) * k.columns);
  const std::vector<int16_t> expected = test::reference_output(short_frame);
  const int short_first_output = k.short_first_row;
  std::fill(out.begin() + std::ptrdiff_t(k.first_compared) * row_samples,
            out.end(), test::unwritten);

  std::size_t discarded_rows = 0;
  const result r =
      develop(type, raw, rows, k.columns,
              {short_frame.red_gain, short_frame.blue_gain,
               short_frame.sharpness_mode, short_frame.tone_mode,
               short_frame.exposure_gain, short_frame.saturation},
              std::as_bytes(std::span(short_frame.params)), out,
              [&](int done_rows, int) {
                const std::size_t upto = std::min<std::size_t>(
                    std::size_t(done_rows), k.first_compared);
                out_map.discard(discarded_rows * row_samples * sizeof(int16_t),
                                upto * row_samples * sizeof(int16_t));
                discarded_rows = upto;
                return true;
              });
  ASSERT_EQ(r.code, status::ok) << r.message();

  for (int row = k.first_compared; row < k.output_rows; ++row) {
    const auto got = out.subspan(std::size_t(row) * row_samples, row_samples);
    const auto want = std::span(expected).subspan(
        std::size_t(row - short_first_output) * row_samples, row_samples);
    ASSERT_TRUE(std::equal(got.begin(), got.end(), want.begin()))
        << "output row " << row << " of " << k.output_rows;
  }
}

// 32767 columns give rows of 98253 samples, so row 21857 crosses 2^31.
TEST(LargeFrame, Type1RowsPastTwoToTheThirtyFirstLandInPlace) {
  develop_large_frame({1, 32767, 21905, 21850, 21850});
}

// Type 2 needs an even width: rows of 98250 samples, row 21857 crosses 2^31.
TEST(LargeFrame, Type2RowsPastTwoToTheThirtyFirstLandInPlace) {
  develop_large_frame({2, 32766, 21905, 21850, 21840});
}

#else

TEST(LargeFrame, NeedsAnonymousMappings) {
  GTEST_SKIP() << "large frames are mapped with mmap";
}

#endif

}  // namespace
}  // namespace rawdev
