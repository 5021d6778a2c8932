#!/usr/bin/env bash
# Times ImageMagick on the work of the script benchmarks (bench/script_bench.cpp):
# RESIZE 50 % with the Mitchell filter and BLEND multiply at 12 megapixels. The
# pictures are read from ImageMagick's own memory-mapped cache format and written
# nowhere, so the figure is the operation (plus the program's start, measured apart
# and taken off). Not part of ./test.
#
#   bench/script_peers.sh [runs]      (default 5; the median is printed)
#
# Compare with: build/bench/tm_bench --benchmark_filter='Script|MitchellHalf'
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The benchmark picture: the coffee photograph at 4000 x 3000, and its mirror image.
convert "$here/tests/data/photos/coffee.png" -filter Mitchell -resize '4000x3000!' -depth 8 "$work/a.mpc"
convert "$work/a.mpc" -flop "$work/b.mpc"

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
timed() { for _ in $(seq "$runs"); do seconds "$@"; done | median; }

start=$(timed convert "$work/a.mpc" "$work/b.mpc" null:)
resize=$(timed convert "$work/a.mpc" -filter Mitchell -resize 50% null:)
blend=$(timed convert "$work/a.mpc" "$work/b.mpc" -compose Multiply -composite null:)
printf 'ImageMagick %s, %d threads\n' "$(convert -version | head -1 | awk '{print $3}')" "$(nproc)"
printf 'start and read   %.0f ms\n' "$(echo "$start * 1000" | bc -l)"
printf 'resize 50%%       %.0f ms\n' "$(echo "($resize - $start) * 1000" | bc -l)"
printf 'blend multiply   %.0f ms\n' "$(echo "($blend - $start) * 1000" | bc -l)"
