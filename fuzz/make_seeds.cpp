// Writes the seed corpus of every fuzz target: small plausible frames and
// records of both sensor types, in the input layouts the targets read.
//
//   make_seeds <directory>
// creates <directory>/<target>/<name> for each seed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "entry/frames.hpp"
#include "fuzz/common/develop_harness.hpp"
#include "fuzz/common/harness.hpp"
#if defined(RAWDEV_SEEDS_WITH_IMAGES)
#include "fileio/image.hpp"
#endif
#if defined(RAWDEV_SEEDS_WITH_CAMERA_FILES)
#include "tools/dng_writer.hpp"
#endif

namespace {

namespace fs = std::filesystem;
using rawdev::fuzz::develop_settings;

// Generates fixed starting inputs for the fuzz targets, one directory per target under the root
// that main receives. Most generators append fields to a byte buffer in exactly the order the
// target reads them, as nothing in the files labels a field, and pass it to write, which creates
// the directory and replaces a file of the same name. The DNG seeds go through write_dng instead.
// A counter in each generator numbers files and often varies their contents too, so the order of
// the tables and loops decides what a given file holds. Image and camera seeds depend on build
// macros.
void write(const fs::path& dir, const std::string& name,
           const std::vector<uint8_t>& bytes) {
  fs::create_directories(dir);
  std::ofstream file(dir / name, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// One line of the tables in main; rows and columns are what the target is told, even where no
// picture can come of them.
struct frame_seed {
  int rows;
  int columns;
  uint32_t high_bits;  // added above the 16 bits that count
  // Passed on unchanged, so the harness's special values 0, 255 and 128 to 254 apply.
  uint8_t stop;
};

void develop_seeds(const fs::path& dir, int type,
                   const std::vector<frame_seed>& seeds) {
  int n = 0;
  for (const frame_seed& k : seeds) {
    // A width of 16 or less is one the harness expects to be refused, so the frame is made 40 wide
    // instead. The settings below still state the original width.
    const rawdev::test::frame f = rawdev::test::make_frame(
        type, k.rows, k.columns > 16 ? k.columns : 40, uint64_t(n));
    // Each seed picks other filter modes of the record.
    std::vector<uint8_t> record = f.params;
    // Stores a 16-bit field at a byte offset, low byte first.
    const auto put16 = [&](std::size_t at, int value) {
      record[at] = static_cast<uint8_t>(value);
      record[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    // The remainders have different periods, so the modes combine differently from seed to seed:
    // type 1 with n = 5 gets 2, 1, 1, 2.
    if (type == 1) {
      put16(0, n % 3);    // sep_luma_mode
      put16(56, n % 4);   // chroma_smooth_mode
      put16(200, n % 4);  // final_chroma_mode
      put16(204, n % 3);  // final_luma_mode
    } else {
      put16(72, n % 2);         // prefilter_mode
      put16(448, n % 6);        // chroma_filter_mode
      put16(480, n % 2);        // luma_pair_mode
      put16(532, n % 4);        // horizontal_filter_mode
      // Shifted by one, so that the two directions never share a mode within a seed.
      put16(534, (n + 1) % 4);  // vertical_filter_mode
    }
    // The harness counts only the low 16 bits: 24 rows with 0x10000 become 0x10018 and still mean
    // 24.
    develop_settings s{static_cast<uint32_t>(k.rows) | k.high_bits,
                       static_cast<uint32_t>(k.columns) | k.high_bits,
                       {f.red_gain, f.blue_gain, f.sharpness_mode, f.tone_mode,
                        f.exposure_gain, f.saturation},
                       k.stop};
    // The counter moves on only here, after the frame and its modes have used the old value.
    write(dir, "frame-" + std::to_string(n++),
          rawdev::fuzz::encode_develop(s, record, f.raw));
  }
}

// Writes six settings followed by a record, without raw samples. The small frame is made only for
// its parameters.
void record_seeds(const fs::path& dir, int type) {
  const rawdev::test::frame f = rawdev::test::make_frame(type, 4, 20, 1);
  // The base from which the two gains climb with mode: for type 1, mode 5 gives 288 and 208.
  const int unity = type == 2 ? 256 : 128;
  int n = 0;
  for (int mode = 0; mode <= 5; ++mode) {
    rawdev::fuzz::output o;
    // Type 2 with mode 2, for example, writes 320, 288, 2, 2, 256, 256.
    for (int32_t v : {unity + 32 * mode, unity + 16 * mode, mode, mode, 256,
                      type == 2 ? 256 : 128})
      o.i32(v);
    std::vector<uint8_t> record = f.params;
    if (type == 1 && mode == 1) {
      // This white-balance pair chooses the alternate colour block.
      record[332 + 20] = 48;
      // Only the low byte of each field is set; the byte above keeps its value from make_frame.
      record[332 + 22] = 176;
    }
    if (type == 2 && mode == 2) record[720] = 1;  // an older version
    o.append(record);
    write(dir, "record-" + std::to_string(n++), o.bytes);
  }
}

// Records as they are stored, and JSON texts naming fields, for both types.
void records_seeds(const fs::path& dir) {
  // Between them the texts hold nested objects, arrays, a null, an indexed path, an exponent and a
  // unicode escape. The last has an array at the top level.
  const char* texts[] = {
      R"({"sep_luma_mode": 1, "luma_black_level": 256,
          "main_colour_block": {"colour_gain": [128, 128, 128, 128],
                                "luma_ceiling": 15}})",
      R"({"params_version": 3, "black_level_0": 64, "white_level": 4031,
          "black_level_1": null})",
      R"({"tone_preset[1].luma_strength": 48, "alt_wb_pairs": [{}]})",
      R"([1, {"a": -0.5e3, "b": "\u00e9"}, true])",
  };
  int n = 0;
  for (const char* text : texts) {
    rawdev::fuzz::output o;
    // The leading byte is 0 for type 1 and 1 for type 2, as in the record loop below, so texts at
    // even positions go with type 1.
    o.u8(n % 2 == 0 ? 0 : 1);
    // The terminating zero is left out; the text simply runs to the end of the file.
    for (const char* c = text; *c != 0; ++c) o.u8(uint8_t(*c));
    write(dir, "json-" + std::to_string(n++), o.bytes);
  }
  for (int type : {1, 2}) {
    rawdev::fuzz::output o;
    o.u8(type == 1 ? 0 : 1);
    o.append(rawdev::test::make_frame(type, 4, 20, 0).params);
    write(dir, "record-" + std::to_string(type), o.bytes);
  }
}

#if defined(RAWDEV_SEEDS_WITH_IMAGES)
// Grey mosaics and RGB pictures in every format the tool reads, and a
// headerless frame prefixed by its geometry.
void image_seeds(const fs::path& dir) {
  namespace tool = rawdev::tool;
  // Six rows of 20 columns, which must agree with the geometry given to grey below and to the
  // headerless seed.
  const rawdev::test::frame f = rawdev::test::make_frame(1, 6, 20, 3);
  tool::Image grey{20, 6, 1, 65535, 12, {}};
  // Spreads 12-bit values over the 16-bit range: 4095 becomes 65520.
  for (int16_t sample : f.raw) grey.samples.push_back(uint16_t(sample) * 16);
  tool::Image rgb{8, 5, 3, 255, 0, {}};
  // 7 has no factor in common with 256, so the 120 samples all differ, and a swapped or lost one
  // shows.
  for (int i = 0; i < 8 * 5 * 3; ++i)
    rgb.samples.push_back(uint16_t(i * 7 % 256));
  write(dir, "grey16.png", tool::encode_png(grey));
  write(dir, "grey16.tiff", tool::encode_tiff(grey));
  write(dir, "grey16.pgm", tool::encode_pgm(grey));
  write(dir, "rgb8.png", tool::encode_png(rgb));
  write(dir, "rgb8.tiff", tool::encode_tiff(rgb));
  write(dir, "rgb8.ppm", tool::encode_ppm(rgb));
  rawdev::fuzz::output headerless;
  // Width comes before height, as image_io_fuzzer reads them, and the samples follow unscaled.
  headerless.u16(20);
  headerless.u16(6);
  for (int16_t sample : f.raw) headerless.u16(uint16_t(sample));
  write(dir, "headerless", headerless.bytes);
}
#endif

#if defined(RAWDEV_SEEDS_WITH_CAMERA_FILES)
// Small DNGs: every phase, 12 and 14 bits, with and without margins, and a
// demosaiced one.
void camera_seeds(const fs::path& dir) {
  // Needed here because write_dng is handed a full path and write, which creates directories, is
  // not used.
  fs::create_directories(dir);
  // Each cell holds the value 1 twice, on a diagonal. The cells in camera_metadata_seeds number
  // the second one 3 instead.
  const std::array<std::array<uint8_t, 4>, 4> phases{
      {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}}};
  int n = 0;
  for (const auto& cfa : phases)
    for (const int bits : {12, 14}) {
      rawdev::test::DngFile dng;
      dng.width = 24;
      dng.height = 24;
      dng.cfa = cfa;
      // 4095 for 12 bits and 16383 for 14.
      dng.white = (1u << bits) - 1;
      // Both levels are a 64th of the range: 64 of 4096 and 256 of 16384.
      dng.black.fill(bits == 14 ? 256.0f : 64.0f);
      // The counter is odd exactly for the 14-bit files, so those have margins and the 12-bit ones
      // none. The offsets 1 and 3 are odd, so the active area starts at another place in the cell.
      if (n % 2 != 0) dng.active_area = {1, 3, 23, 23};
      // The remainder keeps samples below white: in the first file, i = 200 gives 7400 % 4095 =
      // 3305.
      for (int i = 0; i < dng.width * dng.height; ++i)
        dng.samples.push_back(uint16_t((i * 37 + n * 11) % dng.white));
      rawdev::test::write_dng(
          (dir / ("bayer" + std::to_string(n++) + ".dng")).string(), dng);
    }
  rawdev::test::DngFile linear;
  linear.width = linear.height = 24;
  linear.mosaic = false;
  linear.samples_per_pixel = 3;
  // A flat picture with three samples for each of the 576 pixels, 1728 in all.
  linear.samples.assign(24 * 24 * 3, 1000);
  rawdev::test::write_dng((dir / "linear.dng").string(), linear);
}

