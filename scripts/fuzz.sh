#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer + AddressSanitizer + UndefinedBehaviorSanitizer)
# in ./build-fuzz and runs each for a bounded time on seeds made at run time.
#   scripts/fuzz.sh [target...]        default: every target
# Environment: TM_FUZZ_SECONDS (default 20) per target; TM_FUZZ_BUILD_DIR (./build-fuzz).
# A crash, a leak, a time-out (30 s on one input) or memory beyond the limit fails the
# target; the input is kept as build-fuzz/artifacts/<target>-crash-... and can be
# replayed with `build-fuzz/fuzz/<target> <file>`. New inputs found by a run stay in
# build-fuzz/corpus/<target> and seed the next run on this machine.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TM_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${TM_FUZZ_SECONDS:-20}"

# Target and the seed folder it starts from.
declare -A SEEDS=(
  [settings_reader_fuzz]=settings
  [picture_decoding_fuzz]=pictures
  [png_reading_fuzz]=pictures
  [brush_picture_fuzz]=pictures
  [zip_members_fuzz]=zip
  [resolution_records_fuzz]=pictures
  [picture_opening_fuzz]=pictures
  [cube_lut_fuzz]=cube
  [parameter_file_fuzz]=tqk
  [truchet_file_fuzz]=tqt
  [picture_framing_fuzz]=pictures
  [patch_mask_fuzz]=masks
  [own_svg_reader_fuzz]=svg
  [general_svg_reader_fuzz]=svgparts
  [svg_loading_fuzz]=svg
  [truchet_tile_drawing_fuzz]=tqt
  [zstd_decoding_fuzz]=zstd
  [abr_reading_fuzz]=abr
  [afbrushes_reading_fuzz]=afbrushes
  [script_parser_fuzz]=tqs
  [lut_pack_fuzz]=lutzip
)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(settings_reader_fuzz picture_decoding_fuzz png_reading_fuzz brush_picture_fuzz zip_members_fuzz resolution_records_fuzz
           picture_opening_fuzz cube_lut_fuzz parameter_file_fuzz
           truchet_file_fuzz picture_framing_fuzz
           patch_mask_fuzz truchet_tile_drawing_fuzz zstd_decoding_fuzz abr_reading_fuzz
           afbrushes_reading_fuzz script_parser_fuzz lut_pack_fuzz own_svg_reader_fuzz
           general_svg_reader_fuzz svg_loading_fuzz)
fi
for t in "${targets[@]}"; do
  if [ -z "${SEEDS[$t]:-}" ]; then
    echo "fuzz.sh: unknown target '$t' (known: ${!SEEDS[*]})" >&2
    exit 2
  fi
done

# shellcheck source=scripts/sanitizer_env.sh
source "$here/scripts/sanitizer_env.sh"
tm_sanitizer_env fuzzer

# Only the libraries the targets need are built: no tests, benchmarks or program.
TM_BUILD_DIR="$build" TM_BUILD_TARGET=fuzz_all "$here/scripts/build.sh" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTM_SANITIZE=fuzzer \
  -DTM_BUILD_FUZZ=ON -DTM_BUILD_TESTS=OFF -DTM_BUILD_BENCH=OFF -DTM_BUILD_APP=OFF

seeds="$build/seeds"
rm -rf "$seeds"
photo="$here/tests/data/photos/camera.png"
"$build/fuzz/tm_fuzz_seeds" "$seeds" "$photo"

failed=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts"
  mkdir -p "$corpus" "$artifacts"
  echo "== fuzz: $t for ${seconds}s"
  log="$build/$t.log"
  if "$build/fuzz/$t" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=4096 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$t-" "$corpus" "$seeds/${SEEDS[$t]}" > "$log" 2>&1; then
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units)' "$log" || true
  else
    echo "FAILED: $t (log: $log)"
    # The report: from the sanitizer's or libFuzzer's first line to the end.
    sed -n '/^==[0-9]*==\|ERROR: libFuzzer\|runtime error\|^fuzz: /,$p' "$log" | head -n 80
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]}"
  exit 1
fi
echo "fuzz targets: all ran ${seconds}s without a report"
