// Which true origin belongs to which loaded dataset, and how far the
// dataset's origin estimate lies from it.
#pragma once

#include "apps/headless/TruthFile.h"

#include <nlohmann/json_fwd.hpp>
#include <osg/Vec3f>

#include <optional>
#include <string>
#include <vector>

namespace headless {

// One truth per dataset, in the order of the dataset files given; empty
// where a dataset has none.
using DatasetTruths = std::vector<std::optional<Truth>>;

// Finds the truth of each dataset file, in this order of precedence:
//  1. a --truth file named FILE.truth.json, FILE being the dataset's file
//     (compared as absolute, normalised paths);
//  2. the file FILE.truth.json beside the dataset's file, when it exists;
//  3. the one --truth file that names no loaded dataset, for every dataset
//     still without a truth.
// Every truth file that cannot be read, and more than one --truth file that
// names no loaded dataset (then none of them applies), adds a message to
// `errors`. No dataset files give no truths.
DatasetTruths assignTruths(const std::vector<std::string>& datasetFiles, const std::vector<std::string>& truthFiles,
                           std::vector<std::string>& errors);

// The line printed after a dataset's label line:
// "  truth: 0.012 m from source (dx=0.003 dy=-0.010 dz=0.005)", the offsets
// being estimate minus source, metres; without an estimate
// "  truth: no origin estimate to compare with the source (x y z)".
std::string truthLine(const Truth& truth, const osg::Vec3f& estimate, bool estimated);

// The same as JSON: {"file", "source", "distance", "offset"}; distance and
// offset are null without an estimate.
nlohmann::json truthJson(const Truth& truth, const osg::Vec3f& estimate, bool estimated);

} // namespace headless