// Metadata of 24 x 12 frames in each phase, with margins, a black pattern
// and the white balance and matrix of a real camera, in the layout
// camera_metadata_fuzzer reads.
void camera_metadata_seeds(const fs::path& dir) {
  const std::array<std::array<uint8_t, 4>, 4> cells{
      {{0, 1, 3, 2}, {1, 0, 2, 3}, {1, 2, 0, 3}, {2, 3, 1, 0}}};
  // Copies the bit pattern, so that 1.0f is written as 0x3F800000 and not converted to the integer
  // 1.
  const auto f32 = [](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
  };
  int n = 0;
  for (const auto& cell : cells) {
    rawdev::fuzz::output o;
    // The four seeds run through the margins (0,0), (1,0), (0,1) and (1,1) as top and left, so
    // each parity occurs once.
    const int top = n % 2, left = n / 2, width = 24, height = 12;
    // The last seed writes 25, 13, 25, 1, 1, 24, 12.
    for (int v :
         {width + left, height + top, width + left, top, left, width, height})
      o.u16(uint32_t(v));
    for (uint8_t c : cell) o.u8(c);
    o.u32(0);
    for (int k = 0; k < 4; ++k) o.u32(256);
    // Only the last seed has a pattern, 2 by 2 with the values 0 to 3. The others state 0 by 0,
    // and then no values may follow, or the later fields would shift.
    o.u8(n == 3 ? 2 : 0);
    o.u8(n == 3 ? 2 : 0);
    if (n == 3)
      for (int k = 0; k < 4; ++k) o.u32(uint32_t(k));
    o.u32(16383);
    for (float v : {2.1f, 1.0f, 1.6f, 0.0f, 1.9f, 1.0f, 1.4f, 0.0f})
      o.u32(f32(v));
    for (float v :
         {1.65f, -0.45f, -0.2f, -0.23f, 1.42f, -0.19f, -0.02f, -0.46f, 1.48f})
      o.u32(f32(v));
    // The samples cover the margins too: 25 x 13 = 325 in the last seed. The remainder lets them
    // reach 16383, the level written above.
    for (int i = 0; i < (width + left) * (height + top); ++i)
      o.u16(uint32_t((i * 131 + n * 17) % 16384));
    write(dir, "frame" + std::to_string(n++), o.bytes);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  constexpr uint8_t never = 0;
  constexpr uint8_t none = rawdev::fuzz::no_callback;
  // Added to a band number: checked + 2 stops the checked call after band 2, while checked alone
  // lets it run to the end.
  constexpr uint8_t checked = 128;  // also through the checked API
  // The seed with 16 columns exercises refusal, as the harness needs at least 17.
  develop_seeds(root / "type1_develop_fuzzer", 1,
                {{13, 40, 0, never},
                 {28, 40, 0, 2},
                 {24, 33, 0x10000, never},
                 {38, 66, 0, none},
                 {8, 20, 0, 1},
                 {4, 17, 0, never},
                 {3, 40, 0, never},
                 {20, 16, 0, never},
                 {33, 52, 0, checked + 2},
                 {19, 24, 0, checked}});
  // Type 2 also needs an even width, so here the seed with 33 columns is the refused one.
  develop_seeds(root / "type2_develop_fuzzer", 2,
                {{15, 40, 0, never},
                 {30, 40, 0, 2},
                 {26, 34, 0x10000, never},
                 {40, 66, 0, none},
                 {8, 18, 0, 1},
                 {14, 42, 0, never},
                 {5, 40, 0, never},
                 {20, 33, 0, never},
                 {36, 52, 0, checked + 2},
                 {21, 24, 0, checked}});
  record_seeds(root / "type1_params_fuzzer", 1);
  record_seeds(root / "type2_params_fuzzer", 2);
  records_seeds(root / "records_fuzzer");
#if defined(RAWDEV_SEEDS_WITH_IMAGES)
  image_seeds(root / "image_io_fuzzer");
#endif
#if defined(RAWDEV_SEEDS_WITH_CAMERA_FILES)
  camera_seeds(root / "camera_file_fuzzer");
  camera_metadata_seeds(root / "camera_metadata_fuzzer");
#endif
  return 0;
}
