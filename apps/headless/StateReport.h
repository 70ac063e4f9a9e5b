// What velmora-headless prints at the end of a run.
#pragma once

#include "apps/headless/TruthReport.h"
#include "origin/estimate/StraightLineEstimate.h"
#include "plugin/PluginView.h"
#include "sdk/velmora/VelmoraInterface.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace headless {

// The straight-line estimate of the dataset: the point nearest to the
// straight back-lines of its stains, each from its stain along its
// back-trace start velocity.
StraightLineEstimate straightLineEstimateOf(const pluginview::DatasetView& dataset);

// The file names of the live datasets, in load order.
std::vector<std::string> datasetFiles(const pluginview::PluginView& plugin);

// Whether an origin estimate of the dataset ever succeeded.
bool hasOriginEstimate(const pluginview::DatasetView& dataset);

// Whether the estimate the dataset shows comes from its trajectories as they
// stand: true without an estimate (there is nothing shown to be stale).
bool isEstimateCurrent(const pluginview::DatasetView& dataset);

// "velmora-headless: FILE: the origin estimate shown is from earlier
// settings: WHY" for a dataset whose estimate is not current; "" otherwise.
std::string staleEstimateLine(const pluginview::DatasetView& dataset, const pluginview::PluginView& plugin);

// One line "FILE: LABEL" per live dataset, in load order, each followed by
// its truth line when `truths` (one entry per dataset, in load order) holds a
// truth for it.
void printLabelLines(const pluginview::PluginView& plugin, const DatasetTruths& truths, std::FILE* out);

// The state of every live dataset as one JSON document, {"datasets": [...]}
// in load order: per dataset its label, the origin estimate, the straight-line
// estimate of its stains' back-lines ("straightLine", null when there is
// none), whether the estimate is from the current settings ("current") and
// its drops (each with "speed", m/s, the start speed of its back-trace); a
// fit carries "downWeightedLines", the file lines of its down-weighted drops; a dataset with a truth carries it under "truth", with
// the distances of the origin estimate ("distance") and of the straight-line
// estimate ("straightLineDistance", null without one) from the source.
nlohmann::json stateJson(const pluginview::PluginView& plugin, const DatasetTruths& truths);

// stateJson's document on one line.
void printJson(const pluginview::PluginView& plugin, const DatasetTruths& truths, std::FILE* out);

// The plug-in tab as a tablet shows it: one line per live control, by row and
// column: row, column, kind, text, value (tab separated).
void printTab(const velmora::mvTUIElement& tab, std::FILE* out);

} // namespace headless
