// Type-1 parameter record: the caller's description of the sensor and its
// development presets, decoded once per call into the type-1 context.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "rawdev/rawdev.h"
#include "type1/context.hpp"

namespace rawdev::inline RAWDEV_TARGET {

// Layout of the record: 32-bit little-endian words at fixed byte offsets.
// The low half of a word is its bits 0..15, the high half bits 16..31, each
// read unsigned; byte k of a word is bits 8k..8k+7.
namespace type1_record {

inline constexpr int32_t size = RAWDEV_TYPE1_PARAMS_SIZE;

inline constexpr int32_t sep_luma_mode = 0;
inline constexpr int32_t luma_black_level = 4;
inline constexpr int32_t phases = 12;  // bit 0 column, bit 1 row
inline constexpr int32_t clip_offset = 20;
inline constexpr int32_t sep_chroma_limit = 28;
inline constexpr int32_t colour_knees = 32;         // byte k: colour k
inline constexpr int32_t chroma_luma_weights = 44;  // low: 1, high: 2; 5 bits
inline constexpr int32_t luma_step = 48;     // low: threshold, high: mode
inline constexpr int32_t chroma2_step = 52;  // low: threshold, high: mode
inline constexpr int32_t chroma_smooth_mode = 56;
inline constexpr int32_t primary_offsets = 100;  // bytes: red, green, blue
// Tone preset 1 packs strength in bits 0..11, shape weight in bits 12..17 and
// shape band in bits 24..31.
inline constexpr int32_t tone1_luma = 108;
inline constexpr int32_t tone1_chroma = 112;
inline constexpr int32_t y_red_weight = 124;
inline constexpr int32_t y_green_weight = 128;
inline constexpr int32_t y_blue_weight = 132;
inline constexpr int32_t y_offset = 148;
inline constexpr int32_t cd_coring = 152;   // word x 16
inline constexpr int32_t sharpen1_h = 156;  // low: gain, high: coring x 4
inline constexpr int32_t sharpen1_v = 160;  // low: gain, high: coring x 4
inline constexpr int32_t sharpen1_luma_gain = 164;
inline constexpr int32_t luma_detail_coring = 168;  // word x 4
inline constexpr int32_t chroma_dark = 172;         // low: knee, high: mode
inline constexpr int32_t chroma_edge = 180;     // low: threshold, high: mode
inline constexpr int32_t cr_half_knees = 184;   // low: pos x 16, high: neg x 16
inline constexpr int32_t sharpen_dark = 188;    // low: knee, high: mode
inline constexpr int32_t sharpen_bright = 192;  // low: knee, high: mode
inline constexpr int32_t final_chroma_mode = 200;
inline constexpr int32_t final_luma_mode = 204;
// Tone presets 0, 2, 3, 4, 5: two words each (luma, chroma), strength in the
// high half and shape in the low half.
inline constexpr int32_t tone_presets = 256;
inline constexpr int32_t tone_preset_order[5] = {0, 2, 3, 4, 5};
inline constexpr int32_t extra_wb_pair = 296;  // high: red, low: blue
inline constexpr int32_t alt_wb_pairs = 332;   // eight words as extra_wb_pair
inline constexpr int32_t alt_wb_pair_count = 8;
// Sharpening presets 0, 2, 3, 4: three words each (h, v, luma gain), low half.
inline constexpr int32_t sharpen_presets = 428;
inline constexpr int32_t sharpen_preset_order[4] = {0, 2, 3, 4};
inline constexpr int32_t main_colour_block = 476;
inline constexpr int32_t alt_colour_block = 556;
inline constexpr int32_t knee_gain_high = 636;
inline constexpr int32_t knee_gain_low = 640;
inline constexpr int32_t ceiling_gain_high = 644;
inline constexpr int32_t ceiling_gain_low = 648;
inline constexpr int32_t extra_wb_pair_enable = 652;  // bit 0

// Layout of a colour block, relative to its start.
namespace block {
inline constexpr int32_t size = 80;
inline constexpr int32_t chroma_bright_mode = 0;  // low half
inline constexpr int32_t chroma_bright_knee = 4;  // low half, interpolated
inline constexpr int32_t luma_ceiling = 8;        // low half, interpolated
inline constexpr int32_t detail_bright = 12;      // low: knee, high: mode
inline constexpr int32_t colour_gains = 16;       // byte k: colour k
inline constexpr int32_t chroma1_weights = 20;    // byte k: colour k
inline constexpr int32_t chroma2_weights = 24;    // byte k: colour k
inline constexpr int32_t red_from_luma = 28;
inline constexpr int32_t red_from_chroma1 = 32;
inline constexpr int32_t red_from_chroma2 = 36;  // 10 bits signed
inline constexpr int32_t green_from_luma = 40;
inline constexpr int32_t green_from_chroma1 = 44;
inline constexpr int32_t green_from_chroma2 = 48;
inline constexpr int32_t blue_from_luma = 52;
inline constexpr int32_t blue_from_chroma1 = 56;  // 10 bits signed
inline constexpr int32_t blue_from_chroma2 = 60;
inline constexpr int32_t cb_rg_weight = 64;  // low half, 8 bits signed
inline constexpr int32_t cb_bg_weight = 68;  // low half
inline constexpr int32_t cr_rg_weight = 72;  // low half
inline constexpr int32_t cr_bg_weight = 76;  // low half, 8 bits signed
}  // namespace block

}  // namespace type1_record

// Fills every record-derived setting of the context. red_gain and blue_gain
// must already be stored there: they choose the colour block and interpolate
// chroma_bright_knee and luma_ceiling. params is at least
// type1_record::size bytes.
void type1_read_params(type1_context& context, const void* params);

// 1 when the context's white-balance pair matches one of the record's
// alternative pairs (or its enabled extra pair), choosing alt_colour_block.
int type1_alt_block_chosen(const type1_context& context, const void* params);

}  // namespace rawdev::inline RAWDEV_TARGET
