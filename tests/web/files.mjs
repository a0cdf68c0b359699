// Small input files for the page's tests: 16-bit grey PGM and PNG mosaics
// and uncompressed CFA DNGs, written here so that the tests need no sample
// files; and readers for what the tool writes (16-bit PPM, PNG).
import { deflateSync, inflateSync } from 'node:zlib';
import { createHash } from 'node:crypto';

export function pgm16(columns, rows, sample) {
  const header = Buffer.from(`P5\n${columns} ${rows}\n65535\n`);
  const body = Buffer.alloc(2 * columns * rows);
  for (let r = 0; r < rows; ++r) for (let c = 0; c < columns; ++c) body.writeUInt16BE(sample(r, c), 2 * (r * columns + c));
  return Buffer.concat([header, body]);
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const b of bytes) crc = crcTable[(crc ^ b) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

function pngChunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

// A 16-bit grey PNG whose rows use every filter type in turn, so that a
// reader's unfiltering is exercised.
export function png16(columns, rows, sample) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(columns, 0);
  ihdr.writeUInt32BE(rows, 4);
  ihdr[8] = 16;
  ihdr[9] = 0;
  const stride = 2 * columns;
  const raw = Buffer.alloc(rows * (stride + 1));
  let previous = Buffer.alloc(stride);
  for (let r = 0; r < rows; ++r) {
    const line = Buffer.alloc(stride);
    for (let c = 0; c < columns; ++c) line.writeUInt16BE(sample(r, c), 2 * c);
    const filter = r % 5;
    raw[r * (stride + 1)] = filter;
    for (let i = 0; i < stride; ++i) {
      const a = i >= 2 ? line[i - 2] : 0;
      const b = previous[i];
      const c = i >= 2 ? previous[i - 2] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter];
      raw[r * (stride + 1) + 1 + i] = (line[i] - predictor) & 0xff;
    }
    previous = line;
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', ihdr),
    pngChunk('IDAT', deflateSync(raw)),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

// An uncompressed 16-bit CFA DNG of the whole sensor, as cameras write them:
// cfa gives the colours of the 2 x 2 cell at the origin (0 red, 1 green,
// 2 blue), black one level or the four of the cell's sites, orientation the
// TIFF Orientation tag; camera false writes a plain 16-bit grey TIFF of the
// samples instead.
export function dng({
  columns = 64,
  rows = 48,
  sample,
  cfa = [0, 1, 1, 2],
  black = 256,
  white = 16383,
  neutral = [0.5, 1, 0.625],
  colourMatrix = [1.0, -0.3, -0.1, -0.4, 1.3, 0.1, -0.05, 0.2, 0.6],
  make = 'Acme',
  model = 'Test 1',
  orientation = 1,
  camera = true,
}) {
  const entries = [];
  const extra = [];
  const SHORT = 3, LONG = 4, BYTE = 1, ASCII = 2, RATIONAL = 5, SRATIONAL = 10;
  const sizes = { [BYTE]: 1, [ASCII]: 1, [SHORT]: 2, [LONG]: 4, [RATIONAL]: 8, [SRATIONAL]: 8 };
  const tag = (id, type, values) => entries.push({ id, type, values });
  const text = (s) => [...Buffer.from(`${s}\0`, 'latin1')];
  const rational = (vs) => vs.flatMap((v) => [Math.round(v * 10000), 10000]);
  const stripBytes = 2 * columns * rows;
  tag(254, LONG, [0]);
  tag(256, LONG, [columns]);
  tag(257, LONG, [rows]);
  tag(258, SHORT, [16]);
  tag(259, SHORT, [1]);
  tag(262, SHORT, [camera ? 32803 : 1]);
  tag(271, ASCII, text(make));
  tag(272, ASCII, text(model));
  tag(273, LONG, [0]); // strip offset, filled in below
  tag(274, SHORT, [orientation]);
  tag(277, SHORT, [1]);
  tag(278, LONG, [rows]);
  tag(279, LONG, [stripBytes]);
  tag(284, SHORT, [1]);
  if (camera) {
    tag(33421, SHORT, [2, 2]);
    tag(33422, BYTE, cfa);
    tag(50706, BYTE, [1, 4, 0, 0]);
    tag(50708, ASCII, text(`${make} ${model}`));
    if (Array.isArray(black)) tag(50713, SHORT, [2, 2]);
    tag(50714, RATIONAL, rational(Array.isArray(black) ? black : [black]));
    tag(50717, LONG, [white]);
    tag(50721, SRATIONAL, rational(colourMatrix));
    tag(50728, RATIONAL, rational(neutral));
    tag(50778, SHORT, [21]);
  }
  const ifdSize = 2 + 12 * entries.length + 4;
  let dataAt = 8 + ifdSize;
  const ifd = Buffer.alloc(ifdSize);
  ifd.writeUInt16LE(entries.length, 0);
  const encode = (type, values) => {
    const bytes = Buffer.alloc(sizes[type] * (type === RATIONAL || type === SRATIONAL ? values.length / 2 : values.length));
    values.forEach((v, i) => {
      if (type === BYTE || type === ASCII) bytes[i] = v;
      else if (type === SHORT) bytes.writeUInt16LE(v, 2 * i);
      else if (type === LONG || type === RATIONAL) bytes.writeUInt32LE(v >>> 0, 4 * i);
      else bytes.writeInt32LE(v, 4 * i);
    });
    return bytes;
  };
  const blobs = entries.map((e) => encode(e.type, e.values));
  const outside = blobs.reduce((n, b) => n + (b.length > 4 ? b.length + (b.length & 1) : 0), 0);
  const stripAt = dataAt + outside;
  entries.find((e) => e.id === 273).values = [stripAt];
  blobs[entries.findIndex((e) => e.id === 273)] = encode(LONG, [stripAt]);
  entries.forEach((e, k) => {
    const at = 2 + 12 * k;
    const blob = blobs[k];
    ifd.writeUInt16LE(e.id, at);
    ifd.writeUInt16LE(e.type, at + 2);
    ifd.writeUInt32LE(e.type === RATIONAL || e.type === SRATIONAL ? e.values.length / 2 : e.values.length, at + 4);
    if (blob.length <= 4) {
      blob.copy(ifd, at + 8);
    } else {
      ifd.writeUInt32LE(dataAt, at + 8);
      const padded = Buffer.alloc(blob.length + (blob.length & 1));
      blob.copy(padded);
      extra.push(padded);
      dataAt += padded.length;
    }
  });
  const strip = Buffer.alloc(stripBytes);
  for (let r = 0; r < rows; ++r) for (let c = 0; c < columns; ++c) strip.writeUInt16LE(sample(r, c), 2 * (r * columns + c));
  const header = Buffer.from([0x49, 0x49, 42, 0, 8, 0, 0, 0]);
  return Buffer.concat([header, ifd, ...extra, strip]);
}

// The samples of a 16-bit binary PPM, as host-order 16-bit words.
export function ppmSamples(bytes) {
  const text = bytes.subarray(0, 64).toString('latin1');
  const match = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(text);
  if (!match || Number(match[3]) < 256) throw new Error('not a 16-bit PPM');
  const at = match[0].length;
  const count = 3 * Number(match[1]) * Number(match[2]);
  const samples = new Uint16Array(count);
  for (let i = 0; i < count; ++i) samples[i] = bytes.readUInt16BE(at + 2 * i);
  return { columns: Number(match[1]), rows: Number(match[2]), samples };
}

// The header and samples of a 16-bit RGB PNG of unfiltered or Sub-filtered
// rows, as host-order 16-bit words.
export function png16Samples(bytes) {
  let pos = 8;
  let header;
  const idat = [];
  while (pos < bytes.length) {
    const length = bytes.readUInt32BE(pos);
    const type = bytes.toString('latin1', pos + 4, pos + 8);
    const body = bytes.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') header = { columns: body.readUInt32BE(0), rows: body.readUInt32BE(4), depth: body[8], colour: body[9] };
    if (type === 'IDAT') idat.push(body);
    pos += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = 6 * header.columns;
  const samples = new Uint16Array(3 * header.columns * header.rows);
  const line = Buffer.alloc(stride);
  for (let r = 0; r < header.rows; ++r) {
    const at = r * (stride + 1);
    const filter = raw[at];
    if (filter > 1) throw new Error(`PNG filter ${filter} is not read here`);
    for (let i = 0; i < stride; ++i) line[i] = (raw[at + 1 + i] + (filter === 1 && i >= 6 ? line[i - 6] : 0)) & 0xff;
    for (let i = 0; i < 3 * header.columns; ++i) samples[r * 3 * header.columns + i] = line.readUInt16BE(2 * i);
  }
  return { ...header, samples };
}

// SHA-256 of 16-bit samples written little-endian, in hex.
export function samplesHash(samples) {
  const bytes = Buffer.alloc(2 * samples.length);
  samples.forEach((v, i) => bytes.writeUInt16LE(v, 2 * i));
  return createHash('sha256').update(bytes).digest('hex');
}
