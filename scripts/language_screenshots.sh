#!/usr/bin/env bash
# Screenshots of the main window in several languages, in the theme $TM_SHOT_THEME
# (dark unless set to light), a photograph opened
# and the Painting category open, taken on a virtual display of 1600 x 1000:
#   language_<code>.png   for each code given (default: en de ru ja zh); with
#                         TM_SHOT_THEME=light: language_<code>_light.png
# into the folder $TM_SHOT_OUT (default build/screenshots). Each run uses a temporary
# HOME whose settings file holds only the theme and the language. Needs xvfb-run,
# xdotool and ImageMagick's `import`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/screenshot_common.sh" "${TM_SHOT_OUT:-}"
codes=("$@")
export TM_SHOT_THEME="${TM_SHOT_THEME:-dark}"
if [ "$TM_SHOT_THEME" = light ]; then export TM_SHOT_SUFFIX=_light; else export TM_SHOT_SUFFIX=; fi
[ ${#codes[@]} -gt 0 ] || codes=(en de ru ja zh)
for code in "${codes[@]}"; do
  TM_SHOT_LANG="$code" xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    home=$(mktemp -d); export HOME="$home"
    mkdir -p "$home/Documents/Tintoramique"
    printf "theme=%s\nlanguage=%s\n" "$TM_SHOT_THEME" "$TM_SHOT_LANG" >"$home/Documents/Tintoramique/settings.txt"
    "$TM_SHOT_PROGRAM" "$TM_SHOT_PHOTO" >>"$TM_SHOT_OUT/program.log" 2>&1 &
    pid=$!
    # Splash (5.5 s), full screen and the refit after it.
    sleep 9
    # The Painting category header, third in the left panel.
    xdotool mousemove 127 479 click 1
    xdotool mousemove 804 900
    sleep 1
    import -window root "$TM_SHOT_OUT/language_$TM_SHOT_LANG$TM_SHOT_SUFFIX.png"
    kill -TERM "$pid"
    wait "$pid" || true
    rm -rf "$home"
  '
done
