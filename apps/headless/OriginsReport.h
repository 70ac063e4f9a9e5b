// What velmora-headless prints of a dataset's stains separated into origins:
// the origins' JSON records, how the search chose them, and each stain's
// origin.
#pragma once

#include "apps/headless/snapshot/SnapshotContent.h"
#include "origin/fit/OriginMixture.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <list>

class Gorix;
class WorkerPool;

namespace headless {

// Separates the stains of the dataset's last fit into origins (from that
// fit, over the drops it was made of, on `pool` when there is one), keeps
// them in the dataset and, where there is more than one, says so in the
// fit's label. Without a fit the dataset keeps no origins.
void separateOrigins(Gorix& dataset, const originfit::MixtureOptions& options, WorkerPool* pool);

// Per origin of the dataset's mixture, most stains first: the fit's record
// (fitJson) with "stains" (the file lines of its stains) and "speedScale"
// (the common launch speed its drops were fitted to, m/s; only where one was
// fitted). Empty without a mixture.
nlohmann::json originsJson(const Gorix& dataset);

// How the mixture chose its origins: {"asked" ("auto" or the number asked
// for), "separation" ("single", "separated", "unclear"), "outliers" (the
// file lines of the stains no origin holds), "ambiguousStains", "rounds",
// "settled", "candidates" (per number of origins tried: "origins",
// "supported", "cost", "unknowns", "criterion")}; null without a mixture.
nlohmann::json originSearchJson(const Gorix& dataset);

// Where some file's stains separated into several origins: each origin's
// 90 % region among the snapshot's regions, in its colour, and every stain's
// colour (its origin's, the stains' own for the stains of none), for the
// stains `content` holds of `datasets` in their order.
void addOriginsToSnapshot(const std::list<Gorix*>& datasets, SnapshotContent& content);

// {"title", "text"} of the report's warning where the wall seems to hold
// more than one blow but its stains do not separate cleanly (the mixture's
// separation "unclear"); null otherwise.
nlohmann::json originsWarning(const Gorix& dataset);

// The index of the origin stain `index` belongs to; null for a stain no
// origin holds (or without a mixture).
nlohmann::json stainOriginJson(const Gorix& dataset, size_t index);

} // namespace headless
