// A camera file's frame for the type-2 pipeline, from what the LibRaw build
// for browsers reports, as `rawdev develop` derives it: the visible area
// with the margin the development consumes reflected around it, samples and
// levels shifted to 12 bits, black levels to the record or out of the
// samples, white balance to the gains, the camera-to-sRGB matrix to the
// sequential colour-matrix fields, and the turn the picture takes.
import { tiffDirectories } from './tiff.js';

export class CameraError extends Error {}

const kMaxDimension = 32767;
// The development of rows x columns samples gives rows - 5 x columns - 16
// pixels, pixel (r, x) from the sites at rows r + 2, r + 3 and columns x + 7,
// x + 8: the mosaic holds the visible area with two rows above, three below
// and eight columns on each side (one more on the right of an odd width), so
// that picture pixel (r, x) is the block of visible rows r, r + 1 and
// columns x - 1, x.
const kTopRows = 2;
const kMarginRows = 5;
const kLeftColumns = 8;
const kMarginColumns = 16;
const kMostColumns = (kMaxDimension - kMarginColumns) & ~1;
const kMostRows = kMaxDimension - kMarginRows;
const kPipelineBits = 12;
const kMaxSample = (1 << kPipelineBits) - 1;
const kMaxBlackField = 255;
const kMaxGain = 8;
const kMatrixUnit = 128;
const kNotBayer = '; only 2 x 2 Bayer mosaics are developed';

// Rounds half away from zero, as C's lround.
function lround(v) {
  return Math.sign(v) * Math.round(Math.abs(v));
}

function bitWidth(v) {
  return v === 0 ? 0 : 32 - Math.clz32(v);
}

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

// The mapping's input from LibRaw's metadata (full output), its raw data
// and the DNG black-level pattern, if any.
export function metadataOf(meta, raw, blackPattern = null) {
  checkPattern(meta);
  const colour = meta.color_data ?? {};
  const cell = [0, 1, 2, 3].map((k) => filterColour(meta.filters >>> 0, k >> 1, k & 1));
  const rgbCam = colour.rgb_cam ?? [];
  return {
    make: meta.camera_make ?? '',
    model: meta.camera_model ?? '',
    rawWidth: raw.raw_width,
    rawHeight: raw.raw_height,
    rawPitch: raw.raw_width,
    topMargin: raw.top_margin,
    leftMargin: raw.left_margin,
    width: raw.width,
    height: raw.height,
    cell,
    black: colour.black ?? 0,
    channelBlack: [0, 0, 0, 0],
    patternRows: blackPattern?.rows ?? 0,
    patternColumns: blackPattern?.columns ?? 0,
    blackPattern: blackPattern?.values ?? [],
    white: colour.maximum ?? 0,
    asShot: [0, 1, 2, 3].map((k) => colour.cam_mul?.[k] ?? 0),
    daylight: [0, 1, 2, 3].map((k) => colour.pre_mul?.[k] ?? 0),
    cameraToSrgb: [0, 1, 2].map((r) => [0, 1, 2].map((c) => rgbCam[r]?.[c] ?? NaN)),
    flip: meta.flip ?? 0,
    raw: raw.data,
  };
}

function scaled(v, shift) {
  const s = shift >= 0 ? Math.floor(v / 2 ** shift) : v * 2 ** -shift;
  return Math.min(s, kMaxSample);
}

function siteBlack(m, r, c) {
  const colour = m.cell[(r % 2) * 2 + (c % 2)];
  let b = m.black + m.channelBlack[colour % 4];
  if (m.patternRows > 0 && m.patternColumns > 0)
    b += m.blackPattern[(r % m.patternRows) * m.patternColumns + (c % m.patternColumns)];
  return Math.min(b, 65535);
}

function blackRepeatsOnCell(m) {
  return (
    m.patternRows === 0 ||
    m.patternColumns === 0 ||
    ((m.patternRows === 1 || m.patternRows === 2) && (m.patternColumns === 1 || m.patternColumns === 2))
  );
}

function usable(v) {
  return Number.isFinite(v) && v > 0 && v < 1e6;
}

function multipliers(mul) {
  if (!usable(mul[0]) || !usable(mul[1]) || !usable(mul[2])) return null;
  return [mul[0], mul[1], mul[2], usable(mul[3]) ? mul[3] : mul[1]];
}

function gainField(gain, unity) {
  return lround(Math.min(gain, kMaxGain) * unity);
}

const entryLow = (column, row) => (column === row ? 1 : -128);
const entryHigh = (column, row) => (column === row ? 255 : 127);

