#!/usr/bin/env python3
"""The figures of bench/README.md, made from the results files in bench/results/.

usage:
  bench/figures.py run BUILD        runs BUILD's gorix_bench on the benchmarks of
                                    the targets (GORIX_THREADS=8 unless set) and
                                    writes bench/results/benchmarks.json
  bench/figures.py readme           writes the tables of bench/README.md between
                                    its markers from bench/results/*.json

A results file holds the machine's description (processor, cores, clock,
caches) and the benchmarks' figures as Google Benchmark gives them; it
holds no date, load or host name, and the tables say none. The tables give
each figure beside its target as a ratio (figure / target: below 1 is met),
the thread counts' ratio, and the vector paths' ratios to the scalar path:
the ratios of one run hold on a busy machine where the times do not.
bench/large-files.py writes bench/results/large-files.json.
"""
import json
import os
import platform
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS = os.path.join(ROOT, "bench", "results")
README = os.path.join(ROOT, "bench", "README.md")
BENCHMARKS_FILE = os.path.join(RESULTS, "benchmarks.json")
LARGE_FILES_FILE = os.path.join(RESULTS, "large-files.json")
BEGIN = "<!-- figures: begin (bench/figures.py readme writes this block) -->"
END = "<!-- figures: end -->"
FRAME_MS = 1000.0 / 90.0

# The benchmarks the targets are read from.
FILTER = "|".join([
    "LengthSliderEvent/drops:(100|500)/dxf:[01]/threads:[0-9]+/reuse:1/fit:1",
    "SpeedSliderEvent/drops:100/dxf:[01]/threads:[0-9]+/fit:1",
    "MinErrorSearch/drops:100/threads:[0-9]+/prune:1",
    "ColdFit/drops:(100|500)/",
    "WarmFitAfterLengthSlider/drops:100/dxf:[01]/threads:[0-9]+/keep:1",
    "WarmFitAfterSpeedSlider/drops:100/",
    "PairDescent/",
    "FlightTraceBatch/path:[012]/batch:100",
])

# The events' targets: a row's label, its benchmark with THREADS for the
# thread count, and its targets (ms) on one thread and on the threaded run
# (None: no target).
EVENT_TARGETS = [
    ("length slider, 100 NFIX drops", "LengthSliderEvent/drops:100/dxf:0/threads:THREADS/reuse:1/fit:1", 3.3, 1.1),
    ("length slider, 100 DXF drops", "LengthSliderEvent/drops:100/dxf:1/threads:THREADS/reuse:1/fit:1", 3.3, 1.1),
    ("length slider, 500 NFIX drops", "LengthSliderEvent/drops:500/dxf:0/threads:THREADS/reuse:1/fit:1", None, 50.0),
    ("length slider, 500 DXF drops", "LengthSliderEvent/drops:500/dxf:1/threads:THREADS/reuse:1/fit:1", None, 50.0),
    ("speed slider, 100 NFIX drops", "SpeedSliderEvent/drops:100/dxf:0/threads:THREADS/fit:1", 3.3, 1.1),
    ("speed slider, 100 DXF drops", "SpeedSliderEvent/drops:100/dxf:1/threads:THREADS/fit:1", 3.3, 1.1),
    ("\"minError\", 100 DXF drops", "MinErrorSearch/drops:100/threads:THREADS/prune:1", 3000.0, 1000.0),
    ("cold fit, 100 NFIX drops", "ColdFit/drops:100/dxf:0/threads:THREADS", 40.0, 40.0),
    ("cold fit, 100 DXF drops", "ColdFit/drops:100/dxf:1/threads:THREADS", 40.0, 40.0),
    ("cold fit, 500 NFIX drops", "ColdFit/drops:500/dxf:0/threads:THREADS", 250.0, 250.0),
    ("cold fit, 500 DXF drops", "ColdFit/drops:500/dxf:1/threads:THREADS", 250.0, 250.0),
    ("refit after the length slider, 100 NFIX drops",
     "WarmFitAfterLengthSlider/drops:100/dxf:0/threads:THREADS/keep:1", 4.0, 4.0),
    ("refit after the length slider, 100 DXF drops",
     "WarmFitAfterLengthSlider/drops:100/dxf:1/threads:THREADS/keep:1", 4.0, 4.0),
    ("refit after the speed slider, 100 NFIX drops", "WarmFitAfterSpeedSlider/drops:100/dxf:0/threads:THREADS", 4.0, 4.0),
    ("refit after the speed slider, 100 DXF drops", "WarmFitAfterSpeedSlider/drops:100/dxf:1/threads:THREADS", 4.0, 4.0),
]

