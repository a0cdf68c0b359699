// The record tuner: a frame (the demo scene, a mosaic picture or a camera
// file), the six scalar settings and the record's fields; every change
// develops the frame again in a worker and shows it beside the record's
// curves.
import { Developer } from './developer.js';
import { drawCurves } from './curves.js';
import { flattenFields, groupByStage, rangeText, scalarSliders } from './record-view.js';
import { kPatterns } from './camera.js';
import { checkMosaic } from './formats.js';

const $ = (selector) => document.querySelector(selector);

const preview = new Developer();
const before = new Developer();
let exporter = null;

const state = {
  frame: null, // {name, label, kind, sensor, data, rows, columns, and for a camera file width, flip}
  builtin: {}, // sensor -> {record, fields, settings}
  baseFields: {}, // the fields of the record as opened
  baseScalars: {},
  scalars: {},
  edits: new Map(),
  record: null,
  layouts: {}, // sensor -> field name -> {min, max}
  recordBase: null, // {record, fields}: the record edits are written over
  recordGen: 0,
  pictureGen: 0,
  busy: 0,
};

// One line under the header: kind 'error', 'warning' or '' (a plain note).
function showMessage(text, kind = 'error') {
  const message = $('#message');
  message.textContent = text;
  message.className = text ? kind : '';
}

function setBusy(delta) {
  state.busy = Math.max(0, state.busy + delta);
  document.body.dataset.state = state.busy > 0 ? 'busy' : 'ready';
}

async function builtinOf(sensor) {
  if (!state.builtin[sensor]) {
    const { record, fields, settings, layout } = await preview.call({ type: 'defaults', sensor });
    state.builtin[sensor] = { record, fields: flattenFields(fields), settings };
    state.layouts[sensor] = layout;
  }
  return state.builtin[sensor];
}

// ---- Frames ----

const kFrameState = ['frame', 'baseFields', 'baseScalars', 'scalars', 'edits', 'record', 'baseRecord', 'recordBase'];

async function setWorkerFrames(frame) {
  await Promise.all([
    preview.setFrame(frame),
    before.setFrame(frame),
    exporter?.setFrame(frame),
  ]);
}

function showFrame() {
  const frame = state.frame;
  for (const input of document.querySelectorAll('input[name=sensor]')) {
    input.checked = Number(input.value) === frame.sensor;
    input.disabled = frame.kind === 'camera';
  }
  $('#frame-name').textContent = frame.label;
  $('#camera-options').hidden = frame.kind !== 'camera';
  buildSliders();
  buildEditor();
}

// Makes the frame current and develops it; a frame that does not develop
// is refused with the reason, and the previous one stays. kept holds the
// field edits and the scalars set by hand to carry over (a camera file
// mapped again with other options), as the tool's --params and scalar
// options override what a camera file derives.
async function openFrame(frame, baseFields, baseScalars, kept = { edits: new Map(), scalars: {} }) {
  const builtin = await builtinOf(frame.sensor);
  const previous = Object.fromEntries(kFrameState.map((key) => [key, state[key]]));
  state.frame = frame;
  state.baseFields = { ...builtin.fields, ...baseFields };
  state.baseScalars = { ...builtin.settings, ...baseScalars };
  state.scalars = { ...state.baseScalars, ...kept.scalars };
  state.edits = new Map();
  state.recordBase = builtin;
  try {
    if (frame.kind === 'mosaic') checkMosaic(frame.rows, frame.columns, frame.sensor);
    state.baseRecord = Object.keys(baseFields).length ? (await buildRecord()).record : builtin.record;
    state.edits = new Map([...kept.edits].filter(([name, value]) => value !== state.baseFields[name]));
    state.record = state.edits.size ? (await buildRecord()).record : state.baseRecord;
    await setWorkerFrames(frame);
    showFrame();
    await develop({ strict: true });
  } catch (error) {
    Object.assign(state, previous);
    if (state.frame) {
      await setWorkerFrames(state.frame);
      showFrame();
      await drawRecordCurves();
    }
    throw error;
  }
  developBefore();
}

async function openDemo(sensor) {
  setBusy(1);
  try {
    const demo = await preview.call({ type: 'demo', sensor });
    await openFrame(
      { ...demo, sensor, kind: 'demo', name: `demo-type${sensor}`, label: `demo scene, type ${sensor}` },
      {},
      {},
    );
  } catch (error) {
    showMessage(`demo scene: ${error.message}`);
  } finally {
    setBusy(-1);
  }
}

