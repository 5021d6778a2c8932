#!/usr/bin/env bash
# Times every drawing effect side by side with its nearest peer among the free
# image tools, on one large photograph, whole process against whole process
# (start-up, decode and encode included). Not part of ./test.
#
#   bench/peers.sh [picture] [runs]
#
# picture  the photograph (default: the coffee test photograph scaled to 4240 x 2827,
#          12 megapixels); the results are written as PNG beside a copy of it
# runs     timed pairs per effect (default 5), after one pair that is not counted
#
# $TM_BIN names the program (default build/app/tintoramique, a Release build);
# $TM_EFFECTS picks effects ("200 201"); $TM_PARAMS gives P1..P5 (default: the
# effect's factory values, 50 each for the drawing effects and 612, 613).
#
# The peers (Debian: apt-get install gmic imagemagick libvips-tools):
#   100, 101, 102   gmic IN pencilbw 0.3,60 output OUT
#   103, 104, 204   gmic IN hardsketchbw 300,50,1,10,0 output OUT
#   200             convert IN -charcoal 2 OUT
#   201, 203        gmic IN halftone 5,8,8,5,0.1 output OUT
#   202             gmic IN cartoon 3,200,20,0.25,1.5,8 output OUT
#   309             gmic IN cubism , output OUT
#   310             gmic IN ellipsionism , output OUT
#   311             gmic IN kuwahara 9 output OUT
#   312             gmic IN 40,40 gaussian[-1] 10,4 spread[-1] 10,0 brushify[0] [1],1 remove[1] output OUT
#   612             gmic IN repeat 3 smooth 40,0,1,1,2 done output OUT
#   613             gmic IN cartoon 3,200,20,0.25,1.5,8 output OUT
#   614             gmic IN warhol 2,2,2,40 output OUT   (ours at its factory values 50 50 50 0 50)
#
# The painting effects' peers (TM_EFFECTS="300 306 308"):
#   300             gmic IN fx_painting 3,1.5,2 output OUT
#   306             convert IN -kuwahara 5 OUT
#   308             convert IN -paint 6 OUT
#
# The city view (TM_EFFECTS=611, its factory values 30 60 50 50 50):
#   611             convert IN -paint 4 OUT
#
# The classic painters (TM_EFFECTS="600"):
#   600             gmic IN fx_painting 3,1.5,2 output OUT
#
# The photo lab and stylize effects (TM_EFFECTS="400 401 ... 504"):
#   400             convert IN ( +clone -blur 0x12 ) -compose screen -composite OUT
#   401             convert IN -brightness-contrast 5x10 -modulate 100,115,100 OUT
#   402             convert IN -sepia-tone 80% OUT
#   403             gmic IN old_photo output OUT
#   404             convert IN HALD -hald-clut OUT   (HALD: convert hald:8 -modulate 100,130 -gamma 1.1)
#   405             gmic IN denoise 5,5,0.5 output OUT
#   406             convert IN -remap REF +dither OUT   (REF: the chelsea test photograph, 64 colours)
#   500, 502        gmic IN mosaic 8 output OUT
#   501             gmic IN cartoon 3,200,20,0.25,1.5,8 output OUT
#   503             gmic IN polygonize 300,10,10 output OUT
#   504             gmic IN truchet 32,5 output OUT
#   506             gmic IN fx_engrave 0.5,50,0,8,40,0,0,0,10,1,0,0,0,1 output OUT   (its factory values;
#                   ours at its factory values 19 75 30 0 100, the raster form: headless has no switch)
#
# The two commands run in turn (ours, peer, ours, peer ...) and the ratio is taken
# pair by pair, so a drift of the machine's speed cancels out. Every figure is the
# median over the runs:
#   ratio      our wall time / the peer's wall time
#   ours, peer wall seconds
#   cores      cores busy: (user + system seconds) / wall seconds
#   B/px       bytes per pixel at peak: maximum resident memory / pixel count
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${TM_BIN:-$here/build/app/tintoramique}"
runs="${2:-5}"
effects="${TM_EFFECTS:-100 101 102 103 104 200 201 202 203 204}"

# P1..P5 of effect $1: $TM_PARAMS, else the effect's factory values.
params_of() {
  if [ -n "${TM_PARAMS:-}" ]; then
    echo "$TM_PARAMS"
    return
  fi
  case "$1" in
    309) echo "8 31 25 100 12" ;;
    310) echo "20 20 50 51 51" ;;
    311) echo "35 43 25 55 20" ;;
    312) echo "4 78 50 12 75" ;;
    506) echo "19 75 30 0 100" ;;
    611) echo "30 60 50 50 50" ;;
    614) echo "50 50 50 0 50" ;;
    *) echo "50 50 50 50 50" ;;
  esac
}

for tool in gmic convert identify /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "peers.sh: $tool is missing (apt-get install gmic imagemagick libvips-tools time)" >&2
    exit 2
  fi
done
if [ ! -x "$bin" ]; then
  echo "peers.sh: $bin is missing (build it first: scripts/build.sh)" >&2
  exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
in="$work/in.png"
if [ -n "${1:-}" ]; then
  convert "$1" "$in"
else
  convert "$here/tests/data/photos/coffee.png" -resize '4240x2827!' "$in"
