// Types of rawdev.js; the descriptions are in api.js and docs/webassembly.md.

export type Sensor = 1 | 2;

export interface Scalars {
  red_gain?: number;
  blue_gain?: number;
  sharpness_mode?: number;
  tone_mode?: number;
  exposure_gain?: number;
  saturation?: number;
}

/** Named fields, by whole name or nested, as recordFields returns them. */
export type Fields = { [name: string]: unknown };

export type RecordValue = Uint8Array | Fields;

export interface DevelopOptions extends Scalars {
  rows: number;
  columns: number;
  sensor: Sensor;
  record?: RecordValue;
  /** Called after each band; false, 0 or "" stops the development. */
  progress?: (done_rows: number, total_rows: number) => unknown;
}

export interface Mosaic {
  data: Uint16Array;
  rows: number;
  columns: number;
}

export interface FieldLayout {
  name: string;
  offset: number;
  low_bit: number;
  high_bit: number;
  is_signed: boolean;
  sign_width: number;
  min: number;
  max: number;
}

export interface Type1Curves {
  luma: Int16Array;
  chroma: Int16Array;
}

export interface Type2Curves {
  linearise: [Int16Array, Int16Array, Int16Array, Int16Array];
  pre: Int16Array;
  post: Int16Array;
}

/** What LibRaw reports of a camera file, as the tool's CameraMetadata. */
export interface CameraMetadata {
  make?: string;
  model?: string;
  raw_width: number;
  raw_height: number;
  /** Samples from one row to the next; default raw_width. */
  raw_pitch?: number;
  top_margin?: number;
  left_margin?: number;
  width: number;
  height: number;
  /** LibRaw's colours (0 red, 1 green, 2 blue, 3 second green) of the 2 x 2 cell at the visible origin. */
  cell: [number, number, number, number];
  black?: number;
  channel_black?: [number, number, number, number];
  pattern_rows?: number;
  pattern_columns?: number;
  black_pattern?: number[];
  white?: number;
  as_shot?: [number, number, number, number];
  daylight?: [number, number, number, number];
  camera_to_srgb?: [[number, number, number], [number, number, number], [number, number, number]];
  /** LibRaw's flip. */
  flip?: number;
  /** raw_height rows of raw_pitch samples. */
  raw: Uint16Array;
}

/** The tool's camera-file options: --white-balance, --exposure, --no-auto-bright, --no-rotate, --pattern. */
export interface CameraOptions {
  white_balance?: "as-shot" | "auto" | "daylight" | string | [number, number, number];
  exposure?: number;
  auto_bright?: boolean;
  rotate?: boolean;
  pattern?: "" | "RGGB" | "BGGR" | "GRBG" | "GBRG";
}

export interface CameraFrame {
  mosaic: Int16Array;
  rows: number;
  columns: number;
  /** The visible area: the picture's size before it is turned. */
  width: number;
  height: number;
  flip: number;
  sensor: 2;
  record: Uint8Array;
  scalars: Required<Scalars>;
  /** The fields set over the built-in type-2 record, by whole name. */
  fields: { [name: string]: number };
  make: string;
  model: string;
  pattern: string;
  file_pattern: string;
  warnings: string[];
  white_balance: string;
  /** The line `rawdev develop --verbose` prints on the balance and brightness. */
  summary: string;
  /** The report `rawdev inspect` prints. */
  report: { [key: string]: unknown };
}

export interface Picture {
  data: Uint16Array;
  rows: number;
  columns: number;
}

export interface Rawdev {
  develop(raw: Int16Array | Uint16Array, options: DevelopOptions): Uint16Array;
  demoMosaic(sensor: Sensor): Mosaic;
  defaultRecord(sensor: Sensor): Uint8Array;
  defaultSettings(sensor: Sensor): Required<Scalars>;
  recordFields(record: RecordValue | undefined, sensor: Sensor): Fields;
  recordSettings(
    record: RecordValue | undefined,
    sensor: Sensor,
    options?: Pick<Scalars, "red_gain" | "blue_gain" | "sharpness_mode" | "tone_mode">,
  ): Fields;
  recordLayout(sensor: Sensor): FieldLayout[];
  buildRecord(fields: Fields, sensor: Sensor, base?: Uint8Array): Uint8Array;
  curves(record: RecordValue | undefined, sensor: 1, options?: Scalars): Type1Curves;
  curves(record: RecordValue | undefined, sensor: 2, options?: Scalars): Type2Curves;
  cameraFrame(metadata: CameraMetadata, options?: CameraOptions): CameraFrame;
  orientPicture(
    rgb: Uint16Array,
    options: { rows: number; columns: number; width?: number; flip?: number },
  ): Picture;
}

/** A development stopped by its progress function. */
export class Cancelled extends Error {
  constructor(message: string, done_rows: number, total_rows: number);
  readonly done_rows: number;
  readonly total_rows: number;
}

/** Options for Emscripten's loader: locateFile, wasmBinary, ... */
export function createRawdev(moduleOptions?: object): Promise<Rawdev>;
export default createRawdev;
