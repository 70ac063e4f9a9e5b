#!/usr/bin/env python3
"""The large-file figures: a scanned wall of thousands of stains loaded,
estimated and fitted, "minError" on it, its case report, measured with one
build, written into bench/results/large-files.json (bench/figures.py readme
makes the tables of bench/README.md from it).

usage: bench/large-files.py BUILD [--quick] [--compare=OLD_BUILD] [--results=FILE] [--only=report]

Each pattern is the simulator's two-wall pattern (source (0.9, 0.8, 1.1),
seed 1, angles with 2 degrees and widths with 5 % measuring noise), written
as NFI for the loads and DXF for "minError", as stainimport would write a
measured table. Every figure is one run of `velmora-headless` under
/usr/bin/time: wall time and peak resident memory. The largest load below
20,000 stains also runs with standard error on a pseudo-terminal, so that
its progress lines give the time of each phase (estimate, its second pass,
fit), and its --json is hashed for 1, 2 and 8 threads. The loads past 2³¹
pairs keep their label and how far their origin lies from the source.

--compare=OLD_BUILD measures every row with OLD_BUILD too, the two builds
taking turns on each row, and records both (a change's before and after),
but for the 60,000-stain load, which BUILD alone runs. --quick runs the
small sizes only (for trying the script; its results go to standard output,
not into the results file). --only=report measures the case report's row
alone (with --compare, both builds in turn) and puts it and the page's size
into the existing results file, every other row kept as it was measured.
"""
import hashlib
import json
import os
import pty
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS = os.path.join(ROOT, "bench", "results", "large-files.json")


def simulate(build, drops, path):
    if os.path.exists(path):
        return path
    subprocess.run([os.path.join(build, "bin", "stainsim"), "--pattern", "two-walls", "--drops", str(drops),
                    "--seed", "1", "--angle-noise", "2", "--width-noise", "5", "--no-truth", path],
                   check=True, stdout=subprocess.DEVNULL)
    return path


def timed(build, arguments, threads, json_out=None):
    """Wall seconds and peak resident MB of one run (its standard output to json_out or nowhere)."""
    command = ["/usr/bin/time", "-f", "%e %M", os.path.join(build, "bin", "velmora-headless"),
               "--plugin", os.path.join(build, "bin", "libgorix.so"), "--threads", str(threads)] + arguments
    out = open(json_out, "wb") if json_out else subprocess.DEVNULL
    done = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, check=False)
    if json_out:
        out.close()
    last = done.stderr.decode(errors="replace").strip().splitlines()[-1]
    seconds, kilobytes = last.split()
    return float(seconds), int(kilobytes) / 1024.0


def phases(build, arguments, threads):
    """The phases' times (s) of a run with standard error on a terminal, from its progress lines."""
    command = [os.path.join(build, "bin", "velmora-headless"), "--plugin", os.path.join(build, "bin", "libgorix.so"),
               "--threads", str(threads)] + arguments
    pid, fd = pty.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.execv(command[0], command)
    start = time.time()
    seen = {}
    buffer = b""
    while True:
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        buffer += data
        parts = buffer.replace(b"\r", b"\n").split(b"\n")
        buffer = parts[-1]
        for part in parts[:-1]:
            line = part.decode(errors="replace").replace("\x1b[K", "").strip()
            if not line:
                continue
            if line.startswith("origin estimate"):
                key = "second pass" if "again" in line else "estimate"
                seen.setdefault(key + " start", time.time() - start)
                seen[key + " end"] = time.time() - start
            fit = re.match(r"fit \S+: \d+ drops, ([0-9.]+) s$", line)
            if fit:
                seen["fit"] = float(fit.group(1))
    os.waitpid(pid, 0)
    seen["total"] = time.time() - start
    return seen


def json_hashes(build, arguments, thread_counts, scratch):
    """The SHA-256 (first 16 digits) of --json for each thread count, the runs side by side (nothing is timed)."""
    runs = {}
    for threads in thread_counts:
        out = open(os.path.join(scratch, f"state-{threads}.json"), "wb")
        command = [os.path.join(build, "bin", "velmora-headless"), "--plugin", os.path.join(build, "bin", "libgorix.so"),
                   "--threads", str(threads)] + arguments + ["--json"]
        runs[threads] = (subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL), out)
    hashes = {}
    for threads, (run, out) in runs.items():
        run.wait()
        out.close()
        with open(os.path.join(scratch, f"state-{threads}.json"), "rb") as f:
            hashes[str(threads)] = hashlib.sha256(f.read()).hexdigest()[:16]
    return hashes


SOURCE = (0.9, 0.8, 1.1)


def label_row(build, path, threads, scratch):
    """A load's wall time and peak memory, and its label with the distance (m) of its origin from the source."""
    out = os.path.join(scratch, "label.txt")
    seconds, megabytes = timed(build, [path], threads, json_out=out)
    with open(out) as f:
        label = f.readline().split(": ", 1)[-1].strip()
    origin = re.search(r"Origin: (\S+) (\S+) (\S+),", label)
    error = None
    if origin:
        error = sum((float(origin.group(k + 1)) - SOURCE[k]) ** 2 for k in range(3)) ** 0.5
    return seconds, megabytes, {"label": label, "originErrorM": error}


def machine():
    """The processor and cores that measured, without the time or the host."""
    model = ""
    with open("/proc/cpuinfo") as f:
        model = next((line.split(":", 1)[1].strip() for line in f if line.startswith("model name")), "")
    return {"processor": model, "cores": os.cpu_count()}


