// The record tuner page in headless Chromium, against the native tool: the
// page's developments must be the tool's bytes for the same frame, record
// and settings. Needs the release build's tool and the page built into
// out/web (scripts/web.sh build); RAWDEV_TOOL, RAWDEV_WEB and CHROMIUM
// override where they are found.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { dng, pgm16, png16, png16Samples, ppmSamples, samplesHash } from './files.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const tool = process.env.RAWDEV_TOOL ?? join(repo, 'build/release/tools/rawdev');
const site = process.env.RAWDEV_WEB ?? join(repo, 'out/web');
const shots = join(repo, 'out/web-test');
const samples = join(repo, '../shared/camera-samples');

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(delimiter))
    for (const name of ['chromium', 'chromium-browser']) if (existsSync(join(folder, name))) return join(folder, name);
  throw new Error('chromium not found on PATH (set CHROMIUM, or run scripts/web.sh build to install it)');
}

for (const [what, path] of [
  ['the tool (cmake --build --preset release)', tool],
  ['the page (scripts/web.sh build)', join(site, 'index.html')],
  ['the module (scripts/web.sh build)', join(site, 'rawdev.js')],
])
  if (!existsSync(path)) throw new Error(`${path} is missing: build ${what} first`);

const { chromium } = await import(pathToFileURL(join(repo, 'web/node_modules/playwright-core/index.mjs')));
const { serve } = await import(pathToFileURL(join(repo, 'web/serve.mjs')));

const scratch = mkdtempSync(join(tmpdir(), 'rawdev-page-'));
let server;
let browser;
let page;
const timings = { 1: [], 2: [] };

function run(...args) {
  return execFileSync(tool, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// The hash of the 12-bit samples the tool develops from input with the
// given options, and the samples of its 16-bit picture.
function toolDevelop(input, ...options) {
  const out = join(scratch, 'tool.ppm');
  run('develop', input, '-o', out, '--keep-12bit', '-q', ...options);
  return samplesHash(ppmSamples(readFileSync(out)).samples);
}

function write(name, bytes) {
  const path = join(scratch, name);
  writeFileSync(path, bytes);
  return path;
}

// A frame large enough that its development outlasts the page's reaction
// to its first band.
function largeFrame() {
  const path = join(scratch, 'large.pgm');
  if (!existsSync(path)) writeFileSync(path, pgm16(4000, 3000, (r, c) => 64 + ((r * 7 + c * 13) % 3000)));
  return path;
}

const body = (key) => page.evaluate((k) => document.body.dataset[k], key);

// Waits until the page is ready after an action that starts a development.
async function settle() {
  await page.waitForFunction(() => document.body.dataset.state === 'ready', null, { timeout: 60000 });
  return { hash: await body('developed'), ms: Number(await body('developMs')) };
}

async function setSlider(name, value) {
  await page.$eval(
    `input[type=range][name="${name}"]`,
    (input, v) => {
      input.value = String(v);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    },
    value,
  );
  return settle();
}

async function setField(name, value) {
  await page.$eval(
    `#fields input[name="${name}"]`,
    (input, v) => {
      input.value = String(v);
      input.dispatchEvent(new Event('change', { bubbles: true }));
    },
    value,
  );
  return settle();
}

// The page's camera options, as the tool's --white-balance (balance holds
// the R,G,B of 'custom'), --exposure and --no-auto-bright; one change maps
// the file again.
async function setCameraOptions({ white_balance = 'as-shot', balance = '', exposure = 0, auto_bright = true } = {}) {
  await page.$eval(
    '#camera-options',
    (_, o) => {
      document.querySelector('#white-balance').value = o.white_balance;
      document.querySelector('#balance').value = o.balance;
      document.querySelector('#exposure').value = String(o.exposure);
      document.querySelector('#auto-bright').checked = o.auto_bright;
      document.querySelector('#exposure').dispatchEvent(new Event('change', { bubbles: true }));
    },
    { white_balance, balance, exposure, auto_bright },
  );
  return settle();
}

// The line `rawdev develop --verbose` prints on how the file was balanced
// and brightened.
function toolSummary(input, ...options) {
  const out = join(scratch, 'summary.ppm');
  const { stderr } = spawnSync(tool, ['develop', input, '-o', out, '-v', ...options], { encoding: 'utf8' });
  return stderr.split('\n').find((line) => line.startsWith('  white balance')).trim();
}

// The camera options the page offers and the tool's options for them.
const kCameraOptions = [
  [{ white_balance: 'auto' }, ['--white-balance', 'auto']],
  [{ white_balance: 'daylight' }, ['--white-balance', 'daylight']],
  [{ white_balance: 'custom', balance: '2,1,1.5' }, ['--white-balance', '2,1,1.5']],
  [{ exposure: -1.5 }, ['--exposure', '-1.5']],
  [{ exposure: 0.7, auto_bright: false }, ['--exposure', '0.7', '--no-auto-bright']],
];

const curveImage = (name) => page.$eval(`#plots canvas[data-curve="${name}"]`, (canvas) => canvas.toDataURL());

async function chooseSensor(sensor) {
  await page.check(`input[name=sensor][value="${sensor}"]`);
  return settle();
}

async function openFile(path) {
  await page.setInputFiles('#open', path);
  return settle();
}

// Drops the file on the picture, as from a file manager.
async function dropFile(path) {
  const name = path.split('/').pop();
  const transfer = await page.evaluateHandle(
    ([bytes, fileName]) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], fileName));
      return data;
    },
    [[...readFileSync(path)], name],
  );
  await page.dispatchEvent('#view', 'drop', { dataTransfer: transfer });
  return settle();
}

