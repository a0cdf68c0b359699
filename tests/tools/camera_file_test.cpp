#include "tools/camera_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "demo/demo_scene.hpp"
#include "dng_writer.hpp"
#include "tool_fixture.hpp"

namespace rawdev::tool {
namespace {

using nlohmann::json;
using test::DngFile;

// ---- Camera files written by the tests, developed by the program ----

// Camera red, green and blue above black, on the 12-bit scale, at sensor
// site (x, y).
using Scene = std::function<std::array<int, 3>(int x, int y)>;

// On the 12-bit scale; shoot multiplies it by four for 14-bit files, giving 256.
constexpr int kBlack12 = 64;

struct Shot {
  std::string name;
  // 0 is red, 1 green and 2 blue, in the order top left, top right, bottom left, bottom right.
  std::array<uint8_t, 4> cfa;  // at the active area's origin
  int bits;
  uint32_t top, left;  // margins; 0, 0 for none
};

// GoogleTest finds this by argument-dependent lookup; without it a failing parameter would be
// printed as raw bytes.
void PrintTo(const Shot& s, std::ostream* os) { *os << s.name; }

// The DNG of a scene: a 12-bit file, or a 14-bit one whose samples are the
// 12-bit ones times four with noise in the two low bits.
DngFile shoot(const Shot& shot, const Scene& scene, int width = 48,
              int height = 32) {
  // The size is that of the whole raw frame, margins included, and the scene is sampled in raw
  // coordinates too. Margin sites therefore hold ordinary picture values, not black.
  DngFile dng;
  dng.width = width;
  dng.height = height;
  dng.cfa = shot.cfa;
  const int scale = shot.bits == 14 ? 4 : 1;
  dng.black.fill(float(kBlack12 * scale));
  dng.white = (1u << shot.bits) - 1;
  // Top, left, bottom and right, the last two exclusive. At 48 x 32, margins 1 and 3 leave 45 - 3
  // = 42 columns and 31 - 1 = 30 rows; margins 2 and 4 leave 41 columns, an odd number that the
  // program has to round down.
  if (shot.top || shot.left)
    dng.active_area = {shot.top, shot.left, uint32_t(height - 1),
                       uint32_t(width - 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Adding the margin gives the same parity as subtracting it and cannot go below zero. At x =
      // left, y = top both sums are even, so the active area's first site gets cfa[0].
      const int site = int((y + shot.top) % 2) * 2 + int((x + shot.left) % 2);
      const int v = kBlack12 + scene(x, y)[shot.cfa[site]];
      // Clipping comes before the scaling, so both depths clip at the same scene value. A 14-bit
      // sample is at most 4095 * 4 + 3 = 16383, and dropping its two low bits gives the 12-bit
      // sample back.
      dng.samples.push_back(uint16_t(std::min(v, 4095) * scale +
                                     (scale > 1 ? (x * 7 + y) % 4 : 0)));
    }
  return dng;
}

// Red stays within 200 to 1699 and green within 300 to 2099; blue is 150 or 1350 in blocks of 4 x
// 3. Even with black added nothing reaches 4095, so no site clips.
std::array<int, 3> texture(int x, int y) {
  return {(x * 97 + y * 31) % 1500 + 200, (x * 13 + y * 57) % 1800 + 300,
          ((x / 4 + y / 3) % 2) * 1200 + 150};
}

// Orange once balanced (red doubled, blue times 1.6).
std::array<int, 3> orange_card(int, int) { return {900, 1400, 400}; }

constexpr std::array<uint8_t, 4> kRGGB{0, 1, 1, 2}, kGRBG{1, 0, 2, 1},
    kGBRG{1, 2, 0, 1}, kBGGR{2, 1, 1, 0};

// Every phase at both depths, without margins and with odd and even ones.
const Shot kShots[] = {
    {"RGGB12", kRGGB, 12, 0, 0},
    {"GRBG12", kGRBG, 12, 0, 0},
    {"GBRG12", kGBRG, 12, 0, 0},
    {"BGGR12", kBGGR, 12, 0, 0},
    {"RGGB14", kRGGB, 14, 0, 0},
    {"GRBG14", kGRBG, 14, 0, 0},
    {"GBRG14", kGBRG, 14, 0, 0},
    {"BGGR14", kBGGR, 14, 0, 0},
    {"RGGB12OddMargins", kRGGB, 12, 1, 3},
    {"GRBG12OddMargins", kGRBG, 12, 3, 1},
    {"GBRG14OddMargins", kGBRG, 14, 1, 1},
    {"BGGR14OddMargins", kBGGR, 14, 3, 3},
    {"RGGB14EvenMargins", kRGGB, 14, 2, 4},
    {"GRBG14EvenMargins", kGRBG, 14, 4, 2},
    {"GBRG12EvenMargins", kGBRG, 12, 2, 2},
    {"BGGR12EvenMargins", kBGGR, 12, 4, 4},
};

class CameraTest : public ToolTest {
 protected:
  void write_dng(const std::string& name, const DngFile& dng) {
    // A fatal assertion leaves this helper only, not the test that called it.
    ASSERT_TRUE(test::write_dng(path(name).string(), dng));
  }

  // Develops and returns the 12-bit picture.
  Image develop(const std::string& args) {
    // Each call overwrites out.ppm, so the picture is decoded before returning; that lets a test
    // hold two results at once.
    const ToolRun r = run("develop " + args + " -q --keep-12bit -o out.ppm");
    EXPECT_EQ(r.status, 0) << r.err;
    // A warning on an otherwise good run fails the test too.
    EXPECT_EQ(r.err, "");
    return r.status == 0 ? decode_pnm(read_file(path("out.ppm"))) : Image{};
  }

  json inspect(const std::string& args) {
    const ToolRun r = run("inspect " + args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0 ? json::parse(r.out) : json::object();
  }

  // The options that give the scalars inspect printed.
  static std::string scalar_options(const json& report) {
    // Turns {"red_gain": 512} into " --red-gain 512". The leading space lets the result be
    // appended straight to a command.
    std::string options;
    for (const auto& [name, value] : report["scalars"].items()) {
      std::string option = name;
      std::replace(option.begin(), option.end(), '_', '-');
      options += " --" + option + " " + std::to_string(value.get<int>());
    }
    return options;
  }

  // The first columns of each row of a picture.
  static Image left_columns(const Image& picture, int columns) {
    Image kept = picture;
    kept.width = columns;
    kept.samples.clear();
    for (int r = 0; r < picture.height; ++r) {
      const auto row = picture.samples.begin() + size_t(r) * picture.width * 3;
      kept.samples.insert(kept.samples.end(), row, row + columns * 3);
    }
    return kept;
  }

  // The developed pixel at output (row, column).
  static std::array<int, 3> pixel(const Image& picture, int row, int column) {
    // Samples are interleaved red, green, blue, row after row: in a picture 32 wide, row 1, column
    // 2 starts at (32 + 2) * 3 = 102. The range is not checked here, so callers must stay within
    // the picture.
    const size_t at = (size_t(row) * picture.width + column) * 3;
    return {picture.samples[at], picture.samples[at + 1],
            picture.samples[at + 2]};
  }
};

class CameraShots : public CameraTest,
                    public ::testing::WithParamInterface<Shot> {};

TEST_P(CameraShots, DevelopsLikeItsInspectedMosaicAndRecord) {
  write_dng("cam.dng", shoot(GetParam(), texture));
  const Image direct = develop("cam.dng");
  const json report =
      inspect("cam.dng --write-mosaic m.pgm --write-record r.rec");
  EXPECT_EQ(report["sensor"], 2);
  EXPECT_EQ(report["mosaic"]["bits"], GetParam().bits);
  EXPECT_EQ(report["mosaic"]["columns"].get<int>() % 2, 0);
  EXPECT_EQ(report["camera"]["make"], "Acme");
  const Image pair =
      develop("m.pgm --params r.rec --sensor 2" + scalar_options(report));
  // The mosaic develops to the picture, and one more column when the
  // picture's width is odd.
  EXPECT_EQ(direct.width, report["picture"]["columns"]);
  EXPECT_EQ(pair.width, (direct.width + 1) / 2 * 2);
  EXPECT_EQ(direct.samples, left_columns(pair, direct.width).samples);
}

TEST_P(CameraShots, ColourCardKeepsItsColour) {
  // Every phase and margin must see the same card: a red and blue swap, a
  // green gain on the wrong site or a black level on the wrong position
  // changes it.
  write_dng("card.dng", shoot(GetParam(), orange_card));
  // Red at the origin, 12 bits and no margins. The card has no detail, so a different crop cannot
  // change its colour.
  write_dng("reference.dng", shoot({"RGGB", kRGGB, 12, 0, 0}, orange_card));
  const Image card = develop("card.dng");
  const Image reference = develop("reference.dng");
  const auto centre = pixel(card, card.height / 2, card.width / 2);
  const auto expected =
      pixel(reference, reference.height / 2, reference.width / 2);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], expected[c], 2) << c;
  // Balanced, the card is 1800, 1400 and 640, so red must stay above green and green above blue.
  // Agreement with the reference alone would also pass if both were wrong in the same way.
  EXPECT_GT(centre[0], centre[1] + 100);
  EXPECT_GT(centre[1], centre[2] + 100);
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(PhasesDepthsMargins, CameraShots,
                         ::testing::ValuesIn(kShots),
                         [](const auto& info) { return info.param.name; });

// The noise in the two low bits must vanish by truncation: 4 * 1000 + 3 = 4003 has to become 1000,
// where rounding to nearest would give 1001. The pictures can then be compared exactly.
TEST_F(CameraTest, FourteenBitFilesDevelopLikeTheirTwelveBitTwins) {
  for (const Shot& shot : kShots) {
    if (shot.bits != 14) continue;
    write_dng("cam14.dng", shoot(shot, texture));
    // The twin keeps phase and margins, so depth is the one difference.
    Shot twin = shot;
    twin.bits = 12;
    write_dng("cam12.dng", shoot(twin, texture));
    EXPECT_EQ(develop("cam14.dng").samples, develop("cam12.dng").samples)
        << shot.name;
  }
}

TEST_F(CameraTest, GreyCardStaysNeutralUnderTheAsShotBalance) {
  for (const auto& cfa : {kRGGB, kGRBG, kGBRG, kBGGR}) {
    // The camera sees grey as the as-shot neutral: red at half and blue at
    // 0.8 of green.
    DngFile dng = shoot({"", cfa, 12, 0, 0}, [](int x, int) {
      // Two grey levels, split in the middle of the 48 columns; at 1000 the camera sees 500, 1000
      // and 800.
      const int level = x < 24 ? 1000 : 2500;
      return std::array<int, 3>{level / 2, level, level * 4 / 5};
    });
    // The gains are the reciprocals 2, 1 and 1.25, which bring 500, 1000 and 800 all to 1000.
    dng.neutral = {0.5f, 1.0f, 0.8f};
    write_dng("grey.dng", dng);
    const Image picture = develop("grey.dng");
    // The picture is 32 wide, so columns 4 and 28 fall on different grey levels, clear of the step
    // between them.
    for (int column : {4, picture.width - 4}) {
      const auto p = pixel(picture, picture.height / 2, column);
      EXPECT_NEAR(p[0], p[1], 1) << int(cfa[0]) << " at " << column;
      EXPECT_NEAR(p[2], p[1], 1) << int(cfa[0]) << " at " << column;
    }
  }
}

// The mosaic file's name chooses its format, and each develops alike.
TEST_F(CameraTest, WritesTheMosaicInTheFormatItsNameSays) {
  write_dng("cam.dng", shoot({"", kGRBG, 14, 1, 3}, texture));
  const json report =
      inspect("cam.dng --write-mosaic m.pgm --write-record r.rec");
  const Image from_pgm =
      develop("m.pgm --params r.rec --sensor 2" + scalar_options(report));
  for (const auto& [name, format] : {std::pair{"m.png", ImageFormat::png},
                                     std::pair{"m.TIF", ImageFormat::tiff},
                                     std::pair{"m.tiff", ImageFormat::tiff}}) {
    inspect("cam.dng --write-mosaic " + std::string(name));
    EXPECT_EQ(sniff_format(read_file(path(name))), format) << name;
    EXPECT_EQ(develop(std::string(name) + " --params r.rec --sensor 2" +
                      scalar_options(report))
                  .samples,
              from_pgm.samples)
        << name;
  }
}

TEST_F(CameraTest, OptionsOverrideWhatTheFileSuggests) {
  write_dng("cam.dng", shoot({"", kGRBG, 14, 1, 3}, texture));
  json report = inspect("cam.dng --write-mosaic m.pgm --write-record r.rec");
  const std::string fields = R"({"prefilter_strength": 0})";
  write("fields.json", {fields.begin(), fields.end()});
  ASSERT_EQ(
      run("record build fields.json --sensor 2 --base r.rec -o f.rec").status,
      0);
  const Image direct =
      develop("cam.dng --params fields.json --red-gain 300 --tone-mode 5");
  report["scalars"]["red_gain"] = 300;
  report["scalars"]["tone_mode"] = 5;
  const Image pair =
      develop("m.pgm --params f.rec --sensor 2" + scalar_options(report));
  EXPECT_EQ(direct.samples, left_columns(pair, direct.width).samples);
  EXPECT_NE(direct.samples, develop("cam.dng").samples);
}

TEST_F(CameraTest, DemoSceneAsADngWithTheDemoRecordDevelopsItsMosaic) {
  // The demo's type-2 sensor as a camera: red at even rows and columns,
  // black 64. Developed with the built-in record and the demo's scalars, it
  // gives the picture of the mosaic inspect writes, developed as a mosaic
  // with them: the camera path adds nothing but the mosaic.
  constexpr int kRows = 64, kColumns = 96;
  const std::vector<int16_t> mosaic = type2_demo_mosaic(kRows, kColumns);
  DngFile dng;
  dng.width = kColumns;
  dng.height = kRows;
  dng.samples.assign(mosaic.begin(), mosaic.end());
  dng.black.fill(64);
  dng.white = 4095;
  write_dng("demo.dng", dng);
  write("builtin.rec", type2_default_record());
  inspect("demo.dng --write-mosaic m.pgm");
  const ScalarSettings& d = kType2DefaultSettings;
  const std::string scalars = " --red-gain " + std::to_string(d.red_gain) +
                              " --blue-gain " + std::to_string(d.blue_gain) +
                              " --tone-mode " + std::to_string(d.tone_mode);
  EXPECT_EQ(develop("demo.dng --params builtin.rec" + scalars).samples,
            develop("m.pgm --sensor 2 --params builtin.rec" + scalars).samples);
}

// ---- The picture's area and orientation ----

// A flat grey card with a white 2 x 2 block at visible rows 11, 12 and
// columns 19, 20, on a sensor with optical-black margins (at the black level)
// outside its active area.
DngFile marked_card(uint32_t top, uint32_t left, uint32_t bottom,
                    uint32_t right) {
  DngFile dng = shoot({"", kRGGB, 12, 0, 0}, [&](int x, int y) {
    const int r = y - int(top), c = x - int(left);
    if (r < 0 || c < 0 || y >= int(bottom) || x >= int(right))
      return std::array<int, 3>{0, 0, 0};
    const bool marker = (r == 11 || r == 12) && (c == 19 || c == 20);
    return marker ? std::array<int, 3>{1800, 3600, 2880}
                  : std::array<int, 3>{400, 800, 640};
  });
  dng.active_area = {top, left, bottom, right};
  return dng;
}

// The pixel with the largest sum of red, green and blue.
std::pair<int, int> brightest(const Image& picture) {
  std::pair<int, int> at{0, 0};
  int best = -1;
  for (int r = 0; r < picture.height; ++r)
    for (int c = 0; c < picture.width; ++c) {
      const size_t i = (size_t(r) * picture.width + c) * 3;
      const int sum =
          picture.samples[i] + picture.samples[i + 1] + picture.samples[i + 2];
      if (sum > best) best = sum, at = {r, c};
    }
  return at;
}

TEST_F(CameraTest, PictureIsTheVisibleAreaTurnedAsTheFileSays) {
  // LibRaw's visible area of these active areas: 44 x 28 sites, and 41 x 29
  // (even margins, odd size). The marker's block is picture pixel (11, 20)
  // of the sensor's orientation.
  struct Case {
    std::string name;
    std::array<uint32_t, 4> area;
    uint16_t orientation;
    std::string options;
    int columns, rows, flip;
    std::pair<int, int> marker;
  };
  for (const Case& c : {
           Case{"Even", {2, 2, 30, 46}, 1, "", 44, 28, 0, {11, 20}},
           Case{"Odd", {2, 4, 31, 45}, 1, "", 41, 29, 0, {11, 20}},
           Case{"HalfTurn", {2, 4, 31, 45}, 3, "", 41, 29, 3, {17, 20}},
           Case{"QuarterTurnRight", {2, 4, 31, 45}, 6, "", 29, 41, 6, {20, 17}},
           Case{"QuarterTurnLeft", {2, 4, 31, 45}, 8, "", 29, 41, 5, {20, 11}},
           Case{"NoRotate",
                {2, 4, 31, 45},
                6,
                " --no-rotate",
                41,
                29,
                0,
                {11, 20}},
       }) {
    DngFile dng = marked_card(c.area[0], c.area[1], c.area[2], c.area[3]);
    dng.orientation = c.orientation;
    write_dng("card.dng", dng);
    // Not brightened, so that the marker does not clip into a block of
    // equally white pixels.
    const std::string options = " --no-auto-bright" + c.options;
    const Image picture = develop("card.dng" + options);
    EXPECT_EQ(picture.width, c.columns) << c.name;
    EXPECT_EQ(picture.height, c.rows) << c.name;
    EXPECT_EQ(brightest(picture), c.marker) << c.name;
    const json report = inspect("card.dng" + options);
    EXPECT_EQ(report["picture"]["columns"], c.columns) << c.name;
    EXPECT_EQ(report["picture"]["rows"], c.rows) << c.name;
    EXPECT_EQ(report["picture"]["flip"], c.flip) << c.name;
    // A batch writes the same picture.
    ASSERT_EQ(
        run("batch card.dng -q --keep-12bit --format ppm -o folder" + options)
            .status,
        0);
    EXPECT_EQ(read_file(path("folder/card.ppm")), read_file(path("out.ppm")))
        << c.name;
  }
}

TEST_F(CameraTest, BordersOfAFlatCardMatchItsMiddle) {
  // Optical black all round the active area, of odd size: a picture that
  // took samples from it, or lost the colours' phase at its edges, would
  // show it along the borders.
  DngFile dng = shoot({"", kGBRG, 14, 0, 0}, [](int x, int y) {
    const bool active = y >= 2 && y < 31 && x >= 4 && x < 45;
    return active ? std::array<int, 3>{400, 800, 640}
                  : std::array<int, 3>{0, 0, 0};
  });
  dng.active_area = {2, 4, 31, 45};
  write_dng("flat.dng", dng);
  const Image picture = develop("flat.dng");
  ASSERT_EQ(picture.width, 41);
  ASSERT_EQ(picture.height, 29);
  const auto middle = pixel(picture, 14, 20);
  for (int r = 0; r < picture.height; ++r)
    for (int c = 0; c < picture.width; ++c)
      ASSERT_EQ(pixel(picture, r, c), middle) << r << ", " << c;
}

TEST_F(CameraTest, SharedCameraFilesDevelopToLibRawsVisibleArea) {
  // The real files beside the repository, when they are there.
  const fs::path samples = fs::path(__FILE__).parent_path().parent_path() /
                           ".." / ".." / "shared" / "camera-samples";
  if (!fs::exists(samples)) GTEST_SKIP() << samples << " is absent";
  struct Case {
    std::string file, pattern;
    int columns, rows;
  };
  for (const Case& c : {Case{"colourchart.dng", "RGGB", 1734, 1156},
                        Case{"lamp.dng", "BGGR", 1456, 1088}}) {
    const std::string file = (samples / c.file).string();
    const json report = inspect("'" + file + "'");
    EXPECT_EQ(report["picture"]["columns"], c.columns) << c.file;
    EXPECT_EQ(report["picture"]["rows"], c.rows) << c.file;
    EXPECT_EQ(report["mosaic"]["pattern"], c.pattern) << c.file;
    EXPECT_TRUE(report["pattern_warning"].is_null()) << c.file;
    const Image picture = develop("'" + file + "'");
    EXPECT_EQ(picture.width, c.columns) << c.file;
    EXPECT_EQ(picture.height, c.rows) << c.file;
  }
}

// ---- The colour-filter pattern ----

TEST_F(CameraTest, PatternOverridesAWrongTagWhichInspectPointsOut) {
  // The sensor is GRBG; one file says so and the other says RGGB.
  DngFile right = shoot({"", kGRBG, 12, 0, 0}, orange_card);
  DngFile wrong = right;
  wrong.cfa = kRGGB;
  write_dng("right.dng", right);
  write_dng("wrong.dng", wrong);
  const Image picture = develop("right.dng");
  EXPECT_EQ(develop("wrong.dng --pattern GRBG").samples, picture.samples);
  EXPECT_EQ(develop("wrong.dng --pattern grbg").samples, picture.samples);
  EXPECT_NE(develop("wrong.dng").samples, picture.samples);

  EXPECT_TRUE(inspect("right.dng")["pattern_warning"].is_null());
  const json report = inspect("wrong.dng");
  EXPECT_EQ(report["mosaic"]["pattern"], "RGGB");
  const std::string warning = report["pattern_warning"];
  EXPECT_EQ(warning.rfind("the pattern RGGB looks wrong: its two green sites "
                          "differ by 56 % while the other two differ by 0 %",
                          0),
            0u)
      << warning;
  EXPECT_NE(warning.find("GRBG or GBRG"), std::string::npos) << warning;
  const json overridden = inspect("wrong.dng --pattern GRBG");
  EXPECT_EQ(overridden["mosaic"]["pattern"], "GRBG");
  EXPECT_EQ(overridden["mosaic"]["file_pattern"], "RGGB");
  EXPECT_TRUE(overridden["pattern_warning"].is_null());

  // --verbose says it on standard error, once, after the reading line.
  const ToolRun r = run("develop wrong.dng -q -v -o out.png");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("\nwarning: wrong.dng: " + warning + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(run("develop wrong.dng -q -o out.png").err, "");
  EXPECT_EQ(run("develop wrong.dng -q --pattern RGBG -o out.png").status, 2);
}

// ---- Colour: white balance, matrix and rendering ----

// XYZ to linear sRGB: a DNG with this colour matrix has sRGB primaries.
constexpr std::array<float, 9> kXyzToSrgb{3.2406f,  -1.5372f, -0.4986f,
                                          -0.9689f, 1.8758f,  0.0415f,
                                          0.0557f,  -0.2040f, 1.0570f};

// The DNG colour matrix (XYZ to camera) whose camera-to-sRGB matrix is m:
// m's inverse (sRGB to camera) after XYZ to sRGB.
std::array<float, 9> colour_matrix_for(const Matrix3& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Matrix3 inverse{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3;
      const int c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  std::array<float, 9> out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += inverse[r][k] * kXyzToSrgb[3 * k + c];
      out[size_t(3 * r + c)] = float(v);
    }
  return out;
}

// The 12-bit range above black of the test files.
constexpr int kRange = 4095 - kBlack12;

class CameraColourTest : public CameraTest {
 protected:
  // A 12-bit RGGB file of the scene with sRGB primaries and the as-shot
  // neutral given.
  void write_scene(const std::string& name, const Scene& scene,
                   std::array<float, 3> neutral = {1, 1, 1}, int width = 64,
                   int height = 32) {
    DngFile dng = shoot({"", kRGGB, 12, 0, 0}, scene, width, height);
    dng.colour_matrix = kXyzToSrgb;
    dng.neutral = neutral;
    write_dng(name, dng);
  }

  // The largest difference between the channels of a pixel, over its
  // largest channel (0 for black).
  static double spread(const std::array<int, 3>& p) {
    const int high = std::max({p[0], p[1], p[2]});
    const int low = std::min({p[0], p[1], p[2]});
    return high == 0 ? 0 : double(high - low) / high;
  }
};

// Grey cards under a cast: the camera sees grey with red at half and blue
// at 0.8 of green.
std::array<int, 3> cast_grey(int x, int) {
  const int level = x < 32 ? 800 : 2400;
  return {level / 2, level, level * 4 / 5};
}

TEST_F(CameraColourTest, WhiteBalanceNeutralisesTheCastAndSaysWhichWasUsed) {
  struct Case {
    std::string name;
    bool as_shot;  // the file has the as-shot neutral (1, 1, 1)
    std::string options, used;
    bool neutral;
  };
  for (const Case& c : {
           Case{"AsShotKeepsTheCast", true, "", "as shot", false},
           Case{"Auto", true, "--white-balance auto", "auto", true},
           Case{"AutoInCapitals", true, "--white-balance AUTO", "auto", true},
           Case{"NoAsShotFallsBackToAuto", false, "",
                "auto (the file has no as-shot balance)", true},
           Case{"Custom", true, "--white-balance 2,1,1.25", "custom", true},
       }) {
    DngFile dng = shoot({"", kRGGB, 12, 0, 0}, cast_grey, 64, 32);
    dng.colour_matrix = kXyzToSrgb;
    dng.neutral = {1, 1, 1};
    dng.as_shot = c.as_shot;
    write_dng("cast.dng", dng);
    const json report = inspect("cast.dng " + c.options);
    EXPECT_EQ(report["white_balance"], c.used) << c.name;
    const Image picture = develop("cast.dng " + c.options);
    for (int column : {8, picture.width - 8}) {
      const auto p = pixel(picture, picture.height / 2, column);
      if (c.neutral)
        EXPECT_LE(spread(p), 0.005) << c.name << " at " << column;
      else
        EXPECT_GT(p[1], p[0] + 300) << c.name << " at " << column;
    }
  }
  for (const std::string command :
       {"develop cast.dng -q -v -o out.ppm --white-balance auto",
        "batch cast.dng -q -v -o batch --white-balance Auto"}) {
    const ToolRun r = run(command);
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_NE(r.err.find("\n  white balance auto (R 2.000, G 1.000, B 1.250)"),
              std::string::npos)
        << command << "\n"
        << r.err;
  }
}

TEST_F(CameraColourTest, StrongMatricesKeepAGreyRampNeutral) {
  // Camera-to-sRGB matrices with entries in -4..4 whose rows sum to one,
  // and the largest error the fit may leave in an entry: those beyond the
  // fields' range are divided by 2 and lose steps of 1/64 (and the
  // rounding of the matrix LibRaw derives from the file); the last
  // needs entries on the rows already computed beyond -1..1 and gives them
  // up, in the colours only.
  struct Case {
    std::string name;
    Matrix3 m;
    double error;
  };
  const Case matrices[] = {
      {"Identity", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 0.004},
      {"Moderate",
       {{{1.71, -0.52, -0.19}, {-0.21, 1.47, -0.26}, {0.03, -0.61, 1.58}}},
       0.01},
      {"DiagonalAboveTwo",
       {{{2.05, -0.74, -0.31}, {-0.47, 2.13, -0.66}, {-0.11, -0.58, 1.69}}},
       0.02},
      {"DiagonalThreeAndAHalf",
       {{{3.5, -1.5, -1}, {-1, 3, -1}, {-0.5, -1.5, 3}}},
       0.03},
      {"DiagonalFour", {{{4, -2, -1}, {-1.5, 4, -1.5}, {-1, -2, 4}}}, 0.04},
      {"LargeOffDiagonals",
       {{{1.5, -3.5, 3}, {-0.5, 2, -0.5}, {0.5, -3.5, 4}}},
       4},
  };
  for (const auto& [name, m, error] : matrices) {
    // Grey along the rows, from clipped at the right down to 1 % of the
    // white level eight sites beyond the left edge: the development carries
    // the ramp on into its margin, and a ramp that crossed black there would
    // tint the first columns as it tints any picture where it crosses black.
    DngFile dng = shoot(
        {"", kRGGB, 12, 0, 0},
        [](int x, int) {
          const int v = 40 + (x + 8) * (kRange + 200) / 100;
          return std::array<int, 3>{v, v, v};
        },
        96, 24);
    dng.colour_matrix = colour_matrix_for(m);
    dng.neutral = {1, 1, 1};
    write_dng("ramp.dng", dng);
    const json report = inspect("ramp.dng --no-auto-bright");
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(
            report["colour_matrix"]["camera_to_srgb"][r][c].get<double>(),
            m[r][c], 2e-3)
            << name;
    EXPECT_LE(report["matrix_error"].get<double>(), error) << name;
    const Image picture = develop("ramp.dng --no-auto-bright");
    for (int row : {0, 4, picture.height / 2, picture.height - 1})
      for (int column = 0; column < picture.width; ++column) {
        const auto p = pixel(picture, row, column);
        // Within 0.5 %, or one step of the 12-bit output in the shadows.
        EXPECT_LE(std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}),
                  std::max(1.0, 0.005 * std::max({p[0], p[1], p[2]})))
            << name << " at " << column << ": " << p[0] << " " << p[1] << " "
            << p[2];
      }
  }
}

TEST_F(CameraColourTest, BordersDevelopAsTheSameContentInsideALargerPicture) {
  // Each scene is shot once as the picture and once with 16 more sites of it
  // on every side; the picture's pixels, out to its outermost rows and
  // columns, must be those the larger shot develops at the same place,
  // where the development reads real sites all round. A margin that folds a
  // gradient back at the edge makes a ridge or a valley there, which shows
  // in the outermost four or five pixels as a shift in brightness and as
  // false colour. The first three rows are the top of the development's
  // first band, whose filters stop at the band's edge however the margin
  // is made: they may differ by 0.5 % of full scale. Phases and odd sizes
  // vary with the cases (an odd height gives a last band of three rows).
  struct Case {
    std::string name;
    std::array<uint8_t, 4> cfa;
    int width, height;
    std::function<std::array<int, 3>(int x, int y)> scene;
  };
  const Case cases[] = {
      {"Flat", kRGGB, 48, 32,
       [](int, int) {
         return std::array<int, 3>{900, 1400, 700};
       }},
      {"GreyRampAcross", kGBRG, 47, 32,
       [](int x, int) {
         const int v = 1000 + 35 * x;
         return std::array<int, 3>{v, v, v};
       }},
      {"GreyRampDown", kBGGR, 48, 33,
       [](int, int y) {
         const int v = 800 + 40 * y;
         return std::array<int, 3>{v, v, v};
       }},
      {"ColourGradientAcross", kRGGB, 48, 32,
       [](int x, int) {
         return std::array<int, 3>{600 + 30 * x, 2200 - 20 * x, 500 + 12 * x};
       }},
      {"ColourGradientDown", kGRBG, 48, 32,
       [](int, int y) {
         return std::array<int, 3>{2400 - 30 * y, 700 + 25 * y, 1500 - 15 * y};
       }},
      {"ColourGradientDiagonal", kRGGB, 47, 33,
       [](int x, int y) {
         return std::array<int, 3>{700 + 15 * x + 20 * y,
                                   2000 - 12 * x - 10 * y,
                                   400 + 10 * x + 8 * y};
       }},
  };
  constexpr int kAround = 16;
  for (const Case& c : cases) {
    const auto shot = [&](const std::string& name, int around) {
      DngFile dng = shoot(
          {"", c.cfa, 12, 0, 0},
          [&](int x, int y) { return c.scene(x - around, y - around); },
          c.width + 2 * around, c.height + 2 * around);
      dng.colour_matrix = kXyzToSrgb;
      dng.neutral = {1, 1, 1};
      write_dng(name, dng);
      return develop(name + " --no-auto-bright");
    };
    const Image picture = shot("picture.dng", 0);
    const Image larger = shot("larger.dng", kAround);
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    for (int r = 0; r < picture.height; ++r)
      for (int col = 0; col < picture.width; ++col) {
        const auto p = pixel(picture, r, col);
        const auto q = pixel(larger, r + kAround, col + kAround);
        for (int k = 0; k < 3; ++k)
          ASSERT_LE(std::abs(p[k] - q[k]), r < 3 ? 20 : 0)
              << c.name << " at " << r << ", " << col << ": " << p[k] << " for "
              << q[k];
      }
  }
}

TEST_F(CameraColourTest, GreysRenderThroughTheSrgbTransferWithBlackAtZero) {
  // Bands of black, 18 % grey and white.
  write_scene(
      "bands.dng",
      [](int x, int) {
        const int v = x < 24 ? 0 : x < 48 ? kRange * 18 / 100 : kRange;
        return std::array<int, 3>{v, v, v};
      },
      {1, 1, 1}, 72);
  const Image picture = develop("bands.dng --no-auto-bright");
  const int row = picture.height / 2;
  EXPECT_EQ(pixel(picture, row, 12), (std::array<int, 3>{0, 0, 0}));
  // sRGB encodes 18 % as 0.4614 of full scale (1889); the record's closest
  // curve is within 1.5 % of full scale there.
  for (int v : pixel(picture, row, 36)) EXPECT_NEAR(v, 1889, 62);
  EXPECT_EQ(pixel(picture, row, 60), (std::array<int, 3>{4095, 4095, 4095}));
}

TEST_F(CameraColourTest, AutomaticBrighteningClipsAtMostOnePercent) {
  // Brightest in the middle, at 40 % of the white level: nothing clips
  // unless brightened.
  const auto ramp = [](int x, int y) {
    const int v = kRange * 2 / 5 - (std::abs(x - 32) + std::abs(y - 24)) * 20;
    return std::array<int, 3>{v, v, v};
  };
  write_scene("ramp.dng", ramp, {1, 1, 1}, 64, 48);
  const auto clipped_share = [](const Image& picture) {
    size_t clipped = 0;
    for (size_t i = 0; i < picture.samples.size(); i += 3)
      clipped += std::max({picture.samples[i], picture.samples[i + 1],
                           picture.samples[i + 2]}) >= 4095;
    return double(clipped) / double(picture.samples.size() / 3);
  };
  const double bright = clipped_share(develop("ramp.dng"));
  EXPECT_GT(bright, 0);
  EXPECT_LE(bright, 0.015);  // 1 % of the cells, and what the demosaic mixes
  EXPECT_EQ(clipped_share(develop("ramp.dng --no-auto-bright")), 0);
  const json report = inspect("ramp.dng");
  // The brightest 1 % lies a little below the peak, 40 %.
  const double automatic = report["brightness"]["automatic"].get<double>();
  EXPECT_GT(automatic, 2.5);
  EXPECT_LT(automatic, 2.8);
}

TEST_F(CameraColourTest, ADimShotUnderAStrongCastIsBrightenedAllTheWay) {
  // Grey at a tenth of the white level at most, seen with red at a quarter
  // and blue at half of green: red needs about 4 x 10 times, beyond the
  // white-balance gains' 8, and the input gain takes the rest.
  write_scene("dim.dng",
              [](int x, int y) {
                const int v =
                    kRange / 10 - (std::abs(x - 32) + std::abs(y - 16)) * 4;
                return std::array<int, 3>{v / 4, v, v / 2};
              },
              {0.25f, 1, 0.5f});
  const json report = inspect("dim.dng");
  EXPECT_FALSE(report["brightness"]["limited"].get<bool>());
  EXPECT_GT(report["brightness"]["automatic"].get<double>(), 8);
  EXPECT_DOUBLE_EQ(report["brightness"]["applied"].get<double>(),
                   report["brightness"]["automatic"].get<double>());
  EXPECT_GT(report["scalars"]["exposure_gain"].get<int>(), 256);
  const Image picture = develop("dim.dng");
  const auto p = pixel(picture, picture.height / 2, 12);
  EXPECT_GT(p[1], 1500);
  EXPECT_LE(spread(p), 0.005) << p[0] << " " << p[1] << " " << p[2];
}

TEST_F(CameraColourTest, ExposureScalesTheBrightnessInStops) {
  // A grey developed with a brightness renders as the grey that much
  // brighter developed without.
  const auto grey = [](int level) {
    return [level](int, int) {
      return std::array<int, 3>{level, level, level};
    };
  };
  write_scene("grey.dng", grey(600));
  write_scene("twice.dng", grey(1200));
  write_scene("half.dng", grey(300));
  const auto centre = [](const Image& picture) {
    return pixel(picture, picture.height / 2, picture.width / 2);
  };
  const auto near = [](const std::array<int, 3>& a,
                       const std::array<int, 3>& b) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(a[c] - b[c]) > 3) return false;
    return true;
  };
  const auto plain = centre(develop("twice.dng --no-auto-bright"));
  EXPECT_TRUE(
      near(centre(develop("grey.dng --no-auto-bright --exposure 1")), plain));
  EXPECT_TRUE(near(centre(develop("grey.dng --no-auto-bright --exposure -1")),
                   centre(develop("half.dng --no-auto-bright"))));
  // A flat grey brightens to white by itself; one stop down halves that.
  const json report = inspect("grey.dng --exposure -1");
  EXPECT_NEAR(report["brightness"]["applied"].get<double>(),
              report["brightness"]["automatic"].get<double>() / 2, 1e-9);
  EXPECT_EQ(centre(develop("grey.dng")),
            (std::array<int, 3>{4095, 4095, 4095}));
}

