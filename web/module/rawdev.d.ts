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
