#!/usr/bin/env bash
# The layer check on small trees: an include that reaches up fails it, whether between
# folders, between the window's rooms or from a room to the main window; includes down
# and within a room pass.
#   check_layers_test.sh <source dir>
set -uo pipefail
check="$1/scripts/check_layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# tree <name> <file> <include>...: a tree whose <file> includes each header given.
tree() {
  local dir="$work/$1" file="$2"
  shift 2
  mkdir -p "$dir/$(dirname "$file")"
  : >"$dir/$file"
  for inc in "$@"; do echo "#include \"$inc\"" >>"$dir/$file"; done
  echo "$dir"
}

expect() {
  local want="$1" label="$2" dir="$3"
  if bash "$check" "$dir" >/dev/null 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$want" ]; then
    echo "FAILED: $label: expected $want, got $got"
    failures=$((failures + 1))
  fi
}

expect pass "a room includes a lower room and a lower layer" \
  "$(tree down app/effects/panel.cpp app/canvas/canvas_box.h app/shell/theme.h workflow/run_state.h)"
expect pass "the main window includes its rooms" \
  "$(tree root app/main_window.cpp app/panels/side_panel_host.h app/shell/main_bar.h)"
expect pass "a room includes its own headers" "$(tree own app/gallery/strip.cpp app/gallery/thumbnail.h)"
expect fail "a room includes a higher room" "$(tree uproom app/shell/main_bar.cpp app/canvas/canvas_box.h)"
expect fail "a room includes the main window" "$(tree upwindow app/canvas/crop.cpp app/main_window.h)"
expect fail "a layer below the window includes a room" "$(tree uplayer workflow/x.cpp app/shell/theme.h)"
expect fail "a folder includes a higher folder" "$(tree upfolder engine/x.cpp workspace/y.h)"
expect fail "the effect side includes scripting" "$(tree upscript workflow/x.cpp scripting/engine.h)"
expect pass "the classic painters include the old-painting toolkit and their own headers" \
  "$(tree classicdown effects/classic/painter.cpp effects/oldpaint/op_team.h effects/classic/painter.h engine/x.h)"
expect fail "the classic painters include another effect family" \
  "$(tree classicup effects/classic/painter.cpp effects/painting/oil.h)"
expect pass "the classic painters include the photo lab's palette transfer" \
  "$(tree classiclab effects/classic/map.cpp effects/photolab/palette_transfer_table.h)"
expect fail "the photo lab includes the classic painters" \
  "$(tree labup effects/photolab/lut.cpp effects/classic/painter.h)"
expect fail "the old-painting toolkit includes the classic painters" \
  "$(tree toolkitup effects/oldpaint/op_team.cpp effects/classic/painter.h)"

exit $((failures > 0))
