/*
 * Reads the plug-in's datasets through its view and writes them as label lines, as one JSON
 * document or as a listing of the tab's controls. The label lines and the JSON both walk the
 * datasets in the view's order and take the truths by the same position, so the caller must pass
 * one entry per dataset, empty where there is no truth. Within a dataset the drop index joins the
 * drop's own values with its straight-line miss, its fit residual and its origin.
 */
#include "apps/headless/StateReport.h"

#include "apps/headless/FitReport.h"
#include "apps/headless/OriginsReport.h"
#include "apps/headless/TextEncoding.h"
#include "sdk/velmora/VelmoraInterface.h"

#include "origin/estimate/StraightLineEstimate.h"

#include <nlohmann/json.hpp>

#include <cassert>
#include <cmath>

namespace headless {
namespace {

// The view gives the drop's angles in radians; the report states them in degrees.
constexpr double kDegreesPerRadian = 180.0 / 3.141592653589793;

nlohmann::json vectorJson(const osg::Vec3f& v) { return nlohmann::json::array({v.x(), v.y(), v.z()}); }
nlohmann::json vectorJson(const osg::Vec3d& v) { return nlohmann::json::array({v.x(), v.y(), v.z()}); }

// A length in metres, or null when it is not a number (JSON has none).
nlohmann::json metresOrNull(double metres) { return std::isfinite(metres) ? nlohmann::json(metres) : nlohmann::json(); }

// Length of the drawn trajectory (m): the sum of its segment lengths; 0
// without segments.
double trajectoryLength(const osg::Vec3Array* points)
{
    // A missing array and one with a single point both have no segment, and their length is 0.
    if (!points || points->size() < 2) return 0.0;
    double length = 0.0;
    for (size_t k = 1; k < points->size(); ++k) length += osg::Vec3d((*points)[k] - (*points)[k - 1]).length();
    return length;
}

// `straightLineMiss`: the distance (m) of the drop's straight back-line from
// the dataset's straight-line estimate, negative when there is none.
nlohmann::json dropJson(const pluginview::DropView& drop, double straightLineMiss)
{
    // The points may be null or empty. Either way the record says 0 points and a length of 0, with
    // null for the first and last point.
    const osg::Vec3Array* points = drop.points();
    const bool hasPoints = points && !points->empty();
    // A line number of 0 or below is written as null, and so is a negative miss, which stands for
    // no estimate. A miss of exactly 0 is kept as a number.
    return {
        {"line", drop.fileLine() > 0 ? nlohmann::json(drop.fileLine()) : nlohmann::json()},
        {"position", vectorJson(drop.position())},
        {"velocity", vectorJson(drop.velocity())},
        {"speed", drop.velocity().length()},
        {"measured", drop.measured()},
        {"impactSpeed", drop.impactSpeed()},
        {"alpha", drop.impactAngle() * kDegreesPerRadian},
        {"beta", drop.directionAngle() * kDegreesPerRadian},
        {"points", points ? points->size() : 0},
        {"pairsMet", drop.pairsMet()},
        {"trajectoryLength", metresOrNull(trajectoryLength(points))},
        {"first", hasPoints ? vectorJson(points->front()) : nlohmann::json()},
        {"last", hasPoints ? vectorJson(points->back()) : nlohmann::json()},
        {"straightLineMiss", straightLineMiss >= 0.0 ? metresOrNull(straightLineMiss) : nlohmann::json()},
    };
}

nlohmann::json straightLineJson(const StraightLineEstimate& estimate)
{
    if (!estimate.found) return nullptr;
    return {{"position", vectorJson(estimate.position)}, {"linesUsed", estimate.linesUsed}, {"rmsMiss", estimate.rmsMiss}};
}

} // namespace

// Each drop gives one line, in drop order and with none left out, because stateJson looks up the
// misses by drop index.
StraightLineEstimate straightLineEstimateOf(const pluginview::DatasetView& dataset)
{
    std::vector<StraightBackLine> lines;
    for (const pluginview::DropView drop : dataset.drops())
        lines.push_back({osg::Vec3d(drop.position()), osg::Vec3d(drop.velocity())});
    return estimateStraightLineOrigin(lines);
}

std::vector<std::string> datasetFiles(const pluginview::PluginView& plugin)
{
    std::vector<std::string> files;
    for (const pluginview::DatasetView& dataset : plugin.datasets()) files.push_back(dataset.file());
    return files;
}

bool hasOriginEstimate(const pluginview::DatasetView& dataset) { return dataset.hasEstimate(); }

bool isEstimateCurrent(const pluginview::DatasetView& dataset)
{
    return !hasOriginEstimate(dataset) || dataset.estimateCurrent();
}

std::string staleEstimateLine(const pluginview::DatasetView& dataset, const pluginview::PluginView& plugin)
{
    if (isEstimateCurrent(dataset)) return "";
    // The reason is chosen by the option as it stands now: when it is on, an estimate that is not
    // current means that the new trajectories gave no meeting pair.
    const std::string why = plugin.originTypeOn()
                                ? "no pair of trajectories met under the current ones"
                                : "\"Origin Computation Type\" is off, so it was not estimated again";
    return "velmora-headless: " + validUtf8(dataset.file()) +
           ": the origin estimate shown is from earlier settings: " + why;
}

void printLabelLines(const pluginview::PluginView& plugin, const DatasetTruths& truths, std::FILE* out)
{
    const std::vector<pluginview::DatasetView> views = plugin.datasets();
    // The assertion is gone in a build with NDEBUG, where a shorter list of truths would be read
    // past its end.
    assert(truths.size() == views.size() && "one truth entry per live dataset");
    size_t k = 0;
    for (const pluginview::DatasetView& dataset : views) {
        std::fprintf(out, "%s: %s\n", dataset.file().c_str(), dataset.originLabel().c_str());
        // The counter advances for every dataset, also for one without a truth, so that later
        // truths stay with their own datasets.
        const std::optional<Truth>& truth = truths[k++];
        if (truth) std::fprintf(out, "%s\n", truthLine(*truth, dataset.origin(), hasOriginEstimate(dataset)).c_str());
        std::fprintf(out, "%s\n", fitLine(dataset.fit(), truth).c_str());
    }
}

nlohmann::json stateJson(const pluginview::PluginView& plugin, const DatasetTruths& truths)
{
    const std::vector<pluginview::DatasetView> views = plugin.datasets();
    assert(truths.size() == views.size() && "one truth entry per live dataset");
    nlohmann::json datasets = nlohmann::json::array();
    size_t k = 0;
    for (const pluginview::DatasetView& dataset : views) {
        // Worked out once per dataset and used three times: for each drop's miss, for the
        // dataset's own record and for the distance from the true source.
        const StraightLineEstimate straightLine = straightLineEstimateOf(dataset);
        const pluginview::DropRange dropViews = dataset.drops();
        nlohmann::json drops = nlohmann::json::array();
        for (size_t d = 0; d < dropViews.size(); ++d) {
            nlohmann::json drop = dropJson(dropViews[d], straightLine.misses[d]);
            drop["fitResidual"] = fitResidualJson(dataset.fit(), d);
            drop["origin"] = stainOriginJson(dataset, d);
            drops.push_back(drop);
        }
        nlohmann::json fit = fitJson(dataset.fit());
        // Lines are added only when the fit's record is an object, so that another value, such as
        // null, is not altered. The fit names its down-weighted drops by index, and the report
        // gives their file lines instead.
        if (fit.is_object()) {
            nlohmann::json lines = nlohmann::json::array();
            for (const int index : dataset.fit().downWeighted) lines.push_back(dropViews.at(index).fileLine());
            fit["downWeightedLines"] = lines;
        }
        nlohmann::json entry = {
            {"file", dataset.file()},
            {"label", dataset.originLabel()},
            {"current", isEstimateCurrent(dataset)},
            {"origin", vectorJson(dataset.origin())},
            {"standardDeviation", dataset.standardDeviation()},
            {"straightLine", straightLineJson(straightLine)},
            {"numIntersections", intersectionCount(dataset.originLabel())},
            {"fit", fit},
            {"origins", originsJson(dataset)},
            {"originSearch", originSearchJson(dataset)},
            {"drops", drops},
        };
        // Written into the entry, because the entry already holds its own copy of the fit and a
        // change to the local one would no longer reach it. The check keeps the lookup from
        // turning a null fit into an object.
        if (dataset.fit().fitted) entry["fit"]["speedProfile"] = speedProfileJson(speedProfileOf(dataset));
        const std::optional<Truth>& truth = truths[k++];
        if (truth) {
            // The truth's record is assigned first, since assigning it later would wipe out the
            // two members added below.
            entry["truth"] = truthJson(*truth, dataset.origin(), hasOriginEstimate(dataset));
            entry["truth"]["straightLineDistance"] =
                straightLine.found ? nlohmann::json((straightLine.position - truth->source).length()) : nlohmann::json();
            entry["truth"]["fit"] = fitTruthJson(dataset.fit(), *truth);
        }
        datasets.push_back(entry);
    }
    nlohmann::json state = {{"datasets", datasets}};
    // By default the library's dump throws on text that is not valid UTF-8, and file names and
    // labels can come from outside, so the text is treated before the document is handed on.
    makeTextValid(state);
    return state;
}

void printJson(const pluginview::PluginView& plugin, const DatasetTruths& truths, std::FILE* out)
{
    // Without an indent the dump holds no line breaks, and those inside strings are escaped, so
    // the document stays on one line.
    std::fprintf(out, "%s\n", stateJson(plugin, truths).dump().c_str());
}

// The tab's own label comes first, then its controls in the order in which the interface returns
// the tab's children.
void printTab(const velmora::mvTUIElement& tab, std::FILE* out)
{
    std::fprintf(out, "tab\t%s\n", tab.getLabel().c_str());
    for (const velmora::mvTUIElement* control : velmora::mvVRTui::instance()->childrenOf(tab.getID()))
        std::fprintf(out, "%d\t%d\t%s\t%s\t%s\n", control->getRow(), control->getColumn(), control->getKind(),
                     control->getLabel().c_str(), control->valueText().c_str());
}

} // namespace headless
