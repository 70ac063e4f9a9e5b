// What velmora-headless prints of a dataset's fitted region of origin: its
// JSON record, its line under the label line, and how it lies to a known
// source.
#pragma once

#include "apps/headless/CommandLine.h"
#include "apps/headless/snapshot/SnapshotContent.h"
#include "apps/headless/TruthReport.h"
#include "origin/fit/OriginFit.h"
#include "plugin/PluginView.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace headless {

// {"position", "covariance" (3 × 3, m²), "semiAxes" (of the joint 90 %
// region, m, along "axes"), "perAxisHalfWidths90" (±1.645 σ along x, y, z,
// m: each coordinate alone), "axes" (three unit vectors), "dropsUsed",
// "downWeighted" (drop indices), "iterations", "converged", "termination"
// (why it stopped), "residualScale", "speeds" (drops used per speed source:
// "measured", "file", "fitted", "held"), "launchSpeed" (the fitted common
// launch speed: "value", its 90 % interval "low" and "high" in m/s,
// "logSigma", and the prior's "priorCentre" and "priorLogSigma"; null
// where no drop is tied to one)}; null without a fit.
nlohmann::json fitJson(const originfit::OriginFitResult& fit);

// The speed profile of the dataset's fit (originfit::speedProfile over the
// drops the fit was made from, on the calling thread), made on the first call
// for the dataset and kept for the rest of the run: the host asks once all
// its actions are done.
const std::vector<originfit::SpeedProfilePoint>& speedProfileOf(const pluginview::DatasetView& dataset);

// A fit's speed profile: per launch speed {"speed" (m/s), "position" (m, null
// where the held fit failed), "cost", "largestSemiAxis" (m), "termination"}.
nlohmann::json speedProfileJson(const std::vector<originfit::SpeedProfilePoint>& profile);

// The normalised residual of drop `index` in the fit; null for a drop the fit
// did not use (or without a fit).
nlohmann::json fitResidualJson(const originfit::OriginFitResult& fit, size_t index);

// The fit's comparison with a known source: {"distance", "offset",
// "insideRegion"}; null without a fit.
nlohmann::json fitTruthJson(const originfit::OriginFitResult& fit, const Truth& truth);

// The line printed under a dataset's label line (and its truth line):
// "  fit: X Y Z, per axis ±a b c (90 %), 90 % region: semi-axes A B C, N drops,
// K down-weighted" (", not converged"
// when the iteration limit ended it), with a truth
// ", 0.012 m from source (dx=... dy=... dz=...), source inside the 90 % region"
// (or "outside"); without a fit "  fit: none (N usable drops)".
std::string fitLine(const originfit::OriginFitResult& fit, const std::optional<Truth>& truth);

// The count of pairs behind the pair-intersection estimate, read from its
// label ("numIntersections:N"); 0 before the first estimate.
int64_t intersectionCount(const std::string& originLabel);

// The fit as the snapshot marks it: its label's text, a blue square at its
// centre (the scene draws its ellipsoid).
SnapshotEstimate fitSnapshotEstimate(const originfit::OriginFitResult& fit);

} // namespace headless