# The large files' targets: a row's key in large-files.json, its label, the
# target wall time (s) and peak resident memory (MB), None for none.
LARGE_FILE_TARGETS = {
    "load-10000-8": (10.0, None),
    "load-18700-8": (20.0, 600.0),
    "load-50000-8": (None, 1200.0),
    "minError-2000-8": (60.0, None),
}
REPORT_PAGE_TARGET_MB = 50.0


def machine_description(context):
    """The machine a run measured, without the time or the host it ran on."""
    model = ""
    try:
        with open("/proc/cpuinfo") as f:
            model = next((line.split(":", 1)[1].strip() for line in f if line.startswith("model name")), "")
    except OSError:
        pass
    caches = [f"L{c['level']} {c['type'].lower()} {c['size'] // 1024} KiB" for c in context.get("caches", [])]
    return {
        "processor": model or platform.processor(),
        "cores": context.get("num_cpus", os.cpu_count()),
        "mhzPerCore": context.get("mhz_per_cpu", 0),
        "caches": caches,
    }


def run(build):
    """Runs the targets' benchmarks of `build` and writes benchmarks.json."""
    binary = os.path.join(os.path.abspath(build), "bin", "gorix_bench")
    env = dict(os.environ)
    env.setdefault("GORIX_THREADS", "8")
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "run.json")
        subprocess.run([binary, f"--benchmark_filter={FILTER}", "--benchmark_repetitions=3",
                        "--benchmark_report_aggregates_only=true", f"--benchmark_out={out}",
                        "--benchmark_out_format=json"], env=env, check=True)
        with open(out) as f:
            raw = json.load(f)
    kept = []
    for bench in raw["benchmarks"]:
        if bench.get("aggregate_name", "median") != "median":
            continue
        entry = {"name": bench["run_name"], "real_time": bench["real_time"], "cpu_time": bench["cpu_time"],
                 "time_unit": bench["time_unit"]}
        for key, value in bench.items():
            if key not in entry and isinstance(value, (int, float)) and key not in (
                    "family_index", "per_family_instance_index", "repetitions", "repetition_index", "threads",
                    "iterations"):
                entry[key] = value
        kept.append(entry)
    results = {"machine": machine_description(raw.get("context", {})), "threads": int(env["GORIX_THREADS"]),
               "statistic": "median of 3 repetitions", "benchmarks": kept}
    os.makedirs(RESULTS, exist_ok=True)
    with open(BENCHMARKS_FILE, "w") as f:
        json.dump(results, f, indent=1)
        f.write("\n")


def milliseconds(bench):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[bench["time_unit"]]
    return bench["real_time"] * scale


def ratio(value):
    return f"{value:.2f}"


def describe(machine):
    text = f"{machine['processor']}, {machine['cores']} cores"
    if machine.get("mhzPerCore"):
        text += f" at {machine['mhzPerCore']} MHz"
    if machine.get("caches"):
        text += " (" + ", ".join(machine["caches"]) + ")"
    return text


def plain_name(name):
    """A benchmark's name without the run settings Google Benchmark appends."""
    return re.sub(r"/(iterations:\d+|repeats:\d+|manual_time|real_time)", "", name)


def event_table(results):
    byname = {plain_name(b["name"]): b for b in results["benchmarks"]}
    threads = results["threads"]
    lines = [f"Figures over their targets (below 1: met), on one thread and on {threads}; the time in parentheses "
             f"(ms), and the figure on {threads} threads over that on one. The {results['statistic']} on "
             f"{describe(results['machine'])}.", "",
             f"| figure | target, 1 / {threads} threads | 1 thread / target | {threads} threads / target | "
             f"{threads} threads / 1 thread |",
             "|---|---|---|---|---|"]
    for label, pattern, target_one, target_many in EVENT_TARGETS:
        one = byname.get(pattern.replace("THREADS", "1"))
        many = byname.get(pattern.replace("THREADS", str(threads)))
        if not one or not many:
            continue
        one_ms, many_ms = milliseconds(one), milliseconds(many)

        def cell(ms, target):
            shown = f"{ms:.3g} ms" if ms < 1000 else f"{ms / 1000:.3g} s"
            return f"{ratio(ms / target)} ({shown})" if target else f"no target ({shown})"
        def shown_target(target):
            if not target:
                return "—"
            return f"{target:g} ms" if target < 1000 else f"{target / 1000:g} s"
        lines.append(f"| {label} | {shown_target(target_one)} / {shown_target(target_many)} | "
                     f"{cell(one_ms, target_one)} | {cell(many_ms, target_many)} | {ratio(many_ms / one_ms)} |")
    lines += ["", "The vector paths over the scalar path, on one thread (below 1: faster):", "",
              "| work | SSE2 / scalar | AVX2 / scalar |", "|---|---|---|"]
    for label, pattern in (("pair descents, 100 NFIX drops", "PairDescent/cells:PATH/dxf:0"),
                           ("pair descents, 100 DXF drops", "PairDescent/cells:PATH/dxf:1"),
                           ("fit traces, batches of 100", "FlightTraceBatch/path:PATH/batch:100")):
        scalar = byname.get(pattern.replace("PATH", "0"))
        if not scalar:
            continue
        cells = []
        for path in ("1", "2"):
            other = byname.get(pattern.replace("PATH", path))
            cells.append(ratio(milliseconds(other) / milliseconds(scalar)) if other else "not run")
        lines.append(f"| {label} | {cells[0]} | {cells[1]} |")
    return lines