// A record file, as `rawdev develop --params` reads it: a .json file of
// named fields over the frame's record as opened, or the whole record.
// Either becomes the current record of the frame.
async function openRecord(name, bytes) {
  const json = /\.json$/i.test(name);
  const { record, fields } = await preview.call({
    type: 'record',
    bytes,
    json,
    sensor: state.frame.sensor,
    base: state.baseRecord,
  });
  ++state.recordGen;
  state.record = record;
  state.recordBase = json ? state.builtin[state.frame.sensor] : { record, fields: flattenFields(fields) };
  setEdits(fields);
  markEdits();
  await develop({ strict: true });
}

async function openFile(file) {
  setBusy(1);
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (/\.(rec|json)$/i.test(file.name) && state.frame) {
      await openRecord(file.name, bytes);
      return;
    }
    const opened = await preview.call({ type: 'open', bytes }, [bytes.buffer]);
    const { data, rows, columns } = opened;
    if (opened.kind === 'mosaic') {
      const sensor = Number($('input[name=sensor]:checked').value);
      const label = `${file.name}, type ${sensor}`;
      await openFrame({ data, rows, columns, sensor, kind: 'mosaic', name: file.name, label }, {}, {});
      showMessage('');
    } else {
      const select = $('#pattern');
      select.replaceChildren(
        new Option(`as tagged (${opened.file_pattern})`, ''),
        ...kPatterns.map((pattern) => new Option(pattern, pattern)),
      );
      $('#rotate').checked = true;
      $('#white-balance').value = 'as-shot';
      $('#balance').value = '';
      $('#balance').hidden = true;
      $('#exposure').value = '0';
      $('#auto-bright').checked = true;
      await openCamera(file.name, opened);
    }
  } catch (error) {
    showMessage(`${file.name}: ${error.message}`);
  } finally {
    setBusy(-1);
  }
}

// A camera file's frame as mapped, with its warnings (the tool's, which
// name its --pattern where the page has the pattern menu), if any, and how
// it was balanced and brightened.
async function openCamera(name, opened, kept) {
  const { data, rows, columns, width, flip } = opened;
  const camera = [opened.make, opened.model].filter(Boolean).join(' ');
  const label = `${name} (${camera}, ${opened.pattern})`;
  const frame = { data, rows, columns, width, flip, sensor: 2, kind: 'camera', name, label };
  await openFrame(frame, opened.fields, opened.scalars, kept);
  $('#camera-summary').textContent = opened.summary;
  const warnings = opened.warnings.map((warning) => `${name}: warning: ${warning.replace('; try --pattern', '')}`);
  showMessage(warnings.join('; '), 'warning');
}

// The tool's camera options as the page's controls set them; null while
// the R,G,B multipliers are still to be typed.
function cameraOptions() {
  const balance = $('#white-balance').value;
  $('#balance').hidden = balance !== 'custom';
  const white_balance = balance === 'custom' ? $('#balance').value.trim() : balance;
  if (!white_balance) return null;
  return {
    pattern: $('#pattern').value,
    rotate: $('#rotate').checked,
    white_balance,
    exposure: Number($('#exposure').value),
    auto_bright: $('#auto-bright').checked,
  };
}

// The camera file mapped again with the chosen options.
async function remapCamera() {
  if (state.frame?.kind !== 'camera') return;
  const name = state.frame.name;
  const options = cameraOptions();
  if (!options) return;
  // An exposure left empty, or not a number, is refused, not read as 0 EV.
  if ($('#exposure').value === '') {
    showMessage(`${name}: exposure must be a number of EV, -8..8`);
    return;
  }
  setBusy(1);
  try {
    // The fields and scalars changed by hand stay changed.
    const kept = {
      edits: new Map(state.edits),
      scalars: Object.fromEntries(Object.entries(state.scalars).filter(([n, v]) => v !== state.baseScalars[n])),
    };
    await openCamera(name, await preview.call({ type: 'remap', options }), kept);
  } catch (error) {
    showMessage(`${name}: ${error.message}`);
  } finally {
    setBusy(-1);
  }
}

// ---- Developing ----

function drawPicture(canvas, rgba, rows, columns) {
  canvas.width = columns;
  canvas.height = rows;
  canvas.getContext('2d').putImageData(new ImageData(rgba, columns, rows), 0, 0);
  fitView();
}

