// How the page names and groups what it edits: the record's fields by whole
// name, grouped by the stage that reads them, and the six scalar settings.

// Whole names ("tone_preset[1].luma_band") to values, from the nested
// object of fields `rawdev record show --fields` prints.
export function flattenFields(fields) {
  const flat = {};
  const walk = (value, name) => {
    if (Array.isArray(value)) value.forEach((v, i) => walk(v, `${name}[${i}]`));
    else if (typeof value === 'object' && value !== null)
      for (const [k, v] of Object.entries(value)) walk(v, name ? `${name}.${k}` : k);
    else flat[name] = value;
  };
  walk(fields, '');
  return flat;
}

// The stages of each pipeline in the order it runs them, each with the
// fields it reads, by the start of their names.
const kStages = {
  1: [
    ['Input gain and separation', /^(sep_|luma_black_level|column_phase|row_phase|clip_offset|colour_knee|chroma[12]_luma_weight)/],
    ['Chroma edges and smoothing', /^(luma_step|chroma2_step|chroma_smooth)/],
    ['White balance and colour blocks', /^(red_offset|green_offset|blue_offset|extra_wb_pair|alt_wb_pairs|main_colour_block|alt_colour_block|knee_gain|ceiling_gain)/],
    ['Tone curves', /^tone_preset/],
    ['Colour-difference matrix', /^(y_|cd_coring)/],
    ['Detail, chroma attenuation, edges', /^(sharpen_|h_detail|v_detail|luma_detail|chroma_dark|chroma_edge|cr_half_knee)/],
    ['Final filters', /^final_/],
  ],
  2: [
    ['Linearisation', /^(params_version|black_level|post_offset|wb_gain|raw_|white_level)/],
    ['Pre-filter', /^(prefilter|directional|texture|flat_detail|median_edge)/],
    ['Demosaic', /^(hv_detail|demosaic_)/],
    ['False colour', /^(false_colour|luma_median|chroma_median)/],
    ['Colour matrix and tone', /^(colour_matrix|tone_preset|luma_(red|green|blue)_weight|c[br]_(red|blue)_weight|luma_offset|chroma_coring)/],
    ['Edges and sharpening', /^(sharpness_preset|red_detail|blue_detail|detail_coring|luma_edge|edge_|luma_pair_mode)/],
    ['Chroma suppression', /^(chroma_dark|chroma_edge|luma_ceiling)/],
    ['Chroma filters', /^(filter_block|chroma_filter_mode|c[br]_|fine_|chroma_offset_only)/],
    ['Adjustments', /^adjustments/],
  ],
};

// [stage, names] in pipeline order, the names in record order; fields no
// stage claims come last under "Other".
export function groupByStage(sensor, names) {
  const stages = kStages[sensor] ?? [];
  const groups = new Map(stages.map(([stage]) => [stage, []]));
  groups.set('Other', []);
  for (const name of names) {
    const stage = stages.find(([, pattern]) => pattern.test(name));
    groups.get(stage ? stage[0] : 'Other').push(name);
  }
  return [...groups].filter(([, list]) => list.length > 0);
}

// The six scalars with their slider ranges, from the sensor's built-in
// values: gains up to 8 times (the unit is 1/128 for type 1, 1/256 for
// type 2), exposure up to 4 times, saturation up to 4 times its built-in
// value, and the six modes the built-in records define.
export function scalarSliders(sensor, defaults) {
  const unit = sensor === 1 ? 128 : 256;
  const times = (u) => (v) => `${(v / u).toFixed(2)}×`;
  return [
    { name: 'red_gain', label: 'red gain', min: 0, max: 8 * unit, format: times(unit) },
    { name: 'blue_gain', label: 'blue gain', min: 0, max: 8 * unit, format: times(unit) },
    { name: 'exposure_gain', label: 'exposure', min: 0, max: 1024, format: times(256) },
    { name: 'saturation', label: 'saturation', min: 0, max: 4 * defaults.saturation, format: times(defaults.saturation) },
    { name: 'tone_mode', label: 'tone mode', min: 0, max: 5, format: String },
    { name: 'sharpness_mode', label: 'sharpness mode', min: 0, max: 5, format: String },
  ];
}

// A field's range as its hint shows it, the 32-bit limits as powers of two
// so that the hint fits beside the field.
export function rangeText({ min, max }) {
  const bound = (v) => (v === -(2 ** 31) ? '-2^31' : v === 2 ** 31 - 1 ? '2^31-1' : String(v));
  return `${bound(min)}..${bound(max)}`;
}
