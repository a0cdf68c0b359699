/*
 * Runs the built command-line tool on synthetic mosaics in a test directory and holds the pictures
 * it writes against the library called directly in this process. The usual path is: make a mosaic,
 * write it as an input file, run the tool, check its exit status, decode the output and compare
 * samples. The parameterised suites vary the input and output formats; the single tests cover
 * compression, messages, threads, memory, progress bars, interruption and the demo command. Tests
 * that must control the process itself fork and exec the tool instead of using the fixture's run
 * helper.
 */
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "demo/default_records.hpp"
#include "demo/demo_scene.hpp"
#include "rawdev/rawdev.h"
#include "rawdev/rawdev.hpp"
#include "tool_fixture.hpp"

namespace rawdev::tool {
namespace {

// Small enough to develop quickly, and the source of the sizes expected below: the output loses 16
// columns, and 3 rows for type 1 or 5 for type 2, so 96 x 43 becomes 80 x 40 or 80 x 38.
constexpr int kRows = 43, kColumns = 96;

// Argument order is rows, then columns, the reverse of write_mosaic, which takes columns first. A
// sensor number other than 1 selects the type 2 mosaic.
std::vector<int16_t> demo_mosaic(int sensor, int rows, int columns) {
  return sensor == 1 ? type1_demo_mosaic(rows, columns)
                     : type2_demo_mosaic(rows, columns);
}

// Lets the tests pass plain sensor numbers. The rawdev:: qualifiers are needed: the parameter
// hides the type called sensor, and this function hides the library's function of the same name.
int output_rows(int sensor, int rows) {
  return rawdev::output_rows(static_cast<rawdev::sensor>(sensor), rows);
}

// The library called directly, as the tool should call it.
std::vector<int16_t> develop_directly(const std::vector<int16_t>& raw,
                                      int sensor, const ScalarSettings& s,
                                      const std::vector<uint8_t>& record) {
  // The mosaic must be kRows by kColumns, since both are fixed here. Three samples per output
  // pixel: a type 2 frame needs 38 * 80 * 3 = 9120.
  std::vector<int16_t> out(static_cast<size_t>(output_rows(sensor, kRows)) *
                           (kColumns - 16) * 3);
  // EXPECT_EQ and not ASSERT_EQ, because the ASSERT macros return without a value and so do not
  // compile in a function that returns a vector. After a failure the caller still gets the buffer,
  // and the test is already marked as failed.
  EXPECT_EQ(
      sig_proc_ex(raw.data(), kRows, kColumns, s.red_gain, s.blue_gain,
                  s.sharpness_mode, s.tone_mode, s.exposure_gain, s.saturation,
                  record.data(), nullptr, nullptr, out.data(), sensor),
      1);
  return out;
}

// Decoded images hold unsigned samples, so the library's signed ones are converted before
// comparing. Values from 0 to 4095 keep their value; negative ones wrap modulo 65536, so -1
// becomes 65535.
std::vector<uint16_t> as_unsigned(const std::vector<int16_t>& v) {
  return {v.begin(), v.end()};
}

// One input format for one sensor type. The extra text is appended straight to the command line,
// so it must start with a space when it is not empty.
struct InputCase {
  std::string name;
  int sensor;
  std::string file;
  std::string extra;
};

// GoogleTest finds this by argument-dependent lookup and names the case in failure messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

// ToolTest already derives from testing::Test, so WithParamInterface adds just the parameter;
// deriving from TestWithParam as well would bring in a second Test base.
class DevelopInput : public ToolTest,
                     public ::testing::WithParamInterface<InputCase> {};

TEST_P(DevelopInput, GivesTheLibrarysSamples) {
  const InputCase& c = GetParam();
  const std::vector<int16_t> raw = demo_mosaic(c.sensor, kRows, kColumns);
  // The headerless file is bare 16-bit samples, low byte first: 0x0ABC is stored as BC 0A. It
  // carries no dimensions, which is why these cases pass --size 96x43, columns first.
  if (c.file == "raw.bin") {
    std::vector<uint8_t> bytes;
    for (int16_t v : raw) {
      bytes.push_back(static_cast<uint8_t>(v));
      bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    write(c.file, bytes);
  } else {
    write_mosaic(c.file, kColumns, kRows, raw,
                 c.file.ends_with(".pgm")   ? ImageFormat::pnm
                 : c.file.ends_with(".png") ? ImageFormat::png
                                            : ImageFormat::tiff);
  }
  // --keep-12bit makes the tool store the library's samples without scaling, so they can be
  // compared directly.
  const ToolRun r = run("develop " + c.file + " -o out.ppm --keep-12bit " +
                        "--sensor " + std::to_string(c.sensor) + c.extra);
  ASSERT_EQ(r.status, 0) << r.err;
  // Standard error is not a terminal here, so there is no progress bar.
  EXPECT_EQ(r.err, "");
  const Image picture = decode_pnm(read_file(path("out.ppm")));
  EXPECT_EQ(picture.width, kColumns - 16);
  EXPECT_EQ(picture.height, output_rows(c.sensor, kRows));
  EXPECT_EQ(picture.max_value, 4095);
  // No gains, modes or record are given on the command line, so this also pins the tool's defaults
  // for the sensor to default_settings and default_record.
  EXPECT_EQ(picture.samples, as_unsigned(develop_directly(
                                 raw, c.sensor, default_settings(c.sensor),
                                 default_record(c.sensor))));
}

// The lambda turns the name field into the test's suffix. GoogleTest requires these suffixes to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, DevelopInput,
    ::testing::Values(
        InputCase{"Type1Pgm", 1, "in.pgm", ""},
        InputCase{"Type1Png", 1, "in.png", ""},
        InputCase{"Type1Tiff", 1, "in.tif", ""},
        InputCase{"Type1Headerless", 1, "raw.bin", " --size 96x43"},
        InputCase{"Type2Pgm", 2, "in.pgm", ""},
        InputCase{"Type2Png", 2, "in.png", ""},
        InputCase{"Type2Tiff", 2, "in.tif", ""},
        InputCase{"Type2Headerless", 2, "raw.bin", " --size 96x43"}),
    [](const auto& info) { return info.param.name; });

// A 16-bit mosaic's samples above 4095 are white, as 4095 is, in every
// input format and in batches: 32768 and above too, which the library would
// read as negative.
TEST_F(ToolTest, SamplesAboveTwelveBitsDevelopAsWhite) {
  std::vector<int16_t> raw = demo_mosaic(2, kRows, kColumns);
  std::vector<int16_t> white = raw;
  const int16_t beyond[] = {4096, 32767, -32768, -1};  // -1 is 65535
  // Every seventh sample is replaced. As 7 and 4 share no factor, i % 4 runs 0, 3, 2, 1 for i = 0,
  // 7, 14, 21, so all four values are used. The same positions in the second mosaic get 4095,
  // which makes it the reference.
  for (size_t i = 0; i < raw.size(); i += 7) {
    raw[i] = beyond[i % 4];
    white[i] = 4095;
  }
  const std::vector<uint16_t> expected = as_unsigned(
      develop_directly(white, 2, default_settings(2), default_record(2)));
  std::vector<uint8_t> headerless;
  for (int16_t v : raw) {
    headerless.push_back(static_cast<uint8_t>(v));
    headerless.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  write("in.raw", headerless);
  write_mosaic("in.pgm", kColumns, kRows, raw, ImageFormat::pnm);
  write_mosaic("in.png", kColumns, kRows, raw, ImageFormat::png);
  write_mosaic("in.tif", kColumns, kRows, raw, ImageFormat::tiff);
  // The first entry holds a file name and its option together, since the string is pasted into the
  // command. The runs share out.ppm, so the status is asserted before the file is read: a failed
  // run must not be judged by an earlier run's picture.
  for (const std::string input :
       {"in.raw --size 96x43", "in.pgm", "in.png", "in.tif"}) {
    const ToolRun r =
        run("develop " + input + " -o out.ppm --keep-12bit --sensor 2");
    ASSERT_EQ(r.status, 0) << input << r.err;
    EXPECT_EQ(decode_pnm(read_file(path("out.ppm"))).samples, expected)
        << input;
  }
  // Batch takes an output directory and names the picture after its input, so in.pgm becomes
  // batch/in.ppm.
  const ToolRun r =
      run("batch in.pgm -o batch --format ppm --keep-12bit --sensor 2");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(decode_pnm(read_file(path("batch/in.ppm"))).samples, expected);
}

// One output format and depth. max_value selects the scaling the test expects: 255 for 8 bits,
// 4095 for unscaled samples, 65535 for 16 bits. significant_bits is what the decoder should
// report, 0 where the table expects no such note in the file.
struct OutputCase {
  std::string name;
  std::string output;
  std::string options;
  int max_value;
  int significant_bits;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class DevelopOutput : public ToolTest,
                      public ::testing::WithParamInterface<OutputCase> {};

TEST_P(DevelopOutput, CarriesTheSamplesAtItsDepth) {
  const OutputCase& c = GetParam();
  const std::vector<int16_t> raw = demo_mosaic(1, kRows, kColumns);
  write_mosaic("in.pgm", kColumns, kRows, raw, ImageFormat::pnm);
  const ToolRun r =
      run("develop in.pgm --sensor 1 -q -o " + c.output + c.options);
  ASSERT_EQ(r.status, 0) << r.err;
  const Image picture = decode_image(read_file(path(c.output)));
  const std::vector<int16_t> direct =
      develop_directly(raw, 1, kType1DefaultSettings, type1_default_record());
  // The expected scaling from 12 bits. For 8 bits the low four are dropped: 4095 >> 4 = 255. For
  // 16 bits the top four are repeated at the bottom: 0x0ABC gives 0xABC0 | 0x000A = 0xABCA, and
  // 4095 gives 65535, where a plain shift would stop at 65520.
  std::vector<uint16_t> expected;
  for (int16_t s : direct) {
    const auto v = static_cast<uint16_t>(s);
    expected.push_back(c.max_value == 255    ? v >> 4
                       : c.max_value == 4095 ? v
                                             : (v << 4 | v >> 8));
  }
  EXPECT_EQ(picture.channels, 3);
  // A PPM header states its maximum, so 4095 survives there. PNG and TIFF are 16-bit containers
  // here, and their decoded maximum is 65535 although the samples still end at 4095.
  EXPECT_EQ(
      picture.max_value,
      c.max_value == 4095 && !c.output.ends_with(".ppm") ? 65535 : c.max_value);
  EXPECT_EQ(picture.significant_bits, c.significant_bits);
  EXPECT_EQ(picture.samples, expected);
  // Comparing the whole directory also catches temporary files left beside the picture.
  EXPECT_EQ(files(), (std::set<std::string>{"in.pgm", c.output}));
}

// The upper-case out.TIFF checks that the extension is matched without regard to case. The
// compression cases expect the same samples as the uncompressed ones, as every method used is
// lossless.
INSTANTIATE_TEST_SUITE_P(
    Formats, DevelopOutput,
    ::testing::Values(
        OutputCase{"Png16", "out.png", "", 65535, 12},
        OutputCase{"Tif16", "out.tif", "", 65535, 0},
        OutputCase{"Tiff16", "out.TIFF", "", 65535, 0},
        OutputCase{"Ppm16", "out.ppm", "", 65535, 0},
        OutputCase{"PngKeep12", "out.png", " --keep-12bit", 4095, 0},
        OutputCase{"TiffKeep12", "out.tiff", " --keep-12bit", 4095, 0},
        OutputCase{"PpmKeep12", "out.ppm", " --keep-12bit", 4095, 0},
        OutputCase{"Png8", "out.png", " --8bit", 255, 0},
        OutputCase{"Tiff8", "out.tif", " --8bit", 255, 0},
        OutputCase{"Ppm8", "out.ppm", " --8bit", 255, 0},
        OutputCase{"PngStored", "out.png", " --compression none", 65535, 12},
        OutputCase{"PngSmall", "out.png", " --compression small", 65535, 12},
        OutputCase{"TiffFast", "out.tif", " --compression fast", 65535, 0},
        OutputCase{"TiffSmall8", "out.tif", " --compression small --8bit", 255,
                   0}),
    [](const auto& info) { return info.param.name; });

// Each type's default compression, and --compression, reach the writer: the
// file is what encoding the picture with that compression gives.
TEST_F(ToolTest, CompressionReachesTheWriter) {
  write_mosaic("in.pgm", kColumns, kRows, demo_mosaic(1, kRows, kColumns),
               ImageFormat::pnm);
  // The first two rows give no --compression and so pin the defaults: fast for PNG, none for TIFF.
  // The others pass the option explicitly.
  const struct {
    std::string output, options;
    ImageFormat format;
    Compression compression;
  } cases[] = {
      {"out.png", "", ImageFormat::png, Compression::fast},
      {"out.tif", "", ImageFormat::tiff, Compression::none},
      {"out.ppm", " --compression none", ImageFormat::pnm, Compression::none},
      {"out.png", " --compression none", ImageFormat::png, Compression::none},
      {"out.png", " --compression small", ImageFormat::png, Compression::small},
      {"out.tif", " --compression fast", ImageFormat::tiff, Compression::fast},
      {"out.tif", " --compression small", ImageFormat::tiff,
       Compression::small},
  };
  for (const auto& c : cases) {
    const ToolRun r =
        run("develop in.pgm --sensor 1 -q -o " + c.output + c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> bytes = read_file(path(c.output));
    // Decoding the file and encoding it again with the expected compression must give the same
    // bytes. This relies on the encoder being deterministic and on the decoded image keeping what
    // the encoder writes, such as the significant bits.
    EXPECT_EQ(bytes, encode(decode_image(bytes), c.format, c.compression))
        << c.output << c.options;
  }
}

// --verbose: one line per phase, in order, each naming what it measured.
TEST_F(ToolTest, VerbosePrintsOneLinePerPhase) {
  write_mosaic("in.pgm", kColumns, kRows, demo_mosaic(2, kRows, kColumns),
               ImageFormat::pnm);
  const ToolRun r =
      run("develop in.pgm --sensor 2 -o out.png --verbose --threads 1");
  ASSERT_EQ(r.status, 0) << r.err;
  // The # signs stand where measured numbers vary; the rest must match exactly. 80 x 38 is the
  // output size, 96 - 16 by 43 - 5.
  EXPECT_TRUE(matches(r.err,
                      "reading in.pgm: 96 x 43 samples in #.## s\n"
                      "developing 80 x 38 pixels on 1 thread in #.## s, # "
                      "Mpix/s\n"
                      "writing out.png: #.# MB in #.## s\n"))
      << r.err;
  // The pattern accepts any size, so the number is checked against the real file here. A megabyte
  // is 1e6 bytes, with one decimal: 18,240 bytes would print as 0.0 MB.
  const std::string written = "writing out.png: ";
  const size_t at = r.err.find(written);
  ASSERT_NE(at, std::string::npos);
  char size[32];
  std::snprintf(size, sizeof size, "%.1f MB",
                static_cast<double>(fs::file_size(path("out.png"))) / 1e6);
  EXPECT_EQ(r.err.substr(at + written.size(), std::strlen(size)), size);
  // The leading newline in the search text requires the phase to start its own line, and this run
  // covers the plural "threads".
  EXPECT_NE(run("develop in.pgm --sensor 2 -o out.png -v --threads 3")
                .err.find("\ndeveloping 80 x 38 pixels on 3 threads in "),
            std::string::npos);
  EXPECT_EQ(run("develop in.pgm --sensor 2 -o out.png").err, "");
}

// "One thread per core" counts the CPUs the program may run on, not the
// machine's.
TEST_F(ToolTest, DefaultThreadsAreTheCpusItMayRunOn) {
  write_mosaic("in.pgm", kColumns, kRows, demo_mosaic(1, kRows, kColumns),
               ImageFormat::pnm);
  // With fewer than three CPUs allowed, narrowing to two would change nothing and the test could
  // not tell the two counts apart.
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) < 3) GTEST_SKIP() << "needs 3 CPUs to narrow to 2";
  const std::string err = path("err.txt").string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The affinity is narrowed in the child, so the test process keeps its own CPUs; the mask
  // survives execl and reaches the tool. _exit skips the exit handlers and buffered output copied
  // from the parent. Status 99 means the setup failed and 98 that the tool could not be started.
  if (child == 0) {
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the first two CPUs that are allowed, not CPUs 0 and 1, which may be outside the set:
    // with 4 to 7 allowed it keeps 4 and 5.
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &two), ++kept;
    if (sched_setaffinity(0, sizeof two, &two) != 0 ||
        chdir(dir_.c_str()) != 0 || !freopen(err.c_str(), "w", stderr))
      _exit(99);
    execl(RAWDEV_CLI, "rawdev", "develop", "in.pgm", "-o", "out.ppm",
          "--sensor", "1", "-v", static_cast<char*>(nullptr));
    _exit(98);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The frame has four bands, enough for more threads than two.
  EXPECT_NE(slurp(err).find("pixels on 2 threads"), std::string::npos)
      << slurp(err);
}

// Every thread count writes the same file, for both sensor types.
TEST_F(ToolTest, ThreadCountsWriteTheSameFile) {
  constexpr int kTallRows = 203;
  for (int sensor : {1, 2}) {
    write_mosaic("in.pgm", kColumns, kTallRows,
                 demo_mosaic(sensor, kTallRows, kColumns), ImageFormat::pnm);
    const std::string develop =
        "develop in.pgm -q -o out.png --sensor " + std::to_string(sensor);
    // The single-threaded picture is the reference. Later runs overwrite the same out.png, so
    // their status must be asserted too: a failed run could leave the reference in place, and it
    // would then match itself.
    ASSERT_EQ(run(develop + " --threads 1").status, 0);
    const std::vector<uint8_t> one = read_file(path("out.png"));
    for (const std::string threads : {"2", "7", "0"}) {
      ASSERT_EQ(run(develop + " --threads " + threads).status, 0);
      EXPECT_EQ(read_file(path("out.png")), one)
          << "sensor " << sensor << ", " << threads << " threads";
    }
  }
}

// Peak memory of a 24-megapixel frame: at most the mosaic and the library's
// output and a quarter more; the picture is never held a second time.
// Sanitizers change what a process holds, so they skip it.
TEST_F(ToolTest, PeakMemoryStaysNearTheMosaicAndOutput) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "memory is measured without sanitizers";
#endif
  constexpr int kBigColumns = 6080, kBigRows = 4020;
  write_mosaic("big.pgm", kBigColumns, kBigRows,
               std::vector<int16_t>(size_t{kBigColumns} * kBigRows, 1000),
               ImageFormat::pnm);
  // Two bytes per sample: the mosaic takes 48.9 MB and the three-channel output 146.1 MB, so the
  // limit of 1.25 times their sum is about 243.7 MB. A second copy of the output would exceed it.
  const double mosaic = 2.0 * kBigColumns * kBigRows;
  const double output = 2.0 * 3 * (kBigColumns - 16) * (kBigRows - 5);
  for (const std::string name : {"out.png", "out.tif"}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(99);
      execl(RAWDEV_CLI, "rawdev", "develop", "big.pgm", "-o", name.c_str(),
            "--sensor", "2", "-q", static_cast<char*>(nullptr));
      _exit(98);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the usage of this one child; getrusage with RUSAGE_CHILDREN would report the
    // largest of all the children waited for so far.
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
    // Linux gives ru_maxrss in units of 1024 bytes.
    const double peak = usage.ru_maxrss * 1024.0;
    EXPECT_LE(peak, 1.25 * (mosaic + output))
        << name << ": " << peak / 1e6 << " MB";
  }
}

TEST_F(ToolTest, ScalarOptionsAndRecordReachTheLibrary) {
  const std::vector<int16_t> raw = demo_mosaic(2, kRows, kColumns);
  write_mosaic("in.pgm", kColumns, kRows, raw, ImageFormat::pnm);
  // The record differs from the default in one byte, and the expected picture is developed with
  // this changed copy, so the tool has to load custom.rec to match.
  std::vector<uint8_t> record = type2_default_record();
  record[92] = 0;  // prefilter_strength: off
  write("custom.rec", record);
  // Positional values, in the order red gain, blue gain, sharpness mode, tone mode, exposure gain,
  // saturation. They must stay equal to the options in the command below.
  const ScalarSettings settings{300, 400, 3, 2, 300, 200};
  const ToolRun r =
      run("develop in.pgm -o out.ppm --keep-12bit -q --sensor 2 --params "
          "custom.rec --red-gain 300 --blue-gain 400 --sharpness-mode 3 "
          "--tone-mode 2 --exposure-gain 300 --saturation 200");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(decode_pnm(read_file(path("out.ppm"))).samples,
            as_unsigned(develop_directly(raw, 2, settings, record)));
}

TEST_F(ToolTest, OverwritesAnExistingPictureWhole) {
  write_mosaic("in.pgm", kColumns, kRows, demo_mosaic(1, kRows, kColumns),
               ImageFormat::pnm);
  // Three bytes that are no PNG: decoding succeeds afterwards only if the tool replaced the
  // content, and the directory check shows that nothing else was left behind.
  write("out.png", {'o', 'l', 'd'});
  const ToolRun r = run("develop in.pgm -o out.png -q --sensor 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(decode_png(read_file(path("out.png"))).width, kColumns - 16);
  EXPECT_EQ(files(), (std::set<std::string>{"in.pgm", "out.png"}));
}

// On a terminal the progress bar reports the rows and the rate, ends with
// the whole frame and is erased when the frame is done.
TEST_F(ToolTest, ProgressBarDrawsOnATerminal) {
  // 403 raw rows of type 1 give the 400 output rows that the bar has to reach.
  constexpr int kTallRows = 403;
  write_mosaic("in.pgm", kColumns, kTallRows,
               demo_mosaic(1, kTallRows, kColumns), ImageFormat::pnm);
  const ToolRun r =
      run_on_terminal({"develop", "in.pgm", "-o", "out.png", "--sensor", "1"});
  const std::string& screen = r.err;
  EXPECT_EQ(r.status, 0) << screen;
  EXPECT_NE(screen.find("developing ["), std::string::npos) << screen;
  EXPECT_NE(screen.find("rows/s"), std::string::npos) << screen;
  EXPECT_NE(screen.find("400/400 rows"), std::string::npos) << screen;
  // Four characters: a carriage return, then the escape sequence that erases to the end of the
  // line. As the last output, they leave the line blank for the shell's prompt.
  EXPECT_EQ(screen.substr(screen.size() - 4), "\r\x1b[K") << screen;
}

// A line that wrapped would stay on the screen at each redraw.
TEST_F(ToolTest, ProgressBarsFitANarrowTerminal) {
  constexpr int kTallRows = 403, kWidth = 40;
  write_mosaic("in.pgm", kColumns, kTallRows,
               demo_mosaic(1, kTallRows, kColumns), ImageFormat::pnm);
  // The develop and batch commands draw differently labelled bars, so both are run at the narrow
  // width.
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"develop", "in.pgm", "-o", "out.png",
                                 "--sensor", "1"},
        std::vector<const char*>{"batch", "in.pgm", "-o", "out", "--sensor",
                                 "1"}}) {
    const ToolRun r = run_on_terminal(args, kWidth);
    const std::string& screen = r.err;
    EXPECT_EQ(r.status, 0) << screen;
    EXPECT_NE(screen.find(std::string(args[0]) == "develop" ? "developing ["
                                                            : "batch ["),
              std::string::npos)
        << screen;
    // Each redraw, after its carriage return and without the erasing
    // sequence, is shorter than the terminal.
    std::stringstream lines(screen);
    // Splitting at carriage returns gives one piece per redraw. The three-character erase sequence
    // takes no room on the screen and is removed before measuring, which leaves at most 39
    // characters on a terminal 40 wide.
    for (std::string line; std::getline(lines, line, '\r');) {
      for (size_t at; (at = line.find("\x1b[K")) != std::string::npos;)
        line.erase(at, 3);
      EXPECT_LT(line.size(), size_t{kWidth}) << line;
    }
  }
}

