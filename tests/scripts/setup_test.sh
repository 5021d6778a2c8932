#!/usr/bin/env bash
# The set-up and build steps on a machine where the package manager must not be
# needed: stand-ins for apt-get, apt and sudo record every call and fail.
#   setup_test.sh <source dir> <build dir>
# Cases:
#  1. everything installed (the real dpkg database): set-up and an up-to-date build
#     print nothing, succeed and call no package manager;
#  2. only the optional ccache missing (stand-in dpkg-query): still no call;
#  3. a needed package missing: one update and one install naming it, output on stderr.
set -uo pipefail
src="$1"
build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

stubs="$work/stubs"
mkdir -p "$stubs"
for tool in apt-get apt aptitude; do
  cat > "$stubs/$tool" <<STUB
#!/bin/sh
echo "$tool \$*" >> "$work/calls"
exit 100
STUB
  chmod +x "$stubs/$tool"
done
cat > "$stubs/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
chmod +x "$stubs/sudo"

run_step() {  # run_step <name> <command...>: output to $work/<name>.out
  local name="$1"; shift
  rm -f "$work/calls"
  PATH="$stubs:$PATH" "$@" > "$work/$name.out" 2>&1
}

# 1. The machine as it is (this test runs after ./test installed everything).
run_step setup "$src/scripts/setup.sh" || fail "set-up failed: $(cat "$work/setup.out")"
[ -s "$work/setup.out" ] && fail "set-up printed: $(cat "$work/setup.out")"
[ -e "$work/calls" ] && fail "set-up called: $(cat "$work/calls")"

run_step build env TM_BUILD_DIR="$build" "$src/scripts/build.sh" || fail "build failed: $(cat "$work/build.out")"
[ -s "$work/build.out" ] && fail "up-to-date build printed: $(cat "$work/build.out")"
[ -e "$work/calls" ] && fail "build called: $(cat "$work/calls")"

# A stand-in package database: every package installed except those in FAKE_MISSING.
fakedb="$work/fakedb"
mkdir -p "$fakedb"
cat > "$fakedb/dpkg-query" <<'STUB'
#!/bin/sh
# Only the form the set-up uses: dpkg-query -W -f=FORMAT PACKAGE...
shift 2
for p in "$@"; do
  case " $FAKE_MISSING " in *" $p "*) ;; *) echo "$p ii " ;; esac
done
STUB
chmod +x "$fakedb/dpkg-query"

# 2. Only the optional package is missing.
run_step optional env PATH="$fakedb:$stubs:$PATH" FAKE_MISSING="ccache" "$src/scripts/setup.sh" ||
  fail "set-up with only ccache missing failed: $(cat "$work/optional.out")"
[ -e "$work/calls" ] && fail "a missing optional package called: $(cat "$work/calls")"
[ -s "$work/optional.out" ] && fail "set-up printed: $(cat "$work/optional.out")"

# 3. A needed package is missing: the stand-in apt-get fails, and so does the set-up.
run_step needed env PATH="$fakedb:$stubs:$PATH" FAKE_MISSING="qt6-svg-dev ccache" "$src/scripts/setup.sh" &&
  fail "set-up succeeded although the install failed"
expected="apt-get update -qq"
if [ "$(head -n 1 "$work/calls" 2>/dev/null)" != "$expected" ]; then
  fail "expected '$expected' first, got: $(cat "$work/calls" 2>/dev/null)"
fi
grep -q "qt6-svg-dev" "$work/needed.out" || fail "the missing package is not named: $(cat "$work/needed.out")"

if [ "$failed" -eq 0 ]; then
  echo "setup_test: all cases passed"
  exit 0
fi
exit 1
