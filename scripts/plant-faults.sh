#!/usr/bin/env bash
# Plants faults in a scratch copy of the tree, one at a time, and tells which
# of them the test suite catches.
#
# usage: scripts/plant-faults.sh [-l FAULT_LIST] [-w WORK_DIR] [-o REPORT] [-t SECONDS] [-T SECONDS] [-j JOBS] [-f FILTER] [-c]
#
#   -l  the list of faults (default: scripts/planted-faults.txt)
#   -w  scratch folder for the copy of the tree and its build folder
#       (default: /tmp/gorix-planted-faults); reused between runs, so that each
#       build after the first is incremental
#   -o  report file, one line per fault (default: WORK_DIR/report.tsv)
#   -t  time limit per fault for the build (default: 300 s); the whole
#       suite gets -T (default: 300 s; it runs in well under a minute). Each
#       test has a limit of its own near its duration (tests/CMakeLists.txt),
#       so a fault that makes a test hang fails that test within seconds
#   -j  parallel jobs of the build and of the tests (default: 4)
#   -f  only the faults whose id matches FILTER (an extended regular expression,
#       e.g. 'drop-|kappa')
#   -c  only check that every fault's text is in the tree once (no build)
#
# The report has a line per fault: id, outcome, the file it was planted in,
# what the fault is and the first tests that failed. The summary counts the
# faults by the start of their id, the folder they were written for.
#
# Each line of the fault list is tab separated:
#
#   ID <TAB> FILE <TAB> EXACT TEXT <TAB> REPLACEMENT <TAB> WHAT THE FAULT IS
#
# FILE is a path from the repository root. When files have moved and the path
# names nothing, the fault is looked for in every source file of the same base
# name, then in every source file of the tree; the text has to occur exactly
# once in the file it is planted in. In EXACT TEXT and REPLACEMENT "\t" stands
# for a tab, "\n" for a line break and "\\" for a backslash. Lines starting
# with "#" are comments.
#
# For every fault: copy the original file aside, replace the text, build
# (cmake --build -jJOBS), run the whole test suite (ctest -jJOBS, stopping at the
# first failure), record the outcome and put the original back. Outcomes:
#   caught   the build is fine and at least one test fails (or the tests time out)
#   missed   every test passes with the fault in place
#   nobuild  the fault does not compile: it says nothing about the tests
#   stale    the text is not in the tree (once) any more: update the list
#
# The working tree is never touched: the copy is made of the files git knows
# in the tree the script lives in (or in SOURCE_TREE when set). The script is not
# part of `make test`; it prints how long the run took.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source_tree=${SOURCE_TREE:-$root}
list="$root/scripts/planted-faults.txt"
work=/tmp/gorix-planted-faults
report=""
limit=300
test_limit=300
jobs=4
filter=""
check_only=0
while getopts "l:w:o:t:T:j:f:ch" option; do
  case $option in
    l) list=$OPTARG ;;
    w) work=$OPTARG ;;
    o) report=$OPTARG ;;
    t) limit=$OPTARG ;;
    T) test_limit=$OPTARG ;;
    j) jobs=$OPTARG ;;
    f) filter=$OPTARG ;;
    c) check_only=1 ;;
    *) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
list=$(cd "$(dirname "$list")" && pwd)/$(basename "$list")
[[ -f $list ]] || { echo "plant-faults: no fault list $list" >&2; exit 2; }
mkdir -p "$work"
work=$(cd "$work" && pwd)
report=${report:-$work/report.tsv}
src="$work/src"
build="$work/build"
log="$work/log"
mkdir -p "$src" "$build" "$log"

# The scratch copy: sources only; a file is rewritten (and rebuilt) only when
# its content differs, so that the build stays incremental between runs.
sync_copy() {
  git -C "$source_tree" ls-files -z --cached --others --exclude-standard | python3 -c '
import filecmp, os, shutil, sys
source, copy = sys.argv[1:3]
wanted = set(p for p in sys.stdin.read().split("\0") if p and os.path.isfile(os.path.join(source, p)))
for rel in wanted:
    a, b = os.path.join(source, rel), os.path.join(copy, rel)
    if os.path.isfile(b) and filecmp.cmp(a, b, shallow=False):
        continue
    os.makedirs(os.path.dirname(b), exist_ok=True)
    shutil.copyfile(a, b)
    shutil.copymode(a, b)
for folder, dirs, files in os.walk(copy):
    for name in files:
        rel = os.path.relpath(os.path.join(folder, name), copy)
        if rel not in wanted:
            os.remove(os.path.join(folder, name))
' "$source_tree" "$src"
}
sync_copy || { echo "plant-faults: cannot copy $source_tree to $src" >&2; exit 1; }

if [[ $check_only == 1 ]]; then
  echo "plant-faults: checking the fault list against $source_tree" >&2
fi
[[ $check_only == 1 ]] || echo "plant-faults: building the unchanged copy in $build" >&2
[[ $check_only == 1 ]] || cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGORIX_BENCHMARKS=OFF >"$log/configure.log" 2>&1 ||
  { echo "plant-faults: configure failed, see $log/configure.log" >&2; exit 1; }
