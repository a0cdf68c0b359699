/*
 * Runs the rawdev commands as a user would and checks the exit status, the text printed and the
 * files left behind. A table of bad command lines feeds one parameterised test, whose fixture
 * first fills a folder with inputs that are each wrong in a known way. The tests after the table
 * cover what one line of arguments cannot show: an output that names its own input, option values
 * in other letter case, an allocation that fails midway, and the help and version texts.
 */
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
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // characters that GoogleTest accepts there, such as letters and digits.
  std::string name;
  // Arguments without the program name. Names such as good.pgm are the files that SetUp makes;
  // none.pgm, none.rec and the folder none are left out on purpose.
  std::string args;
  // Text that must occur somewhere in the error output. Where it starts with "rawdev: " and ends
  // with a newline it spells out the whole line; a shorter text leaves the rest of the wording
  // open.
  std::string message;
  // The table expects 2 where the command line itself is refused, such as a bad option value or an
  // output that is a folder, and 1 for failures such as an unreadable input or a missing output
  // folder. The split is not strict: CompressedPpm, which asks for compression of a PPM file,
  // expects 1.
  int status;
};

// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the struct as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Joins the tool fixture with GoogleTest's parameter interface, so that one TEST_P body has both
// the fixture's helpers and GetParam. SetUp runs again for each case, so no case sees files that
// another one left.
class ToolErrors : public ToolTest,
                   public ::testing::WithParamInterface<ErrorCase> {
 protected:
  // Inputs every case may refer to.
  void SetUp() override {
    // The base fixture comes first, because everything below uses its paths and helpers.
    ToolTest::SetUp();
    // The sound input, for cases where something else is at fault. Its 800 samples take 1600
    // bytes, and with the header the file has 1615, the number that SizeGivenForAPicture expects
    // in its message.
    write_flat_pgm("good.pgm", 40, 20);
    // Twelve columns fall short of the 17 that sensor 1 needs, while 40 rows are plenty, so only
    // the width can be refused.
    write_flat_pgm("small.pgm", 12, 40);
    // Five rows satisfy sensor 1, which needs 4, but not sensor 2, which needs 6.
    write_flat_pgm("short.pgm", 40, 5);
    // Large enough for sensor 2, so the odd width is the only thing left to refuse.
    write_flat_pgm("odd.pgm", 41, 20);
    write("junk.bin", {'h', 'e', 'l', 'l', 'o', '\n'});
    // Headerless samples for 40 x 20, which is 1600 bytes. HeaderlessSizeMismatch asks for 40 x
    // 21, which needs 1680.
    write("raw.bin", std::vector<uint8_t>(40 * 20 * 2, 0));
    // Exactly the 80000 bytes that 40000 x 1 needs, so the size check passes and the limit of
    // 32767 columns is what gets reported.
    write("wide.bin", std::vector<uint8_t>(40000 * 2, 0));
    // Shorter than either record, 656 bytes for sensor 1 and 1536 for sensor 2, so both sensors
    // can refuse it.
    write("short.rec", std::vector<uint8_t>(600, 0));
    // The right length for sensor 2 and the wrong one for sensor 1. The record show cases also use
    // it, so that the option is the only mistake in them.
    write("type2.rec", std::vector<uint8_t>(1536, 0));
    // An empty JSON object, for the case where record build is given a folder as its output.
    write("fields.json", {'{', '}'});
    Image grey8;
    grey8.width = 40;
    grey8.height = 20;
    grey8.channels = 1;
    // A maximum of 255 makes this an 8-bit picture, which has the right shape for a mosaic but too
    // few bits per sample.
    grey8.max_value = 255;
    grey8.samples.assign(40 * 20, 90);
    write("eight.pgm", encode_pgm(grey8));
    // Keeps the 40 x 20 size and changes the rest: three channels need 2400 samples, and the
    // 16-bit maximum rules out a refusal for depth, leaving the colour as the reason.
    Image rgb = grey8;
    rgb.channels = 3;
    rgb.max_value = 65535;
    rgb.samples.assign(40 * 20 * 3, 900);
    write("rgb.png", encode_png(rgb));
    const std::vector<uint8_t> pgm = read_file(path("good.pgm"));
    // Keeps the 15-byte header and 85 of the 1600 sample bytes, so the size is read correctly
    // before the samples run out.
    write("cut.pgm", std::vector<uint8_t>(pgm.begin(), pgm.begin() + 100));
    // Stays empty. BatchInputsShareAStem names folder/good.pgm, which does not exist, and still
    // expects the clash of output names to be what is reported.
    fs::create_directory(path("folder"));
    // A folder with a picture's name, to show that the ending .png does not make it pass as an
    // output file.
    fs::create_directory(path("taken.png"));
  }
};

