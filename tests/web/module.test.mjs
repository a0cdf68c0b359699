// The WebAssembly module under Node against the release build's rawdev tool:
// the same pictures, mosaics and records, and the checked API's refusals.
// RAWDEV_WEB_MODULE and RAWDEV_TOOL override where the module and the tool
// are looked for (default: out/web/rawdev.js and build/release/tools/rawdev).
//
//   node --test tests/web/
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { dng } from "./files.mjs";

const root = fileURLToPath(new URL("../..", import.meta.url));
const modulePath = process.env.RAWDEV_WEB_MODULE ?? join(root, "out/web/rawdev.js");
const toolPath = process.env.RAWDEV_TOOL ?? join(root, "build/release/tools/rawdev");
for (const [path, how] of [
  [modulePath, "run scripts/web.sh build or set RAWDEV_WEB_MODULE"],
  [toolPath, "build the release preset or set RAWDEV_TOOL"],
]) {
  if (!existsSync(path)) throw new Error(`${path} is missing: ${how}`);
}
const { createRawdev, Cancelled } = await import(modulePath);

let rd;
let work;
before(async () => {
  rd = await createRawdev();
  work = mkdtempSync(join(tmpdir(), "rawdev-web-"));
});
after(() => rmSync(work, { recursive: true, force: true }));

function tool(...args) {
  return execFileSync(toolPath, args, { encoding: "utf8" });
}

// A 16-bit binary PNM's samples, big-endian after the header.
function readPnm(path) {
  const bytes = readFileSync(path);
  let offset = 0;
  const fields = [];
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(bytes[offset]))) ++offset;
    const start = offset;
    while (!/\s/.test(String.fromCharCode(bytes[offset]))) ++offset;
    fields.push(bytes.toString("latin1", start, offset));
  }
  const [, columns, rows] = fields.map(Number);
  const samples = new Uint16Array((bytes.length - offset - 1) / 2);
  for (let i = 0; i < samples.length; ++i) samples[i] = bytes.readUInt16BE(offset + 1 + 2 * i);
  return { samples, rows, columns };
}

function writePgm(path, samples, rows, columns) {
  const header = Buffer.from(`P5\n${columns} ${rows}\n4095\n`, "latin1");
  const body = Buffer.alloc(2 * rows * columns);
  for (let i = 0; i < rows * columns; ++i) body.writeUInt16BE(samples[i], 2 * i);
  writeFileSync(path, Buffer.concat([header, body]));
}

// The tool's picture of a mosaic, its 12-bit samples unscaled.
function toolPicture(mosaic, sensor, args = []) {
  const input = join(work, "in.pgm");
  const output = join(work, "out.ppm");
  writePgm(input, mosaic.data, mosaic.rows, mosaic.columns);
  tool("develop", input, "--sensor", String(sensor), "-o", output, "--keep-12bit", "-q", ...args);
  return readPnm(output).samples;
}

function sameSamples(actual, expected) {
  assert.equal(actual.length, expected.length);
  assert.ok(Buffer.from(actual.buffer).equals(Buffer.from(expected.buffer)), "samples differ");
}

