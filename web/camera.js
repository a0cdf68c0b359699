// What the LibRaw build for browsers reports of a camera file, as the plain
// values of the tool's CameraMetadata (tools/camera_mapping.hpp), for the
// module's cameraFrame, which maps them as `rawdev develop` does. Refuses a
// sensor that is not a 2 x 2 pattern of red, green and blue, as the tool's
// LibRaw reader does.
import { tiffDirectories } from './tiff.js';

export class CameraError extends Error {}

// The colours --pattern names, for the page's choice.
export const kPatterns = ['RGGB', 'BGGR', 'GRBG', 'GBRG'];

const kNotBayer = '; only 2 x 2 Bayer mosaics are developed';

// The colour LibRaw gives site (row, column) of the visible area: 0 red,
// 1 green, 2 blue, 3 the second green.
function filterColour(filters, row, column) {
  return (filters >>> ((((row << 1) & 14) | (column & 1)) << 1)) & 3;
}

// Why the sensor is not a 2 x 2 pattern of red, green and blue, or ''.
function patternRefusal(meta) {
  const filters = (meta.filters ?? 0) >>> 0;
  if (filters === 0)
    return (meta.colors === 1 ? 'monochrome sensor' : 'no colour filter mosaic (the file holds full-colour pixels)') + kNotBayer;
  if (filters === 9) return '6 x 6 colour filter pattern' + kNotBayer;
  if (filters < 1000) return 'colour filter pattern larger than 2 x 2' + kNotBayer;
  const colours = String(meta.cdesc ?? '');
  if (meta.colors !== 3 || colours.slice(0, 3) !== 'RGB' || (colours.length > 3 && colours[3] !== 'G'))
    return `sensor of colours ${colours}, not red, green and blue` + kNotBayer;
  for (let r = 0; r < 6; ++r)
    for (let c = 0; c < 2; ++c)
      if (filterColour(filters, r, c) !== filterColour(filters, r + 2, c))
        return 'colour filter pattern larger than 2 x 2' + kNotBayer;
  return '';
}

// Refuses a sensor that is not a 2 x 2 pattern of red, green and blue.
export function checkPattern(meta) {
  const refusal = patternRefusal(meta);
  if (refusal) throw new CameraError(refusal);
}

// A DNG's black-level pattern (BlackLevelRepeatDim and BlackLevel of the
// directory holding the CFA mosaic) as {rows, columns, values}, or null for
// another file or a single level. LibRaw's overall black level includes a
// single level already; a pattern it keeps apart, and this build of it does
// not report that part.
export function dngBlackPattern(bytes) {
  const directories = tiffDirectories(bytes);
  if (!directories?.[0]?.has(50706)) return null;
  const raw = directories.find((tags) => (tags.get(254)?.[0] ?? 0) === 0 && tags.get(262)?.[0] === 32803);
  if (!raw) return null;
  const [rows = 1, columns = 1] = raw.get(50713) ?? [];
  const levels = raw.get(50714) ?? [];
  if (rows * columns <= 1 || levels.length !== rows * columns) return null;
  return { rows, columns, values: levels.map((v) => Math.max(0, Math.floor(v))) };
}

// Whether the bytes are a TIFF picture of 16-bit grey samples without
// DNGVersion: a mosaic picture to the tool, not a camera file.
export function isGreyTiffMosaic(bytes) {
  const first = tiffDirectories(bytes)?.[0];
  if (!first || first.has(50706)) return false;
  return (first.get(277)?.[0] ?? 1) === 1 && first.get(258)?.[0] === 16;
}

// CameraMetadata's values from LibRaw's metadata (full output), its raw data
// and the DNG black-level pattern, if any.
export function metadataOf(meta, raw, blackPattern = null) {
  checkPattern(meta);
  const colour = meta.color_data ?? {};
  const rgbCam = colour.rgb_cam ?? [];
  return {
    make: meta.camera_make ?? '',
    model: meta.camera_model ?? '',
    raw_width: raw.raw_width,
    raw_height: raw.raw_height,
    raw_pitch: raw.raw_width,
    top_margin: raw.top_margin,
    left_margin: raw.left_margin,
    width: raw.width,
    height: raw.height,
    cell: [0, 1, 2, 3].map((k) => filterColour(meta.filters >>> 0, k >> 1, k & 1)),
    black: colour.black ?? 0,
    channel_black: [0, 0, 0, 0],
    pattern_rows: blackPattern?.rows ?? 0,
    pattern_columns: blackPattern?.columns ?? 0,
    black_pattern: blackPattern?.values ?? [],
    white: colour.maximum ?? 0,
    as_shot: [0, 1, 2, 3].map((k) => colour.cam_mul?.[k] ?? 0),
    daylight: [0, 1, 2, 3].map((k) => colour.pre_mul?.[k] ?? 0),
    camera_to_srgb: [0, 1, 2].map((r) => [0, 1, 2].map((c) => rgbCam[r]?.[c] ?? NaN)),
    flip: meta.flip ?? 0,
    raw: raw.data instanceof Uint16Array ? raw.data : Uint16Array.from(raw.data ?? []),
  };
}
