/*
 * Renders a dataset's fitted origin in the forms the host gives out: JSON values, a line of text
 * and the marker of the snapshot. The JSON builders that take a fit, and fitLine, test fitted
 * first and answer null or a "none" line without it, so a missing fit never shows as numbers.
 * speedProfileOf alone keeps state, a map of profiles by dataset id that lasts as long as the
 * process; speedProfileJson turns such a profile into JSON.
 */
#include "apps/headless/FitReport.h"

#include "apps/headless/PictureColours.h"
#include "origin/fit/OriginFitText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace headless {
namespace {

nlohmann::json pointJson(const osg::Vec3d& p) { return nlohmann::json::array({p.x(), p.y(), p.z()}); }

// Metres with three decimals; values that round to zero print without a sign.
std::string metres(double value)
{
    // 0.0005 is half of the last printed digit. Without this step -0.0003 would print as "-0.000";
    // -0.0007 still prints as "-0.001".
    const double shown = std::fabs(value) < 0.0005 ? 0.0 : value;
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", shown);
    return text;
}

// Two keys differ from their fields: fromFile is written as "file" and sharedLaunch as "fitted".
// Readers of the JSON depend on the keys, so renaming a field must not change them.
nlohmann::json speedSourcesJson(const originfit::SpeedSourceCounts& counts)
{
    return {{"measured", counts.measured}, {"file", counts.fromFile}, {"fitted", counts.sharedLaunch},
            {"held", counts.held}};
}

nlohmann::json launchSpeedJson(const originfit::LaunchSpeedFit& launch)
{
    // nullptr becomes JSON null, so fitJson keeps its "launchSpeed" key even when no speed was
    // fitted.
    if (!launch.fitted) return nullptr;
    return {{"value", launch.speed},
            {"low", launch.low},
            {"high", launch.high},
            {"logSigma", launch.logSigma},
            {"priorCentre", launch.priorCentre},
            {"priorLogSigma", launch.priorLogSigma}};
}

} // namespace

nlohmann::json fitJson(const originfit::OriginFitResult& fit)
{
    if (!fit.fitted) return nullptr;
    nlohmann::json covariance = nlohmann::json::array();
    // Each row becomes an inner array, so covariance[i][j] in the JSON is row i, column j of the
    // matrix.
    for (const auto& row : fit.covariance.m) covariance.push_back({row[0], row[1], row[2]});
    return {
        {"position", pointJson(fit.position)},
        {"covariance", covariance},
        {"semiAxes", {fit.semiAxes[0], fit.semiAxes[1], fit.semiAxes[2]}},
        {"perAxisHalfWidths90", {fit.axisHalfWidths[0], fit.axisHalfWidths[1], fit.axisHalfWidths[2]}},
        {"axes", {pointJson(fit.axes[0]), pointJson(fit.axes[1]), pointJson(fit.axes[2])}},
        {"dropsUsed", fit.dropsUsed},
        {"downWeighted", fit.downWeighted},
        {"iterations", fit.iterations},
        {"converged", fit.converged},
        {"termination", originfit::terminationName(fit.termination)},
        {"residualScale", fit.residualScale},
        {"speeds", speedSourcesJson(fit.speedSources)},
        {"launchSpeed", launchSpeedJson(fit.launch)},
    };
}

const std::vector<originfit::SpeedProfilePoint>& speedProfileOf(const pluginview::DatasetView& dataset)
{
    // Only the id is looked up, so a fit that changes after the first call keeps its old profile;
    // call this once the fits are final. The map has no lock, so calls must not overlap.
    static std::map<const void*, std::vector<originfit::SpeedProfilePoint>> profiles;
    const auto found = profiles.find(dataset.id());
    if (found != profiles.end()) return found->second;
    const originfit::OriginFitResult& fit = dataset.fit();
    // The reference handed out stays valid when further datasets are added, because std::map does
    // not move its elements.
    return profiles[dataset.id()] =
               originfit::speedProfile(fit.basis.drops, fit, fit.basis.noise, originfit::profileSpeeds());
}