[[ $check_only == 1 ]] || cmake --build "$build" -j"$jobs" >"$log/build-clean.log" 2>&1 ||
  { echo "plant-faults: the unchanged copy does not build, see $log/build-clean.log" >&2; exit 1; }
if [[ $check_only == 0 ]] && ! (cd "$build" && timeout "$limit" ctest -j"$jobs" >"$log/tests-clean.log" 2>&1); then
  echo "plant-faults: the unchanged copy fails its tests, see $log/tests-clean.log" >&2
  exit 1
fi

# Plants fault text -> replacement in the file found for it; prints the
# planted file's path relative to the copy, or nothing when it is stale.
plant() {
  python3 - "$src" "$work/original" "$@" <<'PYTHON'
import os, re, shutil, sys
src, backup, path, text, replacement = sys.argv[1:6]
def unescape(s):
    return re.sub(r'\\(.)', lambda m: {'n': '\n', 't': '\t'}.get(m.group(1), m.group(1)), s)
text, replacement = unescape(text), unescape(replacement)
sources = []
for folder, dirs, files in os.walk(src):
    dirs[:] = [d for d in dirs if d not in ('tests', 'bench', 'examples', '.git') or folder != src]
    for name in files:
        if name.endswith(('.cpp', '.h')):
            sources.append(os.path.relpath(os.path.join(folder, name), src))
def occurrences(rel):
    with open(os.path.join(src, rel), encoding='utf-8') as f:
        return f.read().count(text)
candidates = [path] if os.path.isfile(os.path.join(src, path)) else []
candidates += sorted(s for s in sources if os.path.basename(s) == os.path.basename(path) and s != path)
candidates += sorted(s for s in sources if s not in candidates)
for rel in candidates:
    n = occurrences(rel)
    if n == 0:
        continue
    if n > 1:
        break
    full = os.path.join(src, rel)
    shutil.copy2(full, backup)
    with open(full, encoding='utf-8') as f:
        content = f.read()
    with open(full, 'w', encoding='utf-8') as f:
        f.write(content.replace(text, replacement))
    print(rel)
    break
PYTHON
}

: >"$report"
caught=0
missed=0
total=0
while IFS=$'\037' read -r id file text replacement what; do
  [[ -z $id || $id == \#* ]] && continue
  [[ -n $filter && ! $id =~ $filter ]] && continue
  planted=$(plant "$file" "$text" "$replacement")
  if [[ -z $planted ]]; then
    printf '%s\tstale\t%s\t%s\n' "$id" "$file" "$what" >>"$report"
    echo "plant-faults: $id stale ($file)" >&2
    continue
  fi
  if [[ $check_only == 1 ]]; then
    cp "$work/original" "$src/$planted"
    printf '%s\tfound\t%s\t%s\n' "$id" "$planted" "$what" >>"$report"
    continue
  fi
  outcome=missed
  if ! timeout "$limit" cmake --build "$build" -j"$jobs" >"$log/$id.build.log" 2>&1; then
    outcome=nobuild
  elif ! (cd "$build" && timeout "$test_limit" ctest -j"$jobs" --stop-on-failure --timeout "$test_limit" >"$log/$id.tests.log" 2>&1); then
    outcome=caught
  fi
  # Back to the original, with a fresh time so that the next build recompiles it.
  cp "$work/original" "$src/$planted"
  touch "$src/$planted"
  case $outcome in
    caught) caught=$((caught + 1)); total=$((total + 1)) ;;
    missed) missed=$((missed + 1)); total=$((total + 1)) ;;
  esac
  failing=""
  # The first failing tests, as ctest's summary names them.
  [[ $outcome == caught ]] && failing=$(sed -n '/The following tests FAILED/,$p' "$log/$id.tests.log" |
    sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+).*$/\1/p' | head -3 | paste -sd, -)
  [[ $outcome == caught && -z $failing ]] && failing="(tests timed out)"
  printf '%s\t%s\t%s\t%s\t%s\n' "$id" "$outcome" "$planted" "$what" "$failing" >>"$report"
  echo "plant-faults: $id $outcome ($planted)" >&2
done < <(tr '\t' '\037' <"$list")
cmake --build "$build" -j"$jobs" >"$log/build-restored.log" 2>&1

echo
echo "caught $caught of $total planted faults ($missed missed) in $((SECONDS / 60)) minutes; report: $report"
# Per folder the fault was written for (the start of its id), caught/planted.
awk -F'\t' '$2 == "caught" || $2 == "missed" { f = $1; sub(/-.*/, "", f); n[f]++; if ($2 == "caught") c[f]++ }
  END { for (f in n) printf "  %-10s %d/%d\n", f, c[f], n[f] }' "$report" | sort
grep -P '\t(missed|nobuild|stale)\t' "$report" | awk -F'\t' '{ printf "  %s %s: %s\n", $2, $1, $4 }'
exit 0