async function downloadOf(button) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  const path = join(scratch, download.suggestedFilename());
  await download.saveAs(path);
  return path;
}

before(async () => {
  run('demo', '-o', scratch, '--write-mosaics', scratch);
  server = await serve(site, 0);
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // Chromium's sandbox needs a user other than root.
    chromiumSandbox: process.getuid?.() !== 0,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  page = await browser.newPage({ acceptDownloads: true, viewport: { width: 1400, height: 900 } });
  page.on('pageerror', (error) => console.error(`page error: ${error.message}`));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => document.body.dataset.developed, null, { timeout: 60000 });
  await settle();
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
  const line = (s) => {
    const sorted = [...timings[s]].sort((a, b) => a - b);
    return sorted.length ? `type ${s}: median ${sorted[sorted.length >> 1]} ms of ${sorted.length}` : `type ${s}: none`;
  };
  console.log(`demo developments in the page: ${line(1)}; ${line(2)}`);
});

describe('the demo scene', () => {
  test('develops at once, and to the native bytes for either sensor type', async () => {
    const demo1 = join(scratch, 'demo-type1.pgm');
    const demo2 = join(scratch, 'demo-type2.pgm');
    assert.equal(await body('developed'), toolDevelop(demo1, '--sensor', '1'));
    assert.equal((await chooseSensor(2)).hash, toolDevelop(demo2, '--sensor', '2'));
    assert.equal((await chooseSensor(1)).hash, toolDevelop(demo1, '--sensor', '1'));
  });

  test('a slider and a record field give the bytes the tool writes for them', async () => {
    for (const sensor of [1, 2]) {
      await chooseSensor(sensor);
      const demo = join(scratch, `demo-type${sensor}.pgm`);
      const field = sensor === 1 ? 'tone_preset[0].luma_strength' : 'tone_preset[0].tone_strength';
      const curve = sensor === 1 ? 'luma' : 'linearise';
      const fields = write(`fields${sensor}.json`, JSON.stringify({ [field]: 40 }));
      const gain = sensor === 1 ? 180 : 600;
      const slid = await setSlider('red_gain', gain);
      assert.equal(slid.hash, toolDevelop(demo, '--sensor', `${sensor}`, '--red-gain', `${gain}`));
      const drawn = await curveImage(curve);
      const edited = await setField(field, 40);
      assert.notEqual(await curveImage(curve), drawn, `the ${curve} curve is redrawn`);
      assert.equal(
        edited.hash,
        toolDevelop(demo, '--sensor', `${sensor}`, '--red-gain', `${gain}`, '--params', fields),
      );
      assert.ok(await page.$eval(`.field[data-field="${field}"]`, (row) => row.classList.contains('edited')));
      // Timings: the slider moved back and forth.
      for (let k = 0; k < 6; ++k) timings[sensor].push((await setSlider('saturation', 100 + 20 * (k % 2))).ms);
      await page.click('#reset-all');
      const reset = await settle();
      assert.equal(reset.hash, toolDevelop(demo, '--sensor', `${sensor}`));
      assert.equal(await page.$$eval('#fields .field.edited', (rows) => rows.length), 0);
    }
  });

  test('sensor switches in quick succession end on the last one chosen', async () => {
    await chooseSensor(1);
    for (const switches of [[2, 1], [2, 1, 2], [1, 2, 1]]) {
      await page.evaluate((sensors) => {
        for (const sensor of sensors) {
          const radio = document.querySelector(`input[name=sensor][value="${sensor}"]`);
          radio.checked = true;
          radio.dispatchEvent(new Event('change', { bubbles: true }));
        }
      }, switches);
      const last = switches.at(-1);
      const { hash } = await settle();
      assert.equal(hash, toolDevelop(join(scratch, `demo-type${last}.pgm`), '--sensor', `${last}`), switches.join(' '));
      assert.equal(await page.textContent('#frame-name'), `demo scene, type ${last}`);
      assert.ok(await page.isChecked(`input[name=sensor][value="${last}"]`));
    }
  });

  test('a newer change stops the running development, and an export can be cancelled', async () => {
    const large = largeFrame();
    await chooseSensor(2);
    await openFile(large);
    const stopped = Number((await body('stopped')) ?? 0);
    await page.$eval('input[name=red_gain]', (input) => {
      input.value = '500';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await page.waitForFunction(() => {
      const [done, total] = (document.body.dataset.progress ?? '').split('/').map(Number);
      return done > 0 && done < total;
    });
    const { hash } = await setSlider('red_gain', 520);
    assert.equal(Number(await body('stopped')), stopped + 1);
    assert.equal(hash, toolDevelop(large, '--sensor', '2', '--red-gain', '520'));
    await page.click('#export-png');
    await page.waitForFunction(() => document.querySelector('#export-progress').value > 0);
    await page.click('#export-cancel');
    await page.waitForFunction(() => document.querySelector('#message').textContent === 'export cancelled');
    assert.ok(await page.isHidden('#export-progress'));
    await page.click('#demo');
    await settle();
  });
});

describe('the record editor', () => {
  test('the filter shows the fields that hold its text, in any case, and only their stages, across frames', async () => {
    const shown = () =>
      page.evaluate(() => ({
        fields: [...document.querySelectorAll('#fields .field')].filter((row) => !row.hidden).map((row) => row.dataset.field),
        stages: [...document.querySelectorAll('#fields details')].filter((d) => !d.hidden && d.open).map((d) => d.dataset.stage),
      }));
    await chooseSensor(1);
    await page.fill('#field-filter', 'Clip_Offset');
    assert.deepEqual(await shown(), { fields: ['clip_offset'], stages: ['Input gain and separation'] });
    await chooseSensor(2);
    await page.fill('#field-filter', 'WHITE_LEVEL');
    assert.deepEqual(await shown(), { fields: ['white_level'], stages: ['Linearisation'] });
    // The filter holds for the next frame's fields.
    await chooseSensor(1);
    await page.fill('#field-filter', 'colour_knee[');
    await chooseSensor(2);
    await chooseSensor(1);
    assert.deepEqual((await shown()).fields, [0, 1, 2, 3].map((k) => `colour_knee[${k}]`));
    await page.fill('#field-filter', '');
    assert.equal((await shown()).stages.length, 0);
  });
});

describe('files', () => {
  const ramp = (r, c) => (r * 61 + c * 17 + (r & 1) * 900 + (c & 1) * 400) % 4096;

  test('a 16-bit PGM and a grey PNG open as mosaics, samples above 4095 read as 4095', async () => {
    // The page reads samples above 4095 as 4095; the tool is given them so.
    const hot = (r, c) => (r === 7 && c % 5 === 0 ? 65535 : ramp(r, c));
    const clamped = (r, c) => Math.min(hot(r, c), 4095);
    for (const [name, writer, columns, rows, sensor, open] of [
      ['ramp.pgm', pgm16, 64, 40, 1, openFile],
      ['ramp.png', png16, 66, 30, 2, dropFile],
    ]) {
      await chooseSensor(sensor);
      const { hash } = await open(write(name, writer(columns, rows, hot)));
      const expected = write(`clamped-${name}.pgm`, pgm16(columns, rows, clamped));
      assert.equal(hash, toolDevelop(expected, '--sensor', `${sensor}`));
      assert.match(await page.textContent('#frame-name'), new RegExp(name.replace('.', '\\.')));
    }
  });

  test('synthetic DNGs open with the mapping the tool derives', async () => {
    const sample = (r, c) => 300 + ((r * 37 + c * 91 + ((r & 1) * 2 + (c & 1)) * 1500) % 12000);
    for (const [name, options] of [
      ['rggb.dng', { sample }],
      ['grbg-black-per-site.dng', { sample, cfa: [1, 0, 2, 1], black: [250, 256, 260, 270], neutral: [0.45, 1, 0.7] }],
      ['bggr-10bit.dng', { sample: (r, c) => 60 + (sample(r, c) % 960), cfa: [2, 1, 1, 0], black: 60, white: 1023 }],
      // An odd width, and the picture turned a quarter clockwise or half a turn.
      ['odd-quarter-turn.dng', { sample, columns: 63, rows: 41, orientation: 6 }],
      ['half-turn.dng', { sample, columns: 40, rows: 30, cfa: [1, 2, 0, 1], orientation: 3 }],
    ]) {
      const path = write(name, dng(options));
      const { hash } = await openFile(path);
      assert.equal(hash, toolDevelop(path), name);
      const derived = join(scratch, 'derived.rec');
      run('inspect', path, '--write-record', derived);
      assert.deepEqual(readFileSync(await downloadOf('#export-rec')), readFileSync(derived), name);
      assert.equal(await page.textContent('#message'), '');
      assert.ok(await page.isDisabled('input[name=sensor][value="1"]'));
    }
  });

  test("a wrong colour-filter tag is warned of and replaced, and the sensor's orientation kept, as with the tool's options", async () => {
    // The samples are of a GRBG sensor, tagged RGGB.
    const level = [3000, 1500, 800, 3000];
    const wrong = write('wrong.dng', dng({ sample: (r, c) => 256 + level[(r % 2) * 2 + (c % 2)] + ((r * 5 + c * 3) % 200) }));
    const { hash } = await openFile(wrong);
    assert.equal(hash, toolDevelop(wrong));
    const inspected = JSON.parse(run('inspect', wrong));
    assert.ok(inspected.pattern_warning);
    assert.equal(
      await page.textContent('#message'),
      `wrong.dng: warning: ${inspected.pattern_warning.replace('; try --pattern', '')}`,
    );
    await page.selectOption('#pattern', 'GRBG');
    assert.equal((await settle()).hash, toolDevelop(wrong, '--pattern', 'GRBG'));
    assert.equal(await page.textContent('#message'), '');

    const turned = write('turned.dng', dng({ sample: (r, c) => 300 + ((r * 37 + c * 91) % 9000), columns: 45, rows: 30, orientation: 6 }));
    await openFile(turned);
    await page.uncheck('#rotate');
    assert.equal((await settle()).hash, toolDevelop(turned, '--no-rotate'));
    assert.equal(await page.$eval('#after', (canvas) => `${canvas.width} x ${canvas.height}`), '45 x 30');
  });

  test("the white balance, exposure and brightening give the tool's bytes for its options", async () => {
    const sample = (r, c) => 300 + ((r * 37 + c * 91 + ((r & 1) * 2 + (c & 1)) * 1500) % 12000);
    // A dim picture that the automatic brightening lifts, with a few cells
    // clipped (fewer than it lets clip), which come out white.
    const dim = (r, c) => (r > 44 && c > 64 ? 16383 : 300 + (sample(r, c) % 3000));
    const path = write('options.dng', dng({ sample: dim, columns: 70, rows: 48 }));
    await openFile(path);
    assert.equal(await page.textContent('#camera-summary'), toolSummary(path));
    for (const [options, args] of kCameraOptions) {
      const { hash } = await setCameraOptions(options);
      assert.equal(hash, toolDevelop(path, ...args), args.join(' '));
      assert.equal(await page.textContent('#camera-summary'), toolSummary(path, ...args), args.join(' '));
    }
    const derived = join(scratch, 'derived.rec');
    run('inspect', path, '--exposure', '0.7', '--no-auto-bright', '--write-record', derived);
    assert.deepEqual(readFileSync(await downloadOf('#export-rec')), readFileSync(derived));

    // Multipliers that are not three positive numbers are refused, and the
    // picture stays.
    const previous = await body('developed');
    await setCameraOptions({ white_balance: 'custom', balance: '2,0,1' });
    assert.match(await page.textContent('#message'), /^options\.dng: white_balance must be "as-shot", "auto", "daylight", "R,G,B" or three positive multipliers, got "2,0,1"$/);
    assert.equal(await body('developed'), previous);
    // So is an exposure left empty.
    await setCameraOptions({ exposure: '' });
    assert.equal(await page.textContent('#message'), 'options.dng: exposure must be a number of EV, -8..8');
    assert.equal(await body('developed'), previous);
    // A derived gain beyond the slider's usual range is where the slider
    // stands.
    const bright = await setCameraOptions({ exposure: 5, auto_bright: false });
    assert.equal(bright.hash, toolDevelop(path, '--exposure', '5', '--no-auto-bright'));
    const { scalars } = JSON.parse(run('inspect', path, '--exposure', '5', '--no-auto-bright'));
    assert.ok(scalars.exposure_gain > 1024);
    assert.equal(await page.inputValue('input[name=exposure_gain]'), `${scalars.exposure_gain}`);
    assert.equal((await setCameraOptions()).hash, toolDevelop(path));
  });

  test('a camera file mapped again with other options keeps the fields and settings changed by hand', async () => {
    const sample = (r, c) => 300 + ((r * 37 + c * 91 + ((r & 1) * 2 + (c & 1)) * 1500) % 12000);
    const path = write('kept.dng', dng({ sample, columns: 50, rows: 36 }));
    await openFile(path);
    const field = 'tone_preset[0].tone_strength';
    await setField(field, 50);
    await setSlider('saturation', 300);
    const fields = write('kept.json', JSON.stringify({ [field]: 50 }));
    const { hash } = await setCameraOptions({ white_balance: 'auto' });
    assert.equal(hash, toolDevelop(path, '--white-balance', 'auto', '--saturation', '300', '--params', fields));
    assert.equal(await page.inputValue(`#fields input[name="${field}"]`), '50');
    assert.equal(await page.$$eval('#fields .field.edited, .slider.edited', (rows) => rows.length), 2);
    // Reset all goes back to the file as mapped with the options now chosen.
    await page.click('#reset-all');
    assert.equal((await settle()).hash, toolDevelop(path, '--white-balance', 'auto'));
  });

  test('the shared camera samples open as the tool develops them, with its options', async (t) => {
    if (!existsSync(samples)) return t.skip('no ../shared/camera-samples');
    for (const name of ['colourchart.dng', 'lamp.dng']) {
      const path = join(samples, name);
      const { hash } = await openFile(path);
      assert.equal(hash, toolDevelop(path), name);
      for (const [options, args] of [kCameraOptions[0], kCameraOptions[4]])
        assert.equal((await setCameraOptions(options)).hash, toolDevelop(path, ...args), `${name} ${args.join(' ')}`);
    }
  });

  test('a sensor switch the mosaic cannot take is refused, and its frame, record and curves stay', async () => {
    await page.click('#demo');
    await settle();
    await chooseSensor(1);
    const path = write('odd.pgm', pgm16(63, 41, ramp));
    const { hash } = await openFile(path);
    const curves = () => page.$$eval('#plots canvas', (plots) => plots.map((plot) => plot.dataset.curve));
    const drawn = await curveImage('luma');
    await chooseSensor(2);
    assert.equal(await page.textContent('#message'), 'odd.pgm: mosaic is 63 columns wide; sensor 2 needs an even number of columns');
    assert.ok(await page.isChecked('input[name=sensor][value="1"]'));
    assert.equal(await body('developed'), hash);
    assert.deepEqual(await curves(), ['luma', 'chroma']);
    assert.equal(await curveImage('luma'), drawn);
    assert.ok(await page.$('#fields input[name="sep_luma_mode"]'));
    await page.click('#demo');
    await settle();
  });

  test('a bad file or field value shows its message in one line and the previous picture stays', async () => {
    await page.click('#demo');
    await chooseSensor(1);
    const previous = await body('developed');
    // A JPEG picture as the browser writes one.
    const jpeg = Buffer.from(
      await page.evaluate(() => {
        const canvas = Object.assign(document.createElement('canvas'), { width: 64, height: 48 });
        const g = canvas.getContext('2d');
        g.fillStyle = '#c84';
        g.fillRect(0, 0, 64, 48);
        return [...atob(canvas.toDataURL('image/jpeg').split(',')[1])].map((c) => c.charCodeAt(0));
      }),
    );
    const whole = dng({ sample: ramp });
    const png = Buffer.from(png16(64, 40, ramp));
    // The last byte of the header chunk's CRC, changed.
    const badCrc = Buffer.from(png);
    badCrc[32] ^= 0x5a;
    for (const [name, bytes, message] of [
      ['cut.png', png.subarray(0, png.length - 30), /^cut\.png: file is truncated$/],
      ['no-end.png', png.subarray(0, png.length - 12), /^no-end\.png: file is truncated$/],
      ['crc.png', badCrc, /^crc\.png: IHDR: CRC error$/],
      ['empty.pgm', Buffer.alloc(0), /^empty\.pgm: the file is empty$/],
      ['photo.jpg', jpeg, /^photo\.jpg: unsupported format: not a PGM, PNG or TIFF file, nor a camera file/],
      // Cut inside its samples, and inside its first directory.
      ['cut.dng', whole.subarray(0, whole.length - 64), /^cut\.dng: the file is truncated: it ends before its data$/],
      ['stub.dng', whole.subarray(0, 20), /^stub\.dng: the file is truncated: it ends before its data$/],
      ['junk.bin', Buffer.from('not a raw file at all, only words '.repeat(40)), /^junk\.bin: unsupported format: not a PGM, PNG or TIFF file, nor a camera file/],
      ['cut.pgm', pgm16(64, 40, ramp).subarray(0, 900), /^cut\.pgm: file is truncated: 5120 bytes of samples needed/],
      ['eight.pgm', Buffer.concat([Buffer.from('P5 20 20 255\n'), Buffer.alloc(400)]), /^eight\.pgm: unsupported format: 8-bit samples/],
      ['narrow.pgm', pgm16(12, 40, ramp), /^narrow\.pgm: mosaic of 12 x 40 samples is too small \(sensor 1 needs at least 17 x 4\)$/],
      ['short.pgm', pgm16(40, 3, ramp), /^short\.pgm: mosaic of 40 x 3 samples is too small \(sensor 1 needs at least 17 x 4\)$/],
      ['grey.tif', dng({ sample: ramp, camera: false }), /^grey\.tif: a 16-bit grey TIFF mosaic, which the page does not read/],
      ['dark.dng', dng({ sample: () => 300, black: [16000, 16500, 16000, 16000] }), /^dark\.dng: black level 16500 is not below the white level 16383$/],
    ]) {
      await openFile(write(name, bytes));
      const text = await page.textContent('#message');
      assert.match(text, message);
      assert.ok(!text.includes('\n'));
      assert.equal(await body('developed'), previous, name);
    }
    // A record field outside its range, or not an integer, is refused.
    for (const [value, message] of [
      [3000000000, /^value 3000000000 of field "clip_offset" is outside -2147483648\.\.2147483647$/],
      ['1.5', /^clip_offset: "1\.5" is not an integer$/],
    ]) {
      await setField('clip_offset', value);
      assert.match(await page.textContent('#message'), message);
      assert.equal(await page.inputValue('#fields input[name="clip_offset"]'), '255');
      assert.equal(await page.$$eval('#fields .field.edited', (rows) => rows.length), 0);
      assert.equal(await body('developed'), previous);
    }
    // The frame is still the demo scene: a change develops it.
    const { hash } = await setSlider('blue_gain', 150);
    assert.equal(hash, toolDevelop(join(scratch, 'demo-type1.pgm'), '--sensor', '1', '--blue-gain', '150'));
  });
});

describe('record files', () => {
  test('a .rec or .json file opens as the record rawdev develop --params reads', async () => {
    const sample = (r, c) => 300 + ((r * 37 + c * 91 + ((r & 1) * 2 + (c & 1)) * 1500) % 12000);
    const camera = write('record-camera.dng', dng({ sample }));
    const fields1 = write('open1.json', JSON.stringify({ 'tone_preset[0].luma_strength': 40 }));
    const rec1 = join(scratch, 'open1.rec');
    run('record', 'build', fields1, '--sensor', '1', '-o', rec1);
    // The nested fields rawdev record show prints.
    const nested2 = write('nested2.json', run('record', 'show', rec1, '--sensor', '1', '--fields'));
    const fields2 = write('open2.json', JSON.stringify({ white_level: 3800, tone_preset: [{ tone_strength: 60 }] }));
    for (const [frame, sensor, file, args, edited] of [
      ['demo', 1, rec1, ['--sensor', '1'], 1],
      ['demo', 1, nested2, ['--sensor', '1'], 1],
      ['demo', 2, fields2, ['--sensor', '2'], 2],
      // Over the record the camera file derives, not the built-in one.
      [camera, 2, fields2, [], 2],
    ]) {
      if (frame === 'demo') {
        await page.click('#demo');
        await chooseSensor(sensor);
      } else await openFile(frame);
      const input = frame === 'demo' ? join(scratch, `demo-type${sensor}.pgm`) : frame;
      const { hash } = await openFile(file);
      assert.equal(hash, toolDevelop(input, ...args, '--params', file), file);
      assert.equal(await page.textContent('#message'), '');
      assert.equal(await page.$$eval('#fields .field.edited', (rows) => rows.length), edited, file);
    }
    // A record's bytes outside its fields stay through later edits.
    await page.click('#demo');
    await chooseSensor(1);
    const marked = Buffer.from(readFileSync(rec1));
    marked[8] = 0x5a;
    await openFile(write('marked.rec', marked));
    await setField('clip_offset', 200);
    const saved = await downloadOf('#export-rec');
    assert.equal(readFileSync(saved)[8], 0x5a);
    assert.equal(JSON.parse(run('record', 'show', saved, '--sensor', '1', '--fields')).clip_offset, 200);

    const previous = await body('developed');
    for (const [name, bytes, message] of [
      ['type2.rec', Buffer.alloc(1536), /^type2\.rec: the record has 1536 bytes; a sensor 1 record has 656$/],
      ['unknown.json', '{"sep_lumamode": 1}', /^unknown\.json: unknown type-1 field "sep_lumamode"; did you mean "sep_luma_mode"\?$/],
      ['broken.json', '{"clip_offset":\n', /^broken\.json: malformed JSON: [^\n]+$/],
    ]) {
      await openFile(write(name, bytes));
      assert.match(await page.textContent('#message'), message);
      assert.equal(await body('developed'), previous, name);
    }
    await page.click('#demo');
    await settle();
  });
});

describe('the keyboard and narrow windows', () => {
  test('the keyboard alone opens a file, edits a field and resets it', async () => {
    await chooseSensor(1);
    const path = write('keyed.pgm', pgm16(48, 32, (r, c) => (r * 83 + c * 29) % 4096));
    await page.focus('#demo');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'open');
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.keyboard.press('Space')]);
    await chooser.setFiles(path);
    assert.equal((await settle()).hash, toolDevelop(path, '--sensor', '1'));
    // A field typed and entered, then reset with its button.
    await page.fill('#field-filter', 'clip_offset');
    await page.focus('#fields input[name="clip_offset"]');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('300');
    await page.keyboard.press('Enter');
    const fields = write('keyed.json', JSON.stringify({ clip_offset: 300 }));
    assert.equal((await settle()).hash, toolDevelop(path, '--sensor', '1', '--params', fields));
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    assert.equal((await settle()).hash, toolDevelop(path, '--sensor', '1'));
    assert.equal(await page.evaluate(() => document.activeElement.name), 'clip_offset');
    await page.fill('#field-filter', '');
    await page.click('#demo');
    await settle();
  });

  test('the picture and the record take a narrow window whole, and each range and value fits beside its field', async () => {
    // The fields whose range, or whose value at either end of it, does not
    // fit in its place.
    const fits = () =>
      page.$$eval('#fields .field', (rows) =>
        rows
          .filter((row) => {
            const input = row.querySelector('input');
            const shown = input.value;
            const widest = [input.min, input.max].map((end) => {
              input.value = end;
              return input.scrollWidth > input.clientWidth;
            });
            input.value = shown;
            const hint = row.querySelector('.range');
            return hint.scrollWidth > hint.clientWidth || widest.some(Boolean);
          })
          .map((row) => row.dataset.field),
      );
    for (const sensor of [2, 1]) {
      await chooseSensor(sensor);
      await page.$$eval('#fields details', (all) => all.forEach((details) => (details.open = true)));
      assert.deepEqual(await fits(), [], `type ${sensor} ranges wider than their place`);
    }
    await page.setViewportSize({ width: 480, height: 800 });
    try {
      await page.waitForTimeout(100);
      for (const part of ['#view', 'aside'])
        assert.ok((await page.$eval(part, (element) => element.clientWidth)) >= 440, `${part} in a 480-pixel window`);
      assert.deepEqual(await fits(), []);
      // A long message is read whole.
      await openFile(write('words.bin', Buffer.from('not a raw file at all, only words '.repeat(40))));
      assert.match(await page.textContent('#message'), /nor a camera file/);
      assert.ok(await page.$eval('#message', (message) => message.scrollWidth <= message.clientWidth));
    } finally {
      await page.setViewportSize({ width: 1400, height: 900 });
      await page.$$eval('#fields details', (all) => all.forEach((details) => (details.open = false)));
    }
  });
});

