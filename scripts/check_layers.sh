#!/usr/bin/env bash
# The house's layers, lowest first: gfx, resources, core, engine, effects, brushes,
# scripting, workspace, workflow, app. A folder includes only from its own layer and
# the layers below it; this lists every include that reaches up and fails on one.
#   check_layers.sh [source dir]
set -euo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$src"

# folder: the folders it must not include from
declare -A FORBIDDEN=(
  [gfx]="resources core engine effects brushes scripting workspace workflow app"
  [resources]="core engine effects brushes scripting workspace workflow app"
  [core]="engine effects brushes scripting workspace workflow app"
  [engine]="effects brushes scripting workspace workflow app"
  [effects]="brushes scripting workspace workflow app"
  [brushes]="scripting workspace workflow app"
  [scripting]="workspace workflow app"
  [workspace]="app"
  [workflow]="app"
)

bad=0
for folder in "${!FORBIDDEN[@]}"; do
  [ -d "$folder" ] || continue
  for upper in ${FORBIDDEN[$folder]}; do
    if hits=$(grep -rn --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$upper/" "$folder"); then
      echo "$folder/ includes from $upper/:"
      echo "$hits"
      bad=1
    fi
  done
done
exit "$bad"