describe("develop", () => {
  // Settings as develop takes them and as the tool's options give them.
  const cases = [
    { name: "type 1 built-in", sensor: 1, options: {}, args: [] },
    { name: "type 2 built-in", sensor: 2, options: {}, args: [] },
    {
      name: "type 1 modes and gains",
      sensor: 1,
      options: { sharpness_mode: 1, tone_mode: 2, red_gain: 150, saturation: 90 },
      args: ["--sharpness-mode", "1", "--tone-mode", "2", "--red-gain", "150", "--saturation", "90"],
    },
    {
      name: "type 2 gains and exposure",
      sensor: 2,
      options: { red_gain: 600, blue_gain: 300, exposure_gain: 300, tone_mode: 3 },
      args: ["--red-gain", "600", "--blue-gain", "300", "--exposure-gain", "300", "--tone-mode", "3"],
    },
  ];
  for (const c of cases) {
    test(`${c.name} develops the tool's samples`, () => {
      const mosaic = rd.demoMosaic(c.sensor);
      const rgb = rd.develop(mosaic.data, {
        rows: mosaic.rows,
        columns: mosaic.columns,
        sensor: c.sensor,
        ...c.options,
      });
      assert.ok(rgb instanceof Uint16Array);
      assert.equal(rgb.length, (mosaic.rows - (c.sensor === 1 ? 3 : 5)) * (mosaic.columns - 16) * 3);
      sameSamples(rgb, toolPicture(mosaic, c.sensor, c.args));
    });
  }

  test("an edited record develops as the tool's --params, as bytes and as named fields", () => {
    const fields = { black_level_0: 40, "tone_preset[1].tone_strength": 3 };
    const mosaic = rd.demoMosaic(2);
    const frame = { rows: mosaic.rows, columns: mosaic.columns, sensor: 2, tone_mode: 1 };
    const jsonPath = join(work, "edited.json");
    writeFileSync(jsonPath, JSON.stringify(fields));
    const expected = toolPicture(mosaic, 2, ["--params", jsonPath, "--tone-mode", "1"]);
    const record = rd.buildRecord(fields, 2);
    sameSamples(rd.develop(mosaic.data, { ...frame, record }), expected);
    sameSamples(rd.develop(mosaic.data, { ...frame, record: fields }), expected);
    const builtIn = rd.develop(mosaic.data, frame);
    assert.ok(!Buffer.from(builtIn.buffer).equals(Buffer.from(expected.buffer)));
  });

  test("Int16Array and Uint16Array frames of 12-bit samples develop alike", () => {
    const mosaic = rd.demoMosaic(1);
    const options = { rows: mosaic.rows, columns: mosaic.columns, sensor: 1 };
    sameSamples(rd.develop(new Int16Array(mosaic.data.buffer), options), rd.develop(mosaic.data, options));
  });

  test("Uint16 samples above 4095 read as 4095; Int16 samples are the C API's", () => {
    const rows = 24;
    const columns = 40;
    const high = new Uint16Array(rows * columns).map((_, i) => (i % 7 === 0 ? 4096 + 997 * i : i % 4096));
    const clamped = high.map((v) => Math.min(v, 4095));
    const options = { rows, columns, sensor: 2 };
    sameSamples(rd.develop(high, options), rd.develop(clamped, options));
    const signed = rd.develop(new Int16Array(high.buffer), options);
    assert.ok(!Buffer.from(signed.buffer).equals(Buffer.from(rd.develop(clamped, options).buffer)));
  });

  test("a longer frame than rows x columns develops its first rows", () => {
    const mosaic = rd.demoMosaic(2);
    const rows = 40;
    const options = { rows, columns: mosaic.columns, sensor: 2 };
    const part = mosaic.data.slice(0, rows * mosaic.columns);
    sameSamples(rd.develop(mosaic.data, options), rd.develop(part, options));
  });
});

describe("progress", () => {
  const mosaic = { rows: 65, columns: 64, data: new Uint16Array(65 * 64).fill(1000) };
  const options = { rows: mosaic.rows, columns: mosaic.columns, sensor: 2 };

  test("is called after each band with the rows done; undefined goes on", () => {
    const calls = [];
    const rgb = rd.develop(mosaic.data, { ...options, progress: (done, total) => void calls.push([done, total]) });
    assert.deepEqual(calls.at(-1), [60, 60]);
    assert.ok(calls.every(([done], k) => k === 0 || done > calls[k - 1][0]));
    sameSamples(rgb, rd.develop(mosaic.data, options));
  });

  test("returning false stops the development with Cancelled", () => {
    assert.throws(
      () => rd.develop(mosaic.data, { ...options, progress: (done) => done < 20 }),
      (e) =>
        e instanceof Cancelled &&
        e.message === "cancelled after 20 of 60 rows" &&
        e.done_rows === 20 &&
        e.total_rows === 60,
    );
  });

  test("an exception it throws leaves develop, and the module goes on", () => {
    const failure = new Error("stop here");
    assert.throws(
      () =>
        rd.develop(mosaic.data, {
          ...options,
          progress: () => {
            throw failure;
          },
        }),
      (e) => e === failure,
    );
    sameSamples(rd.develop(mosaic.data, options), rd.develop(mosaic.data, options));
  });
});