nlohmann::json speedProfileJson(const std::vector<originfit::SpeedProfilePoint>& profile)
{
    nlohmann::json points = nlohmann::json::array();
    for (const originfit::SpeedProfilePoint& point : profile) {
        // A failed point keeps its place with its speed and a null position, so the list has one
        // entry per profile point in the same order.
        if (!point.fitted) {
            points.push_back({{"speed", point.launchSpeed}, {"position", nullptr}});
            continue;
        }
        points.push_back({{"speed", point.launchSpeed},
                          {"position", pointJson(point.position)},
                          {"cost", point.cost},
                          {"largestSemiAxis", point.largestSemiAxis},
                          {"termination", originfit::terminationName(point.termination)}});
    }
    return points;
}

nlohmann::json fitResidualJson(const originfit::OriginFitResult& fit, size_t index)
{
    // A negative residual marks a drop the fit did not use. The bounds test has to stand before
    // the access, since index may lie beyond the residuals.
    if (!fit.fitted || index >= fit.residuals.size() || fit.residuals[index] < 0.0) return nullptr;
    return fit.residuals[index];
}

nlohmann::json fitTruthJson(const originfit::OriginFitResult& fit, const Truth& truth)
{
    if (!fit.fitted) return nullptr;
    // Estimate minus source: a fitted x of 1.000 against a true 0.997 gives an offset of 0.003.
    const osg::Vec3d offset = fit.position - truth.source;
    return {{"distance", offset.length()},
            {"offset", pointJson(offset)},
            {"insideRegion", originfit::insideRegion(fit, truth.source)}};
}

std::string fitLine(const originfit::OriginFitResult& fit, const std::optional<Truth>& truth)
{
    if (!fit.fitted) return "  fit: none (" + std::to_string(fit.usableDrops) + " usable drops)";
    const osg::Vec3d& p = fit.position;
    std::string line = "  fit: " + metres(p.x()) + " " + metres(p.y()) + " " + metres(p.z()) + ", per axis \u00b1" +
                       metres(fit.axisHalfWidths[0]) + " " + metres(fit.axisHalfWidths[1]) + " " +
                       metres(fit.axisHalfWidths[2]) + " (90 %), 90 % region: semi-axes " + metres(fit.semiAxes[0]) +
                       " " + metres(fit.semiAxes[1]) + " " + metres(fit.semiAxes[2]) + ", " +
                       std::to_string(fit.dropsUsed) + " drops, " + std::to_string(fit.downWeighted.size()) +
                       " down-weighted, speeds " + fitSpeedWords(fit);
    // This must come before the truth part, so that the line reads the same up to here with and
    // without a known source.
    if (!fit.converged) line += ", not converged";
    if (!truth) return line;
    const osg::Vec3d offset = p - truth->source;
    return line + ", " + metres(offset.length()) + " m from source (dx=" + metres(offset.x()) +
           " dy=" + metres(offset.y()) + " dz=" + metres(offset.z()) + "), source " +
           (originfit::insideRegion(fit, truth->source) ? "inside" : "outside") + " the 90 % region";
}

int64_t intersectionCount(const std::string& originLabel)
{
    const std::string key = "numIntersections:";
    const size_t at = originLabel.find(key);
    // strtoll stops at the first character that is no digit, so "numIntersections:12 pairs" gives
    // 12. A key with no number after it gives 0, the same as a missing key.
    return at == std::string::npos ? 0 : std::strtoll(originLabel.c_str() + at + key.size(), nullptr, 10);
}

SnapshotEstimate fitSnapshotEstimate(const originfit::OriginFitResult& fit)
{
    SnapshotEstimate estimate;
    estimate.text = originFitLabelText(fit);
    estimate.centre = fit.position;
    // The legend below names this colour in words, so a change of kFitCentre needs a change of
    // that text.
    estimate.colour = colours::kFitCentre;
    estimate.legend = "Blue square and ellipsoid: the fitted origin and its 90 % region.";
    return estimate;
}

} // namespace headless
