#!/usr/bin/env bash
# The sweep behind the README's figures of the fitted region of origin:
# simulated NFIX patterns (one wall, two walls, wall and floor; 20 and 50
# stains; seeds 1 to 10) in three launch-speed bands, without and with
# measuring noise, each opened in the headless host with the plug-in's start
# settings. For every band and noise level it prints the mean 3-D distance of
# the pair-intersection estimate and of the fit from the true source, their
# mean height error, and how often the source lies inside the estimate's
# sphere (radius = its deviation) and inside the fit's 90 % region.
#
# usage: scripts/fit-sweep.sh [BUILD_DIR]   (default build; takes a minute or so)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/fit-sweep-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$build" "$work" <<'PYTHON'
import json, math, subprocess, sys
build, work = sys.argv[1:3]
stainsim, headless = build + "/bin/stainsim", build + "/bin/velmora-headless"
bands = [("2-4", "2,4"), ("4-6", "4,6"), ("7-12", "7,12")]
noises = [("none", 0.0, 0.0), ("2° / 5 %", 2.0, 5.0), ("3° / 7 %", 3.0, 7.0), ("5° / 10 %", 5.0, 10.0)]
patterns = ["one-wall", "two-walls", "wall-and-floor"]
print("| launch speeds | noise (angle / width) | patterns | estimate: mean error | height | source in sphere "
      "| fit: mean error | height | source in 90 % region |")
print("|---|---|---|---|---|---|---|---|---|")
for band, speeds in bands:
    for noise, angle, width in noises:
        rows = []
        for pattern in patterns:
            for drops in (20, 50):
                for seed in range(1, 11):
                    path = "%s/p.nfix" % work
                    subprocess.run([stainsim, "--pattern", pattern, "--drops", str(drops), "--seed", str(seed),
                                    "--speed", speeds, "--angle-noise", str(angle), "--width-noise", str(width), path],
                                   check=True, capture_output=True)
                    out = subprocess.run([headless, path, "--json"], capture_output=True, text=True).stdout
                    d = json.loads(out)["datasets"][0]
                    truth = d["truth"]
                    source = truth["source"]
                    fit = d["fit"]
                    rows.append((truth["distance"], d["origin"][2] - source[2],
                                 truth["distance"] is not None and truth["distance"] <= d["standardDeviation"],
                                 truth["fit"]["distance"] if fit else float("nan"),
                                 fit["position"][2] - source[2] if fit else float("nan"),
                                 bool(fit) and truth["fit"]["insideRegion"]))
        n = len(rows)
        mean = lambda k: sum(r[k] for r in rows) / n
        share = lambda k: 100.0 * sum(1 for r in rows if r[k]) / n
        print("| %s m/s | %s | %d | %.1f cm | %+.1f cm | %.0f %% | %.1f cm | %+.1f cm | %.0f %% |" % (
            band, noise, n, 100 * mean(0), 100 * mean(1), share(2), 100 * mean(3), 100 * mean(4), share(5)))
PYTHON
