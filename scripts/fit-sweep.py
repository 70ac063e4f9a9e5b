#!/usr/bin/env python3
"""The sweep behind the README's figures of the fitted region of origin.

Simulated patterns (stainsim) of one wall and of two walls at a right angle,
30 stains each, drops of 0.5 to 2 mm, the source 0.3 to 2 m from the walls at
a height of 0.8 to 1.6 m, launch speeds drawn over one of three bands, with
three levels of measuring noise. Each pattern is written in every format and
opened in the headless host with the length slider at 5 m:

  NFIX                 the stains' sizes: every drop's speed solved
  NFIX after minError  the same file after the panel's "minError"
  NFI                  the stains' exact impact speeds, the drops flown as the fixed drop
  DXF at 6 m/s         lead lines only, the velocity slider at its start value
  DXF at band middle   the same with the slider at the band's middle speed

For every format, band and noise level the table gives the fit's mean and
largest distance from the true source, how often its 90 % region holds the
source, and the median of the region's largest semi-axis; beside them the
pair-intersection estimate's mean distance. A second table repeats the
formats for sources close to the wall (0.3 to 0.5 m), at 2 degrees / 5 %, and
a third gives the bundled examples as loaded.

usage: scripts/fit-sweep.py [--build DIR] [--patterns N] [--jobs N]
                            [--json OUT.json] [--readme README.md]
  --build     the build tree with bin/stainsim and bin/velmora-headless (default build)
  --patterns  patterns per cell, half of them one wall, half two walls (default 20)
  --jobs      headless runs side by side (default: the processor count)
  --json      also write every run's figures to OUT.json
  --readme    replace the block between the fit-sweep markers of that file with the tables
Exit status: 0; 1 when a pattern could not be made or a run failed.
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

BANDS = [("slow", 2.0, 4.0), ("mid", 4.0, 6.0), ("fast", 7.0, 12.0)]
NOISES = [("none", 0.0, 0.0), ("2° / 5 %", 2.0, 5.0), ("3° / 7 %", 3.0, 7.0)]
FORMATS = ["NFIX", "NFIX after minError", "NFI", "DXF at 6 m/s", "DXF at band middle"]
STAINS = 30
LENGTH = 5.0  # m, the length slider
BEGIN = "<!-- fit-sweep: begin (scripts/fit-sweep.py --readme README.md writes this block) -->"
END = "<!-- fit-sweep: end -->"


def pattern_cases(patterns, near_wall):
    """The patterns of every cell: room, seed, source, band and noise; the same draws on every run."""
    draw = random.Random(20270103 if not near_wall else 20270104)
    noises = [NOISES[1]] if near_wall else NOISES
    cases = []
    for band in BANDS:
        for noise in noises:
            for k in range(patterns):
                room = "one-wall" if k % 2 == 0 else "two-walls"
                lo, hi = (0.3, 0.5) if near_wall else (0.3, 2.0)
                x = draw.uniform(lo, hi)
                y = draw.uniform(lo, hi) if room == "two-walls" else draw.uniform(-0.5, 0.5)
                z = draw.uniform(0.8, 1.6)
                cases.append({"room": room, "seed": 1000 + len(cases), "source": (x, y, z),
                              "band": band, "noise": noise})
    return cases


def simulate(stainsim, case, path):
    band, noise = case["band"], case["noise"]
    arguments = [stainsim, "--pattern", case["room"], "--drops", str(STAINS), "--seed", str(case["seed"]),
                 "--source", "%.4f,%.4f,%.4f" % case["source"], "--speed", "%g,%g" % (band[1], band[2]),
                 "--angle-noise", str(noise[1]), "--width-noise", str(noise[2]), "--max-path", "4", path]
    subprocess.run(arguments, check=True, capture_output=True)


def mahalanobis2(covariance, offset):
    """offsetᵀ covariance⁻¹ offset for a 3 × 3 symmetric positive definite covariance (Cramer's rule)."""
    (a, b, c), (_, e, f), (_, _, i) = covariance
    det = a * (e * i - f * f) - b * (b * i - f * c) + c * (b * f - e * c)
    inverse = [[e * i - f * f, c * f - b * i, b * f - c * e],
               [c * f - b * i, a * i - c * c, b * c - a * f],
               [b * f - c * e, b * c - a * f, a * e - b * b]]
    return sum(offset[r] * inverse[r][k] * offset[k] for r in range(3) for k in range(3)) / det


def run_format(headless, folder, case, form):
    band = case["band"]
    name = {"NFIX": "p.nfix", "NFIX after minError": "p.nfix", "NFI": "p.nfi"}.get(form, "p.gorixdxf")
    path = os.path.join(folder, name)
    arguments = [headless, path, "--set", "%s:length=%g" % (path, LENGTH)]
    if form == "NFIX after minError":
        arguments += ["--press", "%s:minError" % path]
    if form == "DXF at band middle":
        arguments += ["--set", "%s:velocity=%g" % (path, (band[1] + band[2]) / 2.0)]
    arguments.append("--json")
    done = subprocess.run(arguments, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(arguments), done.returncode, done.stderr[-400:]))
    dataset = json.loads(done.stdout)["datasets"][0]
    truth, fit = dataset["truth"], dataset["fit"]
    if fit:
        offset = [p - q for p, q in zip(fit["position"], truth["source"])]
    return {
        "format": form, "band": band[0], "noise": case["noise"][0], "room": case["room"], "seed": case["seed"],
        "stains": stain_count(os.path.join(folder, "p.nfix")),
        "source": case["source"],
        "estimateError": truth["distance"],
        "fitted": fit is not None,
        "fitError": truth["fit"]["distance"] if fit else None,
        "inside": bool(fit) and truth["fit"]["insideRegion"],
        "largestSemiAxis": max(fit["semiAxes"]) if fit else None,
        "mahalanobis2": mahalanobis2(fit["covariance"], offset) if fit else None,
        "launchSpeed": (fit.get("launchSpeed") or {}).get("value") if fit else None,
        "termination": fit.get("termination") if fit else None, "iterations": fit["iterations"] if fit else None,
    }


