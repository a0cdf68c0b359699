/*
 * Runs the record commands of the rawdev program, and develop with a JSON params file, in a
 * scratch folder. Tests write JSON fields or binary records, run a command line, and check exit
 * status, output text and the files left behind. Expected output is computed with the library's
 * own decode_fields, decode_settings and to_json, so the tests do not repeat the record contents.
 * Failed commands must exit with 1, explain themselves on stderr and leave no output file.
 */
#include "tools/record_command.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/default_records.hpp"
#include "rawdev/records.hpp"
#include "tool_fixture.hpp"

namespace rawdev::tool {
namespace {

// The program runs in the test's scratch folder, so files go by bare name.
class RecordCommandTest : public ToolTest {
 protected:
  void write_text(const std::string& name, const std::string& text) {
    write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // A file that is missing reads as an empty vector, because slurp returns an empty string for it.
  std::vector<uint8_t> read(const std::string& name) const {
    const std::string bytes = slurp(path(name));
    return {bytes.begin(), bytes.end()};
  }
};

TEST_F(RecordCommandTest, BuildThenShowFieldsGivesBackTheFields) {
  // Three ways to name fields in one file: a nested array whose null skips element 0, a full path
  // with an index, and a plain name with a negative value.
  write_text("fields.json", R"({
    "tone_preset": [null, {"luma_band": 3, "luma_weight": 5}],
    "alt_wb_pairs[5].red_gain": 256,
    "chroma1_luma_weight": -3
  })");
  // No base is given, so the fields are laid over the built-in record of sensor 1.
  const ToolRun build = run("record build fields.json --sensor 1 -o r.rec");
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(build.out, "wrote r.rec\n");
  const ToolRun shown = run("record show r.rec --sensor 1 --fields");
  ASSERT_EQ(shown.status, 0) << shown.err;
  // The named fields changed, every other one is the built-in record's.
  auto want = decode_fields(record_type::type1, default_record(1));
  // Edits the decoded list in place, which keeps the order of fields that to_json prints.
  for (named_value& v : want) {
    if (v.name == "tone_preset[1].luma_band") v.value = 3;
    if (v.name == "tone_preset[1].luma_weight") v.value = 5;
    if (v.name == "alt_wb_pairs[5].red_gain") v.value = 256;
    if (v.name == "chroma1_luma_weight") v.value = -3;
  }
  EXPECT_EQ(shown.out, to_json(want));
  // The printed text is itself a valid fields file: parsing it gives back the same names and
  // values in the same order.
  EXPECT_EQ(fields_from_json(record_type::type1, shown.out), want);
}

// For each sensor the template must name enough fields to rebuild the built-in record without help
// from that record.
TEST_F(RecordCommandTest, TemplateBuildsBackTheBuiltInRecord) {
  for (int sensor : {1, 2}) {
    const std::string s = std::to_string(sensor);
    const ToolRun shown = run("record template --sensor " + s);
    ASSERT_EQ(shown.status, 0) << shown.err;
    write_text("template.json", shown.out);
    const record_type type = record_type_from_number(sensor);
    // An all-zero base replaces the built-in one. A field missing from the template would stay
    // zero in r.rec instead of quietly taking its default.
    write("zero.rec", std::vector<uint8_t>(record_size(type), 0));
    ASSERT_EQ(run("record build template.json --sensor " + s +
                  " --base zero.rec -o r.rec")
                  .status,
              0);
    // Compared field by field and not byte by byte, so a byte that belongs to no field cannot fail
    // the test.
    EXPECT_EQ(decode_fields(type, read("r.rec")),
              decode_fields(type, default_record(sensor)));
  }
}

TEST_F(RecordCommandTest, ShowPrintsTheSettingsForTheGivenArguments) {
  write("default.rec", default_record(2));
  const ToolRun shown =
      run("record show default.rec --sensor 2 --red-gain 300 --tone-mode 3");
  ASSERT_EQ(shown.status, 0) << shown.err;
  const ScalarSettings& d = default_settings(2);
  // The two arguments given on the command line replace their settings, 300 and 3; blue gain and
  // sharpness mode keep the sensor's defaults.
  EXPECT_EQ(shown.out,
            to_json(decode_settings(record_type::type2, default_record(2),
                                    {300, d.blue_gain, d.sharpness_mode, 3})));
  EXPECT_NE(shown.out.find("\"pre_curve_points\": ["), std::string::npos);
  // A fields file is built over the built-in record on the fly.
  write_text("white.json", R"({"white_level": 2000})");
  const ToolRun json = run("record show white.json --sensor 2");
  ASSERT_EQ(json.status, 0) << json.err;
  // The trailing comma ends the number, so a value such as 20001 would not match.
  EXPECT_NE(json.out.find("\"white_level\": 2000,"), std::string::npos);
}

TEST_F(RecordCommandTest, BadInputIsReportedAndNothingIsWritten) {
  struct Case {
    const char* file;
    const char* fields;
    const char* message;
  };
  const Case cases[] = {
      {"unknown.json", R"({"white_levl": 1})",
       "unknown.json: unknown type-2 field \"white_levl\"; did you mean "
       "\"white_level\"?"},
      {"range.json", R"({"colour_matrix": [256]})",
       "range.json: value 256 of field \"colour_matrix[0]\" is outside "
       "0..255"},
      {"malformed.json", "{\n  \"white_level\": 1,\n  \"luma_offset\" 2\n}",
       "malformed.json: malformed JSON at line 3, column 17: "},
  };
  for (const Case& c : cases) {
    write_text(c.file, c.fields);
    const ToolRun built =
        run(std::string("record build ") + c.file + " --sensor 2 -o out.rec");
    EXPECT_EQ(built.status, 1) << c.file;
    // rfind with position 0 looks at the start of the text alone, so this asks whether stderr
    // begins with the message.
    EXPECT_EQ(built.err.rfind(std::string("rawdev: ") + c.message, 0), 0u)
        << built.err;
    EXPECT_EQ(built.out, "");
    EXPECT_FALSE(fs::exists(path("out.rec"))) << c.file;
  }
  // One byte short of a sensor 2 record. The fields file is valid here, so the refusal comes from
  // the base record.
  write("short.rec", std::vector<uint8_t>(1535, 0));
  write_text("ok.json", "{}");
  const ToolRun based =
      run("record build ok.json --sensor 2 -o out.rec --base short.rec");
  EXPECT_EQ(based.status, 1);
  EXPECT_EQ(based.err,
            "rawdev: short.rec: the record has 1535 bytes; a sensor 2 record "
            "has 1536\n");
  EXPECT_FALSE(fs::exists(path("out.rec")));
  const ToolRun shown = run("record show short.rec --sensor 2");
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(shown.out, "");
  // A sound record of the other sensor is refused by its size, 656 bytes against 1536, before
  // fields are read at wrong places.
  write("type1.rec", default_record(1));
  EXPECT_EQ(run("record show type1.rec --sensor 2 --fields").err,
            "rawdev: type1.rec: the record has 656 bytes; a sensor 2 record "
            "has 1536\n");
}

TEST_F(RecordCommandTest, DevelopBuildsAJsonParamsFileOverTheBuiltInRecord) {
  // Leaves demo-type1.pgm in the folder, the input of the develop runs below, so it has to come
  // first.
  ASSERT_EQ(run("demo -q --write-mosaics .").status, 0);
  ASSERT_EQ(run("develop demo-type1.pgm --sensor 1 -q -o plain.ppm").status, 0);
  write_text("empty.json", "{}");
  ASSERT_EQ(run("develop demo-type1.pgm --sensor 1 -q --params empty.json -o "
                "same.ppm")
                .status,
            0);
  // An empty object changes no field, so the picture must match the one developed without a params
  // file, byte for byte.
  EXPECT_EQ(read("same.ppm"), read("plain.ppm"));
  write_text("black.json", R"({"luma_black_level": 0})");
  ASSERT_EQ(run("develop demo-type1.pgm --sensor 1 -q --params black.json -o "
                "black.ppm")
                .status,
            0);
  // Shows that the value from the JSON file reaches the development and is not merely parsed.
  EXPECT_NE(read("black.ppm"), read("plain.ppm"));
  // A fraction is refused rather than rounded, and no picture is left behind.
  write_text("bad.json", R"({"luma_black_level": 1.5})");
  const ToolRun refused =
      run("develop demo-type1.pgm --sensor 1 -q --params bad.json -o bad.ppm");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "rawdev: bad.json: field \"luma_black_level\" needs an integer, "
            "not 1.5\n");
  EXPECT_FALSE(fs::exists(path("bad.ppm")));
}

// Needs no scratch folder, since the answer comes from the name. Case is ignored, and a bare
// "json" has no extension to go by.
TEST(RecordCommandFilesTest, JsonFilesAreKnownByTheirExtension) {
  EXPECT_TRUE(is_fields_file("a/fields.json"));
  EXPECT_TRUE(is_fields_file("FIELDS.JSON"));
  EXPECT_FALSE(is_fields_file("json"));
  EXPECT_FALSE(is_fields_file("record.rec"));
}

}  // namespace
}  // namespace rawdev::tool
