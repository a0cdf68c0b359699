// Placed after Emscripten's loader in rawdev.js: the module's API.
//
//   import { createRawdev } from "./rawdev.js";
//   const rd = await createRawdev();
//   const { data, rows, columns } = rd.demoMosaic(2);
//   const rgb = rd.develop(data, { rows, columns, sensor: 2, red_gain: 500 });
//
// The names follow the Python package: develop, demoMosaic, defaultRecord,
// defaultSettings, recordFields, recordSettings, buildRecord, curves, and
// recordLayout for the fields' ranges; cameraFrame and orientPicture map a
// camera file's sensor, as LibRaw reports it, as `rawdev develop` does. A malformed call throws a RangeError
// (a value outside what is accepted) or a TypeError (an argument of the wrong
// kind) with the library's message; a development that progress stops
// throws Cancelled.

// A development stopped by its progress function before its end; done_rows
// of total_rows output rows were developed.
export class Cancelled extends Error {
  constructor(message, done_rows, total_rows) {
    super(message);
    this.name = "Cancelled";
    this.done_rows = done_rows;
    this.total_rows = total_rows;
  }
}

// The bindings answer an error instead of throwing it (bindings.cpp).
function checked(answer) {
  if (answer instanceof Error) throw answer;
  return answer;
}

// moduleOptions go to Emscripten's loader (locateFile, wasmBinary, ...). By
// default the .wasm is the one beside this file, wherever the page or the
// worker that imports it lies.
export async function createRawdev(moduleOptions = {}) {
  const module = await createRawdevModule({
    ...(rawdevNode
      ? { wasmBinary: await rawdevNode.wasm() }
      : { locateFile: (path) => new URL(path, import.meta.url).href }),
    ...moduleOptions,
    Cancelled,
    fieldsText(fields) {
      try {
        return JSON.stringify(fields);
      } catch (error) {
        return error;
      }
    },
  });
  return Object.freeze({
    // raw: Int16Array or Uint16Array of rows x columns samples (Uint16
    // samples above 4095 read as 4095). options: rows, columns, sensor (1 or
    // 2); record (Uint8Array, object of named fields, or undefined for the
    // built-in record); red_gain, blue_gain, sharpness_mode, tone_mode,
    // exposure_gain, saturation (undefined: the sensor's built-in value);
    // progress(done_rows, total_rows), called after each band, which stops
    // the development by returning false (or 0 or ""). Returns a Uint16Array
    // of output rows x (columns - 16) x 3 samples.
    develop(raw, options) {
      // An exception from progress stops the development and leaves develop
      // in place of Cancelled; it must not cross the bindings' frames.
      let thrown = null;
      let relayed = options;
      if (typeof options?.progress === "function") {
        const progress = options.progress;
        relayed = {
          ...options,
          progress(done_rows, total_rows) {
            try {
              return progress(done_rows, total_rows);
            } catch (error) {
              thrown = { error };
              return false;
            }
          },
        };
      }
      const answer = module.develop(raw, relayed);
      if (thrown) throw thrown.error;
      return checked(answer);
    },
    // { data: Uint16Array, rows, columns }: the tool's demo mosaic.
    demoMosaic: (sensor) => checked(module.demoMosaic(sensor)),
    // The built-in record (Uint8Array) and its scalar settings.
    defaultRecord: (sensor) => checked(module.defaultRecord(sensor)),
    defaultSettings: (sensor) => checked(module.defaultSettings(sensor)),
    // The stored fields, nested, as `rawdev record show --fields` prints them.
    recordFields: (record, sensor) => checked(module.recordFields(record, sensor)),
    // The settings the pipeline decodes, as `rawdev record show` prints them,
    // for red_gain, blue_gain, sharpness_mode and tone_mode in options.
    recordSettings: (record, sensor, options) =>
      checked(module.recordSettings(record, sensor, options)),
    // Every stored field: { name, offset, low_bit, high_bit, is_signed,
    // sign_width, min, max }, in record order within each group.
    recordLayout: (sensor) => checked(module.recordLayout(sensor)),
    // A record (Uint8Array) of the named fields over base (default: the
    // built-in record), as `rawdev record build` writes it.
    buildRecord: (fields, sensor, base) =>
      checked(module.buildRecord(fields, sensor, base)),
    // Int16Arrays of 4096 entries: { luma, chroma } for sensor 1,
    // { linearise: [four], pre, post } for sensor 2, for the scalar settings
    // in options.
    curves: (record, sensor, options) =>
      checked(module.curves(record, sensor, options)),
    // A camera file's type-2 frame from what LibRaw reports (metadata, under
    // the names of the tool's CameraMetadata: raw_width, raw_height,
    // raw_pitch, top_margin, left_margin, width, height, cell, black,
    // channel_black, pattern_rows, pattern_columns, black_pattern, white,
    // as_shot, daylight, camera_to_srgb, flip, make, model, and raw, a
    // Uint16Array of the sensor's samples), for the tool's camera options
    // { white_balance, exposure, auto_bright, rotate, pattern }: { mosaic
    // (Int16Array), rows, columns, width, height, flip, sensor, record
    // (Uint8Array), scalars, fields, make, model, pattern, file_pattern,
    // warnings, white_balance, summary, report (rawdev inspect's report) }.
    // Metadata that cannot be developed throws a RangeError with the tool's
    // message.
    cameraFrame: (metadata, options) =>
      checked(module.cameraFrame(metadata, options)),
    // The developed picture (Uint16Array of rows x columns RGB triples)
    // with the first width pixels of each row kept, turned by LibRaw's
    // flip: { data, rows, columns }.
    orientPicture: (rgb, options) =>
      checked(module.orientPicture(rgb, options)),
  });
}

export default createRawdev;