TEST_P(ToolErrors, ReportsOneLineAndWritesNothing) {
  const ErrorCase& c = GetParam();
  // Taken after SetUp and before the run, so that it lists the inputs and nothing the command
  // made.
  const std::set<std::string> before = files();
  const ToolRun r = run(c.args);
  EXPECT_EQ(r.status, c.status);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // rfind from position 0 matches only at the very start, so nothing may be printed before the
  // program's name.
  EXPECT_EQ(r.err.rfind("rawdev: ", 0), 0u) << r.err;
  // Exactly one newline: a usage text or a second message after the error would fail here.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // Comparing whole sets catches a partial output, a temporary file or a new folder as well as the
  // picture itself, and also an input that has disappeared.
  EXPECT_EQ(files(), before);
}

// Some cases hold two mistakes to fix which one is reported first:
// OutputFolderMissingBeforeTheInputIsRead names a missing input and a missing folder, and expects
// the folder. The function at the end supplies the test names, as in
// Develop/ToolErrors.ReportsOneLineAndWritesNothing/MissingInput.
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
                  "rawdev: out.jpg: unknown output type '.jpg' (use .png, "
                  ".tif, .tiff or .ppm)\n",
                  2},
        ErrorCase{"UnknownOutputTypeInCapitals",
                  "develop good.pgm -o out.JPG --sensor 1",
                  "out.JPG: unknown output type '.JPG'", 2},
        ErrorCase{"OutputWithoutType", "develop good.pgm -o out --sensor 1",
                  "out: no picture type; end the name in .png, .tif, .tiff or "
                  ".ppm",
                  2},
        ErrorCase{"OutputFolderMissing",
                  "develop good.pgm -o none/out.png --sensor 1",
                  "none/out.png: cannot write: folder none does not exist", 1},
        ErrorCase{"OutputFolderIsAFile",
                  "develop good.pgm -o good.pgm/out.png --sensor 1",
                  "good.pgm/out.png: cannot write: good.pgm is not a folder",
                  1},
        ErrorCase{"OutputFolderMissingBeforeTheInputIsRead",
                  "develop none.pgm -o none/out.png --sensor 1",
                  "none/out.png: cannot write: folder none does not exist", 1},
        ErrorCase{"OutputIsAFolder", "develop good.pgm -o folder --sensor 1",
                  "rawdev: folder: the output is a folder; name the picture "
                  "file (folder/NAME.png), or develop files into a folder "
                  "with 'rawdev batch'\n",
                  2},
        ErrorCase{"OutputIsAFolderNamedAsAPicture",
                  "develop good.pgm -o taken.png --sensor 1",
                  "taken.png: the output is a folder; name the picture file "
                  "(taken.png/NAME.png)",
                  2},
        ErrorCase{"OutputNamesAFolder", "develop good.pgm -o none/ --sensor 1",
                  "none/: the output names a folder; name the picture file "
                  "(none/NAME.png)",
                  2},
        ErrorCase{"SensorMissing", "develop good.pgm -o out.png",
                  "rawdev: good.pgm: a mosaic file needs --sensor 1 or 2\n", 2},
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
        ErrorCase{"BatchIntoAFile", "batch good.pgm -o small.pgm --sensor 1",
                  "rawdev: small.pgm: the output is a file, not a folder; name "
                  "a folder for the pictures, or write one picture with "
                  "'rawdev develop'\n",
                  2},
        ErrorCase{"InspectMosaicOfUnknownType",
                  "inspect good.pgm --write-record r.rec --write-mosaic m.jpg",
                  "rawdev: m.jpg: unknown mosaic type '.jpg' (use .pgm, .png, "
                  ".tif or .tiff)\n",
                  2},
        ErrorCase{"InspectMosaicIntoAFolder",
                  "inspect good.pgm --write-mosaic folder",
                  "folder: the output is a folder; name a file (folder/NAME)",
                  2},
        ErrorCase{"InspectMosaicAndRecordInOneFile",
                  "inspect good.pgm --write-mosaic out.pgm --write-record "
                  "./out.pgm",
                  "rawdev: ./out.pgm: --write-mosaic and --write-record name "
                  "the same file; name two files\n",
                  2},
        ErrorCase{"RecordIntoAFolder",
                  "record build fields.json --sensor 1 -o folder",
                  "folder: the output is a folder; name the record file "
                  "(folder/NAME.rec)",
                  2},
        ErrorCase{"DemoIntoAFile", "demo -q -o good.pgm",
                  "rawdev: good.pgm: is a file, not a folder; name a folder\n",
                  2},
        ErrorCase{"DemoRecordsIntoAFile",
                  "demo -q -o pictures --write-records good.pgm",
                  "rawdev: good.pgm: is a file, not a folder; name a folder\n",
                  2},
        ErrorCase{"UnknownCommand", "devlop good.pgm -o out.png",
                  "rawdev: unknown command 'devlop' (the commands of rawdev: "
                  "develop, batch, demo, record, inspect; see 'rawdev "
                  "--help')\n",
                  2},
        ErrorCase{"UnknownRecordCommand", "record shw good.pgm",
                  "rawdev: unknown command 'shw' (the commands of rawdev "
                  "record: show, build, template; see 'rawdev record "
                  "--help')\n",
                  2},
        ErrorCase{"NoCommand", "",
                  "rawdev: a command is needed (the commands of rawdev: "
                  "develop, batch, demo, record, inspect; see 'rawdev "
                  "--help')\n",
                  2},
        ErrorCase{"MisspeltRequiredOption", "develop good.pgm --ouput out.png",
                  "rawdev: unknown option '--ouput' for rawdev develop; did "
                  "you mean '--output'? (see 'rawdev develop --help')\n",
                  2},
        ErrorCase{"MisspeltOptionWithValue",
                  "batch good.pgm -o pictures --treads=2",
                  "rawdev: unknown option '--treads' for rawdev batch; did "
                  "you mean '--threads'? (see 'rawdev batch --help')\n",
                  2},
        ErrorCase{"UnknownShortOptionBesideANegativeValue",
                  "develop good.pgm -o out.png --exposure -1 -x",
                  "rawdev: unknown option '-x' for rawdev develop (see "
                  "'rawdev develop --help')\n",
                  2},
        ErrorCase{"UnknownRecordOption", "record show type2.rec --frobnicate",
                  "rawdev: unknown option '--frobnicate' for rawdev record "
                  "show (see 'rawdev record show --help')\n",
                  2},
        ErrorCase{"TwoInputsToDevelop",
                  "develop good.pgm odd.pgm -o out.png --sensor 1",
                  "rawdev: The following argument was not expected: odd.pgm; "
                  "develop takes one INPUT (develop many with 'rawdev "
                  "batch') (see 'rawdev --help')\n",
                  2},
        ErrorCase{"ScalarBeyond32Bits",
                  "develop good.pgm -o out.png --sensor 1 --red-gain "
                  "99999999999",
                  "rawdev: --red-gain: expected a whole number from "
                  "-2147483648 to 2147483647, got '99999999999' (see 'rawdev "
                  "--help')\n",
                  2},
        ErrorCase{"ScalarNotANumber",
                  "batch good.pgm -o pictures --sensor 1 --saturation abc",
                  "--saturation: expected a whole number from -2147483648 to "
                  "2147483647, got 'abc'",
                  2},
        ErrorCase{"RecordScalarNotANumber",
                  "record show type2.rec --sensor 2 --tone-mode two",
                  "rawdev: --tone-mode: expected a whole number from "
                  "-2147483648 to 2147483647, got 'two' (see 'rawdev "
                  "--help')\n",
                  2},
        ErrorCase{"SizeGivenForAPicture",
                  "develop good.pgm --size 40x20 -o out.png --sensor 1",
                  "good.pgm: headerless file holds 1615 bytes, but 40 x 20 "
                  "16-bit samples need 1600; it is a PNM file, which is read "
                  "without --size\n",
                  1},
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

