#!/usr/bin/env bash
# A long session of the stain plug-in in velmora-headless: the example
# patterns loaded, every global and panel control moved, minError and
# wrteResults pressed, files unloaded and reloaded, one name loaded twice,
# then the plug-in unloaded. Fails when the host does not end normally, when
# the plug-in leaves a control on the tablet or a node in the scene, when the
# results file is missing, or (with --valgrind) when memcheck finds an invalid
# read or write, a use of an uninitialised value or bytes definitely or
# indirectly lost.
#
#   scripts/long-session.sh HEADLESS [--valgrind]
#
# HEADLESS is the built velmora-headless (its plug-in module beside it). Run
# it under --valgrind on a normal build; a sanitized build checks itself (run
# it there without --valgrind, with ASAN_OPTIONS=detect_leaks=1).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
headless=${1:?usage: long-session.sh HEADLESS [--valgrind]}
[[ "$headless" = /* ]] || headless="$(pwd)/$headless"
mode=${2:-}
examples="$root/examples"

work=$(mktemp -d "${TMPDIR:-/tmp}/long-session-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

for name in one-wall.nfi one-wall.nfix two-walls.gorixdxf wall-and-floor.nfix; do
  cp "$examples/$name" .
done
# The origin-speed search runs 361 origin estimates: a pattern of six stains
# keeps it short, the first six polylines of the two-wall pattern.
awk '{ print } /^SEQEND/ && ++closed == 6 { exit }' two-walls.gorixdxf > small.gorixdxf
printf '  0\nENDSEC\n  0\nEOF\n' >> small.gorixdxf

# FILE VELOCITY ORIGIN_VELOCITY: every control of a dataset's panel, in turn,
# each to a value inside the slider's range.
panel() {
  local file=$1 velocity=$2 origin_velocity=$3
  args+=(--set "$file:velocity=$velocity" --set "$file:originVelocity=$origin_velocity" --set "$file:length=3"
         --set "$file:rhoEdit=1100" --set "$file:viscosityEdit=0.004" --set "$file:surfaceTensionEdit=0.05"
         --set "$file:lineColor=0.2,0.4,0.6,1")
}

args=(one-wall.nfi one-wall.nfix two-walls.gorixdxf wall-and-floor.nfix small.gorixdxf)
# Every global control, and back.
args+=(--set "Air Resistance=off" --set "Ignore upward=on" --set "All to all=off" --set angleEdit=10
       --set "All to all=on" --set originVelocity=12 --set "Origin Computation Type=off"
       --set "Air Resistance=on" --set "Ignore upward=off" --set "Origin Computation Type=on" --set angleEdit=20)
# The panel's originVelocity slider spans [velocity - offset, that + 20]; in an
# NFIX file the velocity slider carries kappa, which puts that range lower.
panel one-wall.nfi 7 9
panel one-wall.nfix 0.2 4
panel small.gorixdxf 8 9
args+=(--press small.gorixdxf:minError --press wrteResults)
# Unload and reload; the same name twice. (An unload of a file that is not
# loaded, or a slider value outside its range, ends a run with status 2: the
# exit-status table of the headless tests tries those.)
args+=(--unload two-walls.gorixdxf two-walls.gorixdxf --set two-walls.gorixdxf:length=2.5
       one-wall.nfix --set one-wall.nfix:velocity=0.12 --unload one-wall.nfix --set one-wall.nfix:length=1.5
       --unload one-wall.nfi --press wrteResults)

run=("$headless" "${args[@]}")
if [[ "$mode" == "--valgrind" ]]; then
  run=(valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect
       --errors-for-leak-kinds=definite,indirect --track-origins=yes --error-exitcode=99
       --num-callers=40 "--suppressions=$root/scripts/long-session.supp" "${run[@]}")
fi

status=0
"${run[@]}" >out.txt 2>err.txt || status=$?
if [[ $status -ne 0 ]]; then
  tail -60 err.txt >&2
  echo "long-session: the session ended with status $status" >&2
  exit 1
fi
if grep -q '^velmora: plug-in .* left' err.txt; then
  grep '^velmora: plug-in .* left' err.txt >&2
  exit 1
fi
if ! head -1 res12.csv | grep -qx 'Origin positions and origin velocity'; then
  echo "long-session: no results file res12.csv" >&2
  exit 1
fi
# The datasets alive at the end: the older one-wall.nfix (its newer twin was
# unloaded), wall-and-floor.nfix, small.gorixdxf and the reloaded two-walls.gorixdxf.
# One label line per dataset, each with its indented fit line below it.
if [[ $(grep -vc '^  ' out.txt) -ne 4 || $(grep -c '^  fit: ' out.txt) -ne 4 ]]; then
  cat out.txt >&2
  echo "long-session: expected four datasets, each with its fit, at the end" >&2
  exit 1
fi
if [[ "$mode" == "--valgrind" ]]; then
  grep -E 'ERROR SUMMARY|definitely lost|indirectly lost|All heap blocks were freed' err.txt | sed 's/^==[0-9]*== //'
fi
echo "long-session: clean ($(grep -vc '^==' err.txt) diagnostic lines of the plug-in)"
