#include "tools/cli.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/memory.hpp"
#include "fileio/image.hpp"
#include "fileio/output_file.hpp"
#include "tool_fixture.hpp"

namespace rawdev::tool {
namespace {

// ---- Errors ----

struct ErrorCase {
  std::string name;
  std::string args;
  std::string message;
  int status;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ToolErrors : public ToolTest,
                   public ::testing::WithParamInterface<ErrorCase> {
 protected:
  // Inputs every case may refer to.
  void SetUp() override {
    ToolTest::SetUp();
    write_flat_pgm("good.pgm", 40, 20);
    write_flat_pgm("small.pgm", 12, 40);
    write_flat_pgm("short.pgm", 40, 5);
    write_flat_pgm("odd.pgm", 41, 20);
    write("junk.bin", {'h', 'e', 'l', 'l', 'o', '\n'});
    write("raw.bin", std::vector<uint8_t>(40 * 20 * 2, 0));
    write("wide.bin", std::vector<uint8_t>(40000 * 2, 0));
    write("short.rec", std::vector<uint8_t>(600, 0));
    write("type2.rec", std::vector<uint8_t>(1536, 0));
    Image grey8;
    grey8.width = 40;
    grey8.height = 20;
    grey8.channels = 1;
    grey8.max_value = 255;
    grey8.samples.assign(40 * 20, 90);
    write("eight.pgm", encode_pgm(grey8));
    Image rgb = grey8;
    rgb.channels = 3;
    rgb.max_value = 65535;
    rgb.samples.assign(40 * 20 * 3, 900);
    write("rgb.png", encode_png(rgb));
    const std::vector<uint8_t> pgm = read_file(path("good.pgm"));
    write("cut.pgm", std::vector<uint8_t>(pgm.begin(), pgm.begin() + 100));
    fs::create_directory(path("folder"));
    fs::create_directory(path("taken.png"));
  }
};

TEST_P(ToolErrors, ReportsOneLineAndWritesNothing) {
  const ErrorCase& c = GetParam();
  const std::set<std::string> before = files();
  const ToolRun r = run(c.args);
  EXPECT_EQ(r.status, c.status);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.rfind("rawdev: ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(files(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Develop, ToolErrors,
    ::testing::Values(
        ErrorCase{"MissingInput", "develop none.pgm -o out.png --sensor 1",
                  "none.pgm: cannot read: No such file or directory", 1},
        ErrorCase{"InputIsAFolder", "develop folder -o out.png --sensor 1",
                  "folder: cannot read: is a folder", 1},
        ErrorCase{"WhiteBalanceOfTwoMultipliers",
                  "develop good.pgm -o out.png --sensor 2 --white-balance 2,1",
                  "--white-balance: expected as-shot, auto, daylight or R,G,B "
                  "multipliers, got '2,1'",
                  2},
        ErrorCase{"ExposureBeyondEightStops",
                  "develop good.pgm -o out.png --sensor 2 --exposure 9",
                  "rawdev: --exposure: expected a number of stops from -8 to "
                  "8, got '9' (see 'rawdev --help')\n",
                  2},
        ErrorCase{"ExposureNotANumber",
                  "develop good.pgm -o out.png --sensor 2 --exposure nan",
                  "--exposure: expected a number of stops from -8 to 8, got "
                  "'nan'",
                  2},
        ErrorCase{"ExposureOfWords", "inspect good.pgm --exposure two",
                  "--exposure: expected a number of stops from -8 to 8, got "
                  "'two'",
                  2},
        ErrorCase{"UnsupportedFormat", "develop junk.bin -o out.png --sensor 1",
                  "junk.bin: unsupported format: not a PGM, PNG or TIFF", 1},
        ErrorCase{"EightBitSamples", "develop eight.pgm -o out.png --sensor 1",
                  "eight.pgm: unsupported format: 8-bit samples", 1},
        ErrorCase{"RgbPicture", "develop rgb.png -o out.png --sensor 1",
                  "rgb.png: unsupported format: an RGB picture", 1},
        ErrorCase{"TruncatedInput", "develop cut.pgm -o out.png --sensor 1",
                  "cut.pgm: file is truncated", 1},
        ErrorCase{"TooFewColumns", "develop small.pgm -o out.png --sensor 1",
                  "small.pgm: mosaic of 12 x 40 samples is too small (sensor "
                  "1 needs at least 17 x 4)",
                  1},
        ErrorCase{"TooFewRowsForType2",
                  "develop short.pgm -o out.png --sensor 2",
                  "short.pgm: mosaic of 40 x 5 samples is too small (sensor "
                  "2 needs at least 18 x 6)",
                  1},
        ErrorCase{"TooManyColumns",
                  "develop wide.bin --size 40000x1 -o out.png --sensor 1",
                  "wide.bin: picture of 40000 x 1 pixels is too large (at most "
                  "32767 x 32767)",
                  1},
        ErrorCase{"OddWidthForType2", "develop odd.pgm -o out.png --sensor 2",
                  "odd.pgm: mosaic is 41 columns wide; sensor 2 needs an even "
                  "number of columns",
                  1},
        ErrorCase{"RecordTooShort",
                  "develop good.pgm -o out.png --sensor 1 --params short.rec",
                  "short.rec: the record has 600 bytes; a sensor 1 record has "
                  "656",
                  1},
        ErrorCase{"Type2RecordTooShort",
                  "develop good.pgm -o out.png --sensor 2 --params short.rec",
                  "short.rec: the record has 600 bytes; a sensor 2 record has "
                  "1536",
                  1},
        ErrorCase{"RecordOfTheOtherSensor",
                  "develop good.pgm -o out.png --sensor 1 --params type2.rec",
                  "type2.rec: the record has 1536 bytes; a sensor 1 record "
                  "has 656",
                  1},
        ErrorCase{"MissingRecord",
                  "develop good.pgm -o out.png --sensor 1 --params none.rec",
                  "none.rec: cannot read: No such file or directory", 1},
        ErrorCase{"HeaderlessSizeMismatch",
                  "develop raw.bin --size 40x21 -o out.png --sensor 1",
                  "raw.bin: headerless file holds 1600 bytes, but 40 x 21 "
                  "16-bit samples need 1680",
                  1},
        ErrorCase{"MalformedSize",
                  "develop raw.bin --size 40 -o out.png --sensor 1",
                  "--size: expected WIDTHxHEIGHT of whole numbers from 1, got "
                  "'40'",
                  2},
        ErrorCase{"ZeroSize",
                  "develop raw.bin --size 0x0 -o out.png --sensor 1",
                  "--size: expected WIDTHxHEIGHT of whole numbers from 1, got "
                  "'0x0'",
                  2},
        ErrorCase{"UnknownOutputType", "develop good.pgm -o out.jpg --sensor 1",
                  "out.jpg: unknown output type '.jpg'", 1},
        ErrorCase{"OutputFolderMissing",
                  "develop good.pgm -o none/out.png --sensor 1",
                  "none/out.png: cannot write: No such file or directory", 1},
        ErrorCase{"OutputIsAFolder", "develop good.pgm -o taken.png --sensor 1",
                  "taken.png: cannot write: is a folder", 1},
        ErrorCase{"SensorMissing", "develop good.pgm -o out.png",
                  "--sensor is required", 2},
        ErrorCase{"SensorOutOfRange", "develop good.pgm -o out.png --sensor 3",
                  "rawdev: --sensor: expected the sensor type 1 or 2, got '3' "
                  "(see 'rawdev --help')\n",
                  2},
        ErrorCase{"CameraOptionOnAMosaic",
                  "develop good.pgm -o out.png --sensor 1 --exposure 1",
                  "rawdev: --exposure: applies to camera files; good.pgm is a "
                  "mosaic file (see 'rawdev --help')\n",
                  2},
        ErrorCase{"RecordSensorNotANumber", "record template --sensor two",
                  "--sensor: expected the sensor type 1 or 2, got 'two'", 2},
        ErrorCase{"DepthsExcludeEachOther",
                  "develop good.pgm -o out.png --sensor 1 --8bit --keep-12bit",
                  "excludes", 2},
        ErrorCase{"CompressedPpm",
                  "develop good.pgm -o out.ppm --sensor 1 --compression fast",
                  "--compression fast: a PPM file is never compressed", 1},
        ErrorCase{"UnknownCompression",
                  "develop good.pgm -o out.png --sensor 1 --compression zip",
                  "--compression", 2},
        ErrorCase{"NegativeThreads",
                  "develop good.pgm -o out.png --sensor 1 --threads -1",
                  "rawdev: --threads: expected a whole number, 0 for one "
                  "thread per core, got '-1' (see 'rawdev --help')\n",
                  2},
        ErrorCase{"ThreadsNotANumber",
                  "batch good.pgm -o pictures --sensor 1 --threads 2.5",
                  "--threads: expected a whole number, 0 for one thread per "
                  "core, got '2.5'",
                  2},
        ErrorCase{"BatchInputsShareAStem",
                  "batch good.pgm folder/good.pgm -o pictures --sensor 1",
                  "good.pgm and folder/good.pgm would both be written as "
                  "pictures/good.png",
                  2},
        ErrorCase{"BatchUnknownFormat",
                  "batch good.pgm -o pictures --sensor 1 --format jpg",
                  "--format", 2},
        ErrorCase{"BatchNegativeJobs",
                  "batch good.pgm -o pictures --sensor 1 --jobs -2",
                  "--jobs: expected a whole number, 0 for one frame per core, "
                  "got '-2'",
                  2},
        ErrorCase{"BatchJobsNotANumber",
                  "batch good.pgm -o pictures --sensor 1 --jobs abc",
                  "--jobs: expected a whole number, 0 for one frame per core, "
                  "got 'abc'",
                  2}),
    [](const auto& info) { return info.param.name; });

TEST_F(ToolTest, LibraryFailureIsReportedAndWritesNothing) {
  write_flat_pgm("in.pgm", 40, 20);
  const std::string in = path("in.pgm").string(),
                    out = path("out.png").string();
  const char* argv[] = {"rawdev",    "develop",  in.c_str(), "-o",
                        out.c_str(), "--sensor", "1",        "-q"};
  const std::set<std::string> before = files();
  ::testing::internal::CaptureStderr();
  rawdev::testing::fail_allocation_at(0);
  const int status = run_cli(8, argv);
  rawdev::testing::fail_allocation_at(-1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find(in + ": not enough memory to develop"), std::string::npos)
      << err;
  EXPECT_EQ(files(), before);
}

TEST_F(ToolTest, HelpAndVersionSucceed) {
  const ToolRun help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("develop"), std::string::npos);
  EXPECT_NE(help.out.find("Develop a camera raw file or a raw mosaic file"),
            std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("demo"), std::string::npos);
  const ToolRun develop_help = run("develop --help");
  EXPECT_EQ(develop_help.status, 0);
  EXPECT_NE(develop_help.out.find("--keep-12bit"), std::string::npos);
  const ToolRun version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("rawdev ", 0), 0u);
}

}  // namespace
}  // namespace rawdev::tool
