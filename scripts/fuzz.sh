#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target at the same time for the
# given number of seconds (default 60), each on its own core. The corpus each
# target grows is kept in build/fuzz/corpus/<target> and reused by the next
# run; a crashing input is written to build/fuzz/crashes/<target>/. A target
# with a <target>.bounded file beside it runs that many inputs from its seeds
# instead.
#
#   scripts/fuzz.sh [seconds] [jobs per target]
# PRESET=fuzz-msan runs them under MemorySanitizer instead, which also sees
# output that depends on memory never written (build/fuzz-msan/...).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${2:-1}

preset=${PRESET:-fuzz}

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "${JOBS:-$(nproc)}"

build=build/$preset
targets=()
for seeds in "$build"/fuzz/seeds/*/; do
  t=$(basename "$seeds")
  if [ -x "$build/fuzz/$t" ]; then targets+=("$t"); fi
done
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/crashes/$t" "$build/logs/$t"
  parallel=() flags=()
  if [ -f "$build/fuzz/$t.options" ]; then read -ra flags <"$build/fuzz/$t.options"; fi
  ((jobs > 1)) && parallel=(-jobs="$jobs" -workers="$jobs")
  if [ -f "$build/fuzz/$t.bounded" ]; then
    # A target whose third-party code is not ours to fix runs as its test
    # does: a fixed number of inputs from its seeds.
    read -r runs <"$build/fuzz/$t.bounded"
    rm -rf "$build/logs/$t/work" && mkdir -p "$build/logs/$t/work"
    (cd "$build/logs/$t" &&
      exec "../../fuzz/$t" "${flags[@]}" -runs="$runs" -seed=1 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="../../crashes/$t/" \
        work "../../fuzz/seeds/$t") >"$build/logs/$t.log" 2>&1 &
  else
    (cd "$build/logs/$t" &&
      exec "../../fuzz/$t" "${flags[@]}" -max_total_time="$seconds" -timeout=10 \
        "${parallel[@]}" -print_final_stats=1 \
        -artifact_prefix="../../crashes/$t/" \
        "../../corpus/$t" "../../fuzz/seeds/$t") >"$build/logs/$t.log" 2>&1 &
  fi
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}" && ! ls "$build/crashes/${targets[$i]}" | grep -q .; then
    echo "${targets[$i]}: clean"
  else
    echo "${targets[$i]}: FAILED, see $build/logs/${targets[$i]}.log and $build/crashes/${targets[$i]}/"
    status=1
  fi
done
exit $status
