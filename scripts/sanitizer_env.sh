# Run-time options of the instrumented builds; sourced by ./test, scripts/fuzz.sh and
# scripts/tsan.sh (exported, so the build-time generator, the test discovery and the
# programs the tests start get them too).
#   tm_sanitizer_env address|thread|fuzzer
# Every report fails the run: AddressSanitizer stops at the first error, undefined
# behaviour aborts (the code is also built without recovery), ThreadSanitizer lets
# the test finish and ends it with exit code 66 so that one test shows all its races.
tm_sanitizer_env() {
  local dir
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sanitizers"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"
  case "$1" in
    address|fuzzer)
      # intercept_tls_get_addr=0: gcc 12's leak checker misreads glibc 2.36's table of
      # dynamic thread-local blocks once several libraries with thread-local data are
      # loaded (libheif's codecs), and its stop-the-world thread then crashes at exit
      # ("Tracer caught signal 11"). Those blocks are not scanned as roots; no leak
      # report came of it.
      export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
      export LSAN_OPTIONS="suppressions=$dir/lsan.supp:print_suppressions=0"
      ;;
    thread)
      # die_after_fork=0: the headless-mode tests start the program through QProcess,
      # which forks the multi-threaded test process (the child execs at once); by
      # default the checker ends the test process at the next thread it starts.
      export TSAN_OPTIONS="suppressions=$dir/tsan.supp:second_deadlock_stack=1:history_size=4:print_suppressions=0:die_after_fork=0"
      ;;
    *)
      echo "tm_sanitizer_env: unknown kind '$1'" >&2
      return 1
      ;;
  esac
  # Tests and fuzz targets draw with Qt: never look for a display.
  export QT_QPA_PLATFORM=offscreen
}