TEST_F(ToolTest, NoCommandWritesOverItsInput) {
  // A 16-bit grey TIFF is a mosaic that develop reads and a type it writes.
  write_mosaic("frame.tif", 40, 20, std::vector<int16_t>(40 * 20, 900),
               ImageFormat::tiff);
  // Has to exist for sub/../frame.tif to resolve to the input.
  fs::create_directory(path("sub"));
  // The bytes before any command has run, the reference for each case below.
  const std::string frame = slurp(path("frame.tif"));
  struct Case {
    std::string args, message;
  };
  // The same file is reached by its plain name, through a folder and back, with a leading ./ and
  // by a name that batch derives from its folder and format. Comparing the arguments as text would
  // miss some of these. The record build case hands over a TIFF instead of JSON and still expects
  // the clash to be the error.
  for (const Case& c : {
           Case{"develop frame.tif --sensor 2 -q -o frame.tif",
                "frame.tif: the output is the input file; name another file"},
           Case{"develop frame.tif --sensor 2 -q -o sub/../frame.tif",
                "sub/../frame.tif: the output is the input file"},
           Case{"batch frame.tif --sensor 2 -q -o . --format tif",
                "frame.tif: its picture ./frame.tif would be written over it; "
                "name another folder or format"},
           Case{"inspect frame.tif --write-mosaic frame.tif",
                "frame.tif: the output is the input file"},
           Case{"record build frame.tif --sensor 2 -o ./frame.tif",
                "./frame.tif: the output is the input file"},
       }) {
    const std::set<std::string> before = files();
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    // Only the start of the output is compared, so a message in the table may stop before the
    // advice that follows it.
    EXPECT_EQ(r.err.rfind("rawdev: " + c.message, 0), 0u) << r.err;
    EXPECT_EQ(files(), before) << c.args;
    // The listing alone would not show an input rewritten under its own name, so the contents are
    // compared too.
    EXPECT_EQ(slurp(path("frame.tif")), frame) << c.args;
  }
}