async function develop({ strict = false } = {}) {
  const gen = ++state.pictureGen;
  setBusy(1);
  try {
    const [result] = await Promise.all([
      preview.develop('develop', state.record, state.scalars, ({ done, total }) => {
        if (gen === state.pictureGen) document.body.dataset.progress = `${done}/${total}`;
      }),
      drawRecordCurves(),
    ]);
    if (result.cancelled) {
      // A newer change stopped this development after some of its bands.
      if (result.done > 0) document.body.dataset.stopped = Number(document.body.dataset.stopped ?? 0) + 1;
      return;
    }
    if (gen !== state.pictureGen) return;
    drawPicture($('#after'), result.rgba, result.rows, result.columns);
    document.body.dataset.developed = result.hash;
    document.body.dataset.developMs = result.ms.toFixed(1);
    $('#timing').textContent = `${result.columns} x ${result.rows} in ${result.ms.toFixed(0)} ms`;
    showMessage('');
  } catch (error) {
    if (strict) throw error;
    if (gen === state.pictureGen) showMessage(error.message);
  } finally {
    setBusy(-1);
  }
}

async function developBefore() {
  if (!$('#split-on').checked || !state.frame) return;
  const result = await before.develop('develop', state.baseRecord, state.baseScalars).catch(() => null);
  if (result && !result.cancelled) drawPicture($('#before'), result.rgba, result.rows, result.columns);
}

async function drawRecordCurves() {
  try {
    const { curves } = await preview.call({
      type: 'curves',
      record: state.record,
      sensor: state.frame.sensor,
      scalars: state.scalars,
    });
    drawCurves($('#plots'), curves, state.frame.sensor);
  } catch (error) {
    showMessage(`curves: ${error.message}`);
  }
}

// ---- Scalars ----

function buildSliders() {
  const sliders = scalarSliders(state.frame.sensor, state.builtin[state.frame.sensor].settings);
  const box = $('#sliders');
  box.replaceChildren();
  for (const slider of sliders) {
    const row = document.createElement('label');
    row.className = 'slider';
    const name = document.createElement('span');
    name.textContent = slider.label;
    const input = document.createElement('input');
    // A camera file's derived gain can lie beyond the usual range.
    const max = Math.max(slider.max, state.baseScalars[slider.name]);
    Object.assign(input, { type: 'range', name: slider.name, min: slider.min, max, step: 1 });
    input.value = state.scalars[slider.name];
    input.defaultValue = state.baseScalars[slider.name];
    const value = document.createElement('output');
    value.textContent = slider.format(state.scalars[slider.name]);
    row.classList.toggle('edited', state.scalars[slider.name] !== state.baseScalars[slider.name]);
    input.addEventListener('input', () => {
      state.scalars[slider.name] = Number(input.value);
      value.textContent = slider.format(Number(input.value));
      row.classList.toggle('edited', state.scalars[slider.name] !== state.baseScalars[slider.name]);
      develop();
    });
    input.addEventListener('dblclick', () => {
      input.value = state.baseScalars[slider.name];
      input.dispatchEvent(new Event('input'));
    });
    row.title = `${slider.name}: ${slider.min}..${max}, built-in ${state.baseScalars[slider.name]} (double-click resets)`;
    row.append(name, input, value);
    box.append(row);
  }
}

// ---- Record fields ----

function fieldValue(name) {
  return state.edits.has(name) ? state.edits.get(name) : state.baseFields[name];
}

function buildEditor() {
  const sensor = state.frame.sensor;
  const layout = state.layouts[sensor] ?? {};
  const box = $('#fields');
  box.replaceChildren();
  for (const [stage, names] of groupByStage(sensor, Object.keys(state.baseFields))) {
    const details = document.createElement('details');
    details.dataset.stage = stage;
    const summary = document.createElement('summary');
    summary.textContent = stage;
    details.append(summary);
    for (const name of names) {
      const range = layout[name];
      const row = document.createElement('div');
      row.className = 'field';
      row.dataset.field = name;
      const label = document.createElement('label');
      label.textContent = name;
      label.title = name;
      const input = document.createElement('input');
      Object.assign(input, { type: 'number', name, step: 1 });
      if (range) Object.assign(input, { min: range.min, max: range.max });
      input.value = fieldValue(name);
      label.htmlFor = input.id = `field-${name}`;
      const hint = document.createElement('span');
      hint.className = 'range';
      hint.textContent = range ? rangeText(range) : '';
      if (range) hint.title = `${range.min}..${range.max}`;
      const reset = document.createElement('button');
      reset.type = 'button';
      reset.className = 'reset';
      reset.textContent = '↺';
      reset.title = `reset to ${state.baseFields[name]}`;
      input.addEventListener('change', () => editField(name, input.value));
      // The reset hides itself: the focus goes on to the field it reset.
      reset.addEventListener('click', () => {
        input.focus();
        editField(name, String(state.baseFields[name]));
      });
      row.append(label, input, hint, reset);
      details.append(row);
    }
    box.append(details);
  }
  markEdits();
  filterFields();
}

