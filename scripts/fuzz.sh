#!/usr/bin/env bash
# Runs the stain file fuzzers side by side, each for SECONDS seconds (one core
# each): per format (nfi, nfix, dxf) the one that drives the whole plug-in
# (fuzz_<format>) and the one of the parser alone (fuzz_parse_<format>), both
# starting from the seed corpus under tests/fuzz/corpus/<format>/.
#
#   scripts/fuzz.sh [SECONDS] [BUILD_DIR]      (make fuzz SECONDS=300)
#
# BUILD_DIR (default build-fuzz) must hold the targets built with clang and
# -DGORIX_FUZZ=ON. The growing corpus stays in BUILD_DIR/fuzz/corpus/<target>,
# crashes, leaks and slow inputs land in BUILD_DIR/fuzz/artifacts/<target>/,
# and each run's log in BUILD_DIR/fuzz/<target>.log; the last lines of every
# log are printed at the end. Exits non-zero when a target found a fault.
#
# To keep a fault as a regression, copy its artifact into tests/data/regressions/
# under a name that says what it shows, with the format's extension (.nfi,
# .nfix, .gorixdxf); CTest replays it from there. To refresh the seed corpus with what a
# long run found, minimise it into the source tree:
#   BUILD_DIR/bin/fuzz_<target> -merge=1 tests/fuzz/corpus/<target> BUILD_DIR/fuzz/corpus/<target>
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-300}
build=${2:-build-fuzz}
# Every path handed to a target is absolute: the driver makes a scratch
# directory its current one before the first input.
[[ "$build" = /* ]] || build="$root/$build"
targets=(nfi nfix dxf parse_nfi parse_nfix parse_dxf)

for target in "${targets[@]}"; do
  if [[ ! -x "$build/bin/fuzz_$target" ]]; then
    echo "fuzz.sh: $build/bin/fuzz_$target is missing; build with: make fuzz" >&2
    exit 2
  fi
done

pids=()
for target in "${targets[@]}"; do
  corpus="$build/fuzz/corpus/$target"
  artifacts="$build/fuzz/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  format=${target#parse_}
  seeds=()
  for directory in "$root/tests/fuzz/corpus/$format"; do
    [[ -d "$directory" ]] && seeds+=("$directory")
  done
  # -close_fd_mask=2 silences the plug-in's diagnostics; libFuzzer and the
  # sanitizers keep reporting on their own copy of stderr. The CPU limit is a
  # backstop should a single input hang past libFuzzer's own -timeout.
  ( ulimit -t $((seconds + 600))
    exec "$build/bin/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -rss_limit_mb=2048 -close_fd_mask=2 -print_final_stats=1 \
      -dict="$root/tests/fuzz/stains.dict" -artifact_prefix="$artifacts/" \
      "$corpus" "${seeds[@]}" \
      >"$build/fuzz/$target.log" 2>&1 ) &
  pids+=($!)
done

status=0
for k in "${!targets[@]}"; do
  wait "${pids[$k]}" || status=1
done

for target in "${targets[@]}"; do
  echo "== fuzz_$target"
  grep -E '^#[0-9]+[[:space:]]+DONE|^Done|^stat::number_of_executed_units|^stat::peak_rss_mb|ERROR|SUMMARY|Test unit written' \
    "$build/fuzz/$target.log" | tail -8
  ls "$build/fuzz/artifacts/$target"
done
exit $status
