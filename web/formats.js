// Mosaic pictures in (16-bit grey PGM and PNG), 16-bit RGB PNG out, and the
// SHA-256 of developed samples. Runs in a page or a worker.

export class FormatError extends Error {}

const kMaxDimension = 32767;
const kMaxSample = 4095;

function checkGeometry(width, height) {
  if (width <= 0 || height <= 0) throw new FormatError('picture has no pixels');
  if (width > kMaxDimension || height > kMaxDimension)
    throw new FormatError(
      `picture of ${width} x ${height} pixels is too large (at most ${kMaxDimension} x ${kMaxDimension})`,
    );
}

export function pictureKind(bytes) {
  if (bytes.length >= 8 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47)
    return 'png';
  if (bytes.length >= 2 && bytes[0] === 0x50 && (bytes[1] === 0x35 || bytes[1] === 0x36)) return 'pnm';
  return null;
}

// A binary PGM of 16-bit samples; samples above 4095 read as 4095.
export function readPgm(bytes) {
  if (bytes[1] === 0x36)
    throw new FormatError('unsupported format: an RGB picture; a raw mosaic is one grey channel of 16-bit samples');
  let pos = 2;
  const tokens = [];
  while (tokens.length < 3) {
    while (pos < bytes.length && (isSpace(bytes[pos]) || bytes[pos] === 0x23)) {
      if (bytes[pos] === 0x23) while (pos < bytes.length && bytes[pos] !== 0x0a) ++pos;
      else ++pos;
    }
    let value = 0;
    const start = pos;
    // Values past 10^9 stay there: every one of them is refused.
    while (pos < bytes.length && bytes[pos] >= 0x30 && bytes[pos] <= 0x39)
      value = Math.min(value * 10 + (bytes[pos++] - 0x30), 1e9);
    if (pos === start) throw new FormatError('malformed PNM header');
    tokens.push(value);
  }
  const [width, height, maxValue] = tokens;
  if (maxValue === 0 || maxValue > 65535)
    throw new FormatError(`PNM maximum value ${maxValue} is outside 1..65535`);
  if (pos >= bytes.length || !isSpace(bytes[pos])) throw new FormatError('malformed PNM header');
  ++pos;
  checkGeometry(width, height);
  if (maxValue <= 255)
    throw new FormatError('unsupported format: 8-bit samples; a raw mosaic needs 16-bit samples');
  const count = width * height;
  if (bytes.length - pos < 2 * count)
    throw new FormatError(
      `file is truncated: ${2 * count} bytes of samples needed, ${bytes.length - pos} present`,
    );
  const data = new Uint16Array(count);
  for (let i = 0; i < count; ++i)
    data[i] = Math.min((bytes[pos + 2 * i] << 8) | bytes[pos + 2 * i + 1], kMaxSample);
  return { data, rows: height, columns: width };
}

function isSpace(b) {
  return b === 0x20 || (b >= 0x09 && b <= 0x0d);
}

function be32(bytes, at) {
  return ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
}

