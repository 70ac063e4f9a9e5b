/*
 * Tests one dataset's estimate and fit against a row of limits and words a title and text for each
 * limit crossed. trustWarnings runs the tests in a fixed order and appends to a JSON array, while
 * the helpers above it count stains and build the longer texts. The first tests need only the
 * drops and the settings. Those after the early return read results that need a successful fit, so
 * a new test has to go on the right side of that line. The dataset is only read, and nothing is
 * kept between calls.
 */
#include "apps/headless/report/ReportWarnings.h"

#include "apps/headless/OriginsReport.h"
#include "apps/headless/StateReport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace headless {
namespace {

nlohmann::json warning(const std::string& title, const std::string& text) { return {{"title", title}, {"text", text}}; }

// Fixed-point text, never an exponent: 3.14159 with 2 digits gives 3.14. snprintf cuts anything
// longer than 63 characters, so the buffer cannot overflow.
std::string decimals(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// Only a count of exactly 1 takes the singular, so zero reads "0 stains".
std::string stains(size_t count) { return std::to_string(count) + (count == 1 ? " stain" : " stains"); }

// Expects at least one of the two counts to be above zero, which trustWarnings checks before
// calling. Lines take precedence: when both counts are above zero, the text speaks of the lines
// alone and withoutSize goes unmentioned.
std::string unmeasuredSpeedText(const pluginview::DatasetView& dataset, size_t withoutSize, size_t withoutAngles)
{
    const originfit::OriginFitResult& fit = dataset.fit();
    if (withoutAngles > 0) {
        std::string text = "The speeds of " + stains(withoutAngles) +
                           " were not measured: they are lines without a stain size, flown back from the speed "
                           "slider's " + decimals(dataset.speedSliderValue(), 2) + " m/s. ";
        // The fitted speed and its interval are quoted only when the fit solved for a launch
        // speed; otherwise the text goes straight from the slider's speed to its role as prior.
        if (fit.launch.fitted) {
            text += "The fit estimated one launch speed common to them, " + decimals(fit.launch.speed, 1) +
                    " m/s (90 %: " + decimals(fit.launch.low, 1) + " to " + decimals(fit.launch.high, 1) +
                    " m/s), and its region carries that speed's uncertainty. ";
        }
        return text + "The slider's speed is its prior: one far from the speed the drops struck with pulls the fit, "
                      "and slow drops from far off trade height for speed. The speed profile below gives the origin "
                      "for any assumed speed.";
    }
    // Reached only when no drop is a line. The total counts all drops of the dataset, so 3 stains
    // without a size among 40 read "3 of 40".
    return std::to_string(withoutSize) + " of " + std::to_string(dataset.drops().size()) +
           " stains carry no stain size: their speeds are those the file gives, not solved from a measured width. "
           "The fit lets each move by 30 % and flies each as the fixed 1.15 mm drop.";
}

std::string replacedSpeedText(const pluginview::DatasetView& dataset, const std::string& by)
{
    const pluginview::DropRange drops = dataset.drops();
    // The empty test comes first because drops[0] needs at least one drop. The number is the
    // length of the first drop's current velocity vector, and only the minError text uses it.
    const std::string speed = drops.empty() ? "" : decimals(drops[0].velocity().length(), 2) + " m/s ";
    const std::string fit = "The fit still starts from each stain's own speed (solved from its size, or the file's, "
                            "or for lines the one it fits); load the file again to give the estimate the measured "
                            "speeds back.";
    if (by == "minError") {
        return "minError gave every drop one common speed at the source, in place of the speeds solved from the stains "
               "or given by the file (the first stain now starts at " + speed +
               "at the wall). The origin estimate describes that speed, not the measured ones. " + fit;
    }
    // Any value other than "minError" ends here, so a further way of replacing speeds would need
    // its own branch above.
    return "The global originVelocity field gave every drop one common speed at the source, in place of the speeds "
           "solved from the stains or given by the file. The origin estimate describes that speed, not the measured "
           "ones. " + fit;
}

// How many stains the fitted point lies behind: on the far side of the
// stain's surface from the way its back-flight starts.
size_t stainsBehind(const pluginview::DatasetView& dataset, const osg::Vec3d& point)
{
    size_t behind = 0;
    for (const pluginview::DropView drop : dataset.drops()) {
        // Without a velocity there is no direction to judge by, so such a drop is never counted as
        // behind. The caller still includes it in the total that it compares with.
        if (drop.velocity().length2() == 0.0f) continue;
        // The sign of the dot product tells the side. For a stain at (0,0,0) with velocity
        // (0,0,2), the point (0,0,-1) gives -2 and counts as behind; a point level with the stain
        // gives 0 and does not.
        if ((point - osg::Vec3d(drop.position())) * osg::Vec3d(drop.velocity()) < 0.0) ++behind;
    }
    return behind;
}

} // namespace

nlohmann::json trustWarnings(const pluginview::DatasetView& dataset, const pluginview::PluginView& plugin,
                             const std::string& speedsReplacedBy)
{
    // Made an array from the start, so that a dataset without findings returns [] and not null.
    nlohmann::json warnings = nlohmann::json::array();
    if (!isEstimateCurrent(dataset)) {
        // A stale estimate gets one of two reasons: the estimate was switched on but found no
        // meeting pair, or it was switched off and did not run.
        const std::string why = plugin.originTypeOn()
                                    ? "under the current settings no pair of trajectories met"
                                    : "\"Origin Computation Type\" is off, so it was not estimated again";
        warnings.push_back(warning("Origin estimate from earlier settings.",
                                   "The origin estimate shown (position, deviation, pairs) was made before the last "
                                   "change of the settings: " + why +
                                   ". It does not describe the settings this report lists."));
    }

    size_t withoutSize = 0;
    size_t withoutAngles = 0;
    // Each drop enters at most one of the two counts, because one asks for measured() and the
    // other for its opposite.
    for (const pluginview::DropView drop : dataset.drops()) {
        if (drop.measured() && !drop.hasStainSize()) ++withoutSize; // NFI: the file's speed
        if (!drop.measured()) ++withoutAngles; // DXF: the fixed drop and the slider's speed
    }
    // Left out when the speeds were replaced, since the next box then describes where they come
    // from. The two boxes therefore never appear together.
    if (withoutSize + withoutAngles > 0 && speedsReplacedBy.empty())
        warnings.push_back(warning("Speeds not measured.", unmeasuredSpeedText(dataset, withoutSize, withoutAngles)));
    if (!speedsReplacedBy.empty())
        warnings.push_back(warning("Measured speeds replaced.", replacedSpeedText(dataset, speedsReplacedBy)));

    const originfit::OriginFitResult& fit = dataset.fit();
    // Without a fit there are no used drops to count, so the usable ones stand in, and the text
    // says "had" in place of "used".
    const int used = fit.fitted ? fit.dropsUsed : fit.usableDrops;
    // The limit is strict: 9 stains raise the box and 10 do not. A dataset without drops gets no
    // box here.
    if (used < kFewFitDrops && !dataset.drops().empty()) {
        warnings.push_back(warning("Few usable stains.", "The fit " + std::string(fit.fitted ? "used" : "had") + " only " +
                                                             stains(static_cast<size_t>(used)) + " (fewer than " +
                                                             std::to_string(kFewFitDrops) +
                                                             "): its region rests on few measurements."));
    }
    // Everything below reads the fit's scale, weights or position, or asks about several origins,
    // and is skipped when the fit did not succeed. The warnings gathered so far are still
    // returned.
    if (!fit.fitted) return warnings;
    if (fit.residualScale > kHighResidualScale) {
        warnings.push_back(warning("The stains disagree with the fit.",
                                   "Their misfit is " + decimals(fit.residualScale, 1) +
                                       " times what the assumed measuring noise allows (residual scale, above " +
                                       decimals(kHighResidualScale, 0) +
                                       "): the noise is larger than assumed or the model does not hold. The region "
                                       "was widened to match, as far as the misfit shows it."));
    }
    const size_t downWeighted = fit.downWeighted.size();
    // Compares with a product, which needs no division by the number of drops used. With 40 used
    // the limit is 4, so 4 down-weighted stains pass and 5 raise the box.
    if (fit.dropsUsed > 0 && static_cast<double>(downWeighted) > kManyDownWeighted * fit.dropsUsed) {
        warnings.push_back(warning("Many stains down-weighted.",
                                   std::to_string(downWeighted) + " of the " + std::to_string(fit.dropsUsed) +
                                       " stains the fit used lie beyond 2.5 times their noise and counted less (more "
                                       "than one in ten): the settings or the model do not fit this file. The stains "
                                       "are listed below."));
    }
    const size_t behind = stainsBehind(dataset, fit.position);
    const size_t stainCount = dataset.drops().size();
    // More than half is required: of 20 stains, 10 behind raise nothing and 11 do.
    if (stainCount > 0 && static_cast<double>(behind) > kMostBehind * static_cast<double>(stainCount)) {
        warnings.push_back(warning("Fit behind the surface.",
                                   "The fitted origin lies behind the surface of " + std::to_string(behind) + " of the " +
                                       stains(stainCount) +
                                       ": on the side their flights did not come from. Their directions may have been "
                                       "read the wrong way round, or the surfaces misplaced."));
    }
    // A null result means there is nothing to say. Otherwise the title and text are packed anew,
    // so any other member of the result stays out of the report; both must be strings, or the
    // conversion throws.
    const nlohmann::json blows = originsWarning(dataset);
    if (!blows.is_null()) warnings.push_back(warning(blows["title"], blows["text"]));
    return warnings;
}

} // namespace headless
