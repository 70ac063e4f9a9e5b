#!/usr/bin/env python3
"""The large-file figures: a scanned wall of thousands of stains loaded,
estimated and fitted, "minError" on it, its case report, measured with two
builds (the tree before a change and after it) taking turns in the same run.

usage: bench/large-files.py OLD_BUILD NEW_BUILD [--quick] [--write-readme]

Each pattern is the simulator's two-wall pattern (source (0.9, 0.8, 1.1),
seed 1, angles with 2 degrees and widths with 5 % measuring noise), written
as NFI for the loads and DXF for "minError", as stainimport would write a
measured table. Every figure is one run of `velmora-headless` under
/usr/bin/time: wall time and peak resident memory. The loads of the new build
run with standard error on a pseudo-terminal, so that its progress lines give
the time of each phase (estimate, its second pass, fit). The --json of the
largest load is hashed for 1, 2 and 8 threads.

--quick runs the small sizes only (for trying the script). --loads-only
SIZE,... times the loads of those sizes on 8 threads alone and prints their
rows. --write-readme puts the tables into bench/README.md between its
large-file markers.
"""
import hashlib
import os
import pty
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BEGIN = "<!-- large-file figures: begin (bench/large-files.py --write-readme) -->"
END = "<!-- large-file figures: end -->"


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


def json_hash(build, arguments, threads, scratch):
    path = os.path.join(scratch, "state.json")
    timed(build, arguments + ["--json"], threads, json_out=path)
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:16]


def label_of(build, arguments, threads, scratch):
    path = os.path.join(scratch, "label.txt")
    timed(build, arguments, threads, json_out=path)
    with open(path) as f:
        return f.readline().split(": ", 1)[-1].strip()