TEST_F(ToolTest, NamedChoicesAreReadInAnyCase) {
  write_flat_pgm("in.pgm", 40, 20);
  // The lower-case run makes the reference picture. These are ASSERTs because the comparisons
  // further down read the files that the runs write.
  ASSERT_EQ(run("develop in.pgm --sensor 2 -q -o small.png --compression "
                "small")
                .status,
            0);
  ASSERT_EQ(run("develop in.pgm --sensor 2 -q -o Small.PNG --compression "
                "Small")
                .status,
            0);
  // Equal bytes show that Small selected the same compression as small, and not merely that it was
  // accepted.
  EXPECT_EQ(slurp(path("Small.PNG")), slurp(path("small.png")));
  // Batch takes the type from --format instead of an output name. The picture is then looked up as
  // in.png, so PNG must still give a lower-case ending.
  ASSERT_EQ(run("batch in.pgm --sensor 2 -q -o out --format PNG "
                "--compression SMALL")
                .status,
            0);
  EXPECT_EQ(slurp(path("out/in.png")), slurp(path("small.png")));
}

TEST_F(ToolTest, LibraryFailureIsReportedAndWritesNothing) {
  write_flat_pgm("in.pgm", 40, 20);
  // Kept in named strings because argv below holds pointers into them, which must stay valid until
  // run_cli returns.
  const std::string in = path("in.pgm").string(),
                    out = path("out.png").string();
  // Eight entries, matching the count passed to run_cli; the two must change together.
  const char* argv[] = {"rawdev",    "develop",  in.c_str(), "-o",
                        out.c_str(), "--sensor", "1",        "-q"};
  const std::set<std::string> before = files();
  ::testing::internal::CaptureStderr();
  // Armed just before the call and switched off with -1 right after it, ahead of any check, so
  // that the forced failure cannot reach the code that follows or a later test.
  rawdev::testing::fail_allocation_at(0);
  const int status = run_cli(8, argv);
  rawdev::testing::fail_allocation_at(-1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  // The error must name the input as it was given, here the path built above, and give the cause.
  EXPECT_NE(err.find(in + ": not enough memory to develop"), std::string::npos)
      << err;
  // The failure comes while developing, after the command line has been accepted, and must still
  // leave no out.png or partial file.
  EXPECT_EQ(files(), before);
}

TEST_F(ToolTest, HelpAndVersionSucceed) {
  const ToolRun help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("develop"), std::string::npos);
  // Looks for a phrase of the description, since the word develop alone could come from elsewhere
  // in the text.
  EXPECT_NE(help.out.find("Develop a camera raw file or a raw mosaic file"),
            std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("demo"), std::string::npos);
  const ToolRun develop_help = run("develop --help");
  EXPECT_EQ(develop_help.status, 0);
  // An option of develop, which shows that --help after a command describes that command's own
  // options.
  EXPECT_NE(develop_help.out.find("--keep-12bit"), std::string::npos);
  const ToolRun version = run("--version");
  EXPECT_EQ(version.status, 0);
  // Checks only the program's name and the space after it, so a new version number does not break
  // the test.
  EXPECT_EQ(version.out.rfind("rawdev ", 0), 0u);
}

}  // namespace
}  // namespace rawdev::tool
