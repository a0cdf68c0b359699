#!/usr/bin/env bash
# The library in the browser. `scripts/web.sh build` compiles the library and
# the demo to WebAssembly with Debian's Emscripten (installed when missing)
# into the ES module out/web/rawdev.js and its out/web/rawdev.wasm, which run
# in browsers and under Node alike, with their types (web/module), and writes
# the record tuner page beside it (web/build-page.sh). The build goes to
# build/web; JOBS sets its parallelism (default 4). `scripts/web.sh [--port N]`
# builds and serves out/web at http://127.0.0.1:8000/ (or port N) until
# interrupted.
#
# `scripts/web.sh bench` builds the module and times it (bench/web) under
# Node and in headless Chromium (installed when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

# Emscripten runs its JavaScript tools under Node with Debian's acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

build_module() {
  scripts/install-deps.sh emscripten node-acorn
  # nlohmann_json is header-only: the host's copy, without the host's other
  # headers (cmake/emscripten).
  cmake -S . -B build/web -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake" \
    -DRAWDEV_WERROR=ON -DRAWDEV_BUILD_TESTS=OFF -DRAWDEV_BUILD_TOOLS=OFF \
    -DRAWDEV_BUILD_CROSS_CHECK=OFF -DRAWDEV_BUILD_WEB=ON \
    -DRAWDEV_WEB_OUTPUT_DIR="$PWD/out/web" \
    -Dnlohmann_json_DIR="$PWD/cmake/emscripten" >/dev/null
  cmake --build build/web -j "${JOBS:-4}" --target rawdev_web >/dev/null
  echo "wrote out/web/rawdev.js, rawdev.wasm and rawdev.d.ts"
}

# The page, its npm packages and the browser its tests drive.
build_page() {
  scripts/install-deps.sh chromium
  command -v npm >/dev/null || scripts/install-deps.sh nodejs npm
  web/build-page.sh out/web
  echo "wrote the page into out/web"
}

usage() {
  echo "usage: $0 build | $0 bench | $0 [--port N]" >&2
  exit 2
}

# Prints the lines bench/web/index.html logs in headless Chromium, served
# with the repository's root on a free local port.
bench_chromium() {
  scripts/install-deps.sh chromium
  local port log server browser flags=()
  port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  log=$(mktemp)
  /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory . \
    >/dev/null 2>&1 &
  server=$!
  [ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
  sleep 1
  chromium --headless=new "${flags[@]}" --disable-gpu --enable-logging=stderr \
    --v=0 --user-data-dir="$log.profile" \
    "http://127.0.0.1:$port/bench/web/index.html" 2>"$log" &
  browser=$!
  for _ in $(seq 120); do
    [ "$(grep -c 'Mpix/s' "$log")" -ge 2 ] && break
    sleep 0.5
  done
  kill "$browser" "$server"
  wait "$browser" "$server" 2>/dev/null || true
  sed -n 's/.*CONSOLE.*"\(.*Mpix\/s\)".*/\1/p' "$log"
  rm -rf "$log" "$log.profile"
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
  bench)
    build_module
    node bench/web/develop.mjs
    bench_chromium
    ;;
  *)
    usage
    ;;
esac
