// Where the case report tells the examiner not to trust a file's answer as it
// stands: one box per reason, in words an examiner can repeat.
#pragma once

#include "plugin/PluginView.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace headless {

constexpr int kFewFitDrops = 10;             // a fit of fewer drops rests on few measurements
constexpr double kHighResidualScale = 4.0;   // misfit per degree of freedom: the noise is twice the assumed
constexpr double kManyDownWeighted = 0.1;    // share of the fit's drops down-weighted
constexpr double kMostBehind = 0.5;          // share of stains the fit lies behind

// The warnings of `dataset`, each {"title", "text"}, in this order: an
// estimate from earlier settings; speeds not measured; speeds replaced by
// one common speed (`speedsReplacedBy`: "minError", "originVelocity" or
// empty); few drops in the fit; a residual scale far above 1; many stains
// down-weighted; a fit behind the surface the stains lie on; several blows
// that do not separate cleanly (originsWarning). An empty array
// when none applies.
nlohmann::json trustWarnings(const pluginview::DatasetView& dataset, const pluginview::PluginView& plugin,
                             const std::string& speedsReplacedBy);

} // namespace headless