// Rounds a row of wanted entries (in 1/128) into the fields' ranges keeping
// the rounded sum of the clamped entries: each rounded down and the largest
// remainders rounded up.
function roundRow(wanted, row) {
  const t = [0, 0, 0];
  const q = [0, 0, 0];
  let sum = 0;
  let floorSum = 0;
  for (let c = 0; c < 3; ++c) {
    t[c] = Math.min(Math.max(wanted[c], entryLow(c, row)), entryHigh(c, row));
    q[c] = Math.floor(t[c]);
    sum += t[c];
    floorSum += q[c];
  }
  let missing = lround(sum) - floorSum;
  while (missing-- > 0) {
    let best = -1;
    for (let c = 0; c < 3; ++c) if (q[c] < t[c] && (best < 0 || t[c] - q[c] > t[best] - q[best])) best = c;
    if (best < 0) break;
    ++q[best];
  }
  return q;
}

// Fits the sequential matrix row by row to the rows already stored.
function fitSequential(m) {
  const q = new Array(9).fill(0);
  const e = [[0, 0, 0], [0, 0, 0], [0, 0, 0]];
  const store = (row, s) => {
    const r = roundRow([s[0] * kMatrixUnit, s[1] * kMatrixUnit, s[2] * kMatrixUnit], row);
    for (let c = 0; c < 3; ++c) q[row * 3 + c] = r[c];
    return [r[0] / kMatrixUnit, r[1] / kMatrixUnit, r[2] / kMatrixUnit];
  };
  e[0] = store(0, m[0]);
  const s10 = m[1][0] / e[0][0];
  const q1 = store(1, [s10, m[1][1] - s10 * e[0][1], m[1][2] - s10 * e[0][2]]);
  for (let c = 0; c < 3; ++c) e[1][c] = q1[0] * e[0][c] + (c === 1 ? q1[1] : 0) + (c === 2 ? q1[2] : 0);
  const det = e[0][0] * e[1][1] - e[1][0] * e[0][1];
  const s20 = (m[2][0] * e[1][1] - m[2][1] * e[1][0]) / det;
  const s21 = (m[2][1] * e[0][0] - m[2][0] * e[0][1]) / det;
  const q2 = store(2, [s20, s21, m[2][2] - s20 * e[0][2] - s21 * e[1][2]]);
  for (let c = 0; c < 3; ++c) e[2][c] = q2[0] * e[0][c] + q2[1] * e[1][c] + (c === 2 ? q2[2] : 0);
  return { q, e };
}

function hasSequentialForm(m) {
  for (const row of m) for (const v of row) if (!Number.isFinite(v) || Math.abs(v) > 64) return false;
  const minor1 = m[0][0];
  const minor2 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  const minor3 =
    m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
    m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  return minor1 > 1e-3 && minor2 > 1e-3 && minor3 > 1e-3;
}

function checkVisibleSize(width, height) {
  const area = `visible area of ${width} x ${height} sites`;
  if (width > kMostColumns || height > kMostRows)
    throw new CameraError(`${area} is too large (at most ${kMostColumns} x ${kMostRows})`);
  if (width < 2 || height < 2) throw new CameraError(`${area} is too small (at least 2 x 2)`);
}

// Index i folded into 0 .. n - 1 by reflection about the first and last
// sites without repeating them (-1 is 1, n is n - 2), which keeps its
// parity and so the colour of its site.
function reflect(i, n) {
  const period = 2 * (n - 1);
  i %= period;
  if (i < 0) i += period;
  return i < n ? i : period - i;
}

// ---- The colour-filter pattern ----

export const kPatterns = ['RGGB', 'BGGR', 'GRBG', 'GBRG'];

// The cell's colours as LibRaw numbers them: the green on red's row is 1,
// the other 3.
function cellOfPattern(pattern) {
  if (!kPatterns.includes(pattern)) throw new CameraError(`pattern ${pattern} is not one of ${kPatterns.join(', ')}`);
  const redRow = pattern[0] === 'R' || pattern[1] === 'R' ? 0 : 1;
  return [0, 1, 2, 3].map((k) => (pattern[k] === 'R' ? 0 : pattern[k] === 'B' ? 2 : k >> 1 === redRow ? 1 : 3));
}

// Means above black all below 1 % of the white level cannot tell the sites
// apart, nor can fewer than 16 cells; a sample at 95 % of the white level
// may be clipped. The two sites a pattern calls green see the same colour:
// they differ by more than 10 % of the larger mean only when the pattern is
// wrong, and then the two others, the real greens, agree within a quarter
// of that.
const kDarkest = 0.01;
const kFewestCells = 16;
const kClipped = 0.95;
const kGreensApart = 0.1;
const kGreensAgree = 0.25;