TEST_F(CameraColourTest, HighlightsClippedInOneColourComeOutWhite) {
  for (int colour = 0; colour < 3; ++colour) {
    // A square at the white level in one colour, the others at 40 %, under
    // a balance that doubles red and halves nothing.
    write_scene("clip.dng",
                [colour](int x, int y) {
                  std::array<int, 3> v{kRange / 2 * 2 / 5, kRange * 2 / 5,
                                       kRange * 2 / 5};
                  if (x >= 16 && x < 48 && y >= 8 && y < 24)
                    v[size_t(colour)] = kRange;
                  return v;
                },
                {0.5f, 1, 1});
    const Image picture = develop("clip.dng --no-auto-bright");
    EXPECT_EQ(pixel(picture, picture.height / 2, picture.width / 2),
              (std::array<int, 3>{4095, 4095, 4095}))
        << colour;
    EXPECT_LT(pixel(picture, 2, 2)[1], 4000) << colour;
  }
}

TEST_F(CameraColourTest, SharedCameraFilesRenderAsPhotographs) {
  // The real files beside the repository, when they are there.
  const fs::path samples = fs::path(__FILE__).parent_path().parent_path() /
                           ".." / ".." / "shared" / "camera-samples";
  if (!fs::exists(samples / "lamp.dng") ||
      !fs::exists(samples / "colourchart.dng"))
    GTEST_SKIP() << "no " << samples;
  const auto quoted = [&](const char* name) {
    std::string q(1, '\'');
    q += (samples / name).string();
    q += '\'';
    return q;
  };
  // The lamp's clipped disc is white, its strong matrix halved.
  const std::string lamp = quoted("lamp.dng");
  const Image picture = develop(lamp);
  EXPECT_EQ(pixel(picture, picture.height / 2, picture.width / 2),
            (std::array<int, 3>{4095, 4095, 4095}));
  EXPECT_EQ(inspect(lamp)["colour_matrix"]["scale"], 2);
  // The chart, dark as shot, is brightened as far as its gains allow.
  const json chart = inspect(quoted("colourchart.dng"));
  EXPECT_EQ(chart["white_balance"], "as shot");
  EXPECT_GT(chart["brightness"]["applied"].get<double>(), 2.4);
}

