/*
 * Measures, on a dataset's JSON entry, how far the straight-line estimate and the fit lie from the
 * known source, and writes the results back under the entry's truth. The helpers first read points
 * and matrices into osg types and answer false for a wrong shape or a non-number. The
 * straight-line distance is written first and does not depend on the fit, whose results are added
 * together once both its position and its covariance have been read.
 */
#include "host/headless/EstimateComparison.h"

#include <nlohmann/json.hpp>
#include <osg/Matrixd>
#include <osg/Vec3d>

#include <cmath>

namespace headless {
namespace {

// Fills the components one by one, so after false `point` may hold part of the input.
bool readPoint(const nlohmann::json& value, osg::Vec3d& point)
{
    if (!value.is_array() || value.size() != 3) return false;
    for (int k = 0; k < 3; ++k) {
        if (!value[k].is_number()) return false;
        point[k] = value[k].get<double>();
    }
    return true;
}

// A 3 × 3 matrix given as three rows of three numbers, or as nine numbers
// row by row.
bool readMatrix(const nlohmann::json& value, osg::Matrixd& matrix)
{
    // osg::Matrixd is 4 × 4; the identity's fourth row and column leave the later inverse of the 3
    // × 3 block undisturbed.
    matrix.makeIdentity();
    if (value.is_array() && value.size() == 9) {
        for (int k = 0; k < 9; ++k) {
            if (!value[k].is_number()) return false;
            // Index 5 lands in row 1, column 2.
            matrix(k / 3, k % 3) = value[k].get<double>();
        }
        return true;
    }
    if (!value.is_array() || value.size() != 3) return false;
    for (int r = 0; r < 3; ++r) {
        osg::Vec3d row;
        if (!readPoint(value[r], row)) return false;
        for (int c = 0; c < 3; ++c) matrix(r, c) = row[c];
    }
    return true;
}

nlohmann::json distanceOrNull(const nlohmann::json& estimate, const osg::Vec3d& source)
{
    osg::Vec3d position;
    if (!estimate.is_object() || !readPoint(estimate.value("position", nlohmann::json()), position)) return nullptr;
    return (position - source).length();
}

// Whether `offset` (m) lies inside the 90 % ellipsoid of `covariance` (m²);
// null when the covariance cannot be inverted.
nlohmann::json insideRegion(const osg::Vec3d& offset, const osg::Matrixd& covariance)
{
    osg::Matrixd inverse;
    if (!inverse.invert_4x4(covariance)) return nullptr;
    // With a variance of 0.04 m² on each axis and no correlation, 0.4 m along one axis gives 0.16
    // / 0.04 = 4, inside; 0.6 m gives 9, outside.
    double squared = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) squared += offset[r] * inverse(r, c) * offset[c];
    // A NaN would compare as false and read as "outside", so it becomes null instead.
    if (!std::isfinite(squared)) return nullptr;
    return squared <= kRegion90MahalanobisSquared;
}

} // namespace

void addEstimateDistances(nlohmann::json& entry)
{
    if (!entry.contains("truth")) return;
    nlohmann::json& truth = entry["truth"];
    osg::Vec3d source;
    if (!readPoint(truth.value("source", nlohmann::json()), source)) return;
    truth["straightLineDistance"] = distanceOrNull(entry.value("straightLine", nlohmann::json()), source);

    const nlohmann::json fit = entry.value("fit", nlohmann::json());
    osg::Vec3d position;
    osg::Matrixd covariance;
    if (!fit.is_object() || !readPoint(fit.value("position", nlohmann::json()), position) ||
        !readMatrix(fit.value("covariance", nlohmann::json()), covariance))
        return;
    truth["fitDistance"] = (position - source).length();
    truth["insideFitRegion"] = insideRegion(source - position, covariance);
}

} // namespace headless
