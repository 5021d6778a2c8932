#!/usr/bin/env bash
# Screenshots of the gallery strip on a virtual display of 1600 x 1000, for each theme
# (dark, light), into the folder given (default build/screenshots):
#   gallery_<theme>.png     the strip opened after an effect run: the photograph's
#                           thumbnail and the result's
#   magnifier_<theme>.png   the pointer over the photograph's thumbnail: the round
#                           magnifier above it and the tooltip beside the pointer
# The window is driven with xdotool at the places the full-screen layout gives the
# controls on that display. Needs xvfb-run, xdotool and ImageMagick's `import`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/screenshot_common.sh" "${1:-}"
: >"$out/gallery_program.log"

for theme in dark light; do
  TM_SHOT_THEME="$theme" xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    home=$(mktemp -d); export HOME="$home"
    mkdir -p "$home/Documents/Tintoramique"
    echo "theme=$TM_SHOT_THEME" >"$home/Documents/Tintoramique/settings.txt"
    shot() { import -window root "$TM_SHOT_OUT/$1_$TM_SHOT_THEME.png"; }
    "$TM_SHOT_PROGRAM" "$TM_SHOT_PHOTO" >>"$TM_SHOT_OUT/gallery_program.log" 2>&1 &
    pid=$!
    # Splash, full screen and the refit after it.
    sleep "${TM_SHOT_START_WAIT:-20}"
    # "Apply effect" runs the selected painting effect; its result joins the gallery.
    xdotool mousemove 1470 768 click 1
    sleep "${TM_SHOT_EFFECT_WAIT:-45}"
    # "Show gallery" opens the strip.
    xdotool mousemove 1267 979 click 1
    sleep 1
    xdotool mousemove 800 500
    sleep 0.5
    shot gallery
    # Over the oldest thumbnail (the photograph), a little left of and above its middle.
    xdotool mousemove 520 925
    sleep 0.3
    xdotool mousemove 525 928
    sleep 1
    shot magnifier
    # The result is unsaved, so a close would ask about it: the program is ended.
    kill -KILL "$pid"
    wait "$pid" || true
    rm -rf "$home"
  '
done
