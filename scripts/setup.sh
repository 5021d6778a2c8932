#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
# When every needed package is installed it asks no package manager anything and
# prints nothing: ./run and ./test then start at once, offline, and while another
# apt process holds the lock.
set -euo pipefail

# Real package names (a virtual name is never reported as installed). clang and its
# run-time libraries (libFuzzer) build the fuzz targets of ./test --sanitize. ffmpeg is
# the independent tool the LUT effect's output is compared with; libzstd is the
# reference the Zstandard decoder's fuzz target compares with; rsvg-convert and xmllint
# check the SVG files the program writes and reads.
PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins
  libqt6opengl6-dev libxcb1-dev
  libzip-dev zlib1g-dev libheif-dev libzstd-dev zstd
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-inter fonts-dejavu-core fonts-noto-cjk
  xvfb xauth
  ffmpeg
  librsvg2-bin libxml2-utils
  clang libclang-rt-14-dev
)
# Only speeds up rebuilds: installed together with missing needed packages, never
# a reason on its own to call the package manager.
OPTIONAL=(ccache)

# One query for all packages; names dpkg does not know are simply not installed.
installed_list() {
  { dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "$@" 2>/dev/null || true; } | awk '$2 ~ /^.i/ { print $1 }'
}

missing_from() {
  local installed
  installed=" $(installed_list "$@" | tr '\n' ' ') "
  local p
  for p in "$@"; do
    case "$installed" in *" $p "*) ;; *) echo "$p" ;; esac
  done
}

mapfile -t missing < <(missing_from "${PACKAGES[@]}")
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
mapfile -t opt_missing < <(missing_from "${OPTIONAL[@]}")

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "These packages are missing: ${missing[*]}" >&2
    echo "Run as root:  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]} ${opt_missing[*]:-}" >&2
$SUDO apt-get update -qq >&2
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
if [ ${#opt_missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends "${opt_missing[@]}" >&2 || true
fi