describe('served without cross-origin isolation', () => {
  test('a newer change still replaces the running development, an export can be cancelled; camera files are refused', async () => {
    const plain = await serve(site, 0, { isolated: false });
    const other = await browser.newPage();
    try {
      await other.goto(`http://127.0.0.1:${plain.address().port}/`);
      const ready = () => other.waitForFunction(() => document.body.dataset.state === 'ready', null, { timeout: 60000 });
      await other.waitForFunction(() => document.body.dataset.developed, null, { timeout: 60000 });
      await ready();
      assert.equal(await other.evaluate(() => globalThis.crossOriginIsolated), false);
      assert.equal(
        await other.evaluate(() => document.body.dataset.developed),
        toolDevelop(join(scratch, 'demo-type1.pgm'), '--sensor', '1'),
      );
      const large = largeFrame();
      await other.setInputFiles('#open', large);
      await ready();
      for (const gain of [300, 310]) {
        await other.$eval(
          'input[name=red_gain]',
          (input, v) => {
            input.value = String(v);
            input.dispatchEvent(new Event('input', { bubbles: true }));
          },
          gain,
        );
      }
      await ready();
      assert.equal(
        await other.evaluate(() => document.body.dataset.developed),
        toolDevelop(large, '--sensor', '1', '--red-gain', '310'),
      );
      await other.click('#export-png');
      await other.waitForFunction(() => document.querySelector('#export-progress').value > 0);
      await other.click('#export-cancel');
      await other.waitForFunction(() => document.querySelector('#message').textContent === 'export cancelled');
      await other.setInputFiles('#open', write('plain.dng', dng({ sample: () => 500 })));
      await ready();
      assert.match(await other.textContent('#message'), /^plain\.dng: camera files need the page served cross-origin isolated/);
    } finally {
      await other.close();
      plain.close();
    }
  });
});

