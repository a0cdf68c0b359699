// Camera raw files: read with LibRaw and turned into a type-2 development
// (the mosaic as it is developed, its parameter record and the six scalar
// arguments).
//
// From the file to the development:
// - the picture is the visible area LibRaw reports, whole and aligned: its
//   pixel (r, c) is developed from the 2 x 2 block of visible sites at rows
//   r, r + 1 and columns c - 1, c. The mosaic carries the margin the
//   development consumes around it: two rows above, three below and eight
//   columns on each side, one more on the right of an odd width (that
//   column's pixels are dropped, so the picture keeps the odd width). The
//   margin is the visible area's own rows and columns reflected about its
//   edges without repeating them (row -1 is row 1), which keeps every site's
//   colour and makes the borders look like the rest of the picture. Samples
//   outside LibRaw's visible area are never read: they are optical black,
//   or outside the camera's active area, or of a kind LibRaw does not tell;
// - the frame's flip is LibRaw's, or 0 when options.rotate is off; the
//   developed picture is turned by it (orient_picture, or the tool's writer
//   in tools/frame.hpp);
// - the record's phase bits follow the colour of the site at the visible
//   origin (the offsets of the margin are even), so position 0 is red,
//   position 3 blue and the demosaic's red sites are position 0. A pattern
//   in the options replaces the file's colours of that site's cell; the
//   black levels stay with the sites LibRaw gave them to;
// - samples, black levels and the white level shifted by the same number of
//   bits, so that the white level has 12 significant bits;
// - the black level of each position into the record when it is the same at
//   every site of that position and fits the field (0..255); otherwise it is
//   subtracted from the samples and the field is 0;
// - the white level less the largest black level into white_level;
// - the as-shot white balance (else LibRaw's daylight balance, else none),
//   normalised so that the smallest gain is one, into red_gain, blue_gain
//   (1/256) and the two green gains of the record (1/512), at most 8 times;
// - LibRaw's camera-to-sRGB matrix into the record's colour matrix in the
//   sequential form the tone stage applies, row by row: the first row maps
//   the camera's red, green and blue to red; the second takes that red in
//   place of the camera's red, the third that red and green in place of the
//   camera's red and green. Each row is fitted to the rows already stored,
//   rounded to 1/128 with the row's sum kept, and clamped to the fields'
//   ranges;
// - every other setting from the built-in type-2 record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo/default_records.hpp"
#include "rawdev/records.hpp"

namespace rawdev::tool {

// How a camera file is developed: the tool's camera-file options.
enum class WhiteBalanceMode { as_shot, automatic, daylight, custom };
struct CameraOptions {
  // --no-rotate: false keeps the sensor's orientation.
  bool rotate = true;
  // --pattern: "" keeps the file's colour-filter tag, else RGGB, BGGR, GRBG or GBRG.
  std::string pattern;
  // --white-balance: as-shot (falls back to automatic), auto, daylight or R,G,B.
  WhiteBalanceMode white_balance = WhiteBalanceMode::as_shot;
  std::array<double, 3> custom_balance{1, 1, 1};
  // --exposure EV on top of the automatic brightening; --no-auto-bright.
  double exposure_ev = 0;
  bool auto_bright = true;
};

// Why a camera file cannot be developed; the caller adds the file name.
// unrecognised: LibRaw refused to open the file.
class CameraError : public std::runtime_error {
 public:
  explicit CameraError(const std::string& reason, bool unrecognised = false)
      : std::runtime_error(reason), unrecognised_(unrecognised) {}
  bool unrecognised() const { return unrecognised_; }

 private:
  bool unrecognised_;
};

using Matrix3 = std::array<std::array<double, 3>, 3>;

// What LibRaw reports about a file whose sensor has a 2 x 2 pattern of red,
// green and blue sites, as plain values. Colours are LibRaw's: 0 red, 1 green,
// 2 blue, 3 the second green. raw holds raw_height rows of raw_pitch samples.
struct CameraMetadata {
  std::string make, model;
  int raw_width = 0, raw_height = 0, raw_pitch = 0;
  int top_margin = 0, left_margin = 0, width = 0, height = 0;
  // Colours of the sites of the 2 x 2 cell at the visible area's origin, row
  // by row.
  std::array<int, 4> cell{};
  // The black level of visible site (r, c): black + channel_black[colour] +
  // black_pattern[(r % pattern_rows) * pattern_columns + c % pattern_columns]
  // (no pattern when either dimension is 0).
  uint32_t black = 0;
  std::array<uint32_t, 4> channel_black{};
  int pattern_rows = 0, pattern_columns = 0;
  std::vector<uint32_t> black_pattern;
  uint32_t white = 0;
  // White-balance multipliers by colour: as shot, and for daylight.
  std::array<float, 4> as_shot{}, daylight{};
  // Camera red, green, blue to linear sRGB.
  std::array<std::array<float, 3>, 3> camera_to_srgb{};
  // How the picture is to be turned, as LibRaw's flip: bit 2 swaps rows and
  // columns, then bit 1 reverses the rows and bit 0 the columns (0 none, 3
  // half a turn, 5 a quarter turn anticlockwise, 6 clockwise).
  int flip = 0;
  const uint16_t* raw = nullptr;