async function inflate(data) {
  const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

async function deflate(chunks) {
  const stream = new Blob(chunks).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// A 16-bit grey PNG (not interlaced); samples above 4095 read as 4095.
export async function readPng(bytes) {
  let pos = 8;
  let header = null;
  let ended = false;
  const idat = [];
  while (!ended) {
    // A file that ends before a chunk does or before IEND is cut short.
    if (pos + 8 > bytes.length) throw new FormatError('file is truncated');
    const length = be32(bytes, pos);
    const type = String.fromCharCode(...bytes.subarray(pos + 4, pos + 8));
    if (bytes.length - pos - 12 < length) throw new FormatError('file is truncated');
    const body = bytes.subarray(pos + 8, pos + 8 + length);
    // A critical chunk (its name starts in upper case) must be whole; an
    // ancillary one is not read.
    const crc = (crc32(bytes.subarray(pos + 4, pos + 8 + length)) ^ 0xffffffff) >>> 0;
    if (type.charCodeAt(0) < 0x61 && crc !== be32(bytes, pos + 8 + length))
      throw new FormatError(`${type}: CRC error`);
    if (type === 'IHDR') {
      if (length !== 13) throw new FormatError('malformed PNG file');
      header = { width: be32(body, 0), height: be32(body, 4), depth: body[8], colour: body[9], interlace: body[12] };
    } else if (type === 'IDAT') {
      idat.push(body);
    } else if (type === 'IEND') {
      ended = true;
    }
    pos += 12 + length;
  }
  if (!header || idat.length === 0) throw new FormatError('malformed PNG file');
  const { width, height, depth, colour, interlace } = header;
  if ((colour !== 0 && colour !== 2) || (depth !== 8 && depth !== 16))
    throw new FormatError('unsupported PNG layout (only 8-bit or 16-bit grey or RGB pictures are read)');
  if (colour === 2)
    throw new FormatError('unsupported format: an RGB picture; a raw mosaic is one grey channel of 16-bit samples');
  if (depth !== 16) throw new FormatError('unsupported format: 8-bit samples; a raw mosaic needs 16-bit samples');
  if (interlace !== 0) throw new FormatError('unsupported PNG layout (interlaced pictures are not read here)');
  checkGeometry(width, height);
  let raw;
  try {
    raw = await inflate(new Blob(idat));
  } catch {
    throw new FormatError('malformed PNG file');
  }
  const stride = 2 * width;
  if (raw.length < height * (stride + 1)) throw new FormatError('malformed PNG file');
  const data = new Uint16Array(width * height);
  let previous = new Uint8Array(stride);
  const row = new Uint8Array(stride);
  for (let r = 0; r < height; ++r) {
    const at = r * (stride + 1);
    const filter = raw[at];
    const line = raw.subarray(at + 1, at + 1 + stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= 2 ? row[i - 2] : 0;
      const b = previous[i];
      const c = i >= 2 ? previous[i - 2] : 0;
      let predictor;
      switch (filter) {
        case 0: predictor = 0; break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) >> 1; break;
        case 4: {
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default:
          throw new FormatError('malformed PNG file');
      }
      row[i] = (line[i] + predictor) & 0xff;
    }
    for (let c = 0; c < width; ++c)
      data[r * width + c] = Math.min((row[2 * c] << 8) | row[2 * c + 1], kMaxSample);
    previous = row.slice();
  }
  return { data, rows: height, columns: width };
}

// Refuses a mosaic the sensor type cannot develop, as the tool does: one
// without an output pixel, or of an odd width for type 2.
export function checkMosaic(rows, columns, sensor) {
  const [narrowest, lowest] = sensor === 1 ? [17, 4] : [18, 6];
  if (columns < narrowest || rows < lowest)
    throw new FormatError(
      `mosaic of ${columns} x ${rows} samples is too small (sensor ${sensor} needs at least ${narrowest} x ${lowest})`,
    );
  if (sensor === 2 && columns % 2 !== 0)
    throw new FormatError(`mosaic is ${columns} columns wide; sensor 2 needs an even number of columns`);
}

// A mosaic picture: 16-bit grey PGM or PNG.
export async function readMosaic(bytes) {
  const kind = pictureKind(bytes);
  if (kind === 'pnm') return readPgm(bytes);
  if (kind === 'png') return readPng(bytes);
  throw new FormatError('not a PGM or PNG file');
}

const crcTable = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(bytes, crc = 0xffffffff) {
  for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return crc;
}

function chunk(type, body) {
  const out = new Uint8Array(12 + body.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, body.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(body, 8);
  view.setUint32(8 + body.length, (crc32(out.subarray(4, 8 + body.length)) ^ 0xffffffff) >>> 0);
  return out;
}

// 12-bit RGB samples as a 16-bit RGB PNG, each scaled by bit replication
// (v << 4 | v >> 8) as the tool writes them, with an sBIT chunk of 12.
// onRows(done, total) is told how many rows are encoded.
export async function encodePng16(rgb, rows, columns, onRows = () => {}) {
  const ihdr = new Uint8Array(13);
  const view = new DataView(ihdr.buffer);
  view.setUint32(0, columns);
  view.setUint32(4, rows);
  ihdr[8] = 16;
  ihdr[9] = 2;
  const stride = 6 * columns;
  const lines = [];
  const step = Math.max(1, Math.floor((1 << 20) / stride));
  for (let r0 = 0; r0 < rows; r0 += step) {
    const n = Math.min(step, rows - r0);
    const block = new Uint8Array(n * (stride + 1));
    for (let r = 0; r < n; ++r) {
      const at = r * (stride + 1);
      block[at] = 0;
      const src = (r0 + r) * 3 * columns;
      for (let i = 0; i < 3 * columns; ++i) {
        const v = rgb[src + i];
        const w = (v << 4) | (v >> 8);
        block[at + 1 + 2 * i] = w >> 8;
        block[at + 2 + 2 * i] = w & 0xff;
      }
    }
    lines.push(block);
    onRows(r0 + n, rows);
  }
  const idat = await deflate(lines);
  const signature = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return new Blob([
    signature,
    chunk('IHDR', ihdr),
    chunk('sBIT', new Uint8Array([12, 12, 12])),
    chunk('IDAT', idat),
    chunk('IEND', new Uint8Array(0)),
  ]);
}

// SHA-256 of the samples as 16-bit little-endian words, in hex.
export async function samplesHash(samples) {
  let bytes = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
  if (new Uint8Array(new Uint16Array([1]).buffer)[0] !== 1) {
    bytes = new Uint8Array(samples.length * 2);
    const view = new DataView(bytes.buffer);
    samples.forEach((v, i) => view.setUint16(2 * i, v, true));
  }
  const digest = await crypto.subtle.digest('SHA-256', bytes);
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}