const apart = (a, b) => (Math.max(a, b) > 0 ? Math.abs(a - b) / Math.max(a, b) : 0);

// The mean above black of each site of the origin cell over the visible
// cells none of whose samples may be clipped, or null when too few cells
// are bright enough.
function siteMeans(m, white) {
  const clipped = Math.ceil(kClipped * white);
  const origin = m.topMargin * m.rawPitch + m.leftMargin;
  const perSite = !blackRepeatsOnCell(m);
  const sum = [0, 0, 0, 0];
  const black = [0, 0, 0, 0];
  let cells = 0;
  for (let r = 0; r + 1 < m.height; r += 2)
    for (let c = 0; c + 1 < m.width; c += 2) {
      const top = origin + r * m.rawPitch + c;
      const v = [m.raw[top], m.raw[top + 1], m.raw[top + m.rawPitch], m.raw[top + m.rawPitch + 1]];
      if (Math.max(...v) >= clipped) continue;
      for (let k = 0; k < 4; ++k) sum[k] += v[k];
      if (perSite) for (let k = 0; k < 4; ++k) black[k] += siteBlack(m, r + (k >> 1), c + (k & 1));
      ++cells;
    }
  if (cells < kFewestCells) return null;
  const mean = [0, 1, 2, 3].map((k) => {
    const b = perSite ? black[k] / cells : siteBlack(m, k >> 1, k & 1);
    return Math.max(0, sum[k] / cells - b);
  });
  return Math.max(...mean) < kDarkest * white ? null : mean;
}

// Why the site means contradict the pattern, or ''.
function patternWarning(pattern, mean) {
  const beside = pattern[0] !== 'G';
  const greens = beside ? [1, 2] : [0, 3];
  const others = beside ? [0, 3] : [1, 2];
  const greensApart = apart(mean[greens[0]], mean[greens[1]]);
  const othersApart = apart(mean[others[0]], mean[others[1]]);
  if (greensApart <= kGreensApart || othersApart >= kGreensAgree * greensApart) return '';
  const percent = (v) => `${lround(v * 100)} %`;
  return (
    `the pattern ${pattern} looks wrong: its two green sites differ by ${percent(greensApart)} while the other ` +
    `two differ by ${percent(othersApart)}; the greens are likely on the other diagonal ` +
    `(${beside ? 'GRBG or GBRG' : 'RGGB or BGGR'})`
  );
}

// ---- The frame ----

