// Speed of the WebAssembly module: the demo mosaic of each sensor type
// (1200 x 800 pixels out) developed by rd.develop with the built-in record
// and settings, on one thread, as the median of 15 runs after one that warms
// the engine up, in ms and output Mpix/s. The time includes copying the
// frame into the module and the picture out of it.
//
// Under Node: node bench/web/develop.mjs [path of rawdev.js]
// In a browser: bench/web/index.html (scripts/web.sh bench runs both).
export async function measure(createRawdev, runs = 15) {
  const rd = await createRawdev();
  const lines = [];
  for (const sensor of [1, 2]) {
    const { data, rows, columns } = rd.demoMosaic(sensor);
    const options = { rows, columns, sensor };
    rd.develop(data, options);
    const times = [];
    for (let k = 0; k < runs; ++k) {
      const start = performance.now();
      rd.develop(data, options);
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    const ms = times[Math.floor(runs / 2)];
    const pixels = (rows - (sensor === 1 ? 3 : 5)) * (columns - 16);
    lines.push(`type ${sensor}: ${ms.toFixed(1)} ms, ${(pixels / ms / 1000).toFixed(1)} Mpix/s`);
  }
  return lines;
}

if (typeof process == "object" && process.argv[1]?.endsWith("develop.mjs")) {
  const { pathToFileURL } = await import("node:url");
  const path = process.argv[2] ?? new URL("../../out/web/rawdev.js", import.meta.url).pathname;
  const { createRawdev } = await import(pathToFileURL(path).href);
  for (const line of await measure(createRawdev)) console.log(`node ${process.version}, ${line}`);
}
