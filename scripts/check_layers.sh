#!/usr/bin/env bash
# The house's layers, lowest first: gfx, resources, core, vector, engine, the
# old-painting toolkit (effects/oldpaint), the photo lab (effects/photolab, whose
# palette transfer the classic painters' city view calls), the classic painters
# (effects/classic), the other effects (drawing, painting, stylize, the filter chain
# of effects/filterchain),
# brushes, workspace, workflow, scripting, then the window side: its rooms app/shell,
# app/canvas, app/effects, app/gallery, app/dialogs, app/panels, app/brushes,
# app/script_editor, app/batch, and the main window at app/'s root. A folder includes
# only from its own layer and the layers below it; this
# lists every include that reaches up and fails on one. tests/, bench/ and fuzz/ stand
# above every layer and may include from any of them.
#   check_layers.sh [source dir]
set -euo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$src"

# Lowest first. Each layer is a folder; "app" is the main window's own files at the
# root of app/ (its rooms are layers of their own).
LAYERS=(
  "gfx"
  "resources"
  "core"
  "vector"
  "engine"
  "effects/oldpaint"
  "effects/photolab"
  "effects/classic"
  "effects"
  "brushes"
  "workspace"
  "workflow"
  "scripting"
  "app/shell"
  "app/canvas"
  "app/effects"
  "app/gallery"
  "app/dialogs"
  "app/panels"
  "app/brushes"
  "app/script_editor"
  "app/batch"
  "app"
)

# The files of a layer: a room's folder, the root files of app/, any other folder whole.
layer_files() {
  if [ "$1" = "app" ]; then
    find app -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \)
  else
    find "$1" \( -name '*.h' -o -name '*.cpp' \)
  fi
}

# What an include of a layer looks like: "app/" followed by a root header for the main
# window, the folder's own prefix otherwise.
include_pattern() {
  if [ "$1" = "app" ]; then
    echo "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"app/[a-z_]*\\.h\""
  else
    echo "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$1/"
  fi
}

# A folder inside a wider layer above it (effects/classic/ inside effects/): the
# wider layer's pattern matches the folder's includes of its own files and of the
# folders below it in that wider layer (effects/oldpaint/), which are no fault. Prints
# the pattern of those includes ("^$", which no hit matches, otherwise). Arguments:
# the folder's index, the wider layer.
own_pattern() {
  local own=() k
  for ((k = 0; k <= $1; k++)); do
    case "${LAYERS[k]}" in
      "$2"/*) own+=("${LAYERS[k]}") ;;
    esac
  done
  if [ ${#own[@]} -eq 0 ]; then
    echo "^$"
  else
    local alt
    alt=$(IFS='|'; echo "${own[*]}")
    echo "^[^:]*:[0-9]*:[[:space:]]*#[[:space:]]*include[[:space:]]*\"($alt)/"
  fi
}

bad=0
for ((i = 0; i < ${#LAYERS[@]}; i++)); do
  folder=${LAYERS[i]}
  [ -d "$folder" ] || continue
  mapfile -t files < <(layer_files "$folder")
  [ ${#files[@]} -gt 0 ] || continue
  for ((j = i + 1; j < ${#LAYERS[@]}; j++)); do
    upper=${LAYERS[j]}
    if hits=$(grep -Hn "$(include_pattern "$upper")" "${files[@]}" | grep -Ev "$(own_pattern "$i" "$upper")"); then
      echo "$folder/ includes from $upper/:"
      echo "$hits"
      bad=1
    fi
  done
done

# The filter chain stays apart from the painters: of their toolkit it takes only the
# picture record and the conversions between pictures and the engine's surfaces.
if hits=$(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"effects/' effects/filterchain/*.h effects/filterchain/*.cpp 2>/dev/null |
  grep -v -e '"effects/filterchain/' -e '"effects/oldpaint/op_image\.h"' -e '"effects/oldpaint/old_painting_run\.h"' \
    -e '"effects/oldpaint/rgb_buffer_image\.h"'); then
  echo "effects/filterchain/ includes more of the effects than the painters' picture record and conversions:"
  echo "$hits"
  bad=1
fi
exit "$bad"