def stain_count(path):
    with open(path + ".truth.json", encoding="utf-8") as f:
        return len(json.load(f)["stains"])


def run_pattern(build, case):
    """Every format of one pattern. A source from which fewer than two thirds of the drops can reach
    the walls within the path limit (slow drops far from the wall) makes no pattern an analyst meets:
    it is drawn again, nearer, from the pattern's own seed, until it does."""
    with tempfile.TemporaryDirectory(prefix="fit-sweep-") as folder:
        redraw = random.Random(case["seed"])
        while True:
            for ending in ("nfix", "nfi", "gorixdxf"):
                simulate(build + "/bin/stainsim", case, os.path.join(folder, "p." + ending))
            if stain_count(os.path.join(folder, "p.nfix")) * 3 >= STAINS * 2:
                break
            x, y, z = case["source"]
            shrink = redraw.uniform(0.6, 0.9)
            case = dict(case, source=(0.3 + (x - 0.3) * shrink, y if case["room"] == "one-wall" else 0.3 + (y - 0.3) * shrink, z))
        return [run_format(build + "/bin/velmora-headless", folder, case, form) for form in FORMATS]


def centimetres(value):
    return "%.1f" % (100.0 * value)


def cell_row(rows):
    fitted = [r for r in rows if r["fitted"]]
    errors = [r["fitError"] for r in fitted]
    inside = sum(1 for r in rows if r["inside"])
    semi = [r["largestSemiAxis"] for r in fitted]
    return "| %s | %s | %s | %d / %d | %s | %s |" % (
        centimetres(statistics.mean(r["estimateError"] for r in rows if r["estimateError"] is not None)),
        centimetres(statistics.mean(errors)) if errors else "–",
        centimetres(max(errors)) if errors else "–",
        inside, len(rows),
        centimetres(statistics.median(semi)) if semi else "–",
        "%d %%" % round(100.0 * inside / len(rows)))


