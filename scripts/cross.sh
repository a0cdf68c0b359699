#!/usr/bin/env bash
# Develops the demo mosaics and a fixed set of random calls on every platform
# the library is built for, and fails unless each prints the same hashes as
# the native build: the Windows x64 DLL (mingw-w64, run under wine), aarch64
# and big-endian s390x (Debian's cross compilers, run under qemu-user), and
# the native build on an emulated x86-64 processor without AVX, where the
# dispatch must choose the baseline copy (any wider instruction would stop
# the run), and the WebAssembly build (Emscripten, the one SIMD copy that the
# web module holds) under Node. The cross builds go to build/cross/<platform>.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh g++-mingw-w64-x86-64 wine wine64 qemu-user-static \
  g++-aarch64-linux-gnu g++-s390x-linux-gnu emscripten node-acorn
jobs=${JOBS:-$(nproc)}
root=$PWD/build/cross
inputs=$root/inputs
mkdir -p "$root"

# The native hashes, from the demo mosaics and records the tool writes.
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target rawdev_cli rawdev_cross_check \
  >/dev/null
build/release/tools/rawdev demo -q -o "$root/demo" --write-mosaics "$inputs" \
  --write-records "$inputs" >/dev/null
build/release/tests/cross/rawdev_cross_check "$inputs" >"$root/native.txt"

# Builds the library and the program for one platform: a name and the
# compilers' prefix, then CMake arguments.
cross_build() {
  local name=$1 prefix=$2
  shift 2
  cmake -S . -B "$root/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER="$prefix-gcc" -DCMAKE_CXX_COMPILER="$prefix-g++" \
    -DRAWDEV_WERROR=ON -DRAWDEV_BUILD_TESTS=OFF -DRAWDEV_BUILD_TOOLS=OFF \
    -DRAWDEV_BUILD_CROSS_CHECK=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON \
    "$@" >/dev/null
  cmake --build "$root/$name" -j "$jobs" --target rawdev_cross_check \
    >"$root/$name-build.log" || {
    cat "$root/$name-build.log"
    return 1
  }
}

# Runs the program through a launcher in the background, into
# build/cross/<name>.txt.
names=()
pids=()
launch() {
  local name=$1
  shift
  names+=("$name")
  (
    start=$SECONDS
    "$@" "$inputs" | tr -d '\r' >"$root/$name.txt"
    echo "$((SECONDS - start)) s"
  ) >"$root/$name.time" &
  pids+=($!)
}

cross_build windows x86_64-w64-mingw32 -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_SYSTEM_PROCESSOR=x86_64 -DCMAKE_EXE_LINKER_FLAGS=-static \
  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$root/windows/bin"
cross_build aarch64 aarch64-linux-gnu -DCMAKE_SYSTEM_NAME=Linux \
  -DCMAKE_SYSTEM_PROCESSOR=aarch64
cross_build s390x s390x-linux-gnu -DCMAKE_SYSTEM_NAME=Linux \
  -DCMAKE_SYSTEM_PROCESSOR=s390x

# The WebAssembly build: one file (the .wasm inlined) that reads the host's
# files under Node. Emscripten runs its JavaScript tools with Debian's acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
{
  emcmake cmake -S . -B "$root/wasm" -G Ninja -Wno-dev \
    -DCMAKE_BUILD_TYPE=Release -DRAWDEV_WERROR=ON -DRAWDEV_BUILD_TESTS=OFF \
    -DRAWDEV_BUILD_TOOLS=OFF -DRAWDEV_BUILD_CROSS_CHECK=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON \
    "-DCMAKE_EXE_LINKER_FLAGS=-sNODERAWFS=1 -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1" &&
    cmake --build "$root/wasm" -j "$jobs" --target rawdev_cross_check
} >"$root/wasm-build.log" 2>&1 || {
  cat "$root/wasm-build.log"
  exit 1
}

# The DLL exports sig_proc_ex alone and imports nothing beyond the system's
# own DLLs.
dll_table=$(x86_64-w64-mingw32-objdump -p "$root/windows/bin/librawdev.dll")
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] //p' \
  <<<"$dll_table" | paste -sd ' ')
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dll_table" | sort -u | paste -sd ' ')
echo "librawdev.dll exports: $exports; imports: $imports"
failed=0
if [ "$exports" != "sig_proc_ex" ]; then
  echo "librawdev.dll exports $exports" >&2
  failed=1
fi
for dll in $imports; do
  case ${dll,,} in
    kernel32.dll | msvcrt.dll) ;;
    *)
      echo "librawdev.dll imports $dll" >&2
      failed=1
      ;;
  esac
done

# Wine in a scratch prefix, without a display and without its add-on
# installers.
WINEPREFIX=$(mktemp -d)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'rm -rf "$WINEPREFIX"' EXIT
wineboot --init >/dev/null 2>&1 || true

launch windows wine "$root/windows/bin/rawdev_cross_check.exe"
launch aarch64 qemu-aarch64-static -L /usr/aarch64-linux-gnu \
  "$root/aarch64/tests/cross/rawdev_cross_check"
launch s390x qemu-s390x-static -L /usr/s390x-linux-gnu \
  "$root/s390x/tests/cross/rawdev_cross_check"
launch x86-64-baseline qemu-x86_64-static -cpu qemu64 \
  build/release/tests/cross/rawdev_cross_check
launch wasm node "$root/wasm/tests/cross/rawdev_cross_check.js"
for i in "${!names[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}" && diff -u "$root/native.txt" "$root/$name.txt"; then
    echo "$name: $(wc -l <"$root/$name.txt") developments as native ($(cat "$root/$name.time"))"
  else
    echo "$name: differs from native or failed" >&2
    failed=1
  fi
done
exit $failed