def commit_of(build):
    """The commit of the tree `build` was made from (its parent folder's checkout), or "" when it has none."""
    done = subprocess.run(["git", "-C", os.path.dirname(build), "rev-parse", "--short", "HEAD"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    return done.stdout.decode().strip()


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    options = dict(a[2:].split("=", 1) if "=" in a else (a[2:], "") for a in sys.argv[1:] if a.startswith("--"))
    if len(args) != 1 or not set(options) <= {"quick", "compare", "results", "only"}:
        sys.exit(__doc__)
    if "only" in options and options["only"] != "report":
        sys.exit(__doc__)
    build = os.path.abspath(args[0])
    quick = "quick" in options
    scratch = os.environ.get("LARGE_FILES_DIR", "/tmp/gorix-large-files")
    os.makedirs(scratch, exist_ok=True)

    loads = [(1000, [1, 8]), (5000, [1, 8]), (10000, [8]), (18700, [8]), (50000, [8])]
    searches = [1000, 2000]
    past = [60000]  # past 2³¹ pairs met: BUILD alone
    if quick:
        loads = [(1000, [1, 8]), (2000, [8])]
        searches = [300]
        past = []
    old = os.path.abspath(options["compare"]) if options.get("compare") else None
    largest = max(size for size, _ in loads if size <= 18700)

    def measure(row, run):
        """The row's figures with BUILD, after those of the old build when there is one."""
        if old:
            seconds, megabytes = run(old)[:2]
            row["before"] = {"seconds": seconds, "megabytes": megabytes}
        figures = run(build)
        row["seconds"], row["megabytes"] = figures[:2]
        rows.append(row)
        print(row, flush=True)
        return figures

    # The program, the plug-in and the libraries without a stain: taken off
    # the peak before it is shared out over the stains.
    empty = os.path.join(scratch, "empty.nfi")
    open(empty, "w").close()
    empty_megabytes = timed(build, [empty], 1)[1]

    rows = []
    labels = []
    if "only" in options:
        path = options.get("results") or RESULTS
        with open(path) as f:
            results = json.load(f)
        wall = simulate(build, largest, os.path.join(scratch, f"wall{largest}.nfi"))
        report_path = os.path.join(scratch, "report.html")
        measure({"key": f"report-{largest}-8", "work": f"`--report` of the {largest:,} stains", "stains": largest,
                 "threads": 8}, lambda b: timed(b, [wall, "--report", report_path], 8))
        results["rows"] = [rows[0] if row["key"] == rows[0]["key"] else row for row in results["rows"]]
        results["report"] = {"stains": largest, "pageMegabytes": os.path.getsize(report_path) / 1e6}
        with open(path, "w") as f:
            f.write(json.dumps(results, indent=1) + "\n")
        return
    for size, thread_counts in loads:
        path = simulate(build, size, os.path.join(scratch, f"wall{size}.nfi"))
        for threads in thread_counts:
            row = {"key": f"load-{size}-{threads}", "work": f"load + first estimate + fit, {size:,} stains",
                   "stains": size, "threads": threads}
            if size * (size - 1) > 2 ** 31:
                figures = measure(row, lambda b: label_row(b, path, threads, scratch))
                labels.append(dict(figures[2], stains=size))
            else:
                measure(row, lambda b: timed(b, [path], threads))
    for size in searches:
        path = simulate(build, size, os.path.join(scratch, f"wall{size}.gorixdxf"))
        measure({"key": f"minError-{size}-8", "work": f"\"minError\", {size:,} stains (DXF)", "stains": size,
                 "threads": 8}, lambda b: timed(b, [path, "--press", f"{path}:minError"], 8))
    report_path = os.path.join(scratch, "report.html")
    wall = os.path.join(scratch, f"wall{largest}.nfi")
    measure({"key": f"report-{largest}-8", "work": f"`--report` of the {largest:,} stains", "stains": largest,
             "threads": 8}, lambda b: timed(b, [wall, "--report", report_path], 8))
    report = {"stains": largest, "pageMegabytes": os.path.getsize(report_path) / 1e6}
    for size in past:
        path = simulate(build, size, os.path.join(scratch, f"wall{size}.nfi"))
        seconds, megabytes, label = label_row(build, path, 8, scratch)
        rows.append({"key": f"load-{size}-8", "work": f"load + first estimate + fit, {size:,} stains", "stains": size,
                     "threads": 8, "seconds": seconds, "megabytes": megabytes})
        print(rows[-1], flush=True)
        labels.append(dict(label, stains=size))

    timeline = phases(build, [wall], 8)
    first = timeline.get("estimate end", 0) - timeline.get("estimate start", 0)
    second = timeline.get("second pass end", 0) - timeline.get("second pass start", 0)
    phase_shares = {"stains": largest, "reading": timeline.get("estimate start", 0), "firstPass": first,
                    "secondPass": second, "fit": timeline.get("fit", 0), "total": timeline["total"]}
    hashes = json_hashes(build, [wall], (1, 2, 8), scratch)

    results = {"machine": machine(), "rows": rows, "emptyMegabytes": empty_megabytes, "report": report,
               "phases": phase_shares, "jsonHashes": hashes, "labels": labels}
    if old:
        results["before"] = {"commit": commit_of(old)}
    text = json.dumps(results, indent=1) + "\n"
    if quick:
        print(text)
        return
    path = options.get("results") or RESULTS
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
