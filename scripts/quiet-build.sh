#!/usr/bin/env bash
# Configures BUILD_DIR and builds only the given targets, quietly: one progress
# line (updated in place on a terminal), the full compiler output in
# BUILD_DIR/build.log. On a failure the end of the log is shown.
#
# usage: scripts/quiet-build.sh BUILD_DIR TARGET... [-- CMAKE_ARGUMENT...]
# Exit status: 0; 1 when configuring or building failed; 2 for a usage error.
set -euo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: scripts/quiet-build.sh BUILD_DIR TARGET... [-- CMAKE_ARGUMENT...]" >&2
  exit 2
fi
build=$1
shift
targets=()
while [[ $# -gt 0 && "$1" != "--" ]]; do targets+=("$1"); shift; done
[[ $# -gt 0 ]] && shift
cmake_arguments=("$@")
jobs=${JOBS:-$(nproc)}

mkdir -p "$build"
log="$build/build.log"
: > "$log"

# Shows cmake's "[ NN%]" lines as one line: rewritten in place on a terminal,
# printed once at the end otherwise.
progress() {
  local line percent=""
  while IFS= read -r line; do
    printf '%s\n' "$line" >> "$log"
    if [[ "$line" =~ ^\[\ *([0-9]+)%\] ]]; then
      percent=${BASH_REMATCH[1]}
      [[ -t 1 ]] && printf '\rbuilding %s: %3s%%' "${targets[*]}" "$percent"
    fi
  done
  [[ -t 1 ]] && printf '\r'
  return 0
}

echo "building ${targets[*]} in $build (full log: $log)"
if ! cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_arguments[@]}" >> "$log" 2>&1; then
  echo "configuring $build failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
if ! cmake --build "$build" -j"$jobs" --target "${targets[@]}" 2>&1 | progress; then
  [[ -t 1 ]] && echo
  echo "building ${targets[*]} failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
[[ -t 1 ]] && printf 'building %s: done        \n' "${targets[*]}"
exit 0