// The frame: {columns, rows, mosaic (Int16Array, with its margin), width
// (the visible width: the developed pixels kept of each row), flip (LibRaw's
// turn of the picture), pattern, whiteBalance, scalars (the two gains
// derived; the others left to the built-in values), fields (whole names to
// values, over the built-in type-2 record), patternWarning ('' or why the
// site means contradict the pattern)}. options: pattern ('' keeps the
// file's colour-filter tag, else one of kPatterns; the black levels stay
// with the sites LibRaw gave them to) and rotate (false keeps the sensor's
// orientation), as the tool's --pattern and --no-rotate.
export function frameFromMetadata(m, { pattern: chosen = '', rotate = true } = {}) {
  if (m.width <= 0 || m.height <= 0) throw new CameraError('the visible area of the sensor is empty');
  checkVisibleSize(m.width, m.height);
  if (
    !m.raw ||
    m.topMargin < 0 ||
    m.leftMargin < 0 ||
    m.rawPitch < m.rawWidth ||
    m.leftMargin + m.width > m.rawWidth ||
    m.topMargin + m.height > m.rawHeight ||
    m.raw.length < m.rawPitch * m.rawHeight
  )
    throw new CameraError("the visible area lies outside the sensor's samples");
  let reds = 0;
  let greens = 0;
  let blues = 0;
  const cell = chosen ? cellOfPattern(chosen) : m.cell;
  for (const colour of cell) {
    reds += colour === 0;
    greens += colour === 1 || colour === 3;
    blues += colour === 2;
  }
  if (reds !== 1 || greens !== 2 || blues !== 1)
    throw new CameraError('2 x 2 pattern without one red, two green and one blue site' + kNotBayer);

  const columns = Math.ceil(m.width / 2) * 2 + kMarginColumns;
  const rows = m.height + kMarginRows;
  const pattern = cell.map((colour) => 'RGBG'[colour]).join('');
  const filePattern = m.cell.map((colour) => 'RGBG'[colour] ?? '?').join('');

  const origin = m.topMargin * m.rawPitch + m.leftMargin;
  const sample = (r, c) => m.raw[origin + r * m.rawPitch + c];
  let white = Math.min(m.white, 65535);
  if (white === 0)
    for (let r = 0; r < m.height; ++r) for (let c = 0; c < m.width; ++c) white = Math.max(white, sample(r, c));
  const means = siteMeans(m, white);
  const warning = means ? patternWarning(pattern, means) : '';
  const bits = Math.max(1, bitWidth(white));
  const shift = bits - kPipelineBits;

  const perPosition = blackRepeatsOnCell(m);
  const black = [0, 1, 2, 3].map((k) => siteBlack(m, k >> 1, k & 1));
  let highestBlack = Math.max(...black);
  if (!perPosition)
    for (let r = 0; r < 2 * m.patternRows; ++r)
      for (let c = 0; c < 2 * m.patternColumns; ++c) highestBlack = Math.max(highestBlack, siteBlack(m, r, c));
  if (highestBlack >= white)
    throw new CameraError(`black level ${highestBlack} is not below the white level ${white}`);

  const blackInSamples = [false, false, false, false];
  const blackField = [0, 0, 0, 0];
  for (let k = 0; k < 4; ++k) {
    const b = scaled(black[k], shift);
    blackInSamples[k] = !perPosition || b > kMaxBlackField;
    blackField[k] = blackInSamples[k] ? 0 : b;
  }
  const whiteLevel = Math.max(1, scaled(white, shift) - scaled(highestBlack, shift));

  // Mosaic site (y, x) is visible site (y - 2, x - 8) reflected into the
  // visible area; both offsets are even, so the colours hold.
  const visibleColumn = Array.from({ length: columns }, (_, x) => reflect(x - kLeftColumns, m.width));
  const mosaic = new Int16Array(rows * columns);
  for (let y = 0; y < rows; ++y) {
    const r = reflect(y - kTopRows, m.height);
    for (let x = 0; x < columns; ++x) {
      const c = visibleColumn[x];
      const k = (r % 2) * 2 + (c % 2);
      let s = sample(r, c);
      if (blackInSamples[k]) {
        const b = perPosition ? black[k] : siteBlack(m, r, c);
        s = s > b ? s - b : 0;
      }
      mosaic[y * columns + x] = scaled(s, shift);
    }
  }

  // Position 0 goes on the red site.
  const redSite = cell.indexOf(0);
  const columnPhase = redSite % 2;
  const rowPhase = ((redSite >> 1) + 1) % 2;
  const position = (k) => ((columnPhase + (k % 2)) % 2) + 2 * ((rowPhase + (k >> 1) + 1) % 2);
  const siteOf = [0, 0, 0, 0];
  for (let k = 0; k < 4; ++k) siteOf[position(k)] = k;

  let mul = multipliers(m.asShot);
  let whiteBalance = 'as shot';
  if (!mul) {
    mul = multipliers(m.daylight);
    whiteBalance = 'daylight';
  }
  if (!mul) {
    mul = [1, 1, 1, 1];
    whiteBalance = 'none';
  }
  const gain = cell.map((colour) => mul[colour]);
  const smallest = Math.min(...gain);
  for (let k = 0; k < 4; ++k) gain[k] /= smallest;

  const fields = {
    black_level_0: blackField[siteOf[0]],
    black_level_1: blackField[siteOf[1]],
    black_level_2: blackField[siteOf[2]],
    black_level_3: blackField[siteOf[3]],
    wb_gain_1: gainField(gain[siteOf[1]], 512),
    wb_gain_2: gainField(gain[siteOf[2]], 512),
    raw_column_phase: columnPhase,
    raw_row_phase: rowPhase,
    white_level: whiteLevel,
    demosaic_column_phase: 1 - columnPhase,
    demosaic_row_phase: 1 - rowPhase,
  };
  const matrixFitted = hasSequentialForm(m.cameraToSrgb);
  if (matrixFitted) {
    const { q } = fitSequential(m.cameraToSrgb);
    for (let k = 0; k < 9; ++k) fields[`colour_matrix[${k}]`] = q[k];
  }
  return {
    make: m.make,
    model: m.model,
    columns,
    rows,
    mosaic,
    // The picture: the visible width of each developed row, and the turn.
    width: m.width,
    flip: rotate ? m.flip & 7 : 0,
    pattern,
    filePattern,
    patternWarning: warning,
    bits,
    shift,
    whiteBalance,
    matrixFitted,
    scalars: { red_gain: gainField(gain[siteOf[0]], 256), blue_gain: gainField(gain[siteOf[3]], 256) },
    fields,
  };
}
