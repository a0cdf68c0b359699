/*
 * Checks that decoding a camera file in a child process gives the same metadata, samples and
 * errors as decoding it in this one, and that a decoder crash costs one file and not the whole
 * run. A small DNG is written, read back as bytes and then used whole, cut short or with entries
 * of its tag directory altered. Most tests set decode_in_child beside the in-process calls; the
 * last drives the batch and develop commands over good and damaged files together.
 */
#include "tools/camera_process.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "dng_writer.hpp"
#include "tool_fixture.hpp"

namespace rawdev::tool {
namespace {

using test::DngFile;

// A 48 x 32 sensor of varied samples with odd margins around its visible
// area and black levels that differ by site, to be turned clockwise.
DngFile varied_sensor() {
  DngFile dng;
  dng.active_area = {1, 3, 31, 45};
  dng.black = {250, 256, 260, 270};
  dng.orientation = 6;
  // Values run from 256 to 16255, so they fit in 14 bits; x = 1, y = 0 gives 653. Neighbours
  // differ, so a shifted row or column shows up in a comparison.
  for (int y = 0; y < dng.height; ++y)
    for (int x = 0; x < dng.width; ++x)
      dng.samples.push_back(uint16_t(256 + (x * 397 + y * 1013) % 16000));
  return dng;
}

std::vector<uint8_t> dng_bytes(const fs::path& folder, const DngFile& dng) {
  const fs::path file = folder / "sensor.dng";
  // EXPECT rather than ASSERT, because the ASSERT macros need a function that returns void.
  EXPECT_TRUE(test::write_dng(file.string(), dng));
  return read_file(file);
}

// The file cut short in its directory, in its samples and by its last
// byte.
std::vector<std::pair<std::string, std::vector<uint8_t>>> cuts(
    const std::vector<uint8_t>& whole) {
  const auto cut = [&](size_t n) {
    return std::vector<uint8_t>(whole.begin(), whole.begin() + long(n));
  };
  // Six bytes end halfway through the directory offset, which fills bytes 4 to 7. The batch test
  // picks InTheSamples by its index 2, so the order matters.
  return {{"InTheHeader", cut(6)},
          {"InTheDirectory", cut(60)},
          {"InTheSamples", cut(whole.size() / 2)},
          {"ByItsLastByte", cut(whole.size() - 1)}};
}

// LibRaw 0.20 crashes parsing a CFAPattern tag whose count (36) disagrees
// with its 2 x 2 repeat: it reads the four inline values as an offset far
// past the end of the file.
std::vector<uint8_t> cfa_pattern_count_past_its_repeat(
    std::vector<uint8_t> dng) {
  // Reads little-endian: the bytes 8E 82 give 33422.
  const auto u16 = [&](size_t at) {
    return uint32_t(dng[at] | dng[at + 1] << 8);
  };
  uint32_t ifd = 0;
  std::memcpy(&ifd, &dng[4], 4);
  for (uint32_t i = 0; i < u16(ifd); ++i) {
    // A directory is a 2-byte entry count followed by 12-byte entries: the tag at byte 0, the type
    // at 2, the count at 4 and the value or its offset at 8.
    const size_t entry = ifd + 2 + 12 * size_t(i);
    if (u16(entry) == 33422) dng[entry + 4] = 36;
  }
  return dng;
}

// The file without its DNGVersion tag and with 14 bits per sample: a TIFF
// that only LibRaw can say is a camera file, and crashes while saying it.
std::vector<uint8_t> without_dng_version(std::vector<uint8_t> tiff) {
  const auto u16 = [&](size_t at) {
    return uint32_t(tiff[at] | tiff[at + 1] << 8);
  };
  uint32_t ifd = 0;
  std::memcpy(&ifd, &tiff[4], 4);
  for (uint32_t i = 0; i < u16(ifd); ++i) {
    const size_t entry = ifd + 2 + 12 * size_t(i);
    // The tag becomes 0xfefe in place, so the directory keeps its size and no offset in the file
    // moves.
    if (u16(entry) == 50706) tiff[entry] = tiff[entry + 1] = 0xfe;
    if (u16(entry) == 258) tiff[entry + 8] = 14;
  }
  return tiff;
}

// Whether reading the bytes in this process would kill it (by the default
// action of a crash signal, which a sanitizer's handler would otherwise
// turn into an exit).
bool crashes_in_process(const std::vector<uint8_t>& bytes) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGSEGV, SIG_DFL);
    std::signal(SIGBUS, SIG_DFL);
    try {
      // An exception is an ordinary refusal, so it is swallowed and the child still exits
      // normally; only death by a signal counts as a crash.
      read_camera_file(bytes);
    } catch (...) {
    }
    // _exit skips the exit handlers and stream flushing that the child inherited from the test
    // program.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
}

// What LibRaw reports, copied out while it holds the samples.
struct Report {
  // The copied raw pointer still refers to the decoder's samples, so after the callback only the
  // vector below may be read.
  CameraMetadata metadata;
  std::vector<uint16_t> raw;
};

Report report_in_process(const std::vector<uint8_t>& bytes) {
  Report r;
  decode_camera_file(bytes, 2048, [&](const CameraMetadata& m) {
    r.metadata = m;
    // raw_pitch counts samples, not bytes. Rows are joined without their padding, which gives
    // raw_width * raw_height samples.
    for (int y = 0; y < m.raw_height; ++y)
      r.raw.insert(r.raw.end(), m.raw + size_t(y) * m.raw_pitch,
                   m.raw + size_t(y) * m.raw_pitch + m.raw_width);
  });
  return r;
}

class CameraProcess : public ToolTest {};

