// A camera file's sensor, as LibRaw reports it, turned into a type-2
// development (the mosaic as it is developed, its parameter record and the
// six scalar arguments). Nothing here needs LibRaw: the tool and the package
// hand it what LibRaw reports (tools/camera_file.hpp), the WebAssembly
// module what the LibRaw build for browsers reports.
//
// From the file to the development:
// - the picture is the visible area LibRaw reports, whole and aligned: its
//   pixel (r, c) is developed from the 2 x 2 block of visible sites at rows
//   r, r + 1 and columns c - 1, c. The mosaic carries the margin the
//   development consumes around it: two rows above, three below and eight
//   columns on each side, one more on the right of an odd width (that
//   column's pixels are dropped, so the picture keeps the odd width). A
//   margin site is the visible site of the same colour that reflects it
//   about the edge site (row -1 is row 1), moved by that colour's slope at
//   the edge, so that gradients run on straight and the borders develop as
//   the same content inside a larger picture (extend_lines). Samples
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
// - every 2 x 2 cell of the mosaic that holds a site at the white level set
//   to the white level at all four sites, so that a highlight clipped in any
//   colour comes out white;
// - the white-balance multipliers (as shot, grey world, LibRaw's daylight
//   balance or the user's), normalised so that the smallest is one, times
//   the brightness, times 4095 over the white level less the black level:
//   the gains that put the smallest multiplier's clipping point at 4095.
//   They go into red_gain, blue_gain (1/256) and the two green gains of the
//   record (1/512), at most 8 times each; beyond that a common factor of up
//   to 8 goes into exposure_gain (the black levels then move into the
//   samples), and a still larger brightness is lowered.
//   The gains are rounded up; white_level is what a site at the white level
//   reaches with the smallest of them (4095 times the brightness, at most
//   4095), so every colour clips where the least amplified one does;
// - the brightness: 2 to the power of the exposure, times (unless switched
//   off) the automatic factor that maps the 99th percentile of the
//   brightest colour of the picture (2 x 2 cells, white balanced, clipped
//   at one, through the camera-to-sRGB matrix) to full scale, at least one;
// - the rendering: tone mode 1 (the record's custom tone fields) with
//   strength 1 and no shadow roll-off, the parametric curve closest to the
//   sRGB transfer (black at 0, within 7.4 levels of 255 of it), which the
//   luma sees. The colour side undoes it with the pre-matrix curve, applies
//   the colour matrix to linear values and encodes again with the
//   post-matrix curve;
// - LibRaw's camera-to-sRGB matrix, divided by the smallest factor k of 1,
//   2 and 4 that lets it fit best, into the record's colour matrix in the
//   sequential form the tone stage applies, row by row: the first row maps
//   the camera's red, green and blue to red; the second takes that red in
//   place of the camera's red, the third that red and green in place of the
//   camera's red and green. Each row is fitted to the rows already stored,
//   rounded to 1/128 and clamped to the fields' ranges, its entries on the
//   rows before it in steps of k/128, with its sum set so that every row of
//   the matrix applied sums to exactly 1/k: greys stay grey whatever the
//   matrix. The post-matrix curve takes k back (it encodes k times its
//   input);
// - the luma weights of the colour side's red, green and blue (0.299,
//   0.587, 0.114) through the matrix, so that the luma, taken from the
//   camera's colours, matches the colour side's;
// - every other setting from the built-in type-2 record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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
  // --pattern: "" keeps the file's colour-filter tag, else RGGB, BGGR, GRBG or
  // GBRG.
  std::string pattern;
  // --white-balance: as-shot (falls back to automatic), auto, daylight or
  // R,G,B.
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
  // Which white balance was used: "as shot", "auto", "daylight" or
  // "custom", with the reason when it is not the one asked for ("auto (the
  // file has no as-shot balance)"); "none" when nothing was usable. The
  // multipliers of red, green and blue, the smallest one.
  std::string white_balance;
  std::array<double, 3> balance{1, 1, 1};
  // The brightness applied (linear factor), and its parts: the automatic
  // factor (1 when switched off) and whether the gains' limit of 8 lowered
  // the product of it and the exposure.
  double brightness = 1;
  double auto_brightness = 1;
  bool brightness_limited = false;
  // The fields set over the built-in record.
  std::vector<named_value> fields;
  // LibRaw's flip to apply to the developed picture; 0 when rotate is off.
  int flip = 0;
  // The matrix wanted, the one the stored fields apply (in exact arithmetic,
  // times matrix_scale, the factor k the post-matrix curve restores) and the
  // largest absolute difference of an entry between them. When the wanted
  // matrix has no sequential form (non-finite entries, or a leading minor
  // that is not positive) the built-in matrix stays and matrix_fitted is
  // false.
  Matrix3 wanted{}, stored{};
  double matrix_error = 0;
  int matrix_scale = 1;
  bool matrix_fitted = false;
};

// Sets the white balance from its name (as-shot, auto, daylight, in any
// case) or three positive multipliers R,G,B; false for anything else.
bool set_white_balance(CameraOptions& options, const std::string& text);

// Sets the pattern from its name (RGGB, BGGR, GRBG or GBRG, in any case);
// false for anything else.
bool set_pattern(CameraOptions& options, const std::string& text);

// The development of what LibRaw reported; throws CameraError for metadata
// that cannot be developed.
CameraFrame frame_from_metadata(const CameraMetadata& metadata,
                                const CameraOptions& options = {});

// Refuses a visible area that the development cannot take (beyond the
// library's largest frame, or without a whole cell of the colour filter),
// with CameraError, before any sample is read.
void check_visible_size(int width, int height);

// One line on how the frame was balanced and brightened, for --verbose.
std::string colour_summary(const CameraFrame& frame);

// The developed picture (rows x columns RGB triples) turned by flip as LibRaw
// reports it; rows and columns swap for a quarter turn.
void orient_picture(std::vector<uint16_t>& rgb, int& rows, int& columns,
                    int flip);

// The inspect report: one JSON object, newline at the end.
std::string inspect_json(const CameraFrame& frame);

}  // namespace rawdev::tool
