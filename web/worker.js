// Develops frames off the page's thread, and reads the files the page
// opens. The page sends the frame once, then develop and export requests,
// each with a generation number; when the page's shared generation counter
// moves on, the running development's progress returns false and the
// development stops. Progress goes back to the page as it is reported.
import { Cancelled, createRawdev } from './rawdev.js';
import { FormatError, encodePng16, pictureKind, readMosaic, samplesHash } from './formats.js';
import { readCameraFile } from './camera-reader.js';
import { isGreyTiffMosaic } from './camera.js';

const ready = createRawdev();
let frame = null;
// What LibRaw reported of the last camera file opened, to map it again with
// other options.
let camera = null;
let generation = null;

const current = (gen) => !generation || Atomics.load(generation, 0) === gen;

// The camera file's frame, mapped by the module as the tool maps it.
async function cameraFrame(metadata, options) {
  const rd = await ready;
  const { mosaic, ...frame } = rd.cameraFrame(metadata, options);
  return { kind: 'camera', ...frame, data: mosaic, transfer: [mosaic.buffer] };
}

// 8-bit RGBA for the page's canvas: the top eight of the twelve bits.
function displayPixels(rgb) {
  const rgba = new Uint8ClampedArray((rgb.length / 3) * 4);
  for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
    rgba[j] = rgb[i] >> 4;
    rgba[j + 1] = rgb[i + 1] >> 4;
    rgba[j + 2] = rgb[i + 2] >> 4;
    rgba[j + 3] = 255;
  }
  return rgba;
}

// The current frame's picture developed for the request: {rgb, rows,
// columns}. Throws Cancelled when a newer request stopped it.
function developFrame(rd, request) {
  const rgb = rd.develop(frame.data, {
    rows: frame.rows,
    columns: frame.columns,
    sensor: frame.sensor,
    ...(request.record ? { record: request.record } : {}),
    ...request.scalars,
    progress(done, total) {
      postMessage({ id: request.id, progress: { stage: 'developing', done, total } });
      return current(request.gen);
    },
  });
  const columns = frame.columns - 16;
  if (frame.width === columns && frame.flip === 0) return { rgb, rows: rgb.length / 3 / columns, columns };
  const { data, rows, columns: turnedColumns } = rd.orientPicture(rgb, {
    rows: rgb.length / 3 / columns,
    columns,
    width: frame.width,
    flip: frame.flip,
  });
  return { rgb: data, rows, columns: turnedColumns };
}

const handlers = {
  async init(request) {
    generation = request.generation ?? null;
    await ready;
    return {};
  },

  async frame(request) {
    const { data, rows, columns, sensor, width = columns - 16, flip = 0 } = request;
    frame = { data, rows, columns, sensor, width, flip };
    return {};
  },

  async develop(request) {
    const rd = await ready;
    if (!current(request.gen)) return { cancelled: true, done: 0 };
    const start = performance.now();
    let picture;
    try {
      picture = developFrame(rd, request);
    } catch (error) {
      if (error instanceof Cancelled) return { cancelled: true, done: error.done_rows };
      throw error;
    }
    const ms = performance.now() - start;
    const hash = await samplesHash(picture.rgb);
    const rgba = displayPixels(picture.rgb);
    return { rgba, rows: picture.rows, columns: picture.columns, ms, hash, transfer: [rgba.buffer] };
  },

  // A file's frame: a mosaic picture, or a camera file and what its
  // metadata gives the record and the scalars (mapped with the tool's
  // default options).
  async open(request) {
    const bytes = request.bytes;
    if (bytes.length === 0) throw new FormatError('the file is empty');
    if (pictureKind(bytes)) return { kind: 'mosaic', ...(await readMosaic(bytes)) };
    if (isGreyTiffMosaic(bytes))
      throw new FormatError('a 16-bit grey TIFF mosaic, which the page does not read; save it as PGM or PNG');
    const read = await readCameraFile(bytes);
    const mapped = await cameraFrame(read, {});
    camera = read;
    return mapped;
  },

  // The last camera file opened, mapped with the tool's camera options
  // {white_balance, exposure, auto_bright, rotate, pattern}.
  async remap(request) {
    return cameraFrame(camera, request.options);
  },

  async curves(request) {
    const rd = await ready;
    return { curves: rd.curves(request.record, request.sensor, request.scalars) };
  },

  // The record of these fields over the base record (the built-in one when
  // none is given), and its fields as the record stores them.
  async build(request) {
    const rd = await ready;
    const record = rd.buildRecord(request.fields, request.sensor, request.base);
    return { record, fields: rd.recordFields(record, request.sensor) };
  },

  // A record file: the fields of a .json file over the base record, or a
  // whole record of the sensor's size; and its fields.
  async record(request) {
    const rd = await ready;
    const { bytes, json, sensor, base } = request;
    let record;
    if (json) {
      let fields;
      try {
        fields = JSON.parse(new TextDecoder().decode(bytes));
      } catch (error) {
        throw new FormatError(`malformed JSON: ${error.message.replace(/\s+/g, ' ')}`);
      }
      record = rd.buildRecord(fields, sensor, base);
    } else {
      const size = rd.defaultRecord(sensor).length;
      if (bytes.length !== size)
        throw new FormatError(`the record has ${bytes.length} bytes; a sensor ${sensor} record has ${size}`);
      record = bytes;
    }
    return { record, fields: rd.recordFields(record, sensor) };
  },

  async defaults(request) {
    const rd = await ready;
    const record = rd.defaultRecord(request.sensor);
    const layout = {};
    for (const { name, min, max } of rd.recordLayout(request.sensor)) layout[name] = { min, max };
    return {
      record,
      fields: rd.recordFields(record, request.sensor),
      settings: rd.defaultSettings(request.sensor),
      layout,
    };
  },

  async demo(request) {
    const rd = await ready;
    const mosaic = rd.demoMosaic(request.sensor);
    return { data: mosaic.data, rows: mosaic.rows, columns: mosaic.columns };
  },

  async export(request) {
    const rd = await ready;
    let picture;
    try {
      picture = developFrame(rd, request);
    } catch (error) {
      if (error instanceof Cancelled) return { cancelled: true };
      throw error;
    }
    const png = await encodePng16(picture.rgb, picture.rows, picture.columns, (done, total) =>
      postMessage({ id: request.id, progress: { stage: 'encoding', done, total } }),
    );
    if (!current(request.gen)) return { cancelled: true };
    return { png };
  },
};

onmessage = async ({ data: request }) => {
  try {
    const { transfer = [], ...result } = await handlers[request.type](request);
    postMessage({ id: request.id, result }, transfer);
  } catch (error) {
    postMessage({ id: request.id, error: String(error?.message ?? error) });
  }
};