describe("malformed calls", () => {
  const raw = new Uint16Array(32 * 40);
  const frame = { rows: 32, columns: 40, sensor: 1 };
  const cases = [
    [() => rd.develop(raw, { ...frame, columns: 12 }), RangeError, "columns must be 17..32767, got 12"],
    [() => rd.develop(raw, { ...frame, sensor: 3 }), RangeError, "sensor type must be 1 or 2, got 3"],
    [() => rd.develop(raw, { ...frame, sensor: 2, columns: 39 }), RangeError, "columns must be even for type 2, got 39"],
    [() => rd.develop(raw, { ...frame, rows: 3 }), RangeError, "rows must be 4..32767 for type 1, got 3"],
    [() => rd.develop(raw, { ...frame, rows: 40 }), RangeError, "raw frame holds 1280 samples, needs 1600"],
    [() => rd.develop(raw, { ...frame, record: new Uint8Array(10) }), RangeError, "record holds 10 bytes, type 1 needs 656"],
    [() => rd.develop(raw, { ...frame, red_gain: 1.5 }), RangeError, "red_gain must be an integer, got 1.5"],
    [() => rd.develop(raw, { ...frame, saturation: 2 ** 31 }), RangeError, "saturation must be a 32-bit integer, got 2147483648"],
    [() => rd.develop(raw, { ...frame, tone_mode: "1" }), TypeError, "tone_mode must be an integer, not string"],
    [() => rd.develop(raw, { ...frame, redGain: 1 }), TypeError, 'unknown option "redGain"'],
    [() => rd.develop(raw, { columns: 40, sensor: 1 }), TypeError, "rows must be an integer, not undefined"],
    [() => rd.develop(raw), TypeError, "options must be an object, not undefined"],
    [() => rd.develop(new Float32Array(1280), frame), TypeError, "raw must be an Int16Array or Uint16Array, not Float32Array"],
    [() => rd.develop(raw, { ...frame, record: [1, 2] }), TypeError, "fields must be an object of named fields, not Array"],
    [() => rd.develop(raw, { ...frame, record: "x" }), TypeError, "record must be a Uint8Array, an object of named fields or undefined, not string"],
    [() => rd.develop(raw, { ...frame, progress: 1 }), TypeError, "progress must be a function or undefined, not number"],
    [() => rd.demoMosaic(0), RangeError, "sensor type must be 1 or 2, got 0"],
    [() => rd.recordFields(new Uint8Array(655), 1), RangeError, "the record has 655 bytes; a type-1 record has 656"],
    [() => rd.buildRecord({ no_such_field: 3 }, 1), RangeError, 'unknown type-1 field "no_such_field"; did you mean "column_phase"?'],
    [() => rd.buildRecord({ sep_luma_mode: "a" }, 1), RangeError, 'field "sep_luma_mode" needs an integer, not "a"'],
    [() => rd.buildRecord(null, 1), TypeError, "fields must be an object of named fields, not null"],
    [() => rd.buildRecord({ big: 1n }, 1), TypeError, "fields: Do not know how to serialize a BigInt"],
    [() => rd.buildRecord({}, 1, new Uint16Array(4)), TypeError, "base must be a Uint8Array or undefined, not Uint16Array"],
    [() => rd.curves(new Uint8Array(100), 2), RangeError, "record holds 100 bytes, type 2 needs 1536"],
    [() => rd.curves(undefined, 1, { saturation: "high" }), TypeError, "saturation must be an integer, not string"],
    [() => rd.recordSettings(undefined, 1, { exposure_gain: 1 }), TypeError, 'unknown setting "exposure_gain"'],
  ];
  // cameraFrame: what LibRaw reports of a 40 x 30 RGGB sensor, and the
  // tool's camera options.
  const sensor = {
    raw_width: 40,
    raw_height: 30,
    width: 40,
    height: 30,
    cell: [0, 1, 3, 2],
    black: 256,
    white: 16383,
    raw: new Uint16Array(1200).fill(3000),
  };
  cases.push(
    [() => rd.cameraFrame({ ...sensor, width: 0 }), RangeError, "the visible area of the sensor is empty"],
    [() => rd.cameraFrame({ ...sensor, height: 1 }), RangeError, "visible area of 40 x 1 sites is too small (at least 2 x 2)"],
    [() => rd.cameraFrame({ ...sensor, left_margin: 2 }), RangeError, "the visible area lies outside the sensor's samples"],
    [() => rd.cameraFrame({ ...sensor, black: 16383 }), RangeError, "black level 16383 is not below the white level 16383"],
    [() => rd.cameraFrame({ ...sensor, cell: [0, 1, 0, 2] }), RangeError, "2 x 2 pattern without one red, two green and one blue site; only 2 x 2 Bayer mosaics are developed"],
    [() => rd.cameraFrame({ ...sensor, pattern_rows: 2, pattern_columns: 2, black_pattern: [1, 2] }), RangeError, "malformed black-level pattern"],
    [() => rd.cameraFrame(sensor, { pattern: "RGBG" }), RangeError, "pattern RGBG is not one of RGGB, BGGR, GRBG and GBRG"],
    [() => rd.cameraFrame(sensor, { white_balance: "sunny" }), RangeError, 'white_balance must be "as-shot", "auto", "daylight", "R,G,B" or three positive multipliers, got "sunny"'],
    [() => rd.cameraFrame(sensor, { white_balance: [2, 0, 1] }), RangeError, 'white_balance must be "as-shot", "auto", "daylight", "R,G,B" or three positive multipliers, got 2,0,1'],
    [() => rd.cameraFrame(sensor, { white_balance: 2 }), TypeError, 'white_balance must be "as-shot", "auto", "daylight", "R,G,B" or three positive multipliers, got number'],
    [() => rd.cameraFrame(sensor, { exposure: 9 }), RangeError, "exposure must be -8..8 EV, got 9"],
    [() => rd.cameraFrame(sensor, { exposure: "1" }), TypeError, "exposure must be a number, not string"],
    [() => rd.cameraFrame(sensor, { auto_bright: 1 }), TypeError, "auto_bright must be true or false, not number"],
    [() => rd.cameraFrame(sensor, { exposure_ev: 1 }), TypeError, 'unknown option "exposure_ev"'],
    [() => rd.cameraFrame({ ...sensor, rawWidth: 40 }), TypeError, 'unknown metadata field "rawWidth"'],
    [() => rd.cameraFrame({ ...sensor, raw: undefined }), TypeError, "metadata.raw must be a Uint16Array, not undefined"],
    [() => rd.cameraFrame({ ...sensor, raw: new Uint16Array(1199) }), RangeError, "metadata.raw holds 1199 samples, fewer than raw_pitch x raw_height = 1200"],
    [() => rd.cameraFrame({ ...sensor, raw_pitch: 39 }), RangeError, "metadata: raw_width and raw_height must not be negative, nor raw_pitch below raw_width"],
    [() => rd.cameraFrame({ ...sensor, cell: [0, 1, 2] }), RangeError, "metadata.cell must hold 4 entries, not 3"],
    [() => rd.cameraFrame({ ...sensor, camera_to_srgb: [[1, 0, 0], [0, 1, 0], [0, 0, "1"]] }), TypeError, "metadata.camera_to_srgb[2][2] must be a number, not string"],
    [() => rd.cameraFrame({ ...sensor, black: -1 }), RangeError, "metadata.black must be an integer in 0..4294967295, got -1"],
    [() => rd.cameraFrame(null), TypeError, "metadata must be an object, not null"],
    [() => rd.orientPicture(new Uint16Array(18), { rows: 2, columns: 3, flip: 8 }), RangeError, "flip must be 0..7, got 8"],
    [() => rd.orientPicture(new Uint16Array(18), { rows: 2, columns: 4 }), RangeError, "rgb holds 18 samples, not rows x columns x 3 = 24"],
    [() => rd.orientPicture(new Uint16Array(18), { rows: 2, columns: 3, width: 4 }), RangeError, "rows, columns and width must not be negative, nor width above columns"],
  );
  for (const [call, errorClass, message] of cases) {
    test(`${call.toString().replace(/^\(\) => rd\./, "")} throws ${errorClass.name}`, () => {
      assert.throws(call, (e) => {
        assert.equal(e.constructor, errorClass);
        assert.equal(e.message, message);
        return true;
      });
    });
  }
});

