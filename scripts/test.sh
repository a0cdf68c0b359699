#!/usr/bin/env bash
# Sets everything up and runs every test: the release build (library, tool,
# benchmarks) with the unit, tool and differential tests; the Python package
# installed into a scratch virtual environment and its tests (mypy among them,
# on the package and on code that uses it); the WebAssembly
# module (scripts/web.sh build) and its tests under Node, and the record tuner
# page in headless Chromium; the suite again
# under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer; each
# fuzz target under clang's sanitizers for a bounded time (FUZZ_SECONDS,
# default 60, all at once, seeds first); the concurrency, threaded
# development and allocation-failure tests under ThreadSanitizer; and the
# developments of the Windows, aarch64, s390x, non-AVX x86-64 and
# WebAssembly builds against the native ones (scripts/cross.sh).
# scripts/sanitizers.sh also runs the whole suite under ThreadSanitizer and
# clang's sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang libclang-rt-dev mypy
jobs=$(nproc)

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

# The Python package, installed into a scratch virtual environment exactly as
# the README says, and its tests against the release build's library and tool.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$scratch/.venv"
CMAKE_ARGS=-DRAWDEV_WERROR=ON CMAKE_BUILD_PARALLEL_LEVEL=$jobs \
  "$scratch/.venv/bin/pip" install --no-build-isolation -q .
"$scratch/.venv/bin/python" -m pytest -q -p no:cacheprovider tests/python

# The WebAssembly module and its tests under Node, and the record tuner page
# in headless Chromium, against the release build's tool.
JOBS=$jobs scripts/web.sh build
node --test tests/web/module.test.mjs tests/web/page.test.mjs

cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j "$jobs"
ctest --preset asan-ubsan -j "$jobs"

cmake --preset fuzz -DRAWDEV_BUILD_TESTS=OFF >/dev/null
JOBS=$jobs scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target rawdev_tests
ctest --preset tsan -j "$jobs" -R 'Concurrency|Threads|AllocationFailure'

JOBS=$jobs scripts/cross.sh
