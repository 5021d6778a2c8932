#!/usr/bin/env bash
# Screenshots of the splash and of the main window for review, taken on a virtual
# display: build/screenshots/splash.png (about 3 s after start) and
# build/screenshots/main_window.png (after the hand-over and the switch to full screen).
# Needs xvfb-run and ImageMagick's `import`.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TM_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots}"
program="$build/app/tintoramique"
command -v import >/dev/null || { echo "ImageMagick's import is needed (apt-get install imagemagick)" >&2; exit 1; }
[ -x "$program" ] || { echo "build the program first ($program)" >&2; exit 1; }
mkdir -p "$out"
export TM_SHOT_OUT="$out" TM_SHOT_PROGRAM="$program"
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  "$TM_SHOT_PROGRAM" >"$TM_SHOT_OUT/program.log" 2>&1 &
  pid=$!
  sleep 3
  import -window root "$TM_SHOT_OUT/splash.png"
  sleep 6
  import -window root "$TM_SHOT_OUT/main_window.png"
  kill -TERM "$pid"
  wait "$pid"; rc=$?
  echo "program ended with exit code $rc" >>"$TM_SHOT_OUT/program.log"
'
echo "screenshots in $out"; tail -1 "$out/program.log"