describe("camera files", () => {
  // The cell's colours as LibRaw numbers them (the green on red's row is 1,
  // the other 3).
  const cellOf = (pattern) => {
    const redRow = pattern.indexOf("R") >> 1;
    return [...pattern].map((c, k) => ({ R: 0, B: 2 })[c] ?? ((k >> 1) === redRow ? 1 : 3));
  };
  const sample = (r, c) => 300 + ((r * 37 + c * 91 + ((r & 1) * 2 + (c & 1)) * 1500) % 3000);

  // What LibRaw reports of a synthetic DNG of the whole sensor, from the
  // samples written and the tool's report of the file (its matrix and
  // multipliers as LibRaw derived them).
  function metadataOf(columns, rows, orientation, report) {
    const raw = new Uint16Array(rows * columns);
    for (let r = 0; r < rows; ++r) for (let c = 0; c < columns; ++c) raw[r * columns + c] = sample(r, c);
    const { balance } = report;
    return {
      make: report.camera.make,
      model: report.camera.model,
      raw_width: columns,
      raw_height: rows,
      width: columns,
      height: rows,
      cell: cellOf(report.mosaic.file_pattern),
      black: report.mosaic.black[0],
      white: report.mosaic.white,
      as_shot: [...balance, balance[1]],
      camera_to_srgb: report.colour_matrix.camera_to_srgb,
      flip: { 1: 0, 3: 3, 6: 6, 8: 5 }[orientation],
      raw,
    };
  }

  const cases = [
    { name: "the tool's defaults", options: {}, args: [] },
    { name: "grey world", options: { white_balance: "auto" }, args: ["--white-balance", "auto"] },
    { name: "multipliers", options: { white_balance: [1.5, 1, 2] }, args: ["--white-balance", "1.5,1,2"] },
    { name: "exposure without brightening", options: { exposure: -0.6, auto_bright: false }, args: ["--exposure", "-0.6", "--no-auto-bright"] },
    { name: "a pattern over the tag", options: { pattern: "GRBG" }, args: ["--pattern", "GRBG"] },
    { name: "a quarter turn", orientation: 6, options: {}, args: [] },
    { name: "a quarter turn kept", orientation: 6, options: { rotate: false }, args: ["--no-rotate"] },
  ];
  for (const { name, orientation = 1, options, args } of cases) {
    test(`${name}: the frame, its report and its picture are the tool's`, () => {
      const [columns, rows] = [45, 30];
      const path = join(work, "camera.dng");
      writeFileSync(path, dng({ columns, rows, sample, orientation }));
      const record = join(work, "camera.rec");
      const report = JSON.parse(tool("inspect", path, "--write-record", record, ...args));
      const plain = JSON.parse(tool("inspect", path));
      const frame = rd.cameraFrame(metadataOf(columns, rows, orientation, plain), options);
      assert.deepEqual(frame.report, report);
      assert.deepEqual(frame.record, new Uint8Array(readFileSync(record)));
      assert.deepEqual(frame.scalars, report.scalars);
      assert.equal(frame.mosaic.length, frame.rows * frame.columns);
      assert.deepEqual(rd.buildRecord(frame.fields, 2), frame.record);
      const developed = rd.develop(frame.mosaic, { rows: frame.rows, columns: frame.columns, sensor: 2, record: frame.record, ...frame.scalars });
      const picture = rd.orientPicture(developed, { rows: frame.height, columns: frame.columns - 16, width: frame.width, flip: frame.flip });
      const output = join(work, "camera.ppm");
      tool("develop", path, "-o", output, "--keep-12bit", "-q", ...args);
      const expected = readPnm(output);
      assert.deepEqual([picture.rows, picture.columns], [expected.rows, expected.columns]);
      sameSamples(picture.data, expected.samples);
    });
  }
});

