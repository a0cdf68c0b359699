#!/usr/bin/env bash
# The checks beyond scripts/test.sh: the suite under ThreadSanitizer, the
# suite and the fuzz targets' short runs under clang's AddressSanitizer and
# UndefinedBehaviorSanitizer, then every fuzz target for a bounded time
# (FUZZ_SECONDS, default 60, all targets at once).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang libclang-rt-dev
jobs=${JOBS:-$(nproc)}

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

# scripts/test.sh builds this tree without the suite; it is wanted here.
cmake --preset fuzz -DRAWDEV_BUILD_TESTS=ON >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

JOBS=$jobs scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
