// LibRaw's cheapest linear development of a red/green/green/blue frame of the
// demo scene, timed on one thread, for comparison with the type-2 pipeline:
// bilinear interpolation (user_qual 0), full size, fixed white-balance
// multipliers (the demo's type-2 gains), no automatic brightening, 16-bit
// RGB output in memory. One run is open_bayer, unpack, dcraw_process and
// dcraw_make_mem_image on the mosaic held in memory.
//
//   rawdev_peer_libraw [columns rows runs]   (default 6016 4016 5)
//
// prints the output size and the median output megapixels per second.
#include <libraw.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "demo/default_records.hpp"
#include "demo/demo_scene.hpp"

namespace {

// One development into a new RGB image, nullptr on failure; the name is what
// callgrind's --toggle-collect selects.
[[gnu::noinline]] libraw_processed_image_t* develop_with_libraw(
    LibRaw& processor, std::vector<uint16_t>& mosaic, int columns, int rows) {
  using rawdev::tool::kType2DefaultSettings;
  libraw_output_params_t& p = processor.imgdata.params;
  p.user_qual = 0;
  p.half_size = 0;
  p.no_auto_bright = 1;
  p.output_bps = 16;
  p.user_sat = 4095;  // 12-bit samples, white at 4095
  p.use_camera_wb = 0;
  p.user_mul[0] = static_cast<float>(kType2DefaultSettings.red_gain / 256.0);
  p.user_mul[1] = 1.0f;
  p.user_mul[2] = static_cast<float>(kType2DefaultSettings.blue_gain / 256.0);
  p.user_mul[3] = 1.0f;
  // One sample per 16-bit word, black level 64.
  if (processor.open_bayer(reinterpret_cast<unsigned char*>(mosaic.data()),
                           static_cast<unsigned>(mosaic.size() * 2),
                           static_cast<ushort>(columns),
                           static_cast<ushort>(rows), 0, 0, 0, 0, 0,
                           LIBRAW_OPENBAYER_RGGB, 0, 0, 64) != LIBRAW_SUCCESS ||
      processor.unpack() != LIBRAW_SUCCESS ||
      processor.dcraw_process() != LIBRAW_SUCCESS) {
    return nullptr;
  }
  int error = 0;
  return processor.dcraw_make_mem_image(&error);
}

// Mean of all output samples, to show that a picture came out.
double mean_sample(const libraw_processed_image_t& image) {
  const auto* samples = reinterpret_cast<const uint16_t*>(image.data);
  const size_t count = size_t{image.width} * image.height * image.colors;
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += samples[i];
  return sum / static_cast<double>(count);
}

}  // namespace

int main(int argc, char** argv) {
  int columns = 6016, rows = 4016, runs = 5;
  if (argc == 4) {
    columns = std::atoi(argv[1]);
    rows = std::atoi(argv[2]);
    runs = std::atoi(argv[3]);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [columns rows runs]\n", argv[0]);
    return 2;
  }
  if (columns < 16 || rows < 16 || columns > 65535 || rows > 65535 ||
      runs < 1) {
    std::fprintf(stderr, "columns and rows 16..65535, runs 1 or more\n");
    return 2;
  }
  omp_set_num_threads(1);

  const std::vector<int16_t> raw =
      rawdev::tool::type2_demo_mosaic(rows, columns);
  // open_bayer reads the samples in the host's byte order.
  std::vector<uint16_t> mosaic(raw.begin(), raw.end());

  std::vector<double> rates;
  int width = 0, height = 0;
  double mean = 0;
  for (int run = 0; run < runs; ++run) {
    LibRaw processor;
    const auto start = std::chrono::steady_clock::now();
    libraw_processed_image_t* image =
        develop_with_libraw(processor, mosaic, columns, rows);
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    if (image == nullptr) {
      std::fprintf(stderr, "LibRaw failed to develop the frame\n");
      return EXIT_FAILURE;
    }
    width = image->width;
    height = image->height;
    mean = mean_sample(*image);
    LibRaw::dcraw_clear_mem(image);
    rates.push_back(double(width) * height / 1e6 / took.count());
  }
  std::sort(rates.begin(), rates.end());
  std::printf(
      "%d x %d pixels out, mean sample %.0f, %.1f Mpix/s (median of %d)\n",
      width, height, mean, rates[rates.size() / 2], runs);
  return EXIT_SUCCESS;
}
