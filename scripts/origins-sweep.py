#!/usr/bin/env python3
"""The sweep behind the README's figures of walls struck by several blows.

Simulated walls (stainsim, the one-wall room) with 1, 2 or 3 sources, each
the next 0.4 to 1.5 m along the wall from the one before, 0.5 to 1.5 m from
the wall at a height of 0.9 to 1.5 m, 20 to 40 stains from each, launch
speeds of 4 to 9 m/s, measured with 2 degrees / 5 % noise. Each wall is
written as NFIX (every drop's speed solved from its stain) and as DXF (lead
lines only, the velocity slider at its start value of 6 m/s) and opened in
the headless host with the length slider at 5 m and --origins auto.

For every count of sources and format the table gives how often the number
of origins found was right (and how many were found), how far each origin
found on a wall whose count was right lies from its source (mean and 90th
percentile), how often its 90 % region holds its source, and, on the
one-source walls, how far the single fit lies from the source: the
single-source error of the format that the origins are held to.

usage: scripts/origins-sweep.py [--build DIR] [--walls N] [--jobs N]
                                [--json OUT.json] [--readme README.md]
  --build   the build tree with bin/stainsim and bin/velmora-headless (default build)
  --walls   walls per count of sources (default 20); each is opened in both formats
  --jobs    headless runs side by side (default: the processor count)
  --json    also write every run's figures to OUT.json
  --readme  replace the block between the origins-sweep markers of that file with the table
Exit status: 0; 1 when a wall could not be made or a run failed.
"""
import argparse
import concurrent.futures
import json
import math
import os
import random
import statistics
import subprocess
import sys
import tempfile

from readme_block import replace_block

FORMATS = [("NFIX", "p.nfix"), ("DXF at 6 m/s", "p.gorixdxf")]
SOURCES = [1, 2, 3]
SPEEDS = (4.0, 9.0)
NOISE = (2.0, 5.0)  # degrees, % of the width
LENGTH = 5.0  # m, the length slider
REGION = 6.25  # squared Mahalanobis distance of the 90 % region (3 degrees of freedom)
BEGIN = "<!-- origins-sweep: begin (scripts/origins-sweep.py --readme README.md writes this block) -->"
END = "<!-- origins-sweep: end -->"


def wall_cases(walls):
    """The walls of every count of sources: seed, sources and stains per source; the same draws on every run."""
    draw = random.Random(20270126)
    cases = []
    for count in SOURCES:
        for _ in range(walls):
            y = draw.uniform(-0.5, 0.5)
            blows = []
            for k in range(count):
                if k > 0:
                    y += draw.uniform(0.4, 1.5)
                blows.append(((draw.uniform(0.5, 1.5), y, draw.uniform(0.9, 1.5)), draw.randint(20, 40)))
            cases.append({"sources": count, "seed": 2600 + 10 * len(cases), "blows": blows})
    return cases


def simulate(stainsim, case, path):
    (first, drops), more = case["blows"][0], case["blows"][1:]
    arguments = [stainsim, "--pattern", "one-wall", "--drops", str(drops), "--seed", str(case["seed"]),
                 "--source", "%.4f,%.4f,%.4f" % first, "--speed", "%g,%g" % SPEEDS,
                 "--angle-noise", str(NOISE[0]), "--width-noise", str(NOISE[1]), "--max-path", "4"]
    for source, count in more:
        arguments += ["--blow", "%.4f,%.4f,%.4f,%d" % (source + (count,))]
    subprocess.run(arguments + [path], check=True, capture_output=True)


def mahalanobis2(covariance, offset):
    """offsetᵀ covariance⁻¹ offset for a 3 × 3 symmetric positive definite covariance (Cramer's rule)."""
    (a, b, c), (_, e, f), (_, _, i) = covariance
    det = a * (e * i - f * f) - b * (b * i - f * c) + c * (b * f - e * c)
    inverse = [[e * i - f * f, c * f - b * i, b * f - c * e],
               [c * f - b * i, a * i - c * c, b * c - a * f],
               [b * f - c * e, b * c - a * f, a * e - b * b]]
    return sum(offset[r] * inverse[r][k] * offset[k] for r in range(3) for k in range(3)) / det


