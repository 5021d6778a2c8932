# Shared start of the screenshot scripts (sourced, not run): the program, the
# photograph and the output folder, checked before any display is started.
#   source scripts/screenshot_common.sh "<output folder or empty>"
# Sets here, build, out (absolute, created), program and photo, and exports
# TM_SHOT_OUT, TM_SHOT_PROGRAM and TM_SHOT_PHOTO for the scripts' display sessions.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TM_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots}"
program="$build/app/tintoramique"
photo="${TM_SHOT_PHOTO:-$here/tests/data/photos/coffee.png}"
command -v import >/dev/null || { echo "ImageMagick's import is needed (apt-get install imagemagick)" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is needed (apt-get install xdotool)" >&2; exit 1; }
[ -x "$program" ] || { echo "build the program first ($program)" >&2; exit 1; }
[ -f "$photo" ] || { echo "no photograph at $photo (set TM_SHOT_PHOTO)" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
export TM_SHOT_OUT="$out" TM_SHOT_PROGRAM="$program" TM_SHOT_PHOTO="$photo"
