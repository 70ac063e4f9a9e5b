#!/usr/bin/env bash
# Runs the threaded tests (tests/threads, the binary threads_tests) over and
# over beside a CPU load much heavier than the machine has cores, so that the
# worker threads are held back, woken late and run out of turn: a test that
# depends on timing or scheduling fails here sooner or later. Passes when
# every test passes every time.
#
# usage: scripts/threads-under-load.sh [-b BUILD] [-r REPEATS] [-l LOAD] [-j JOBS] [-t SECONDS]
#
#   -b  the build folder (default: build)
#   -r  runs of every test (default: 20)
#   -l  busy processes beside the tests (default: four for every core)
#   -j  test processes at once, each with its share of the tests (default:
#       half the cores)
#   -t  time limit of the whole run (default: 1800 s): a test that hangs
#       fails it
#
# The tests run straight from their binary (gtest's --gtest_repeat, split
# into JOBS shards), not through ctest: ctest's time limit of each test is
# set for a machine as CI has it, and beside this load every test takes up
# to ten times as long. What is tested here is the outcome, not the time.
# The load and the tests run at the same niceness (10, the script renices
# itself), so they compete with each other for the cores and leave the rest
# of the machine's work its share. The busy processes are the script's own
# and are stopped, by their process ids, when it ends.
# Exit status: 0 when every run passed; 1 when a test failed or the time ran
# out (the shard's log names the test); 2 for a usage error or a build
# without the threaded tests.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
repeats=20
cores=$(nproc)
load=$((4 * cores))
jobs=$(((cores + 1) / 2))
limit=1800
while getopts "b:r:l:j:t:h" option; do
  case $option in
    b) build=$OPTARG ;;
    r) repeats=$OPTARG ;;
    l) load=$OPTARG ;;
    j) jobs=$OPTARG ;;
    t) limit=$OPTARG ;;
    *) sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
for number in "$repeats" "$load" "$jobs" "$limit"; do
  [[ $number =~ ^[0-9]+$ ]] || { echo "threads-under-load: '$number' is not a count" >&2; exit 2; }
done
[[ $jobs -ge 1 && $repeats -ge 1 ]] || { echo "threads-under-load: -r and -j take at least 1" >&2; exit 2; }
tests="$build/bin/threads_tests"
[[ -x $tests ]] || { echo "threads-under-load: no $tests (make build first)" >&2; exit 2; }

renice -n 10 $$ >/dev/null

busy=()
stop_load() {
  [[ ${#busy[@]} -eq 0 ]] && return
  kill "${busy[@]}" 2>/dev/null
  wait "${busy[@]}" 2>/dev/null
  busy=()
}
trap stop_load EXIT
trap 'exit 1' INT TERM
for ((k = 0; k < load; ++k)); do
  bash -c 'while :; do :; done' &
  busy+=($!)
done

logs="$build/Testing/threads-under-load"
mkdir -p "$logs"
rm -f "$logs"/shard-*.log
echo "threads-under-load: $load busy processes on $cores cores; every threaded test $repeats times in $jobs shards" >&2
started=$SECONDS
shards=()
for ((k = 0; k < jobs; ++k)); do
  GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$k timeout "$limit" "$tests" --gtest_repeat="$repeats" --gtest_brief=1 \
    >"$logs/shard-$k.log" 2>&1 &
  shards+=($!)
done
failed=0
for ((k = 0; k < jobs; ++k)); do
  wait "${shards[$k]}" || { failed=1; echo "threads-under-load: shard $k failed, see $logs/shard-$k.log" >&2; }
done
read -r load1 _ </proc/loadavg
stop_load

# Each repetition of a shard ends with "[  PASSED  ] N tests." and, when some
# failed, one "[  FAILED  ] NAME" line for each.
passed=$(cat "$logs"/shard-*.log | sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\.$/\1/p' | awk '{ n += $1 } END { print n + 0 }')
failures=$(cat "$logs"/shard-*.log | grep -E '^\[  FAILED  \] [^ ]+(, where.*)?$' | grep -vcE ' [0-9]+ tests?, listed below')
echo "threads-under-load: $((SECONDS - started)) s, load average at the end $load1" >&2
if [[ $failed -ne 0 ]]; then
  grep -hE '^\[  FAILED  \] [^ ]' "$logs"/shard-*.log | grep -vE 'tests?, listed below' | sort | uniq -c >&2
  echo "$passed passed, $((failures > 0 ? failures : 1)) failed"
  exit 1
fi
echo "$passed passed, 0 failed"
exit 0
