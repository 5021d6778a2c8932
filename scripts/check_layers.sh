#!/usr/bin/env bash
# The house's layers, lowest first: gfx, resources, core, engine, effects, brushes,
# scripting, workspace, workflow, app. A folder includes only from its own layer and
# the layers below it; this lists every include that reaches up and fails on one.
# tests/, bench/ and fuzz/ stand above every layer and may include from any of them.
#   check_layers.sh [source dir]
set -euo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$src"

# Lowest first; folders on one line share a layer and may include each other.
LAYERS=(
  "gfx"
  "resources"
  "core"
  "engine"
  "effects"
  "brushes"
  "scripting"
  "workspace"
  "workflow"
  "app"
)

bad=0
for ((i = 0; i < ${#LAYERS[@]}; i++)); do
  for folder in ${LAYERS[i]}; do
    [ -d "$folder" ] || continue
    for ((j = i + 1; j < ${#LAYERS[@]}; j++)); do
      for upper in ${LAYERS[j]}; do
        if hits=$(grep -rn --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$upper/" "$folder"); then
          echo "$folder/ includes from $upper/:"
          echo "$hits"
          bad=1
        fi
      done
    done
  done
done
exit "$bad"
