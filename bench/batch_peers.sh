#!/usr/bin/env bash
# The work of the window's batch benchmark (bench/batch_bench.cpp: 20 photographs of
# 12 megapixels, the five test photographs scaled to 4000 x 3000, four copies each,
# with Pencil Sketch 1) done by 20 headless runs of the program one after another and
# by ImageMagick's mogrify -sketch over the same files. Prints wall seconds and cores
# busy ((user + system) / wall) of each. Not part of ./test.
#
#   bench/batch_peers.sh          ($TM_BIN names the program, default build/app/tintoramique)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${TM_BIN:-$here/build/app/tintoramique}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/headless" "$work/magick"
for name in astronaut camera chelsea coffee page; do
  convert "$here/tests/data/photos/$name.png" -filter Mitchell -resize '4000x3000!' -quality 90 "$work/in/${name}_1.jpg" 2>/dev/null
  for copy in 2 3 4; do cp "$work/in/${name}_1.jpg" "$work/in/${name}_$copy.jpg"; done
done

# Wall seconds and cores busy of a command, from GNU time.
measure() {
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>&1
  read -r wall user sys < "$work/time"
  printf '%6.1f s wall, %4.2f cores busy\n' "$wall" "$(echo "($user + $sys) / $wall" | bc -l)"
}

headless() {
  for f in "$work"/in/*.jpg; do
    QT_QPA_PLATFORM=offscreen "$bin" --wctest "$f" "$work/headless/$(basename "$f")" 50 50 50 50 50 100
  done
}
export -f headless
export bin work
printf '20 headless runs   '; measure bash -c headless
printf 'mogrify -sketch    '; measure mogrify -path "$work/magick" -sketch 0x20+120 "$work"/in/*.jpg