def large_file_tables(results):
    rows = results["rows"]
    before = results.get("before")
    old = f"old tree ({before['commit']})" if before else None
    lines = ["", "A scanned wall (`bench/large-files.py`): one run of `velmora-headless` each, wall time and peak "
             f"resident memory, beside their targets (below 1: met), on {describe(results['machine'])}" +
             (f"; the {old} measured in the same run, the two taking turns on each row." if old else "."), "",
             "| work | threads | " + (f"{old} | " if old else "") +
             "this tree | targets | time / target | memory / target |",
             "|---|---|" + ("---|" if old else "") + "---|---|---|---|"]
    for row in rows:
        time_target, memory_target = LARGE_FILE_TARGETS.get(row["key"], (None, None))
        targets = ", ".join(([f"{time_target:g} s"] if time_target else []) +
                            ([f"{memory_target:g} MB"] if memory_target else [])) or "—"
        earlier = ""
        if old:
            earlier = (f"{row['before']['seconds']:.1f} s, {row['before']['megabytes']:.0f} MB | "
                       if "before" in row else "not run | ")
        lines.append(f"| {row['work']} | {row['threads']} | {earlier}{row['seconds']:.1f} s, "
                     f"{row['megabytes']:.0f} MB | {targets} | "
                     f"{ratio(row['seconds'] / time_target) if time_target else '—'} | "
                     f"{ratio(row['megabytes'] / memory_target) if memory_target else '—'} |")
    report = results["report"]
    lines += ["", f"The page of `--report` of the {report['stains']:,} stains: {report['pageMegabytes']:.1f} MB, "
              f"{ratio(report['pageMegabytes'] / REPORT_PAGE_TARGET_MB)} of its {REPORT_PAGE_TARGET_MB:.0f} MB target.",
              "", "Memory per stain: the peak resident memory less that of the same program with an empty file, "
              "over the stains:", "", "| stains | threads | per stain |", "|---|---|---|"]
    for row in rows:
        if row.get("stains") and row["key"].startswith("load-"):
            per_stain = (row["megabytes"] - results["emptyMegabytes"]) * 1024 / row["stains"]
            lines.append(f"| {row['stains']:,} | {row['threads']} | {per_stain:.1f} kB |")
    phases = results["phases"]
    lines += ["", f"Phases of the {phases['stains']:,}-stain load on 8 threads, as shares of the whole run "
              "(from its progress lines on a terminal):", "",
              "| reading and first trajectories | estimate, first pass | second pass (rows searched again) | fit |",
              "|---|---|---|---|"]
    total = phases["total"]
    lines.append("| " + " | ".join(ratio(phases[key] / total) for key in ("reading", "firstPass", "secondPass", "fit"))
                 + " |")
    hashes = results["jsonHashes"]
    same = len(set(hashes.values())) == 1
    lines += ["", f"`--json` of the {phases['stains']:,}-stain load by thread count, SHA-256 (first 16 digits): " +
              ", ".join(f"{threads}: `{digest}`" for threads, digest in sorted(hashes.items(), key=lambda i: int(i[0])))
              + (" (the same)." if same else " (DIFFERENT)."), "",
              "The labels of the loads whose pairs met more than 2³¹ times, and how far their origin lies from the "
              "source (0.9, 0.8, 1.1):", "", "| stains | label | origin from the source |", "|---|---|---|"]
    for label in results["labels"]:
        error = f"{label['originErrorM']:.3f} m" if label.get("originErrorM") is not None else "no origin"
        lines.append(f"| {label['stains']:,} | `{label['label']}` | {error} |")
    return lines


def readme():
    lines = [BEGIN, ""]
    with open(BENCHMARKS_FILE) as f:
        lines += event_table(json.load(f))
    if os.path.exists(LARGE_FILES_FILE):
        with open(LARGE_FILES_FILE) as f:
            lines += large_file_tables(json.load(f))
    lines += ["", END]
    text = "\n".join(lines)
    with open(README) as f:
        content = f.read()
    if BEGIN not in content:
        sys.exit(f"{README}: no figures markers")
    head, rest = content.split(BEGIN, 1)
    with open(README, "w") as f:
        f.write(head + text + rest.split(END, 1)[1])


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "run":
        run(sys.argv[2])
    elif len(sys.argv) == 2 and sys.argv[1] == "readme":
        readme()
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