// Ctrl-C while a large frame develops: the tool stops, says so in one line,
// exits with 130 and leaves no picture behind.
TEST_F(ToolTest, InterruptCancelsWithoutOutput) {
  // Twelve million samples, so that the development is still running when the signal arrives.
  constexpr int kBigColumns = 4000, kBigRows = 3000;
  write_mosaic("big.pgm", kBigColumns, kBigRows,
               std::vector<int16_t>(size_t{kBigColumns} * kBigRows, 1000),
               ImageFormat::pnm);
  // Taken before err.txt exists, which is why that file is removed again before the final
  // comparison.
  const std::set<std::string> before = files();
  const std::string err = path("err.txt").string();
  const pid_t child = start_with_errors_to(
      err, {"develop", "big.pgm", "-o", "out.png", "--sensor", "2"});
  ASSERT_GE(child, 0);
  // The tool reserves its hidden output file just before the development
  // starts; interrupt once it is there.
  const auto reserved = [&] {
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().filename().string().starts_with(".out.png."))
        return true;
    return false;
  };
  // Polls every 5 ms for at most 2000 rounds, about 10 seconds. The signal is sent even if the
  // file never appears, so the test ends through its checks and does not wait forever.
  for (int wait = 0; wait < 2000 && !reserved(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The tool must handle the signal and exit by itself; a process killed by SIGINT would fail
  // here. 130 is the shell convention of 128 plus the signal number, 2.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::string message = slurp(err);
  EXPECT_EQ(message,
            "rawdev: cancelled; the picture in progress was not written\n");
  fs::remove(err);
  // Equal sets mean that neither out.png nor the hidden reserved file remains.
  EXPECT_EQ(files(), before);
}

TEST_F(ToolTest, DemoWritesNeutralSixteenBitPictures) {
  const ToolRun r =
      run("demo -o pictures -q --write-records records --write-mosaics raw");
  ASSERT_EQ(r.status, 0) << r.err;
  for (int sensor : {1, 2}) {
    const std::string name = "demo-type" + std::to_string(sensor);
    const Image picture =
        decode_png(read_file(path("pictures/" + name + ".png")));
    // Size mismatches end the test here, because the loops below index the samples by these
    // dimensions.
    ASSERT_EQ(picture.width, kDemoColumns - 16);
    const int rows = sensor == 1 ? kType1DemoRows : kType2DemoRows;
    ASSERT_EQ(picture.height, output_rows(sensor, rows));
    EXPECT_EQ(picture.bit_depth(), 16);
    EXPECT_EQ(picture.significant_bits, 12);
    // Each grey patch's mean colour, output pixel (x, y) lying at raw
    // column x + 8 and row y + 2 (type 1) or y + 3 (type 2).
    for (const SceneRegion& patch : demo_grey_patches()) {
      // Patch bounds are fractions of the raw frame, so output pixels are shifted back to raw
      // positions before dividing. On type 1, output pixel (0, 0) lies at u = 8 / kDemoColumns and
      // v = 2 / rows.
      double mean[3] = {};
      int count = 0;
      for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
          const double u = (x + 8.0) / kDemoColumns;
          const double v = (y + (sensor == 1 ? 2.0 : 3.0)) / rows;
          if (u < patch.u0 || u > patch.u1 || v < patch.v0 || v > patch.v1)
            continue;
          for (int k = 0; k < 3; ++k)
            mean[k] +=
                picture.samples[(size_t{1} * y * picture.width + x) * 3 + k];
          ++count;
        }
      // Guards the division below against zero and keeps the mean from resting on a handful of
      // pixels.
      ASSERT_GT(count, 100);
      for (double& m : mean) m /= count;
      // Red and blue are each compared with green, within half a percent of full scale, about 328
      // of 65535.
      EXPECT_NEAR(mean[0], mean[1], 0.005 * 65535) << name;
      EXPECT_NEAR(mean[2], mean[1], 0.005 * 65535) << name;
    }
    // The exported record and mosaic must equal the built-in ones exactly, so a user can feed them
    // back to the tool as files.
    EXPECT_EQ(read_file(path("records/default-type" + std::to_string(sensor) +
                             ".rec")),
              default_record(sensor));
    EXPECT_EQ(decode_pnm(read_file(path("raw/" + name + ".pgm"))).samples,
              as_unsigned(demo_mosaic(sensor, rows, kDemoColumns)));
  }
  // The written paths are still listed on standard output although -q was given.
  EXPECT_NE(r.out.find("pictures/demo-type1.png"), std::string::npos);
  EXPECT_NE(r.out.find("pictures/demo-type2.png"), std::string::npos);
}

}  // namespace
}  // namespace rawdev::tool
