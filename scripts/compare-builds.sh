#!/usr/bin/env bash
# Runs the same sessions through the headless host of two build trees and
# compares what they print: the JSON state (estimates, labels, drops, the
# fit), the results file and the label lines. A speed-up that must keep every
# result the same is checked with it against the tree it started from.
#
# usage: scripts/compare-builds.sh REFERENCE_BUILD CANDIDATE_BUILD [THREADS...]
#   THREADS: thread counts to run the candidate with (default: 1 4); the
#   reference runs with one thread.
# Exit status: 0 when every session printed the same; 1 otherwise (the
# differing sessions are listed, their outputs kept in the scratch folder).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reference=$(cd "$1" && pwd)
candidate=$(cd "$2" && pwd)
shift 2
threads=("$@")
[[ ${#threads[@]} -eq 0 ]] && threads=(1 4)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/compare-builds.XXXXXX")
patterns="$scratch/patterns"
mkdir -p "$patterns"

# Generated patterns beside the bundled examples: each format, slow and fast
# flights, more drops than the examples have.
simulate() { "$reference/bin/stainsim" --no-truth "$@" >/dev/null; }
simulate --drops 60 --seed 3 --speed 2,4 "$patterns/slow.nfix"
simulate --drops 60 --seed 4 --speed 6,10 --angle-noise 2 --width-noise 5 "$patterns/fast.nfix"
simulate --drops 40 --seed 5 --pattern two-walls "$patterns/walls.nfi"
simulate --drops 40 --seed 6 --pattern wall-and-floor "$patterns/floor.gorixdxf"
simulate --drops 50 --seed 7 --pattern two-walls "$patterns/walls.gorixdxf"

files=()
for file in "$root"/examples/*.nfix "$root"/examples/*.nfi "$root"/examples/*.gorixdxf \
            "$root"/tests/data/regressions/* "$root"/tests/data/dxf/*.gorixdxf "$patterns"/*; do
  files+=("$file")
done

# The sessions of one file, one a line: a name, then the headless host's
# arguments separated by "|": as loaded, then event sequences that move the
# sliders back and forth, change the pairing and the angle, and press
# "minError".
sessions() {
  local f=$1
  echo "plain|$f"
  echo "length|$f|--set|$f:length=1.2|--set|$f:length=2.5|--set|$f:length=0.7|--set|$f:length=2"
  echo "speed|$f|--set|$f:velocity=4|--set|$f:velocity=9|--set|$f:velocity=6"
  echo "pairing|$f|--set|All to all=off|--set|angleEdit=35|--set|All to all=on|--set|angleEdit=10"
  echo "air|$f|--set|Air Resistance=off|--set|$f:length=1.5|--set|Air Resistance=on"
  echo "minError|$f|--press|$f:minError|--set|$f:length=1.4"
}

run() {
  local build=$1 count=$2 out=$3
  shift 3
  # One results folder for every run, so that the paths printed are the same.
  local results="$scratch/results"
  rm -rf "$results"
  mkdir -p "$results"
  (cd "$results" && "$build/bin/velmora-headless" --threads "$count" "$@" --press wrteResults --json) \
    >"$out.json" 2>"$out.err" || echo "exit $?" >>"$out.err"
  cat "$results"/* >"$out.csv" 2>/dev/null || true
  rm -rf "$results"
}

differ=0
total=0
for file in "${files[@]}"; do
  while IFS='|' read -r -a fields; do
    name=${fields[0]}
    args=("${fields[@]:1}")
    key="$(basename "$file").$name"
    run "$reference" 1 "$scratch/$key.ref" "${args[@]}"
    for count in "${threads[@]}"; do
      total=$((total + 1))
      run "$candidate" "$count" "$scratch/$key.t$count" "${args[@]}"
      for part in json csv; do
        if ! cmp -s "$scratch/$key.ref.$part" "$scratch/$key.t$count.$part"; then
          echo "differs: $key, $count threads, $part"
          differ=1
        fi
      done
      # Label lines and messages (the progress line shows only on a terminal).
      if ! cmp -s "$scratch/$key.ref.err" "$scratch/$key.t$count.err"; then
        echo "differs: $key, $count threads, stderr"
        differ=1
      fi
    done
  done < <(sessions "$file")
done

if [[ $differ -eq 0 ]]; then
  echo "compare-builds: $total runs, every output the same"
  rm -rf "$scratch"
else
  echo "compare-builds: outputs kept in $scratch"
fi
exit $differ
