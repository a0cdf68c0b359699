#!/usr/bin/env bash
# Writes the page into FOLDER beside the module: its HTML, style and ES
# modules, and the npm packages it loads at run time (the LibRaw build for
# browsers), so that the folder serves as static files with nothing fetched
# from the network. Installs the npm packages of web/package-lock.json first
# when they are missing.
set -euo pipefail
out=${1:?usage: web/build-page.sh FOLDER}
web=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$web/node_modules/libraw-wasm/dist/index.js" ] ||
   [ ! -f "$web/node_modules/playwright-core/package.json" ]; then
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
mkdir -p "$out/vendor/libraw-wasm"
cp "$web"/index.html "$web"/style.css "$out/"
for f in "$web"/*.js; do cp "$f" "$out/"; done
cp "$web"/node_modules/libraw-wasm/dist/{index.js,worker.js,libraw.js,libraw.wasm} \
   "$out/vendor/libraw-wasm/"
cp "$web"/node_modules/libraw-wasm/package.json "$out/vendor/libraw-wasm/"
