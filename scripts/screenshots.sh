#!/usr/bin/env bash
# Screenshots of the program for review, taken on a virtual display of 1600 x 1000
# into build/screenshots (or the folder given):
#   splash.png, main_window.png        the splash (about 3 s after start) and the empty
#                                      main window after the hand-over (dark theme)
# and for each theme (dark, light), with a photograph opened from the command line:
#   photo_<theme>.png                  the photograph fitted on the canvas
#   zoomed_<theme>.png                 after five wheel notches over the cup
#   split_<theme>.png                  fitted again (right click on "1:1"), split view on
#   preview_<theme>.png                split view off, the preview pane zoomed in by three
#                                      wheel notches
#   crop_<theme>.png                   the crop tool opened over the picture
#   resize_<theme>.png                 the resize panel over the blurred window
#   rotation_<theme>.png               the rotation window after dragging its track to 11.7
#                                      degrees, with its preview, the dial and the grid
# Each run uses a temporary HOME, so its settings file holds only the theme.
# The window is driven with xdotool at the places the full-screen layout gives the
# controls on that display. Needs xvfb-run, xdotool and ImageMagick's `import`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/screenshot_common.sh" "${1:-}"
: >"$out/program.log"

# The empty window: splash, then the main window.
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  home=$(mktemp -d); export HOME="$home"
  "$TM_SHOT_PROGRAM" >>"$TM_SHOT_OUT/program.log" 2>&1 &
  pid=$!
  sleep 3
  import -window root "$TM_SHOT_OUT/splash.png"
  sleep 6
  import -window root "$TM_SHOT_OUT/main_window.png"
  kill -TERM "$pid"
  wait "$pid"; rc=$?
  echo "empty window: exit code $rc" >>"$TM_SHOT_OUT/program.log"
  rm -rf "$home"
'

# A photograph in each theme.
for theme in dark light; do
  TM_SHOT_THEME="$theme" xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    home=$(mktemp -d); export HOME="$home"
    mkdir -p "$home/Documents/Tintoramique"
    echo "theme=$TM_SHOT_THEME" >"$home/Documents/Tintoramique/settings.txt"
    shot() { import -window root "$TM_SHOT_OUT/$1_$TM_SHOT_THEME.png"; }
    "$TM_SHOT_PROGRAM" "$TM_SHOT_PHOTO" >>"$TM_SHOT_OUT/program.log" 2>&1 &
    pid=$!
    # Splash (5.5 s), full screen and the refit after it.
    sleep 9
    shot photo
    # Five wheel notches over the cup.
    xdotool mousemove 804 520
    for i in 1 2 3 4 5; do xdotool click 4; sleep 0.15; done
    sleep 1.5
    shot zoomed
    # Right click on "1:1" fits; the split-view button.
    xdotool mousemove 1487 56 click 3
    sleep 0.5
    xdotool mousemove 431 56 click 1
    xdotool mousemove 804 900
    sleep 1.5
    shot split
    # Split view off; three wheel notches over the preview pane zoom it in.
    xdotool mousemove 431 56 click 1
    sleep 0.5
    xdotool mousemove 1470 251
    for i in 1 2 3; do xdotool click 4; sleep 0.15; done
    xdotool mousemove 804 900
    sleep 2
    shot preview
    # The crop tool, then closed again by a second click on "Crop".
    xdotool mousemove 75 124 click 1
    xdotool mousemove 804 900
    sleep 1.5
    shot crop
    xdotool mousemove 75 124 click 1
    sleep 0.5
    # The resize panel over the blurred window.
    xdotool mousemove 81 162 click 1
    xdotool mousemove 804 900
    sleep 1.5
    shot resize
    # Escape cancels the panel; the rotation window at 11.7 degrees after its preview
    # (the thumb follows the pointer: 500 is 176 units into the 332-wide track).
    xdotool key Escape
    sleep 0.5
    xdotool mousemove 88 200 click 1
    sleep 0.5
    xdotool mousemove 490 240 mousedown 1 mousemove 495 240 mousemove 500 240 mouseup 1
    xdotool mousemove 804 900
    sleep 2
    shot rotation
    kill -TERM "$pid"
    wait "$pid"; rc=$?
    echo "$TM_SHOT_THEME photograph: exit code $rc" >>"$TM_SHOT_OUT/program.log"
    rm -rf "$home"
  '
done
echo "screenshots in $out"; grep "exit code" "$out/program.log"