// The fields whose names hold the filter's text, in any case, open in their
// stages; the stages without one are hidden.
function filterFields() {
  const text = $('#field-filter').value.trim().toLowerCase();
  for (const details of document.querySelectorAll('#fields details')) {
    let shown = 0;
    for (const row of details.querySelectorAll('.field')) {
      row.hidden = !row.dataset.field.toLowerCase().includes(text);
      if (!row.hidden) ++shown;
    }
    details.hidden = shown === 0;
    details.open = text !== '';
  }
}

function markEdits() {
  for (const row of document.querySelectorAll('#fields .field')) {
    const edited = state.edits.has(row.dataset.field);
    row.classList.toggle('edited', edited);
    row.querySelector('input').value = fieldValue(row.dataset.field);
  }
  for (const details of document.querySelectorAll('#fields details'))
    details.classList.toggle('edited', details.querySelector('.field.edited') !== null);
  $('#edited-count').textContent = state.edits.size ? `(${state.edits.size} edited)` : '';
}

// The fields of the current record that differ from the built-in record:
// what `rawdev record build` needs to make it.
function recordFieldsJson() {
  const builtin = state.builtin[state.frame.sensor].fields;
  const current = { ...state.baseFields, ...Object.fromEntries(state.edits) };
  return Object.fromEntries(Object.entries(current).filter(([name, value]) => builtin[name] !== value));
}

// {record, fields}: the record of the current fields, written over the
// built-in record or the record file opened (whose bytes outside the fields
// stay), and its fields as it stores them.
function buildRecord() {
  const { record: base, fields: baseFields } = state.recordBase;
  const current = { ...state.baseFields, ...Object.fromEntries(state.edits) };
  const fields = Object.fromEntries(Object.entries(current).filter(([name, value]) => baseFields[name] !== value));
  return preview.call({ type: 'build', fields, sensor: state.frame.sensor, base });
}

// The record's fields that differ from those of the frame as opened, as
// edits.
function setEdits(fields) {
  state.edits = new Map(
    Object.entries(flattenFields(fields)).filter(([field, stored]) => stored !== state.baseFields[field]),
  );
}

async function editField(name, text) {
  const value = Number(text);
  const previous = new Map(state.edits);
  if (!/^\s*-?\d+\s*$/.test(text)) {
    showMessage(`${name}: ${JSON.stringify(text)} is not an integer`);
    markEdits();
    return;
  }
  if (value === state.baseFields[name]) state.edits.delete(name);
  else state.edits.set(name, value);
  const gen = ++state.recordGen;
  setBusy(1);
  try {
    const { record, fields } = await buildRecord();
    if (gen !== state.recordGen) return;
    state.record = record;
    // A field holding a narrower two's-complement number stores some values
    // alike (16 and -16 in a five-bit one): each shows as the record reads
    // it back, as `rawdev record show` prints it.
    setEdits(fields);
    markEdits();
    develop();
  } catch (error) {
    state.edits = previous;
    markEdits();
    showMessage(error.message);
  } finally {
    setBusy(-1);
  }
}

async function resetAll() {
  state.edits = new Map();
  state.recordBase = state.builtin[state.frame.sensor];
  state.scalars = { ...state.baseScalars };
  buildSliders();
  state.record = state.baseRecord;
  markEdits();
  develop();
}

// ---- View: fit or 1:1 with panning, before/after split ----

function fitView() {
  const zoom = $('#zoom').checked;
  $('#view').classList.toggle('actual', zoom);
  const split = $('#split-on').checked;
  // Fit: the whole picture in the view; 1:1: one picture pixel per CSS pixel.
  const after = $('#after');
  const view = $('#view');
  const scale = zoom ? 1 : Math.min(view.clientWidth / after.width, view.clientHeight / after.height) || 1;
  const width = `${Math.floor(after.width * scale)}px`;
  for (const canvas of [after, $('#before')]) canvas.style.width = width;
  $('#stack').style.width = width;
  $('#before').hidden = !split;
  $('#split-line').hidden = !split;
  $('#split').disabled = !split;
  const at = Number($('#split').value);
  $('#before').style.clipPath = `inset(0 ${100 - at}% 0 0)`;
  $('#split-line').style.left = `${at}%`;
}