// ---- Errors ----

struct CameraErrorCase {
  std::string name;
  std::string args;
  // How the line begins after "rawdev: ". The test compares a prefix, so the rest of a text that
  // comes from LibRaw can stay open.
  std::string message;
};

void PrintTo(const CameraErrorCase& c, std::ostream* os) { *os << c.name; }

class CameraErrors : public CameraTest,
                     public ::testing::WithParamInterface<CameraErrorCase> {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    const Shot plain{"", kRGGB, 12, 0, 0};
    write_dng("good.dng", shoot(plain, texture));
    const std::vector<uint8_t> good = read_file(path("good.dng"));
    write("cut.dng", {good.begin(), good.begin() + long(good.size() / 2)});
    DngFile linear = shoot(plain, texture);
    linear.mosaic = false;
    linear.samples_per_pixel = 3;
    write_dng("linear.dng", linear);
    DngFile mono = shoot(plain, texture);
    mono.mosaic = false;
    write_dng("mono.dng", mono);
    DngFile dark = shoot(plain, texture);
    dark.black.fill(5000);
    dark.white = 4095;
    write_dng("dark.dng", dark);
    write_dng("tiny.dng", shoot(plain, texture, 16, 8));
    write_flat_pgm("mosaic.pgm", 40, 20);
    write_mosaic("mosaic.tif", 40, 20, std::vector<int16_t>(40 * 20, 900),
                 ImageFormat::tiff);
    write("junk.bin", {'h', 'e', 'l', 'l', 'o', '\n'});
    write("empty.dng", {});
  }
};

