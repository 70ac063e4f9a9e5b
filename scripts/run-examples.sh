#!/usr/bin/env bash
# The main job: opens every bundled example pattern in the headless host with
# the plug-in's start settings, prints each origin estimate beside the source
# the pattern was simulated from, and writes the results file and one picture
# per example into out/.
#
# usage: scripts/run-examples.sh [BUILD_DIR [OUT_DIR]]   (defaults: build, out)
# Exit status: 0; 1 when an example, its picture or the results file could not
# be made (everything else is still done and shown).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build}
out=${2:-out}
headless="$build/bin/velmora-headless"

if [[ ! -x "$headless" ]]; then
  echo "run-examples: no $headless: build first (make build)" >&2
  exit 1
fi
mkdir -p "$out"
build=$(cd "$build" && pwd)
headless="$build/bin/velmora-headless"
rm -f "$out"/*.png "$out"/res*.csv "$out"/*.log

shopt -s nullglob
examples=()
for file in examples/*.nfix examples/*.nfi examples/*.gorixdxf; do examples+=("$file"); done
if [[ ${#examples[@]} -eq 0 ]]; then
  echo "run-examples: no example patterns in examples/" >&2
  exit 1
fi

# One table row from the headless host's JSON state and the pattern's truth:
# the estimate, its distance from the true source, its deviation and the
# number of trajectory pairs that met; then the fitted origin, its distance
# from the true source and whether the source lies in its 90 % region.
row() {
  python3 - "$@" <<'PYTHON'
import json, math, re, sys
name, state_path, truth_path = sys.argv[1:4]
truth = json.load(open(truth_path))
source = truth["source"]
datasets = json.load(open(state_path))["datasets"]
label = datasets[0]["label"] if datasets else ""
found = re.search(r"numIntersections:(\d+)", label)
where = "%6.3f %6.3f %6.3f" % tuple(source)
if not found:
    print("%-22s %6d  %s   no estimate (%s)" % (name, truth["drops"], where, label))
    sys.exit(0)
estimate = datasets[0]["origin"]
off = math.dist(estimate, source)
fit = datasets[0].get("fit")
fit_truth = (datasets[0].get("truth") or {}).get("fit")
if fit and fit_truth:
    fitted = "%6.3f %6.3f %6.3f  %8.3f  %6s" % (*fit["position"], fit_truth["distance"],
                                                "yes" if fit_truth["insideRegion"] else "no")
else:
    fitted = "no fit"
print("%-22s %6d  %s  %6.3f %6.3f %6.3f  %8.3f  %9.3f  %5s  %s" % (
    name, truth["drops"], where, *estimate, off, datasets[0]["standardDeviation"], found.group(1), fitted))
PYTHON
}

status=0
printf '%-22s %6s  %-20s  %-20s  %8s  %9s  %5s  %-20s  %8s  %6s\n' example stains "true source (m)" \
  "estimate (m)" "off (m)" "deviation" pairs "fit (m)" "off (m)" "in 90%"
for file in "${examples[@]}"; do
  name=$(basename "$file")
  state="$out/$name.json"
  picture="$out/$name.png"
  if ! "$headless" "$file" --json --snapshot "$picture" > "$state" 2> "$out/$name.log"; then
    echo "$name: the headless host failed (see $out/$name.log)" >&2
    status=1
  fi
  if [[ ! -s "$state" ]] || ! row "$name" "$state" "$file.truth.json"; then
    echo "$name: no estimate to show (see $out/$name.log)" >&2
    status=1
  fi
  rm -f "$state"
  if [[ ! -s "$picture" ]]; then
    echo "$name: no picture written (see $out/$name.log)" >&2
    status=1
  fi
done

# The results file of all examples loaded together, written where the
# plug-in writes it: the current directory of the host.
from_out=()
for file in "${examples[@]}"; do from_out+=("$(realpath --relative-to="$out" "$file")"); done
echo
echo "label lines, all examples loaded together (the plug-in's diagnostics are in $out/results.log):"
if ! (cd "$out" && "$headless" "${from_out[@]}" --press wrteResults 2> results.log); then
  echo "the results run failed (see $out/results.log)" >&2
  status=1
fi
results=("$out"/res*.csv)
echo
if [[ ${#results[@]} -eq 0 ]]; then
  echo "no results file written (see $out/results.log)" >&2
  status=1
else
  echo "results file: ${results[*]}"
fi
pictures=("$out"/*.png)
echo "pictures: ${#pictures[@]} of ${#examples[@]} examples"
echo "everything is in $(cd "$out" && pwd)/"
exit $status