function panWithPointer() {
  const view = $('#view');
  let start = null;
  view.addEventListener('pointerdown', (event) => {
    if (!$('#zoom').checked) return;
    start = { x: event.clientX, y: event.clientY, left: view.scrollLeft, top: view.scrollTop };
    view.setPointerCapture(event.pointerId);
  });
  view.addEventListener('pointermove', (event) => {
    if (!start) return;
    view.scrollLeft = start.left - (event.clientX - start.x);
    view.scrollTop = start.top - (event.clientY - start.y);
  });
  view.addEventListener('pointerup', () => (start = null));
}

// ---- Export ----

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function stem() {
  return state.frame.name.replace(/\.[^.]*$/, '') || 'frame';
}

async function exportPicture() {
  const bar = $('#export-progress');
  const cancel = $('#export-cancel');
  if (!exporter) {
    exporter = new Developer();
    exporter.setFrame(state.frame);
  }
  bar.hidden = cancel.hidden = false;
  bar.value = 0;
  $('#export-png').disabled = true;
  try {
    const result = await exporter.develop('export', state.record, state.scalars, ({ stage, done, total }) => {
      bar.value = stage === 'developing' ? (0.8 * done) / total : 0.8 + (0.2 * done) / total;
    });
    if (result.cancelled) showMessage('export cancelled', '');
    else download(result.png, `${stem()}.png`);
  } catch (error) {
    showMessage(`export: ${error.message}`);
  } finally {
    bar.hidden = cancel.hidden = true;
    $('#export-png').disabled = false;
  }
}

function exportRecord() {
  download(new Blob([state.record], { type: 'application/octet-stream' }), `${stem()}.rec`);
}

function exportFields() {
  const text = `${JSON.stringify(recordFieldsJson(), null, 2)}\n`;
  download(new Blob([text], { type: 'application/json' }), `${stem()}.json`);
}

// ---- Wiring ----

// Frames open one after another in the order they were asked for, so that
// the last choice stays however fast they come (two sensor switches in a
// row, a file dropped while the demo opens).
let opening = Promise.resolve();
function inOrder(open) {
  setBusy(1);
  const run = () => open().finally(() => setBusy(-1));
  opening = opening.then(run, run);
}

function wire() {
  // Resets and exports need a frame; the page opens on one at once.
  const withFrame = (action) => () => state.frame && action();
  for (const input of document.querySelectorAll('input[name=sensor]'))
    input.addEventListener('change', () => {
      const sensor = Number(input.value);
      inOrder(() => {
        if (!state.frame || state.frame.kind === 'demo') return openDemo(sensor);
        return openFrame({ ...state.frame, sensor, label: `${state.frame.name}, type ${sensor}` }, {}, {}).catch(
          (error) => showMessage(`${state.frame.name}: ${error.message}`),
        );
      });
    });
  for (const control of ['#pattern', '#rotate', '#white-balance', '#balance', '#exposure', '#auto-bright'])
    $(control).addEventListener('change', () => inOrder(remapCamera));
  $('#demo').addEventListener('click', () => {
    const sensor = Number($('input[name=sensor]:checked').value);
    inOrder(() => openDemo(sensor));
  });
  $('#open').addEventListener('change', () => {
    const file = $('#open').files[0];
    if (file) inOrder(() => openFile(file));
    $('#open').value = '';
  });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    const file = event.dataTransfer?.files?.[0];
    if (file) inOrder(() => openFile(file));
  });
  $('#zoom').addEventListener('change', fitView);
  $('#split-on').addEventListener('change', () => {
    fitView();
    developBefore();
  });
  $('#split').addEventListener('input', fitView);
  $('#reset-all').addEventListener('click', withFrame(resetAll));
  $('#reset-scalars').addEventListener(
    'click',
    withFrame(() => {
      state.scalars = { ...state.baseScalars };
      buildSliders();
      develop();
    }),
  );
  $('#field-filter').addEventListener('input', filterFields);
  $('#export-png').addEventListener('click', withFrame(exportPicture));
  $('#export-cancel').addEventListener('click', () => exporter?.cancel());
  $('#export-rec').addEventListener('click', withFrame(exportRecord));
  $('#export-json').addEventListener('click', withFrame(exportFields));
  panWithPointer();
  new ResizeObserver(fitView).observe($('#view'));
}

wire();
inOrder(() => openDemo(1));