def fmt_run(run):
    seconds, megabytes = run
    return f"{seconds:.1f} s, {megabytes:.0f} MB"


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    quick = "--quick" in sys.argv
    write = "--write-readme" in sys.argv
    loads_only = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--loads-only=")), None)
    if len(args) != 2:
        sys.exit(__doc__)
    old, new = (os.path.abspath(a) for a in args)
    scratch = os.environ.get("LARGE_FILES_DIR", "/tmp/gorix-large-files")
    os.makedirs(scratch, exist_ok=True)
    cores = os.cpu_count()
    load = os.getloadavg()[0]

    loads = [(1000, [1, 8]), (5000, [1, 8]), (10000, [8]), (18700, [8]), (50000, [8])]
    searches = [1000, 2000]
    if quick:
        loads = [(1000, [1, 8]), (2000, [8])]
        searches = [300]
    largest = max(size for size, _ in loads if size <= 18700)

    if loads_only:
        print("| work | threads | before | after |\n|---|---|---|---|")
        for size in (int(text) for text in loads_only.split(",")):
            path = simulate(new, size, os.path.join(scratch, f"wall{size}.nfi"))
            before = timed(old, [path], 8)
            after = timed(new, [path], 8)
            print(f"| load + first estimate + fit, {size:,} stains | 8 | {fmt_run(before)} | {fmt_run(after)} |")
        return

    # The program, the plug-in and the libraries without a stain: taken off
    # the peak before it is shared out over the stains.
    empty = os.path.join(scratch, "empty.nfi")
    open(empty, "w").close()
    baseline = {build: timed(build, [empty], 1)[1] for build in (old, new)}

    rows = []
    per_stain = []
    for size, thread_counts in loads:
        path = simulate(new, size, os.path.join(scratch, f"wall{size}.nfi"))
        for threads in thread_counts:
            before = timed(old, [path], threads)
            after = timed(new, [path], threads)
            rows.append((f"load + first estimate + fit, {size:,} stains", threads, before, after))
            per_stain.append((size, threads, (before[1] - baseline[old]) * 1048576 / size,
                              (after[1] - baseline[new]) * 1048576 / size))
            print(rows[-1], flush=True)
    for size in searches:
        path = simulate(new, size, os.path.join(scratch, f"wall{size}.gorixdxf"))
        press = [path, "--press", f"{path}:minError"]
        # The tree before took 12 minutes for 2,000 stains: it runs the smallest only.
        before = timed(old, press, 8) if size == searches[0] else None
        after = timed(new, press, 8)
        rows.append((f"\"minError\", {size:,} stains (DXF)", 8, before, after))
        print(rows[-1], flush=True)
    report_path = os.path.join(scratch, "report.html")
    wall = os.path.join(scratch, f"wall{largest}.nfi")
    report_sizes = []
    for build in (old, new):
        run = timed(build, [wall, "--report", report_path], 8)
        report_sizes.append((run, os.path.getsize(report_path) / 1e6))
    rows.append((f"`--report` of the {largest:,} stains", 8, report_sizes[0][0], report_sizes[1][0]))

    timeline = phases(new, [wall], 8)
    hashes = [(threads, json_hash(new, [wall], threads, scratch)) for threads in (1, 2, 8)]
    biggest = max(size for size, _ in loads)
    labels = [(name, label_of(build, [os.path.join(scratch, f"wall{biggest}.nfi")], 8, scratch))
              for name, build in (("before", old), ("after", new))]  # the largest load once more, for its label

    lines = [BEGIN, "",
             f"Made by `bench/large-files.py` on a {cores}-core machine (load average {load:.0f} at the start), "
             "the build before this work and after it taking turns on each row; one run each, wall time and peak "
             "resident memory of `velmora-headless` (`/usr/bin/time`).", "",
             "| work | threads | before | after |", "|---|---|---|---|"]
    for name, threads, before, after in rows:
        lines.append(f"| {name} | {threads} | {fmt_run(before) if before else 'not run'} | {fmt_run(after)} |")
    lines += ["", f"The page of `--report` of the {largest:,} stains: {report_sizes[0][1]:.1f} MB before, "
              f"{report_sizes[1][1]:.1f} MB after.", "",
              "Memory per stain: the peak resident memory less that of the same program with an empty file "
              f"({baseline[old]:.0f} MB before, {baseline[new]:.0f} MB after), over the stains:", "",
              "| stains | threads | before | after |", "|---|---|---|---|"]
    for size, threads, before, after in per_stain:
        lines.append(f"| {size:,} | {threads} | {before / 1024:.1f} kB | {after / 1024:.1f} kB |")
    lines += ["", f"Phases of the {largest:,}-stain load after, on 8 threads (from its progress lines on a terminal):", ""]
    first = timeline.get("estimate end", 0) - timeline.get("estimate start", 0)
    second = timeline.get("second pass end", 0) - timeline.get("second pass start", 0)
    lines.append(f"| reading and first trajectories | estimate, first pass | second pass (rows searched again) | fit | "
                 f"whole run |")
    lines.append("|---|---|---|---|---|")
    lines.append(f"| {timeline.get('estimate start', 0):.1f} s | {first:.1f} s | {second:.1f} s | "
                 f"{timeline.get('fit', 0):.1f} s | {timeline['total']:.1f} s |")
    lines += ["", f"`--json` of the {largest:,}-stain load after, SHA-256 (first 16 digits) by thread count: " +
              ", ".join(f"{threads}: `{digest}`" for threads, digest in hashes) +
              (" (the same)." if len({d for _, d in hashes}) == 1 else " (DIFFERENT)."), "",
              f"The label of the {biggest:,}-stain load:", ""]
    for name, label in labels:
        lines.append(f"- {name}: `{label}`")
    lines += ["", END]
    text = "\n".join(lines)
    print(text)
    if write:
        readme = os.path.join(ROOT, "bench", "README.md")
        with open(readme) as f:
            content = f.read()
        if BEGIN in content:
            head, rest = content.split(BEGIN, 1)
            content = head + text + rest.split(END, 1)[1]
        else:
            content = content.rstrip("\n") + "\n\n" + text + "\n"
        with open(readme, "w") as f:
            f.write(content)


if __name__ == "__main__":
    main()
