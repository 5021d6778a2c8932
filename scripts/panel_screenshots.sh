#!/usr/bin/env bash
# Screenshots of the frame and texture panels on the main window in both themes, and
# sheets of every built-in frame around a photograph and of the textures on every test
# photograph, into build/screenshots/panels (or the folder given):
#   scripts/panel_screenshots.sh [outdir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TM_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots/panels}"
tests="$build/tests/app/test_app"
[ -x "$tests" ] || { echo "build the tests first ($tests)" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
TM_SHOT_OUT="$out" xvfb-run -a -s "-screen 0 1600x1000x24" "$tests" --gtest_filter='PanelScreenshots.*'
ls "$out"