TEST_P(CameraErrors, ReportOneLineAndWriteNothing) {
  const CameraErrorCase& c = GetParam();
  // Listed before the run, so that a partial or temporary file shows up as a difference.
  const std::set<std::string> before = files();
  const ToolRun r = run(c.args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("rawdev: " + c.message, 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(files(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Camera, CameraErrors,
    ::testing::Values(
        CameraErrorCase{"Truncated", "develop cut.dng -o out.png",
                        "cut.dng: the file is truncated"},
        CameraErrorCase{"TruncatedInspected",
                        "inspect cut.dng --write-mosaic m.pgm",
                        "cut.dng: the file is truncated"},
        CameraErrorCase{"Unrecognised", "inspect junk.bin",
                        "junk.bin: unsupported format: not a PGM, PNG or TIFF "
                        "file, nor a camera file (LibRaw: "},
        CameraErrorCase{"Empty", "develop empty.dng -o out.png",
                        "empty.dng: the file is empty\n"},
        CameraErrorCase{"EmptyInspected", "inspect empty.dng",
                        "empty.dng: the file is empty\n"},
        CameraErrorCase{"LinearDng", "develop linear.dng -o out.png",
                        "linear.dng: no colour filter mosaic"},
        CameraErrorCase{"Monochrome", "develop mono.dng -o out.png",
                        "mono.dng: monochrome sensor; only 2 x 2 Bayer "
                        "mosaics are developed"},
        CameraErrorCase{"BlackAboveWhite", "develop dark.dng -o out.png",
                        "dark.dng: black level 5000 is not below the white "
                        "level 4095"},
        CameraErrorCase{"UnsupportedByLibRaw", "develop tiny.dng -o out.png",
                        "tiny.dng: LibRaw: Unsupported file format"},
        CameraErrorCase{"WrongSensor", "develop good.dng -o out.png --sensor 1",
                        "good.dng: a camera file develops as sensor 2"},
        CameraErrorCase{"NotACameraFile", "inspect mosaic.pgm",
                        "mosaic.pgm: not a camera file"},
        CameraErrorCase{"GreyTiffWithoutDngVersion", "inspect mosaic.tif",
                        "mosaic.tif: not a camera file"},
        CameraErrorCase{"UnwritableMosaic",
                        "inspect good.dng --write-record r.rec --write-mosaic "
                        "none/m.pgm",
                        "none/m.pgm: cannot write"}),
    [](const auto& info) { return info.param.name; });

// Only develop takes --size, so only its refusal of an unknown format
// suggests it.
TEST_F(CameraErrors, OnlyDevelopSuggestsSizeForAnUnknownFormat) {
  const ToolRun developed = run("develop junk.bin -o out.png");
  EXPECT_NE(developed.err.find("); give --size WIDTHxHEIGHT for headerless "
                               "16-bit samples\n"),
            std::string::npos)
      << developed.err;
  const ToolRun inspected = run("inspect junk.bin");
  EXPECT_EQ(inspected.err.find("--size"), std::string::npos) << inspected.err;
  EXPECT_EQ(inspected.err.back(), '\n');
  EXPECT_EQ(inspected.err[inspected.err.size() - 2], ')') << inspected.err;
}

// ---- The mapping on any metadata LibRaw may report ----

// A 12-bit RGGB frame of 40 x 20 visible sites of value v, no margins.
struct Sensor {
  // Owns the sites that m.raw points to. A copied Sensor would still point into the original's
  // samples, and resizing the vector could leave the pointer dangling, so build one in place and
  // change values only.
  std::vector<uint16_t> samples;
  CameraMetadata m;

  // Margins add samples at the top and left: 41 x 20 with margins 3 and 1 makes 42 x 23. The
  // defaults form a frame that is accepted, so a test changes just the metadata it is about.
  explicit Sensor(uint16_t v = 1000, int width = 40, int height = 20,
                  int top = 0, int left = 0)
      : samples(size_t(width + left) * (height + top), v) {
    m.raw_width = m.raw_pitch = width + left;
    m.raw_height = height + top;
    m.top_margin = top;
    m.left_margin = left;
    m.width = width;
    m.height = height;
    // Colours row by row: 0 red, 1 green, 2 blue, 3 the second green. The arrays of four below are
    // indexed by these numbers, so blue's black is channel_black[2].
    m.cell = {0, 1, 3, 2};
    m.channel_black = {64, 64, 64, 64};
    m.white = 4095;
    // A second green of 0 means none is given, and the first green's multiplier serves for both.
    m.as_shot = {2, 1, 1.5f, 0};
    m.daylight = {1.8f, 1, 1.4f, 0};
    m.camera_to_srgb = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    m.raw = samples.data();
  }
};

// No automatic brightening: the gains put the white level at 4095.
const CameraOptions kPlain = [] {
  CameraOptions o;
  o.auto_bright = false;
  return o;
}();

// A missing name is recorded as a failure before 0 is returned, so a check that expects 0 cannot
// hide it.
int64_t field(const CameraFrame& f, const std::string& name) {
  for (const named_value& v : f.fields)
    if (v.name == name) return v.value;
  ADD_FAILURE() << "no field " << name;
  return 0;
}

// The mosaic sample that stands for visible site (r, c).
int16_t visible_sample(const CameraFrame& f, int r, int c) {
  return f.mosaic[size_t(r + 2) * size_t(f.columns) + size_t(c + 8)];
}

TEST(CameraMapping, MarginCarriesTheVisibleAreaOnAndReadsNothingElse) {
  // Every sample outside the visible area (optical black, beyond the active
  // area) holds 4000 and is never read. Mosaic site (y, x) stands for
  // visible site (r, c) = (y - 2, x - 8); the margin continues each
  // colour's gradient straight (limited to 0..4095), and reflects the
  // visible sites plainly about the edge site where a colour's change from
  // its first to its second pair of sites nearest the edge and that from
  // its second to its third are not of one sign (a step at the edge), and
  // along a row or column of fewer than 12 sites, whatever the parities of
  // the area's size and of its margins.
  const auto fold = [](int i, int n) {
    while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
    return i;
  };
  struct Case {
    std::string name;
    int width, height, top, left, right, bottom;
    std::function<int(int r, int c)> visible;
    // The sample of mosaic site (r, c) in visible coordinates.
    std::function<int(int r, int c, int width, int height)> margin;
  };
  const auto ramp = [](int r, int c) { return 100 + 50 * r + c; };
  const auto ramp_on = [](int r, int c, int, int) {
    return std::clamp(100 + 50 * r + c, 0, 4095);
  };
  const auto step = [](int r, int c) { return (c < 3 ? 3000 : 1000) + r; };
  // Each colour of the 2 x 2 cell a ramp of its own.
  const auto colour_ramps = [](int r, int c) {
    const int k = (r & 1) * 2 + (c & 1);
    constexpr int across[4] = {10, 30, -20, 5}, down[4] = {20, -15, 40, 25};
    return 1500 + across[k] * c + down[k] * r;
  };
  const Case cases[] = {
      {"Ramp", 40, 20, 0, 0, 0, 0, ramp, ramp_on},
      {"RampOddWidth", 41, 20, 3, 1, 2, 0, ramp, ramp_on},
      {"RampOddHeight", 40, 21, 2, 4, 1, 3, ramp, ramp_on},
      {"RampFewRows", 19, 7, 1, 2, 3, 1, ramp,
       [&](int r, int c, int, int height) {
         return 100 + 50 * fold(r, height) + c;
       }},
      {"RampFewColumnsAndRows", 11, 7, 1, 2, 3, 1, ramp,
       [&](int r, int c, int width, int height) {
         return 100 + 50 * fold(r, height) + fold(c, width);
       }},
      {"ColourRamps", 40, 20, 1, 3, 1, 1, colour_ramps,
       [&](int r, int c, int, int) { return colour_ramps(r, c); }},
      {"StepAtTheEdge", 40, 20, 1, 1, 1, 1, step,
       [&](int r, int c, int width, int) {
         return step(0, fold(c, width)) + r;
       }},
  };
  for (const Case& c : cases) {
    const int pitch = c.left + c.width + c.right;
    std::vector<uint16_t> samples(size_t(pitch) * (c.top + c.height + c.bottom),
                                  4000);
    for (int r = 0; r < c.height; ++r)
      for (int x = 0; x < c.width; ++x)
        samples[size_t(r + c.top) * pitch + x + c.left] =
            uint16_t(c.visible(r, x));
    Sensor s;
    s.m.raw = samples.data();
    s.m.raw_width = s.m.raw_pitch = pitch;
    s.m.raw_height = c.top + c.height + c.bottom;
    s.m.top_margin = c.top;
    s.m.left_margin = c.left;
    s.m.width = c.width;
    s.m.height = c.height;
    s.m.channel_black = {0, 0, 0, 0};
    const CameraFrame f = frame_from_metadata(s.m);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    ASSERT_EQ(f.columns, (c.width + 1) / 2 * 2 + 16) << c.name;
    ASSERT_EQ(f.rows, c.height + 5) << c.name;
    for (int y = 0; y < f.rows; ++y)
      for (int x = 0; x < f.columns; ++x) {
        const int r = y - 2, col = x - 8;
        const bool visible =
            r >= 0 && r < c.height && col >= 0 && col < c.width;
        ASSERT_EQ(
            f.mosaic[size_t(y) * f.columns + x],
            visible ? c.visible(r, col) : c.margin(r, col, c.width, c.height))
            << c.name << " at " << y << ", " << x;
      }
  }
}

TEST(CameraMapping, PlacesTheVisibleOriginAndSetsThePhasesFromItsCell) {
  struct Case {
    std::array<int, 4> cell;
    int column_phase, row_phase;
  };
  for (const Case& c : {Case{{0, 1, 3, 2}, 0, 1}, Case{{1, 0, 2, 3}, 1, 1},
                        Case{{1, 2, 0, 3}, 0, 0}, Case{{2, 1, 3, 0}, 1, 0}}) {
    Sensor s(1000, 41, 20, 3, 1);
    s.samples[3 * s.m.raw_pitch + 1] = 1234;  // the visible origin
    s.m.cell = c.cell;
    s.m.channel_black = {60, 61, 62, 63};  // by colour
    const CameraFrame f = frame_from_metadata(s.m);
    EXPECT_EQ(visible_sample(f, 0, 0), 1234);
    EXPECT_EQ(field(f, "raw_column_phase"), c.column_phase);
    EXPECT_EQ(field(f, "raw_row_phase"), c.row_phase);
    EXPECT_EQ(field(f, "demosaic_column_phase"), 1 - c.column_phase);
    EXPECT_EQ(field(f, "demosaic_row_phase"), 1 - c.row_phase);
    // Position 0 is red, 3 blue, 1 the green on red's row, 2 the other.
    const int red =
        int(std::find(c.cell.begin(), c.cell.end(), 0) - c.cell.begin());
    const int green_by_red = c.cell[(red / 2) * 2 + 1 - red % 2];
    EXPECT_EQ(field(f, "black_level_0"), 60);
    EXPECT_EQ(field(f, "black_level_1"), 60 + green_by_red);
    EXPECT_EQ(field(f, "black_level_2"), 60 + (green_by_red == 1 ? 3 : 1));
    EXPECT_EQ(field(f, "black_level_3"), 62);
  }
}

TEST(CameraMapping, LevelsAndSamplesScaleTogether) {
  struct Case {
    std::string name;
    uint32_t white;
    uint16_t sample;
    // range: the white level less the black level on the 12-bit scale.
    int bits, range, sample12, black_level;
  };
  for (const Case& c : {
           Case{"TwelveBits", 4095, 1000, 12, 4031, 1000, 64},
           Case{"FourteenBits", 16383, 4003, 14, 4079, 1000, 16},
           // Black 64 becomes 256, beyond the field: taken from the samples.
           Case{"TenBitsScaleUp", 1023, 250, 10, 3836, 744, 0},
           Case{"ZeroWhiteTakesTheLargestSample", 0, 3000, 12, 2936, 3000, 64},
           Case{"HugeWhiteIsLimited", 4000000000u, 4000, 16, 4091, 250, 4},
       }) {
    Sensor s(c.sample);
    s.m.white = c.white;
    const CameraFrame f = frame_from_metadata(s.m, kPlain);
    EXPECT_EQ(f.bits, c.bits) << c.name;
    // Green, the smallest multiplier, reaches 4095 at the white level.
    EXPECT_EQ(field(f, "wb_gain_1"), std::ceil(512 * 4095.0 / c.range))
        << c.name;
    EXPECT_EQ(f.mosaic[0], c.sample12) << c.name;
    EXPECT_EQ(field(f, "black_level_0"), c.black_level) << c.name;
  }
}

TEST(CameraMapping, BlackThatDoesNotFitIsTakenFromTheSamples) {
  Sensor s(2000);
  s.m.channel_black = {1200, 64, 64, 64};  // red beyond the field
  CameraFrame f = frame_from_metadata(s.m, kPlain);
  EXPECT_TRUE(f.black_in_samples[0]);
  EXPECT_EQ(field(f, "black_level_0"), 0);
  EXPECT_EQ(f.mosaic[0], 800);
  EXPECT_EQ(f.mosaic[1], 2000);
  EXPECT_EQ(field(f, "wb_gain_1"), std::ceil(512 * 4095.0 / (4095 - 1200)));
  EXPECT_EQ(field(f, "black_level_1"), 64);

  // A black pattern that does not repeat on the 2 x 2 cell: every site.
  // The largest black lies where the pattern's 8 meets the blue sites'
  // extra black, beyond the pattern's first repeat.
  Sensor p(2000);
  p.m.pattern_rows = p.m.pattern_columns = 3;
  p.m.black_pattern = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  p.m.channel_black = {64, 64, 74, 64};
  f = frame_from_metadata(p.m, kPlain);
  EXPECT_EQ(visible_sample(f, 1, 2), 2000 - 64 - 5);
  EXPECT_EQ(visible_sample(f, 5, 5), 2000 - 74 - 8);
  // A reflected site takes the black of the site it reflects.
  EXPECT_EQ(f.mosaic[1 * size_t(f.columns) + 6], 2000 - 64 - 5);
  EXPECT_EQ(field(f, "black_level_1"), 0);
  EXPECT_EQ(field(f, "wb_gain_1"), std::ceil(512 * 4095.0 / (4095 - 74 - 8)));
}

TEST(CameraMapping, WhiteBalanceIsChosenNormalisedLimitedAndFallsBack) {
  using Mode = WhiteBalanceMode;
  struct Case {
    std::string name;
    std::array<float, 4> as_shot, daylight;
    Mode mode;
    std::string source;
    // Multipliers of positions 0 (red), 1 (green on red's row), 2 and 3
    // (blue), the smallest one.
    std::array<double, 4> expected;
    // Red, green and blue above black; 0 for the flat frame of 1000.
    std::array<uint16_t, 3> scene{};
    bool clipped_block = false;
  };
  const float nan = std::nanf("");
  for (const Case& c : {
           Case{"AsShot",
                {2, 1, 1.5f, 0},
                {},
                Mode::as_shot,
                "as shot",
                {2, 1, 1, 1.5}},
           Case{"SecondGreen",
                {2, 1, 1.5f, 1.25f},
                {},
                Mode::as_shot,
                "as shot",
                {2, 1, 1.25, 1.5}},
           Case{"GreenAboveRed",
                {1, 2, 4, 2},
                {},
                Mode::as_shot,
                "as shot",
                {1, 2, 2, 4}},
           Case{"NoAsShotFallsBackToAuto",
                {0, 0, 0, 0},
                {3, 1, 2, 0},
                Mode::as_shot,
                "auto (the file has no as-shot balance)",
                {2, 1, 1, 1.25},
                {500, 1000, 800}},
           Case{"AutoIgnoresClippedBlocks",
                {2, 1, 1.5f, 0},
                {},
                Mode::automatic,
                "auto",
                {2, 1, 1, 1.25},
                {500, 1000, 800},
                true},
           Case{"Daylight",
                {2, 1, 1.5f, 0},
                {3, 1, 2, 0},
                Mode::daylight,
                "daylight",
                {3, 1, 1, 2}},
           Case{"NoDaylightFallsBackToAuto",
                {2, 1, 1.5f, 0},
                {nan, 1, 1, 1},
                Mode::daylight,
                "auto (the file has no daylight balance)",
                {1, 1, 1, 1}},
           Case{"Custom",
                {2, 1, 1.5f, 0},
                {},
                Mode::custom,
                "custom",
                {4, 1, 1, 2}},
       }) {
    Sensor s;
    if (c.scene[0])
      for (int r = 0; r < s.m.height; ++r)
        for (int col = 0; col < s.m.width; ++col) {
          const int colour = s.m.cell[(r % 2) * 2 + col % 2];
          s.samples[size_t(r) * s.m.raw_pitch + col] =
              uint16_t(64 + c.scene[colour == 3 ? 1 : size_t(colour)]);
        }
    // A block of clipped sites, far from grey, that auto must not count.
    if (c.clipped_block)
      for (int r = 0; r < 8; ++r) s.samples[size_t(r) * s.m.raw_pitch] = 4095;
    s.m.as_shot = c.as_shot;
    s.m.daylight = c.daylight;
    CameraOptions o = kPlain;
    o.white_balance = c.mode;
    o.custom_balance = {2, 0.5, 1};
    const CameraFrame f = frame_from_metadata(s.m, o);
    EXPECT_EQ(f.white_balance, c.source) << c.name;
    // Each gain is its multiplier times 4095 over the white level less the
    // black level.
    const double to_full_scale = 4095.0 / 4031;
    const auto gain = [&](double mul, int unit) {
      return std::ceil(mul * to_full_scale * unit - 1e-9);
    };
    EXPECT_EQ(f.scalars.red_gain, gain(c.expected[0], 256)) << c.name;
    EXPECT_EQ(field(f, "wb_gain_1"), gain(c.expected[1], 512)) << c.name;
    // The cell {R, G, G2, B}: the second green is on blue's row.
    EXPECT_EQ(field(f, "wb_gain_2"), gain(c.expected[2], 512)) << c.name;
    EXPECT_EQ(f.scalars.blue_gain, gain(c.expected[3], 256)) << c.name;
    EXPECT_FALSE(f.brightness_limited) << c.name;
  }

  // Gains beyond 8 times lower the brightness and keep the balance.
  Sensor s;
  s.m.as_shot = {20, 1, 1, 1};
  CameraFrame f = frame_from_metadata(s.m, kPlain);
  EXPECT_EQ(f.scalars.red_gain, 2048);
  EXPECT_EQ(field(f, "wb_gain_1"), std::ceil(512 * 8 / 20.0));
  EXPECT_TRUE(f.brightness_limited);

  // Gains just under 8 times take the input gain above one, rounded up: the
  // smallest gain stays at one rather than a fraction of a unit below it.
  s.m.as_shot = {7.999f, 1, 1.5f, 0};
  f = frame_from_metadata(s.m, kPlain);
  EXPECT_GT(f.scalars.exposure_gain, 256);
  EXPECT_EQ(field(f, "wb_gain_1"), 512);
  EXPECT_EQ(field(f, "wb_gain_2"), 512);
  EXPECT_FALSE(f.brightness_limited);

  // Nothing usable: no as-shot or daylight balance, every block clipped.
  Sensor clipped(4095);
  clipped.m.as_shot = {0, 1, 1, 1};
  clipped.m.daylight = {nan, 1, 1, 1};
  f = frame_from_metadata(clipped.m, kPlain);
  EXPECT_EQ(f.white_balance, "none");
  EXPECT_EQ(f.balance, (std::array<double, 3>{1, 1, 1}));
}

TEST(CameraMapping, NamesOfTheCameraOptionsAreReadInAnyCase) {
  using Mode = WhiteBalanceMode;
  struct Balance {
    std::string text;
    std::optional<Mode> mode;  // none: refused
  };
  for (const Balance& c : {
           Balance{"as-shot", Mode::as_shot},
           Balance{"As-Shot", Mode::as_shot},
           Balance{"AUTO", Mode::automatic},
           Balance{"DayLight", Mode::daylight},
           Balance{"2,1,1.5", Mode::custom},
           Balance{"as shot", std::nullopt},
           Balance{"autos", std::nullopt},
           Balance{"", std::nullopt},
       }) {
    CameraOptions o;
    o.white_balance = Mode::custom;
    EXPECT_EQ(set_white_balance(o, c.text), c.mode.has_value()) << c.text;
    if (c.mode) {
      EXPECT_EQ(o.white_balance, *c.mode) << c.text;
    }
  }
  struct Pattern {
    std::string text, stored;  // stored "": refused
  };
  for (const Pattern& c : {
           Pattern{"RGGB", "RGGB"},
           Pattern{"bggr", "BGGR"},
           Pattern{"GrBg", "GRBG"},
           Pattern{"gbrg", "GBRG"},
           Pattern{"RGBG", ""},
           Pattern{"rggbx", ""},
           Pattern{"", ""},
       }) {
    CameraOptions o;
    EXPECT_EQ(set_pattern(o, c.text), !c.stored.empty()) << c.text;
    EXPECT_EQ(o.pattern, c.stored) << c.text;
  }
}

TEST(CameraMapping, MatrixTakesTheSequentialForm) {
  // Stored entries q give X = q0.v, Y = (q3 X + q4 g + q5 b), Z = (q6 X +
  // q7 Y + q8 b), all in 1/128: the matrix they apply is fitted exactly.
  const std::array<int, 9> q{200, -50, -22, -20, 170, -22, 3, -40, 165};
  Matrix3 e{};
  for (int c = 0; c < 3; ++c) e[0][c] = q[c] / 128.0;
  for (int c = 0; c < 3; ++c)
    e[1][c] = (q[3] * e[0][c] + (c == 1) * q[4] + (c == 2) * q[5]) / 128.0;
  for (int c = 0; c < 3; ++c)
    e[2][c] = (q[6] * e[0][c] + q[7] * e[1][c] + (c == 2) * q[8]) / 128.0;
  Sensor s;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) s.m.camera_to_srgb[r][c] = float(e[r][c]);
  CameraFrame f = frame_from_metadata(s.m);
  EXPECT_TRUE(f.matrix_fitted);
  EXPECT_LT(f.matrix_error, 1e-6);
  for (int k = 0; k < 9; ++k)
    EXPECT_EQ(field(f, "colour_matrix[" + std::to_string(k) + "]"), q[k]) << k;

  // Rows that sum to one keep greys grey: each stored row sums to 128.
  s.m.camera_to_srgb = {{{1.71f, -0.52f, -0.19f},
                         {-0.21f, 1.47f, -0.26f},
                         {0.03f, -0.61f, 1.58f}}};
  f = frame_from_metadata(s.m);
  for (int r = 0; r < 3; ++r) {
    int64_t sum = 0;
    for (int c = 0; c < 3; ++c)
      sum += field(f, "colour_matrix[" + std::to_string(3 * r + c) + "]");
    EXPECT_EQ(sum, 128) << r;
  }
  EXPECT_LT(f.matrix_error, 0.02);

  // Beyond the fields' ranges: halved (the post-matrix curve doubles), the
  // rows of the matrix applied sum to one half, the entries in 1/64.
  s.m.camera_to_srgb = {{{2.6f, -1.3f, -0.3f}, {0, 1, 0}, {0, 0, 1}}};
  f = frame_from_metadata(s.m);
  EXPECT_EQ(f.matrix_scale, 2);
  EXPECT_EQ(field(f, "colour_matrix[0]"), 166);
  EXPECT_EQ(field(f, "colour_matrix[1]"), -83);
  EXPECT_LT(f.matrix_error, 1 / 128.0);
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(f.stored[r][0] + f.stored[r][1] + f.stored[r][2], 1, 1e-12);

  // Beyond what any factor fits (the second row's red is 8 times the
  // first's): clamped, every row still summing to one, and the error says
  // how far.
  s.m.camera_to_srgb = {{{0.5f, -0.25f, 0.75f}, {4, -1, -2}, {0, 0, 1}}};
  f = frame_from_metadata(s.m);
  EXPECT_TRUE(f.matrix_fitted);
  EXPECT_GT(f.matrix_error, 1);
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(f.stored[r][0] + f.stored[r][1] + f.stored[r][2], 1, 1e-12);

  // No sequential form: the built-in identity stays.
  for (const float bad : {std::nanf(""), INFINITY, 0.0f, -1.0f}) {
    s.m.camera_to_srgb = {{{bad, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    f = frame_from_metadata(s.m);
    EXPECT_FALSE(f.matrix_fitted) << bad;
    EXPECT_EQ(f.stored[0][0], 1.0) << bad;
  }
}

TEST(CameraMapping, SiteMeansWarnWhenTheGreensAreOnTheOtherDiagonal) {
  // Sites of each 2 x 2 cell as given (above the black level 64) on the
  // left half of a 40 x 20 sensor; the right half is clipped, or as the left.
  struct Case {
    std::string name;
    std::array<int, 4> cell;  // LibRaw's colours of the origin cell
    std::array<int, 4> sites;
    bool clipped_right;
    std::string warning;  // the start of it, "" for none
  };
  const std::string rggb_wrong =
      "the pattern RGGB looks wrong: its two green sites differ by 56 % while "
      "the other two differ by 1 %; the greens are likely on the other "
      "diagonal (GRBG or GBRG";
  for (const Case& c : {
           Case{"GreensApartOthersAgree",
                {0, 1, 3, 2},
                {1000, 400, 900, 1010},
                false,
                rggb_wrong},
           Case{"ClippedCellsLeftOut",
                {0, 1, 3, 2},
                {1000, 400, 900, 1010},
                true,
                rggb_wrong},
           Case{"GreensClose", {0, 1, 3, 2}, {1000, 900, 950, 1010}, false, ""},
           Case{"OthersApartToo",
                {0, 1, 3, 2},
                {1000, 400, 900, 700},
                false,
                ""},
           Case{"GreensAtTheOrigin",
                {1, 0, 2, 3},
                {400, 1000, 1010, 900},
                false,
                "the pattern GRBG looks wrong: its two green sites differ by "
                "56 % while the other two differ by 1 %; the greens are "
                "likely on the other diagonal (RGGB or BGGR"},
       }) {
    Sensor s;
    s.m.cell = c.cell;
    for (int r = 0; r < 20; ++r)
      for (int x = 0; x < 40; ++x)
        s.samples[size_t(r) * 40 + x] =
            c.clipped_right && x >= 20
                ? 4095
                : uint16_t(64 + c.sites[size_t(r % 2) * 2 + x % 2]);
    const CameraFrame f = frame_from_metadata(s.m);
    ASSERT_TRUE(f.site_means) << c.name;
    for (int k = 0; k < 4; ++k)
      EXPECT_DOUBLE_EQ((*f.site_means)[k], c.sites[k]) << c.name;
    EXPECT_EQ(f.pattern_warning.substr(0, c.warning.size()), c.warning)
        << c.name;
    EXPECT_EQ(f.pattern_warning.empty(), c.warning.empty()) << c.name;
  }

  // No verdict on a dark frame, or on too few unclipped cells.
  Sensor dark(64 + 40);
  EXPECT_FALSE(frame_from_metadata(dark.m).site_means);
  Sensor clipped(4095);
  for (int x = 0; x < 30; x += 2)
    clipped.samples[x] = clipped.samples[x + 1] = clipped.samples[40 + x] =
        clipped.samples[41 + x] = 1000;
  EXPECT_FALSE(frame_from_metadata(clipped.m).site_means);
}

TEST(CameraMapping, RefusesWhatCannotBeDeveloped) {
  struct Case {
    std::string name;
    std::function<void(CameraMetadata&)> change;
    std::string reason;
  };
  for (const Case& c : {
           Case{"TooWide",
                [](CameraMetadata& m) {
                  m.width = 40000;
                  m.raw = nullptr;
                },
                "visible area of 40000 x 20 sites is too large"},
           Case{"TooTall", [](CameraMetadata& m) { m.height = 32768; },
                "visible area of 40 x 32768 sites is too large"},
           Case{"TooTallForTheMargin",
                [](CameraMetadata& m) { m.height = 32763; },
                "visible area of 40 x 32763 sites is too large (at most "
                "32750 x 32762)"},
           Case{"TooWideForTheMargin",
                [](CameraMetadata& m) { m.width = 32751; },
                "visible area of 32751 x 20 sites is too large"},
           Case{"TooSmall", [](CameraMetadata& m) { m.width = 1; },
                "visible area of 1 x 20 sites is too small (at least 2 x 2)"},
           Case{"Empty", [](CameraMetadata& m) { m.height = 0; },
                "the visible area of the sensor is empty"},
           Case{"OutsideTheSamples",
                [](CameraMetadata& m) { m.left_margin = 1; },
                "the visible area lies outside the sensor's samples"},
           Case{"NarrowPitch", [](CameraMetadata& m) { m.raw_pitch = 39; },
                "the visible area lies outside the sensor's samples"},
           Case{"TwoReds",
                [](CameraMetadata& m) {
                  m.cell = {0, 1, 0, 2};
                },
                "2 x 2 pattern without one red, two green and one blue site"},
           Case{"BlackAtWhite",
                [](CameraMetadata& m) { m.channel_black[2] = 4095; },
                "black level 4095 is not below the white level 4095"},
           Case{"HugeBlack", [](CameraMetadata& m) { m.black = 0xFFFFFFF0u; },
                "black level 65535 is not below the white level 4095"},
       }) {
    Sensor s;
    c.change(s.m);
    try {
      frame_from_metadata(s.m);
      ADD_FAILURE() << c.name << " accepted";
    } catch (const CameraError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.reason, 0), 0u)
          << c.name << ": " << e.what();
    }
  }
}

// ---- Orientation ----

TEST(Orientation, TurnsThePictureAsLibRawsFlipSays) {
  // A 2 x 3 picture whose pixel (r, c) holds r * 10 + c in all three
  // samples: each flip's picture, row by row, as LibRaw turns it.
  struct Case {
    int flip, rows, columns;
    std::vector<int> pixels;
  };
  for (const Case& c : {
           Case{0, 2, 3, {0, 1, 2, 10, 11, 12}},
           Case{1, 2, 3, {2, 1, 0, 12, 11, 10}},
           Case{2, 2, 3, {10, 11, 12, 0, 1, 2}},
           Case{3, 2, 3, {12, 11, 10, 2, 1, 0}},
           Case{4, 3, 2, {0, 10, 1, 11, 2, 12}},
           Case{5, 3, 2, {2, 12, 1, 11, 0, 10}},  // a quarter turn left
           Case{6, 3, 2, {10, 0, 11, 1, 12, 2}},  // a quarter turn right
           Case{7, 3, 2, {12, 2, 11, 1, 10, 0}},
       }) {
    std::vector<uint16_t> rgb;
    for (int r = 0; r < 2; ++r)
      for (int col = 0; col < 3; ++col)
        rgb.insert(rgb.end(), 3, uint16_t(r * 10 + col));
    int rows = 2, columns = 3;
    orient_picture(rgb, rows, columns, c.flip);
    EXPECT_EQ(rows, c.rows) << c.flip;
    EXPECT_EQ(columns, c.columns) << c.flip;
    std::vector<uint16_t> expected;
    for (int v : c.pixels) expected.insert(expected.end(), 3, uint16_t(v));
    EXPECT_EQ(rgb, expected) << c.flip;
  }
}

}  // namespace
}  // namespace rawdev::tool