def tables(results, near):
    lines = ["| format | launch speeds | noise (angle / width) | estimate: mean error (cm) | fit: mean error (cm) "
             "| largest error (cm) | source in 90 % region | median largest semi-axis (cm) | share |",
             "|---|---|---|---|---|---|---|---|---|"]
    for form in FORMATS:
        for band in BANDS:
            for noise in NOISES:
                rows = [r for r in results if r["format"] == form and r["band"] == band[0] and r["noise"] == noise[0]]
                if rows:
                    lines.append("| %s | %g–%g m/s | %s %s" % (form, band[1], band[2], noise[0], cell_row(rows)))
    lines += ["", "Sources 0.3 to 0.5 m from the wall, 2° / 5 % noise:", "",
              "| format | launch speeds | estimate: mean error (cm) | fit: mean error (cm) | largest error (cm) "
              "| source in 90 % region | median largest semi-axis (cm) | share |",
              "|---|---|---|---|---|---|---|---|"]
    for form in FORMATS:
        for band in BANDS:
            rows = [r for r in near if r["format"] == form and r["band"] == band[0]]
            if rows:
                lines.append("| %s | %g–%g m/s %s" % (form, band[1], band[2], cell_row(rows)))
    return "\n".join(lines)


def examples_table(build, root):
    """The bundled examples as the main job opens them: both answers beside the true source."""
    lines = ["| file | estimate: off (cm) | fit: off (cm) | source in 90 % region | speeds |", "|---|---|---|---|---|"]
    folder = os.path.join(root, "examples")
    for name in sorted(os.listdir(folder)):
        if not name.endswith((".nfix", ".nfi", ".gorixdxf")):
            continue
        done = subprocess.run([build + "/bin/velmora-headless", os.path.join(folder, name), "--json"],
                              capture_output=True, text=True, check=True)
        dataset = json.loads(done.stdout)["datasets"][0]
        truth, fit = dataset["truth"], dataset["fit"]
        speeds = [word for word in ("measured", "file", "fitted") if fit and fit["speeds"][word]]
        launch = fit and fit["launchSpeed"]
        lines.append("| `%s` | %s | %s | %s | %s%s |" % (
            name, centimetres(truth["distance"]), centimetres(truth["fit"]["distance"]) if fit else "–",
            ("yes" if truth["fit"]["insideRegion"] else "no") if fit else "no fit", " and ".join(speeds),
            ", launch %.1f m/s" % launch["value"] if launch else ""))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--patterns", type=int, default=20)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--json")
    parser.add_argument("--readme")
    options = parser.parse_args()
    build = os.path.abspath(options.build)

    cases = pattern_cases(options.patterns, False)
    near_cases = pattern_cases(options.patterns, True)
    results, near = [], []
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        futures = {pool.submit(run_pattern, build, case): case in near_cases for case in cases + near_cases}
        failed = False
        for future in concurrent.futures.as_completed(futures):
            try:
                (near if futures[future] else results).extend(future.result())
            except (subprocess.CalledProcessError, RuntimeError, KeyError, ValueError) as error:
                print("fit-sweep: %s" % error, file=sys.stderr)
                failed = True
    key = lambda r: (FORMATS.index(r["format"]), r["seed"])
    results.sort(key=key)
    near.sort(key=key)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    text = tables(results, near) + "\n\nThe bundled examples:\n\n" + examples_table(build, root)
    print(text)
    if options.json:
        with open(options.json, "w", encoding="utf-8") as f:
            json.dump({"runs": results, "nearWall": near}, f, indent=1)
    if options.readme:
        replace_block(options.readme, BEGIN, END, text)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
