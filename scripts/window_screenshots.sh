#!/usr/bin/env bash
# Screenshots of the whole main window in both themes (offscreen, so two runs of one
# build give the same pixels) into build/screenshots/window (or the folder given):
#   <state>_dark.png, <state>_light.png for applied, split, gallery, crop, rotation,
#   text, menu, print, resize, donation and contour
#   scripts/window_screenshots.sh [outdir] [--compare other-dir]
# With --compare the new screenshots are checked against those of another run
# (before and after a change): the script names every file whose pixels differ.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TM_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots/window}"
compare="${3:-}"
[ "${2:-}" = "--compare" ] || compare=""
tests="$build/tests/app/test_app"
[ -x "$tests" ] || { echo "build the tests first ($tests)" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
TM_SHOT_OUT="$out" QT_QPA_PLATFORM=offscreen "$tests" --gtest_filter='WindowScreenshots.*'
ls "$out"
if [ -n "$compare" ]; then
  status=0
  for f in "$compare"/*.png; do
    name=$(basename "$f")
    if ! cmp -s "$f" "$out/$name"; then echo "differs: $name"; status=1; fi
  done
  [ "$status" -eq 0 ] && echo "every screenshot is identical to $compare"
  exit "$status"
fi