describe('export', () => {
  // A field's value in the nested fields `rawdev record show --fields` prints.
  const fieldOf = (fields, name) => name.split(/[.[\]]+/).filter(Boolean).reduce((o, key) => o[key], fields);

  test('a value the record stores as another shows and exports as the tool reads it back', async () => {
    // Fields holding a narrower two's-complement number (five bits, eight
    // bits, ten bits) store these values as the negative ones.
    for (const [sensor, field, typed, stored] of [
      [1, 'chroma1_luma_weight', 27, -5],
      [1, 'main_colour_block.cb_rg_weight', 200, -56],
      [2, 'cb_red_weight', 600, -424],
    ]) {
      await chooseSensor(sensor);
      await setField(field, typed);
      assert.equal(await page.inputValue(`#fields input[name="${field}"]`), `${stored}`, field);
      const rec = await downloadOf('#export-rec');
      assert.equal(fieldOf(JSON.parse(run('record', 'show', rec, '--sensor', `${sensor}`, '--fields')), field), stored);
      assert.deepEqual(JSON.parse(readFileSync(await downloadOf('#export-json'), 'utf8')), { [field]: stored });
      await page.click('#reset-all');
      await settle();
    }
  });

  test('the record round-trips through rawdev record show and build', async () => {
    await chooseSensor(2);
    await setField('white_level', 3900);
    await setField('tone_preset[0].tone_strength', 50);
    const rec = await downloadOf('#export-rec');
    const json = await downloadOf('#export-json');
    const shown = JSON.parse(run('record', 'show', rec, '--sensor', '2', '--fields'));
    assert.equal(shown.white_level, 3900);
    assert.equal(shown.tone_preset[0].tone_strength, 50);
    assert.deepEqual(JSON.parse(readFileSync(json, 'utf8')), {
      white_level: 3900,
      'tone_preset[0].tone_strength': 50,
    });
    const rebuilt = join(scratch, 'rebuilt.rec');
    run('record', 'build', json, '--sensor', '2', '-o', rebuilt);
    assert.deepEqual(readFileSync(rebuilt), readFileSync(rec));
    assert.equal(await body('developed'), toolDevelop(join(scratch, 'demo-type2.pgm'), '--sensor', '2', '--params', rec));
  });

  test('the full frame exports as the 16-bit PNG the tool writes', async () => {
    await setSlider('saturation', 300);
    const png = await downloadOf('#export-png');
    const picture = png16Samples(readFileSync(png));
    assert.deepEqual([picture.columns, picture.rows, picture.depth, picture.colour], [1200, 800, 16, 2]);
    const rec = await downloadOf('#export-rec');
    const out = join(scratch, 'tool16.ppm');
    run('develop', join(scratch, 'demo-type2.pgm'), '--sensor', '2', '--params', rec, '--saturation', '300', '-o', out, '-q');
    assert.deepEqual(picture.samples, ppmSamples(readFileSync(out)).samples);
    assert.ok(await page.isHidden('#export-progress'));
  });

  test('before/after, 1:1 and panning; screenshots', async () => {
    mkdirSync(shots, { recursive: true });
    await page.check('#split-on');
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(shots, 'page.png') });
    await page.check('#zoom');
    // Dragging the picture pans it.
    const box = await page.locator('#view').boundingBox();
    await page.mouse.move(box.x + 500, box.y + 400);
    await page.mouse.down();
    await page.mouse.move(box.x + 350, box.y + 380, { steps: 5 });
    await page.mouse.up();
    assert.deepEqual(await page.$eval('#view', (view) => [view.scrollLeft, view.scrollTop]), [150, 20]);
    await page.screenshot({ path: join(shots, 'page-1to1.png') });
    await page.uncheck('#zoom');
    await page.uncheck('#split-on');
  });
});