fi
read -r width height <<<"$(identify -format '%w %h' "$in")"
pixels=$((width * height))
case " $effects " in
  *" 404 "*) convert hald:8 -modulate 100,130 -gamma 1.1 "$work/hald.png" ;;
esac
case " $effects " in
  *" 406 "*) convert "$here/tests/data/photos/chelsea.png" +dither -colors 64 "$work/ref.png" ;;
esac

peer() {
  case "$1" in
    100 | 101 | 102) echo "gmic $in pencilbw 0.3,60 output $work/peer.png" ;;
    103 | 104 | 204) echo "gmic $in hardsketchbw 300,50,1,10,0 output $work/peer.png" ;;
    200) echo "convert $in -charcoal 2 $work/peer.png" ;;
    201 | 203) echo "gmic $in halftone 5,8,8,5,0.1 output $work/peer.png" ;;
    202 | 613) echo "gmic $in cartoon 3,200,20,0.25,1.5,8 output $work/peer.png" ;;
    309) echo "gmic $in cubism , output $work/peer.png" ;;
    310) echo "gmic $in ellipsionism , output $work/peer.png" ;;
    311) echo "gmic $in kuwahara 9 output $work/peer.png" ;;
    312) echo "gmic $in 40,40 gaussian[-1] 10,4 spread[-1] 10,0 brushify[0] [1],1 remove[1] output $work/peer.png" ;;
    612) echo "gmic $in repeat 3 smooth 40,0,1,1,2 done output $work/peer.png" ;;
    614) echo "gmic $in warhol 2,2,2,40 output $work/peer.png" ;;
    # The painting effects.
    300) echo "gmic $in fx_painting 3,1.5,2 output $work/peer.png" ;;
    600) echo "gmic $in fx_painting 3,1.5,2 output $work/peer.png" ;;
    306) echo "convert $in -kuwahara 5 $work/peer.png" ;;
    308) echo "convert $in -paint 6 $work/peer.png" ;;
    # The city view.
    611) echo "convert $in -paint 4 $work/peer.png" ;;
    # The photo lab and stylize effects.
    400) echo "convert $in ( +clone -blur 0x12 ) -compose screen -composite $work/peer.png" ;;
    401) echo "convert $in -brightness-contrast 5x10 -modulate 100,115,100 $work/peer.png" ;;
    402) echo "convert $in -sepia-tone 80% $work/peer.png" ;;
    403) echo "gmic $in old_photo output $work/peer.png" ;;
    404) echo "convert $in $work/hald.png -hald-clut $work/peer.png" ;;
    405) echo "gmic $in denoise 5,5,0.5 output $work/peer.png" ;;
    406) echo "convert $in -remap $work/ref.png +dither $work/peer.png" ;;
    500 | 502) echo "gmic $in mosaic 8 output $work/peer.png" ;;
    501) echo "gmic $in cartoon 3,200,20,0.25,1.5,8 output $work/peer.png" ;;
    503) echo "gmic $in polygonize 300,10,10 output $work/peer.png" ;;
    504) echo "gmic $in truchet 32,5 output $work/peer.png" ;;
    506) echo "gmic $in fx_engrave 0.5,50,0,8,40,0,0,0,10,1,0,0,0,1 output $work/peer.png" ;;
  esac
}

# One run: "wall user sys maxRSS-KiB" appended to file $1.
timed() {
  local file="$1"
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/t" "$@" >/dev/null 2>&1 || {
    echo "peers.sh: failed: $*" >&2
    exit 1
  }
  cat "$work/t" >>"$file"
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

printf 'picture %s, %d pixels, %d pairs each, %d processors\n' "${width}x$height" "$pixels" \
  "$runs" "$(nproc)"
printf '%-6s %6s %8s %8s %6s %6s %6s %6s  %s\n' effect ratio ours peer cores peer_c B/px peer_B "peer command"
for e in $effects; do
  read -r -a peerCmd <<<"$(peer "$e")"
  read -r -a params <<<"$(params_of "$e")"
  ours=("$bin" --wctest "$in" "$work/ours.png" "${params[@]}" "$e")
  rm -f "$work/a" "$work/b"
  for ((i = 0; i <= runs; ++i)); do
    timed "$work/a" "${ours[@]}"
    timed "$work/b" "${peerCmd[@]}"
  done
  # Drop the warm-up pair.
  sed -i 1d "$work/a" "$work/b"
  ratio=$(paste -d' ' "$work/a" "$work/b" | awk '{print $1 / ($5 > 0 ? $5 : 0.01)}' | median)
  oursWall=$(awk '{print $1}' "$work/a" | median)
  peerWall=$(awk '{print $1}' "$work/b" | median)
  oursCores=$(awk '{print ($2 + $3) / ($1 > 0 ? $1 : 0.01)}' "$work/a" | median)
  peerCores=$(awk '{print ($2 + $3) / ($1 > 0 ? $1 : 0.01)}' "$work/b" | median)
  oursBpp=$(awk -v n="$pixels" '{print $4 * 1024 / n}' "$work/a" | median)
  peerBpp=$(awk -v n="$pixels" '{print $4 * 1024 / n}' "$work/b" | median)
  printf '%-6s %6.2f %8.2f %8.2f %6.1f %6.1f %6.1f %6.1f  %s\n' "$e" "$ratio" "$oursWall" "$peerWall" \
    "$oursCores" "$peerCores" "$oursBpp" "$peerBpp" "${peerCmd[*]/#$work\//}"
done