TEST_F(CameraProcess, ChildHandsBackWhatLibRawReports) {
  const std::vector<uint8_t> bytes = dng_bytes(path(""), varied_sensor());
  const Report here = report_in_process(bytes);
  const DecodedCamera there = decode_in_child(bytes);
  const CameraMetadata &a = here.metadata, &b = there.metadata();
  // raw and raw_pitch are left out, since the child's copy lies elsewhere and may be packed
  // differently.
  EXPECT_EQ(std::tie(a.make, a.model, a.raw_width, a.raw_height, a.top_margin,
                     a.left_margin, a.width, a.height, a.cell, a.black,
                     a.channel_black, a.pattern_rows, a.pattern_columns,
                     a.black_pattern, a.white, a.as_shot, a.daylight,
                     a.camera_to_srgb, a.flip, a.colours),
            std::tie(b.make, b.model, b.raw_width, b.raw_height, b.top_margin,
                     b.left_margin, b.width, b.height, b.cell, b.black,
                     b.channel_black, b.pattern_rows, b.pattern_columns,
                     b.black_pattern, b.white, b.as_shot, b.daylight,
                     b.camera_to_srgb, b.flip, b.colours));
  EXPECT_EQ(b.colours, "RGBG");
  EXPECT_EQ(b.raw_pitch, b.raw_width);
  // Comparing in one run works only because the pitch equals the width, as checked above.
  EXPECT_EQ(std::vector<uint16_t>(b.raw, b.raw + here.raw.size()), here.raw);

  const CameraFrame direct = read_camera_file(bytes);
  const CameraFrame isolated = frame_from_metadata(there.metadata());
  EXPECT_EQ(isolated.mosaic, direct.mosaic);
  EXPECT_EQ(isolated.record, direct.record);
  EXPECT_EQ(inspect_json(isolated), inspect_json(direct));
}

TEST_F(CameraProcess, ErrorsComeBackAsTheyAreRaised) {
  DngFile mono = varied_sensor();
  mono.mosaic = false;
  const std::vector<std::vector<uint8_t>> files = {
      dng_bytes(path(""), mono), {'h', 'e', 'l', 'l', 'o', '\n'}};
  for (const std::vector<uint8_t>& bytes : files) {
    std::string expected;
    bool unrecognised = false;
    try {
      read_camera_file(bytes);
    } catch (const CameraError& e) {
      expected = e.what();
      unrecognised = e.unrecognised();
    }
    // Stops the test if the in-process read raised nothing, since there would be no error to
    // compare with.
    ASSERT_NE(expected, "");
    try {
      decode_in_child(bytes);
      ADD_FAILURE() << expected;
    } catch (const CameraError& e) {
      EXPECT_EQ(e.what(), expected);
      EXPECT_EQ(e.unrecognised(), unrecognised) << expected;
    }
  }
}

TEST_F(CameraProcess, FileCutShortSaysItIsTruncated) {
  for (const auto& [name, bytes] : cuts(dng_bytes(path(""), varied_sensor()))) {
    EXPECT_TRUE(is_camera_file(bytes)) << name;
    try {
      decode_in_child(bytes);
      ADD_FAILURE() << name;
    } catch (const CameraError& e) {
      // rfind from position 0 can match only at the start, so this tests a prefix and lets details
      // follow.
      EXPECT_EQ(std::string(e.what()).rfind("the file is truncated", 0), 0u)
          << name << ": " << e.what();
    }
  }
}

TEST_F(CameraProcess, CrashIsTheFilesErrorAndTheBatchGoesOn) {
  const std::vector<uint8_t> good = dng_bytes(path(""), varied_sensor());
  const std::vector<uint8_t> crash = cfa_pattern_count_past_its_repeat(good);
  // Tried in a forked child first, because the expectations below hold only where this LibRaw
  // really crashes.
  if (!crashes_in_process(crash))
    GTEST_SKIP() << "this LibRaw does not crash on the crafted file";
  write_file(path("a.dng"), good);
  write_file(path("crash.dng"), crash);
  write_file(path("probe.tif"), without_dng_version(crash));
  write_file(path("cut.dng"), cuts(good)[2].second);
  write_file(path("b.dng"), good);

  // The damaged files stand between two good ones, so b.png exists only if the batch carried on
  // after each failure.
  const ToolRun batch =
      run("batch a.dng crash.dng probe.tif cut.dng b.dng -q -o out");
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(batch.out.rfind("developed 2 of 5 frames", 0), 0u) << batch.out;
  EXPECT_TRUE(fs::exists(path("out/a.png")));
  EXPECT_TRUE(fs::exists(path("out/b.png")));
  EXPECT_FALSE(fs::exists(path("out/crash.png")));
  EXPECT_NE(batch.err.find("rawdev: crash.dng: the camera-file decoder crashed "
                           "on this file (signal 11"),
            std::string::npos)
      << batch.err;
  EXPECT_NE(batch.err.find("rawdev: probe.tif: the camera-file decoder "
                           "crashed on this file (signal 11"),
            std::string::npos)
      << batch.err;
  EXPECT_NE(batch.err.find("rawdev: cut.dng: the file is truncated"),
            std::string::npos)
      << batch.err;

  const ToolRun develop = run("develop crash.dng -o crash.png");
  EXPECT_EQ(develop.status, 1);
  EXPECT_TRUE(matches(develop.err,
                      "rawdev: crash.dng: the camera-file decoder crashed on "
                      "this file (signal 11, *)\n"))
      << develop.err;
  EXPECT_FALSE(fs::exists(path("crash.png")));
}

}  // namespace
}  // namespace rawdev::tool
