#!/usr/bin/env bash
# Configures (once) and builds the project into ./build (or $TM_BUILD_DIR).
# Prints nothing when everything is up to date.
#   build.sh [cmake configure options...]
# The options are used when the build folder is configured for the first time (the
# folder's cache keeps them; remove the folder to change them). $TM_BUILD_TARGET,
# when set, builds that one target instead of everything.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TM_BUILD_DIR:-$here/build}"
if [ ! -f "$build/build.ninja" ]; then
  if [ $# -eq 0 ]; then set -- -DCMAKE_BUILD_TYPE=Release; fi
  cmake -S "$here" -B "$build" -G Ninja "$@"
fi
target=()
if [ -n "${TM_BUILD_TARGET:-}" ]; then target=(--target "$TM_BUILD_TARGET"); fi
# Ninja's own chatter for an up-to-date tree is dropped; a real build streams as usual.
set +e
cmake --build "$build" -j "$(nproc)" "${target[@]}" |
  grep --line-buffered -v -x -e 'ninja: no work to do\.' -e '\[[0-9]*/[0-9]*\] Re-checking globbed directories\.\.\.'
status=${PIPESTATUS[0]}
set -e
exit "$status"
