#!/usr/bin/env bash
# The library in the browser. `scripts/web.sh build` compiles the library and
# the demo to WebAssembly with Debian's Emscripten (installed when missing)
# into the ES module out/web/rawdev.js and its out/web/rawdev.wasm, which run
# in browsers and under Node alike (web/module), and writes the record tuner
# page beside it (web/build-page.sh). The build goes to build/web; JOBS sets
# its parallelism (default 4). `scripts/web.sh [--port N]` builds and serves
# out/web at http://127.0.0.1:8000/ (or port N) until interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."

# Emscripten runs its JavaScript tools under Node with Debian's acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

build_module() {
  scripts/install-deps.sh emscripten node-acorn
  # nlohmann_json is header-only: the host's copy, without the host's other
  # headers (cmake/emscripten).
  emcmake cmake -S . -B build/web -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DRAWDEV_WERROR=ON -DRAWDEV_BUILD_TESTS=OFF -DRAWDEV_BUILD_TOOLS=OFF \
    -DRAWDEV_BUILD_CROSS_CHECK=OFF -DRAWDEV_BUILD_WEB=ON \
    -DRAWDEV_WEB_OUTPUT_DIR="$PWD/out/web" \
    -Dnlohmann_json_DIR="$PWD/cmake/emscripten" >/dev/null
  cmake --build build/web -j "${JOBS:-4}" --target rawdev_web >/dev/null
  echo "wrote out/web/rawdev.js and out/web/rawdev.wasm"
}

# The page, its npm packages and the browser its tests drive.
build_page() {
  scripts/install-deps.sh chromium
  command -v npm >/dev/null || scripts/install-deps.sh nodejs npm
  web/build-page.sh out/web
  echo "wrote the page into out/web"
}

usage() {
  echo "usage: $0 build | $0 [--port N]" >&2
  exit 2
}

case ${1:-} in
  build)
    (($# == 1)) || usage
    build_module
    build_page
    ;;
  "" | --port)
    port=8000
    if (($# > 0)); then
      (($# == 2)) && [[ $2 =~ ^[0-9]+$ ]] || usage
      port=$2
    fi
    build_module
    build_page
    exec node web/serve.mjs out/web --port "$port"
    ;;
  *)
    usage
    ;;
esac
