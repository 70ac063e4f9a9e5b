#!/usr/bin/env bash
# Runs the same sessions through the headless host of two build trees and
# compares what they print: the JSON state (estimates, labels, drops, the
# fit), the results file and the label lines. A speed-up that must keep every
# result the same is checked with it against the tree it started from.
#
# usage: scripts/compare-builds.sh [--without-fit] REFERENCE_BUILD CANDIDATE_BUILD [THREADS...]
#   THREADS: thread counts to run the candidate with (default: 1 4); the
#   reference runs with one thread.
#   --without-fit: leaves the origin fit out of the comparison (its JSON
#   fields and its lines on standard error), for a change of the fit's model
#   that must keep every other output.
# Exit status: 0 when every session printed the same; 1 otherwise (the
# differing sessions are listed, their outputs kept in the scratch folder).
#
# "The same": the results file byte for byte; the JSON state holds every
# field of the reference's with the same value (fields the host added beside
# them are allowed); standard error the same lines once the reference's are
# put in today's words where the host renamed a field of its own (the fit's
# "halfWidths90=" is "perAxis90=") or says more (the kappa slider's refusal).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
without_fit=0
if [[ "${1:-}" == "--without-fit" ]]; then
  without_fit=1
  shift
fi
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

# Whether the JSON document $2 holds every field of $1 with the same value,
# in the same places (arrays element by element).
json_holds() {
  python3 - "$1" "$2" "$without_fit" <<'PYTHON'
import json, sys
without_fit = sys.argv[3] == "1"
FIT_KEYS = ("fit", "fitResidual")
def holds(ref, new):
    if isinstance(ref, dict):
        return isinstance(new, dict) and all(k in new and holds(v, new[k]) for k, v in ref.items()
                                             if not (without_fit and k in FIT_KEYS))
    if isinstance(ref, list):
        return isinstance(new, list) and len(ref) == len(new) and all(holds(a, b) for a, b in zip(ref, new))
    return type(ref) is type(new) and ref == new
try:
    ref = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
    new = [json.loads(line) for line in open(sys.argv[2]) if line.strip()]
except ValueError:  # not JSON (a run that failed): the same text
    sys.exit(0 if open(sys.argv[1]).read() == open(sys.argv[2]).read() else 1)
sys.exit(0 if len(ref) == len(new) and all(holds(a, b) for a, b in zip(ref, new)) else 1)
PYTHON
}

# The reference's standard error in the words the host uses now.
kappa_hint=': on an NFIX file this slider holds kappa (its caption reads "Kappa"), the ratio of the stain'"'"'s volume value to the drop'"'"'s volume, not a speed'
renamed_err() {
  sed -e 's/, halfWidths90=/, perAxis90=/' \
      -e "s/^\(velmora-headless: '[^']*' is outside the range \[0.05, 0.3\] of 'velocity'\) (see --help)\$/\1$kappa_hint (see --help)/" "$1" |
    if [[ $without_fit -eq 1 ]]; then grep -v '^Fit: ' || true; else cat; fi
}

# The candidate's standard error, its fit lines left out with --without-fit.
without_fit_err() {
  if [[ $without_fit -eq 1 ]]; then grep -v '^Fit: ' "$1" || true; else cat "$1"; fi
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
      if ! cmp -s "$scratch/$key.ref.csv" "$scratch/$key.t$count.csv"; then
        echo "differs: $key, $count threads, csv"
        differ=1
      fi
      if ! json_holds "$scratch/$key.ref.json" "$scratch/$key.t$count.json"; then
        echo "differs: $key, $count threads, json"
        differ=1
      fi
      # Label lines and messages (the progress line shows only on a terminal).
      if ! cmp -s <(renamed_err "$scratch/$key.ref.err") <(without_fit_err "$scratch/$key.t$count.err"); then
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
