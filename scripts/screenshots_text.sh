#!/usr/bin/env bash
# Screenshots of the text tool and the watermark for review, taken on a virtual
# display of 1600 x 1000 into the folder given (default build/screenshots), for each
# theme (dark, light), with a photograph opened from the command line:
#   text_<theme>.png       the text window open, "Tintoramique" typed, bold, 36 px
#   watermark_<theme>.png  a logo loaded as watermark, moved down and being turned by
#                          its rotate handle (the angle label shows)
#   committed_<theme>.png  both burnt into the picture, the window closed
# The window is driven with xdotool at the places the full-screen layout gives the
# controls on that display; the logo is made with ImageMagick. Needs xvfb-run,
# xdotool and ImageMagick (`import`, `convert`).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/screenshot_common.sh" "${1:-}"
logo="$(mktemp -d)/logo.png"
convert -size 600x300 xc:none -fill "rgba(255,255,255,0.9)" -draw "roundrectangle 100,60 500,240 30,30" \
  -fill "#1F2937" -pointsize 72 -gravity center -annotate +0+0 "LOGO" "$logo"
: >"$out/text_program.log"
export TM_SHOT_OUT="$out" TM_SHOT_PROGRAM="$program" TM_SHOT_PHOTO="$photo" TM_SHOT_LOGO="$logo"

for theme in ${TM_SHOT_THEMES:-dark light}; do
  TM_SHOT_THEME="$theme" xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    home=$(mktemp -d); export HOME="$home"
    mkdir -p "$home/Documents/Tintoramique"
    echo "theme=$TM_SHOT_THEME" >"$home/Documents/Tintoramique/settings.txt"
    shot() { import -window root "$TM_SHOT_OUT/$1_$TM_SHOT_THEME.png"; }
    "$TM_SHOT_PROGRAM" "$TM_SHOT_PHOTO" >>"$TM_SHOT_OUT/text_program.log" 2>&1 &
    pid=$!
    # Splash, full screen and the refit after it.
    sleep 13
    # "Add text/watermark"; the text typed into the edit; bold; size 36.
    xdotool mousemove 100 238 click 1
    sleep 1
    xdotool mousemove 462 221 click 1
    xdotool type --delay 30 "Tintoramique"
    xdotool mousemove 560 390 click 1
    xdotool mousemove 559 321 click 1
    xdotool key End BackSpace BackSpace BackSpace BackSpace BackSpace
    xdotool type --delay 50 "36"
    xdotool mousemove 330 150 click 1
    xdotool mousemove 1300 900
    sleep 1.5
    shot text
    # "Load watermark...": the file name typed into the dialog.
    xdotool mousemove 393 522 click 1
    sleep 2
    xdotool type --delay 20 "$TM_SHOT_LOGO"
    xdotool key Return
    sleep 1.5
    # Dragged down by its left part, then turned by its rotate handle (held for the shot).
    xdotool mousemove 700 560 mousedown 1 mousemove 700 640 mousemove 700 720 mousemove 700 780 mouseup 1
    sleep 0.5
    xdotool mousemove 965 759 mousedown 1 mousemove 962 740 mousemove 958 720 mousemove 955 704
    sleep 1
    shot watermark
    xdotool mouseup 1
    # "Apply text/watermark".
    xdotool mousemove 464 576 click 1
    xdotool mousemove 1300 900
    sleep 1.5
    shot committed
    # The picture holds unsaved work, so the program asks before it closes: it is
    # stopped outright.
    kill -KILL "$pid"
    wait "$pid"; rc=$?
    echo "$TM_SHOT_THEME text tool: exit code $rc" >>"$TM_SHOT_OUT/text_program.log"
    rm -rf "$home"
  '
done
rm -rf "$(dirname "$logo")"
echo "screenshots in $out"; grep "exit code" "$out/text_program.log"
