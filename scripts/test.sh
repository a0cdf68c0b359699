#!/usr/bin/env bash
# Sets everything up and runs every test: the release build (library, tool,
# benchmarks) with the unit, tool and differential tests; the suite again
# under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer; the
# suite and the fuzz targets' seed runs under clang's sanitizers, then each
# fuzz target for a bounded time (FUZZ_SECONDS, default 60, all at once); and
# the concurrency test under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang libclang-rt-dev
jobs=$(nproc)

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j "$jobs"
ctest --preset asan-ubsan -j "$jobs"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
JOBS=$jobs scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target rawdev_tests
ctest --preset tsan -j "$jobs" -R Concurrency
