// How far each estimate of a dataset lies from its known source, worked out
// on the dataset's JSON entry, so that every estimate written there (the
// origin estimate, the straight-line estimate, the fit) is compared alike.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace headless {

// The squared Mahalanobis distance below which a point lies inside the 90 %
// region of a three-dimensional normal distribution (χ², 3 degrees of
// freedom).
constexpr double kRegion90MahalanobisSquared = 6.25;

// Adds to entry["truth"] (which must hold "source") the distance (m) of the
// straight-line estimate from the source, "straightLineDistance" (null
// without that estimate), and, when the entry has a "fit" with "position" and
// "covariance" (m²), "fitDistance" (m) and "insideFitRegion": whether the
// source lies in the fit's 90 % ellipsoid (null when the covariance is not
// invertible). An entry without a truth is left as it is.
void addEstimateDistances(nlohmann::json& entry);

} // namespace headless
