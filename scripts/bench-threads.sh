#!/usr/bin/env bash
# Speed of the development on several threads: for 1, 2, 4, 8 and all
# threads, the wall time and rate of a 6016 x 4016 frame of each sensor type
# through include/rawdev/threads.hpp (median of three runs), its scaling
# (the rate over threads x the 1-thread rate), and beside it the machine's
# own scaling of arithmetic that touches no memory, measured in the same run
# (BM_MachineScaling): on a machine whose cores share execution units, with
# each other or with other guests, a development bound by its arithmetic
# scales no better than that.
# Builds the release benchmarks first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake --preset release >/dev/null
cmake --build --preset release -j 4 --target rawdev_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Timing frames on threads ..." >&2
# The runs of the frames and of the yardstick are interleaved at random, so
# that a load that comes and goes on a shared machine falls on both alike.
build/release/bench/rawdev_bench \
  --benchmark_filter='^BM_DevelopFrameOnThreads|^BM_MachineScaling' \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out="$work/threads.json" --benchmark_out_format=json \
  >/dev/null 2>"$work/bench.log" || { cat "$work/bench.log" >&2; exit 1; }

echo
echo "rawdev $(git describe --always --dirty 2>/dev/null || echo), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "$(lscpu | sed -n '0,/^Model name: */s///p'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
/usr/bin/python3 - "$work/threads.json" <<'PY'
import json, sys
runs = [r for r in json.load(open(sys.argv[1]))["benchmarks"]
        if r.get("aggregate_name") == "median"]
def pick(prefix):
    return {int(r["threads"]): r for r in runs if r["name"].startswith(prefix)}
frames = {s: pick(f"BM_DevelopFrameOnThreads/sensor:{s}/") for s in (1, 2)}
ceiling = pick("BM_MachineScaling/")
print(f"{'threads':>7} | {'type 1':>20} {'scaling':>7} | {'type 2':>20} {'scaling':>7} | {'arithmetic alone':>16}")
for n in sorted(ceiling):
    cells = []
    for s in (1, 2):
        r, one = frames[s][n], frames[s][1]
        cells.append(f"{r['real_time']:6.1f} ms {r['MP/s']:5.0f} MP/s "
                     f"{r['MP/s/thread'] / one['MP/s/thread']:7.2f}")
    c = ceiling[n]["M/s/thread"] / ceiling[1]["M/s/thread"]
    print(f"{n:>7} | {cells[0]} | {cells[1]} | {c:16.2f}")
PY
