// The case report's figure of a fit's speed profile: where the speeds of a
// file's drops were fitted, the origin's height and its distance from the
// stains' surface against the launch speed assumed, the fitted speed marked,
// drawn as an inline SVG and listed in a table, both written into the page
// itself.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace headless {

// The distance (m) of `point` from the stains of `positions` (m): from the
// plane they lie on when they lie on one (within 3 cm root mean square),
// else from the nearest stain. `fromPlane` tells which.
double distanceFromStains(const std::vector<std::vector<double>>& positions, const std::vector<double>& point,
                          bool& fromPlane);

// The figure and table of dataset `k` of the report's document (its
// `state.datasets[k].fit.speedProfile`, the fitted launch speed and the
// drops' positions); empty when the dataset's fit has no profile.
std::string speedProfileFigure(const nlohmann::json& document, size_t k);

} // namespace headless
