#!/usr/bin/env bash
# Screenshots of the advanced settings dialog, the canvas colour dialog, the update
# box (a newer version answered by a stand-in fetcher) and the open dialog on the test
# photographs, taken on a virtual X display into build/screenshots (or the folder given):
#   advanced_settings.png, canvas_colour.png, update_box.png, open_dialog_photos.png
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TM_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots}"
tests="$build/tests/app/test_app"
[ -x "$tests" ] || { echo "build the tests first ($tests)" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
TM_SHOT_OUT="$out" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$tests" --gtest_filter='DialogScreenshots.*:OpenDialogScreenshot.*'
ls -l "$out"/advanced_settings.png "$out"/canvas_colour.png "$out"/update_box.png "$out"/open_dialog_photos.png