describe("records and the demo", () => {
  test("the demo mosaics are the tool's", () => {
    tool("demo", "-q", "-o", join(work, "demo"), "--write-mosaics", work, "--write-records", work);
    for (const sensor of [1, 2]) {
      const mosaic = rd.demoMosaic(sensor);
      const pgm = readPnm(join(work, `demo-type${sensor}.pgm`));
      assert.deepEqual([mosaic.rows, mosaic.columns], [pgm.rows, pgm.columns]);
      sameSamples(mosaic.data, pgm.samples);
      assert.ok(Buffer.from(rd.defaultRecord(sensor)).equals(readFileSync(join(work, `default-type${sensor}.rec`))));
    }
  });

  test("recordFields prints as `rawdev record show --fields`, and buildRecord writes as `rawdev record build`", () => {
    for (const sensor of [1, 2]) {
      const recordPath = join(work, `default-type${sensor}.rec`);
      writeFileSync(recordPath, rd.defaultRecord(sensor));
      const fields = rd.recordFields(undefined, sensor);
      assert.deepEqual(fields, JSON.parse(tool("record", "show", "--fields", "--sensor", String(sensor), recordPath)));
      // The first field of the layout moved within its range.
      const first = rd.recordLayout(sensor)[0];
      const value = first.min === fields[first.name] ? first.max : first.min;
      const edit = { [first.name]: value };
      const jsonPath = join(work, "fields.json");
      const builtPath = join(work, "built.rec");
      writeFileSync(jsonPath, JSON.stringify(edit));
      tool("record", "build", "--sensor", String(sensor), "-o", builtPath, jsonPath);
      const built = rd.buildRecord(edit, sensor);
      assert.ok(Buffer.from(built).equals(readFileSync(builtPath)));
      assert.equal(rd.recordFields(built, sensor)[first.name], value);
      assert.ok(Buffer.from(rd.buildRecord(fields, sensor)).equals(Buffer.from(rd.defaultRecord(sensor))));
    }
  });

  test("recordSettings are what `rawdev record show` prints for the same settings", () => {
    const path = join(work, "default-type2.rec");
    writeFileSync(path, rd.defaultRecord(2));
    assert.deepEqual(
      rd.recordSettings(undefined, 2, { tone_mode: 2, red_gain: 500 }),
      JSON.parse(tool("record", "show", "--sensor", "2", "--tone-mode", "2", "--red-gain", "500", path)),
    );
  });

  test("defaultSettings are the tool's built-in values", () => {
    assert.deepEqual(rd.defaultSettings(1), {
      red_gain: 128, blue_gain: 128, sharpness_mode: 0, tone_mode: 0, exposure_gain: 256, saturation: 128,
    });
    assert.deepEqual(rd.defaultSettings(2), {
      red_gain: 464, blue_gain: 336, sharpness_mode: 0, tone_mode: 0, exposure_gain: 256, saturation: 256,
    });
  });

  test("curves have 4096 entries and follow the settings", () => {
    const type1 = rd.curves(undefined, 1);
    assert.deepEqual(Object.keys(type1), ["luma", "chroma"]);
    for (const curve of Object.values(type1)) {
      assert.ok(curve instanceof Int16Array);
      assert.equal(curve.length, 4096);
      assert.ok(curve.every((v) => v >= 0 && v <= 4095));
    }
    const type2 = rd.curves(undefined, 2);
    assert.deepEqual(Object.keys(type2), ["linearise", "pre", "post"]);
    assert.equal(type2.linearise.length, 4);
    for (const curve of [...type2.linearise, type2.pre, type2.post]) assert.equal(curve.length, 4096);
    // The red gain moves the red position's linearisation alone.
    const redder = rd.curves(undefined, 2, { red_gain: 600 });
    const changed = redder.linearise.map((curve, k) => !Buffer.from(curve.buffer).equals(Buffer.from(type2.linearise[k].buffer)));
    assert.equal(changed.filter(Boolean).length, 1);
    const toned = rd.curves(undefined, 1, { tone_mode: 2 });
    assert.ok(!Buffer.from(toned.luma.buffer).equals(Buffer.from(type1.luma.buffer)));
  });
});
