// Placed before Emscripten's loader in rawdev.js. Under Node the loader,
// written for CommonJS, takes require and __dirname, which an ES module
// lacks, and would fetch its .wasm with Node's fetch, which reads no files:
// here require and __dirname are made, and createRawdev hands the loader the
// bytes of the .wasm read beside this file. In browsers all of it is unused.
const rawdevNode =
  typeof process == "object" && typeof process.versions?.node == "string"
    ? await (async () => {
        const [{ createRequire }, { fileURLToPath }, { dirname }, { readFile }] =
          await Promise.all([
            import("node:module"),
            import("node:url"),
            import("node:path"),
            import("node:fs/promises"),
          ]);
        return {
          require: createRequire(import.meta.url),
          dirname: dirname(fileURLToPath(import.meta.url)),
          wasm: () => readFile(new URL("rawdev.wasm", import.meta.url)),
        };
      })()
    : null;
const require = rawdevNode?.require;
const __dirname = rawdevNode?.dirname;