def run_format(headless, folder, case, form, name):
    path = os.path.join(folder, name)
    arguments = [headless, path, "--set", "%s:length=%g" % (path, LENGTH), "--origins", "auto", "--json"]
    done = subprocess.run(arguments, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(arguments), done.returncode, done.stderr[-400:]))
    dataset = json.loads(done.stdout)["datasets"][0]
    with open(path + ".truth.json", encoding="utf-8") as f:
        truth = json.load(f)
    sources = [b["source"] for b in truth["blows"]] if "blows" in truth else [truth["source"]]
    origins = []
    for origin in dataset["origins"] or []:
        offsets = [[p - q for p, q in zip(origin["position"], s)] for s in sources]
        nearest = min(range(len(sources)), key=lambda k: math.dist(origin["position"], sources[k]))
        origins.append({"source": nearest, "error": math.hypot(*offsets[nearest]),
                        "inside": mahalanobis2(origin["covariance"], offsets[nearest]) <= REGION,
                        "stains": len(origin["stains"]),
                        "largestSemiAxis": max(origin["semiAxes"])})
    fit = dataset["fit"]
    return {
        "format": form, "sources": case["sources"], "seed": case["seed"],
        "blows": [list(s) + [n] for s, n in case["blows"]],
        "stains": len(dataset["drops"]),
        "found": len(origins),
        "separation": (dataset["originSearch"] or {}).get("separation"),
        "origins": origins,
        "oneToOne": len({o["source"] for o in origins}) == len(origins) == len(sources),
        "fitError": math.dist(fit["position"], sources[0]) if fit and len(sources) == 1 else None,
    }


def run_wall(build, case):
    with tempfile.TemporaryDirectory(prefix="origins-sweep-") as folder:
        for _, name in FORMATS:
            simulate(build + "/bin/stainsim", case, os.path.join(folder, name))
        return [run_format(build + "/bin/velmora-headless", folder, case, form, name) for form, name in FORMATS]


def centimetres(value):
    return "%.1f" % (100.0 * value)


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(math.ceil(share * len(ordered))) - 1)]


def table(results):
    lines = ["| sources | format | walls | origins found right | found 1 / 2 / 3 / 4 | origins: mean error (cm) "
             "| 90th percentile (cm) | source in its 90 % region | single fit on one-source walls: mean error (cm) "
             "| 90th percentile (cm) |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    for form, _ in FORMATS:
        single = [r["fitError"] for r in results if r["format"] == form and r["sources"] == 1 and r["fitError"] is not None]
        for count in SOURCES:
            rows = [r for r in results if r["format"] == form and r["sources"] == count]
            if not rows:
                continue
            right = [r for r in rows if r["found"] == count and r["oneToOne"]]
            found = "%d / %d / %d / %d" % tuple(sum(1 for r in rows if r["found"] == k) for k in (1, 2, 3, 4))
            origins = [o for r in right for o in r["origins"]]
            errors = [o["error"] for o in origins]
            inside = sum(1 for o in origins if o["inside"])
            lines.append("| %d | %s | %d | %d / %d (%d %%) | %s | %s | %s | %s | %s | %s |" % (
                count, form, len(rows), len(right), len(rows), round(100.0 * len(right) / len(rows)), found,
                centimetres(statistics.mean(errors)) if errors else "–",
                centimetres(percentile(errors, 0.9)) if errors else "–",
                "%d / %d (%d %%)" % (inside, len(origins), round(100.0 * inside / len(origins))) if origins else "–",
                centimetres(statistics.mean(single)) if single else "–",
                centimetres(percentile(single, 0.9)) if single else "–"))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--walls", type=int, default=20)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--json")
    parser.add_argument("--readme")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    cases = wall_cases(options.walls)
    results = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
            for rows in pool.map(lambda case: run_wall(build, case), cases):
                results.extend(rows)
    except (subprocess.CalledProcessError, RuntimeError) as error:
        print("origins-sweep: %s" % error, file=sys.stderr)
        return 1
    text = table(results)
    print(text)
    if options.json:
        with open(options.json, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=1)
    if options.readme:
        replace_block(options.readme, BEGIN, END, text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
