// What velmora-headless prints of a dataset's stains separated into origins:
// the origins' JSON records, how the search chose them, and each stain's
// origin.
#pragma once

#include "apps/headless/snapshot/SnapshotContent.h"
#include "origin/fit/OriginMixture.h"
#include "plugin/PluginView.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <vector>

namespace headless {

// Per origin of the dataset's mixture, most stains first: the fit's record
// (fitJson) with "stains" (the file lines of its stains) and "speedScale"
// (the common launch speed its drops were fitted to, m/s; only where one was
// fitted). Empty without a mixture.
nlohmann::json originsJson(const pluginview::DatasetView& dataset);

// How the mixture chose its origins: {"asked" ("auto" or the number asked
// for), "separation" ("single", "separated", "unclear"), "outliers" (the
// file lines of the stains no origin holds), "ambiguousStains", "rounds",
// "settled", "candidates" (per number of origins tried: "origins",
// "supported", "cost", "unknowns", "criterion")}; null without a mixture.
nlohmann::json originSearchJson(const pluginview::DatasetView& dataset);

// Where some file's stains separated into several origins: each origin's
// 90 % region among the snapshot's regions, in its colour, and every stain's
// colour (its origin's, the stains' own for the stains of none), for the
// stains `content` holds of `datasets` in their order.
void addOriginsToSnapshot(const std::vector<pluginview::DatasetView>& datasets, SnapshotContent& content);

// {"title", "text"} of the report's warning where the wall seems to hold
// more than one blow but its stains do not separate cleanly (the mixture's
// separation "unclear"); null otherwise.
nlohmann::json originsWarning(const pluginview::DatasetView& dataset);

// The index of the origin stain `index` belongs to; null for a stain no
// origin holds (or without a mixture).
nlohmann::json stainOriginJson(const pluginview::DatasetView& dataset, size_t index);

} // namespace headless