  // For the package's imread, which shows the sensor as LibRaw reports it:
  // LibRaw's colour description, one letter per colour ("RGBG").
  std::string colours;
};

// A camera file ready to develop, and how it was derived.
struct CameraFrame {
  std::string make, model;
  // The visible area: the picture's size before it is turned.
  int width = 0, height = 0;
  // The mosaic: rows x columns 12-bit samples, scaled, with the margin the
  // development consumes around the visible area (see the top of this
  // file); its development is width rounded up to even x height pixels.
  int columns = 0, rows = 0;
  std::vector<int16_t> mosaic;
  std::vector<uint8_t> record;
  ScalarSettings scalars{};

  // The file's view: pattern of the origin cell row by row ("RGGB") as
  // developed and as the file tags it, bits of the white level, black levels
  // of the origin cell's sites and white level in the file's units.
  std::string pattern, file_pattern;
  int bits = 0;
  std::array<uint32_t, 4> black{};
  uint32_t white = 0;
  // Samples were shifted right by this many bits (left when negative).
  int shift = 0;
  // Per site of the origin cell: its black level was subtracted from the
  // samples because it does not fit the record.
  std::array<bool, 4> black_in_samples{};
  // The mean above black of each site of the origin cell over the visible
  // 2 x 2 cells none of whose samples reaches 95 % of the white level (none
  // when fewer than 16 cells are left, or when every mean is below 1 % of
  // the white level), and why those means contradict the pattern, or "".
  // The pattern is contradicted when the two sites it calls green differ by
  // more than 10 % of the larger mean while the two others differ by less
  // than a quarter of that: the greens are then on the other diagonal. A
  // swap of red and blue alone does not show in the means.
  std::optional<std::array<double, 4>> site_means;
  std::string pattern_warning;
  // "as shot", "daylight" or "none".
  std::string white_balance;
  // The fields set over the built-in record.
  std::vector<named_value> fields;
  // LibRaw's flip to apply to the developed picture; 0 when rotate is off.
  int flip = 0;
  // The matrix wanted, the one the stored fields apply (in exact arithmetic)
  // and the largest absolute difference of an entry between them. When the
  // wanted matrix has no sequential form (non-finite entries, or a leading
  // minor that is not positive) the built-in matrix stays and matrix_fitted
  // is false.
  Matrix3 wanted{}, stored{};
  double matrix_error = 0;
  bool matrix_fitted = false;
};

// Whether the bytes are to be read as a camera file rather than as a mosaic
// picture: not a PGM or PNG; a TIFF only when its first directory has a
// DNGVersion tag, or when it is not a 16-bit grey picture and LibRaw opens
// it (asked in a child process, where a crash counts as opening, so that
// reading the file reports it); anything else is handed to LibRaw.
bool is_camera_file(std::span<const uint8_t> bytes);

// The development of what LibRaw reported; throws CameraError for metadata
// that cannot be developed.
CameraFrame frame_from_metadata(const CameraMetadata& metadata,
                                const CameraOptions& options = {});

// Opens and unpacks a camera file and hands what LibRaw reports to use while
// LibRaw holds the samples; throws CameraError with LibRaw's reason (a file
// cut short says it is truncated) or why the sensor is not developed. LibRaw
// refuses raw data of more than max_raw_megabytes. LibRaw may crash on a
// malformed file: the tool and the package call this in a child process
// (tools/camera_process.hpp).
void decode_camera_file(std::span<const uint8_t> bytes,
                        unsigned max_raw_megabytes,
                        const std::function<void(const CameraMetadata&)>& use);

// Whether LibRaw opens the bytes, in this process.
bool libraw_opens(std::span<const uint8_t> bytes);

// Opens, unpacks and maps a camera file in this process; throws CameraError
// as decode_camera_file does, or with the mapping's reason. LibRaw refuses raw
// data of more than max_raw_megabytes (its own default: 2048).
CameraFrame read_camera_file(std::span<const uint8_t> bytes,
                             const CameraOptions& options = {},
                             unsigned max_raw_megabytes = 2048);

// The developed picture (rows x columns RGB triples) turned by flip as LibRaw
// reports it; rows and columns swap for a quarter turn.
void orient_picture(std::vector<uint16_t>& rgb, int& rows, int& columns, int flip);

// The inspect report: one JSON object, newline at the end.
std::string inspect_json(const CameraFrame& frame);

}  // namespace rawdev::tool
