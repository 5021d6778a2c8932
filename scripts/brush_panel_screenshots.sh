#!/usr/bin/env bash
# Screenshots of the brush picker (loading, then its grid) and of the brush optimizer
# at work on the main window in both themes, into build/screenshots/brushes (or the
# folder given):
#   scripts/brush_panel_screenshots.sh [outdir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TM_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots/brushes}"
tests="$build/tests/app/test_app"
[ -x "$tests" ] || { echo "build the tests first ($tests)" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
TM_SHOT_OUT="$out" xvfb-run -a -s "-screen 0 1600x1000x24" "$tests" --gtest_filter='BrushPanelScreenshots.*'
ls "$out"
