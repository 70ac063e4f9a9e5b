#!/usr/bin/env bash
# Exports every bundled example as glTF (.gltf and .glb) through the headless
# host and validates each file with the Khronos glTF validator, installed
# from the npm registry at the version pinned in package-lock.json (npm ci,
# into WORKDIR, once).
#
# usage: tests/gltf/validate-examples.sh HEADLESS WORKDIR
# Exit status: 0 when every file is valid (no error; warnings are shown);
# 1 when a file has an error, the export failed or the validator cannot be
# installed; 77 (skipped) when node or npm is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
headless=${1:?usage: validate-examples.sh HEADLESS WORKDIR}
work=${2:?usage: validate-examples.sh HEADLESS WORKDIR}

for program in node npm; do
  if ! command -v "$program" >/dev/null; then
    echo "skipped: the Khronos glTF validator needs $program (Debian packages nodejs and npm)"
    exit 77
  fi
done

mkdir -p "$work"
work=$(cd "$work" && pwd)
# A fresh install whenever the pinned version changed.
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [[ ! -d "$work/node_modules/gltf-validator" ]]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  if ! (cd "$work" && npm ci --no-audit --no-fund --loglevel=error > npm.log 2>&1); then
    cat "$work/npm.log" >&2
    echo "validate-examples: cannot install the glTF validator (npm ci in $work)" >&2
    exit 1
  fi
fi
cp "$here/validate.js" "$work/"

shopt -s nullglob
files=()
status=0
for example in "$root"/examples/*.nfix "$root"/examples/*.nfi "$root"/examples/*.gorixdxf; do
  for ending in gltf glb; do
    out="$work/$(basename "$example").$ending"
    rm -f "$out"
    if ! "$headless" "$example" --scene "$out" > /dev/null 2> "$out.log"; then
      cat "$out.log" >&2
      echo "validate-examples: the export of $example to $out failed" >&2
      status=1
      continue
    fi
    files+=("$out")
  done
done
if [[ ${#files[@]} -eq 0 ]]; then
  echo "validate-examples: no example exported" >&2
  exit 1
fi
node "$work/validate.js" "${files[@]}" || status=1
exit $status
