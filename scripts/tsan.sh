#!/usr/bin/env bash
# ThreadSanitizer run of the threaded code's tests, in its own build folder. Not part
# of CI: slow, and meant for work on threaded code.
#   scripts/tsan.sh [gtest filter] [test folder...]
#       e.g. scripts/tsan.sh 'ParallelFor*'  or  scripts/tsan.sh '*' effects/painting
#   The test folders (under tests/) default to the imaging toolkit, the vector result,
#   the engine, the old-painting toolkit and the painting, stylize and classic-painter
#   families: gfx vector engine effects/oldpaint effects/painting effects/stylize
#   effects/classic.
# Environment: TM_TSAN_BUILD_DIR (default ./build-tsan).
# Every race, lock-order inversion or misuse is a fault, except hand-offs through Qt's
# thread pool and queued calls, which ThreadSanitizer cannot see (Qt is not
# instrumented): those are suppressed in scripts/sanitizers/tsan.supp, each by our own
# frame with its reason. Prints every report with the test that was running, and
# ends with a non-zero code when there was one.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TM_TSAN_BUILD_DIR:-$here/build-tsan}"
filter="${1:-*}"
if [ $# -gt 0 ]; then shift; fi

"$here/scripts/setup.sh"
# shellcheck source=scripts/sanitizer_env.sh
source "$here/scripts/sanitizer_env.sh"
tm_sanitizer_env thread

# Test folders; each one's suite is test_ and the folder with "/" as "_".
if [ $# -gt 0 ]; then
  suites=("$@")
else
  suites=(gfx vector engine effects/oldpaint effects/painting effects/stylize effects/classic)
fi
for s in "${suites[@]}"; do
  if [ ! -d "$here/tests/$s" ]; then
    echo "tsan.sh: no test folder tests/$s" >&2
    exit 2
  fi
done
for s in "${suites[@]}"; do
  TM_BUILD_DIR="$build" TM_BUILD_TARGET="test_${s//\//_}" "$here/scripts/build.sh" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTM_SANITIZE=thread -DTM_BUILD_BENCH=OFF
done

status=0
for s in "${suites[@]}"; do
  suite="test_${s//\//_}"
  log="$build/tsan-${s//\//_}.log"
  echo "== ThreadSanitizer: $suite (log: $log)"
  if (cd "$build/tests/$s" && "./$suite" --gtest_filter="$filter") > "$log" 2>&1; then
    echo "$suite: no report, every test passed"
    continue
  fi
  status=1
  # Each report with the test that was running and the first five frames of our own
# code in each stack.
  awk '
    /^\[ RUN      \]/ { test = $NF }
    /^WARNING: ThreadSanitizer:|^ThreadSanitizer:|^==[0-9]+==ERROR/ { n++; print "-- " test ": " $0; frames = 0; inreport = 1; next }
    inreport && /^SUMMARY: ThreadSanitizer/ { print "   " $0; inreport = 0; next }
    inreport && /^  Thread T/ { frames = 99; next }
    inreport && /^  [A-Z][a-z].*(of size|by thread|by main thread|[Mm]utex)/ { print "   " $0; frames = 0; next }
    # Our own frames only: the standard library, glibc and the checker are left out.
    inreport && /^    #[0-9]+ .* \.\.\// && !/libsanitizer|\/usr\/include|\.\.\/sysdeps|\.\.\/elf\// { if (frames++ < 5) print "   " $0; next }
    /^\[  FAILED  \]/ && !seen[$0]++ { failedtests = failedtests "\n   " $0 }
    END {
      printf "%d report(s)\n", n
      if (failedtests != "") print "failed tests:" failedtests
    }' "$log"
done
exit "$status"
