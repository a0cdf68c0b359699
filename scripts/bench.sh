#!/usr/bin/env bash
# Speed of the development, one thread, for each sensor type:
#   - output megapixels per second developing a 6016 x 4016 frame of the demo
#     scene through sig_proc_ex (median of five runs);
#   - instructions per output pixel under callgrind developing the demo
#     mosaic (1216 columns) once with the built-in record, counting only what
#     runs inside sig_proc_ex.
# LibRaw's linear development of the same red/green/green/blue frames is
# measured in the same run for comparison when libraw-dev is installed, and
# the peak working memory of a 6016 x 4016 and a 6016 x 8032 frame of each
# type (beyond the caller's buffers) when the tests are built.
# Installs what is missing and builds the release preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh valgrind

cmake --preset release -DRAWDEV_BUILD_PEER_BENCH=ON >/dev/null
targets=(rawdev_bench rawdev_develop_once)
known_targets=$(ninja -C build/release -t targets all)
has_target() { grep -q "^$1:" <<<"$known_targets"; }
peer=build/release/bench/peer/rawdev_peer_libraw
if has_target rawdev_peer_libraw; then targets+=(rawdev_peer_libraw); else peer=; fi
memory=build/release/bench/rawdev_working_memory
if has_target rawdev_working_memory; then targets+=(rawdev_working_memory); else memory=; fi
cmake --build --preset release -j 4 --target "${targets[@]}" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=/usr/bin/python3

echo "Timing 6016 x 4016 frames (one thread) ..." >&2
build/release/bench/rawdev_bench --benchmark_filter='^BM_DevelopFrame' \
  --benchmark_out="$work/frames.json" --benchmark_out_format=json \
  >/dev/null 2>"$work/bench.log" || { cat "$work/bench.log" >&2; exit 1; }
rate() {  # median Mpix/s of the frame benchmark for sensor type $1
  "$python" - "$work/frames.json" "$1" <<'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
prefix = f"BM_DevelopFrame/sensor:{sys.argv[2]}/"
median = next(r for r in runs if r["name"].startswith(prefix)
              and r.get("aggregate_name") == "median")
print(f"{median['Mpix']:.1f}")
EOF
}
type1_rate=$(rate 1)
type2_rate=$(rate 2)
peer_rate=-
if [ -n "$peer" ]; then
  peer_rate=$("$peer" | sed -n 's/.*, \([0-9.]*\) Mpix\/s.*/\1/p')
fi

echo "Counting instructions under callgrind, measuring working memory ..." >&2
callgrind() {  # output file, function to count, program and arguments
  local out=$1 function=$2
  shift 2
  valgrind --tool=callgrind --toggle-collect="$function" \
    --callgrind-out-file="$out" "$@" 2>/dev/null
}
# The demo mosaics are 1216 columns wide; the type-2 one has 805 rows.
pids=()
callgrind "$work/type1.cg" sig_proc_ex build/release/bench/rawdev_develop_once 1 >"$work/type1.pixels" &
pids+=($!)
callgrind "$work/type2.cg" sig_proc_ex build/release/bench/rawdev_develop_once 2 >"$work/type2.pixels" &
pids+=($!)
if [ -n "$peer" ]; then
  callgrind "$work/peer.cg" '*develop_with_libraw*' "$peer" 1216 805 1 >"$work/peer.log" &
  pids+=($!)
fi
if [ -n "$memory" ]; then
  "$memory" >"$work/memory.log" &
  pids+=($!)
fi
for pid in "${pids[@]}"; do wait "$pid"; done
per_pixel() {  # callgrind output, output pixels
  local instructions
  instructions=$(sed -n 's/^totals: *//p' "$1")
  echo $(((instructions + $2 / 2) / $2))
}
type1_ipp=$(per_pixel "$work/type1.cg" "$(cat "$work/type1.pixels")")
type2_ipp=$(per_pixel "$work/type2.cg" "$(cat "$work/type2.pixels")")
peer_ipp=-
if [ -n "$peer" ]; then
  peer_pixels=$(sed -n 's/^\([0-9]*\) x \([0-9]*\) pixels out.*/\1 * \2/p' "$work/peer.log")
  peer_ipp=$(per_pixel "$work/peer.cg" $((peer_pixels)))
fi

cpu=$(lscpu | sed -n '0,/^Model name: */s///p')
echo
echo "rawdev $(git describe --always --dirty 2>/dev/null || echo), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "$cpu, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
printf '%-44s %8s %8s %14s\n' "" "type 1" "type 2" "LibRaw linear"
printf '%-44s %8s %8s %14s\n' "Mpix/s, 6016 x 4016 frame, one thread" \
  "$type1_rate" "$type2_rate" "$peer_rate"
printf '%-44s %8s %8s %14s\n' "instructions per output pixel (demo mosaic)" \
  "$type1_ipp" "$type2_ipp" "$peer_ipp"
if [ -n "$memory" ]; then
  echo
  echo "Peak working memory beyond the caller's buffers:"
  cat "$work/memory.log"
fi
