#!/usr/bin/env bash
# Configures (once) and builds the project into ./build (or $TM_BUILD_DIR).
# Prints nothing when everything is up to date.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TM_BUILD_DIR:-$here/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
# Ninja's own chatter for an up-to-date tree is dropped; a real build streams as usual.
set +e
cmake --build "$build" -j "$(nproc)" |
  grep --line-buffered -v -x -e 'ninja: no work to do\.' -e '\[[0-9]*/[0-9]*\] Re-checking globbed directories\.\.\.'
status=${PIPESTATUS[0]}
set -e
exit "$status"
