/*
 * Prints the plug-in's state at the end of a run, as text lines, as one JSON document or as a
 * table of its tab. inspectablePlugin first turns the host's general plug-in pointer into the
 * concrete type that the dataset reports read. Those reports walk the datasets and the list of
 * truths in step, so both must have the same order as well as the same length.
 */
#include "host/headless/StateReport.h"

#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "plugin/GorixPlugin.h"

#include <nlohmann/json.hpp>

#include <cassert>

namespace headless {
namespace {

nlohmann::json vectorJson(const osg::Vec3f& v) { return nlohmann::json::array({v.x(), v.y(), v.z()}); }

nlohmann::json dropJson(const Drop& drop)
{
    const osg::Vec3Array* points = drop.points;
    // front() and back() need at least one point, so a missing or empty array gives null for both
    // ends.
    const bool hasPoints = points && !points->empty();
    return {
        {"position", vectorJson(drop.position)},
        {"velocity", vectorJson(drop.velocity)},
        {"measured", drop.measured},
        {"impactSpeed", drop.impactSpeed},
        {"points", points ? points->size() : 0},
        {"first", hasPoints ? vectorJson(points->front()) : nlohmann::json()},
        {"last", hasPoints ? vectorJson(points->back()) : nlohmann::json()},
    };
}

} // namespace

// The cast is unchecked and rests on the name alone: a plug-in of another type must not carry the
// name "Gorix".
const GorixPlugin* inspectablePlugin(const velmora::mvVRPlugin* plugin)
{
    if (!plugin || plugin->getName() != "Gorix") return nullptr;
    return static_cast<const GorixPlugin*>(plugin);
}

GorixPlugin* inspectablePlugin(velmora::mvVRPlugin* plugin)
{
    // The inner cast selects the const overload; without it this function would call itself
    // without end. Casting const away again is allowed because the caller's pointer was not const.
    return const_cast<GorixPlugin*>(inspectablePlugin(static_cast<const velmora::mvVRPlugin*>(plugin)));
}

std::vector<std::string> datasetFiles(const GorixPlugin& plugin)
{
    std::vector<std::string> files;
    for (const Gorix* dataset : plugin.datasets) files.push_back(dataset->fileNameLabel->getName());
    return files;
}

// The label's text is the only sign of an estimate: exactly "origin:" means none, so a change to
// that wording must be made here too.
bool hasOriginEstimate(const Gorix& dataset) { return dataset.originLabel->getLabel() != "origin:"; }

void printLabelLines(const GorixPlugin& plugin, const DatasetTruths& truths, std::FILE* out)
{
    assert(truths.size() == plugin.datasets.size() && "one truth entry per live dataset");
    size_t k = 0;
    for (const Gorix* dataset : plugin.datasets) {
        std::fprintf(out, "%s: %s\n", dataset->fileNameLabel->getName().c_str(), dataset->originLabel->getLabel().c_str());
        const std::optional<Truth>& truth = truths[k++];
        if (truth) std::fprintf(out, "%s\n", truthLine(*truth, dataset->origin, hasOriginEstimate(*dataset)).c_str());
    }
}

void printJson(const GorixPlugin& plugin, const DatasetTruths& truths, std::FILE* out)
{
    assert(truths.size() == plugin.datasets.size() && "one truth entry per live dataset");
    nlohmann::json datasets = nlohmann::json::array();
    size_t k = 0;
    for (const Gorix* dataset : plugin.datasets) {
        nlohmann::json drops = nlohmann::json::array();
        for (const Drop* drop : dataset->drops) drops.push_back(dropJson(*drop));
        nlohmann::json entry = {
            {"file", dataset->fileNameLabel->getName()},
            {"label", dataset->originLabel->getLabel()},
            {"origin", vectorJson(dataset->origin)},
            {"standardDeviation", dataset->standardDeviation},
            {"drops", drops},
        };
        // k advances for datasets without a truth as well, which keeps the later entries paired
        // with their own datasets.
        const std::optional<Truth>& truth = truths[k++];
        if (truth) entry["truth"] = truthJson(*truth, dataset->origin, hasOriginEstimate(*dataset));
        datasets.push_back(entry);
    }
    const nlohmann::json state = {{"datasets", datasets}};
    std::fprintf(out, "%s\n", state.dump().c_str());
}

void printTab(const velmora::mvTUIElement& tab, std::FILE* out)
{
    std::fprintf(out, "tab\t%s\n", tab.getLabel().c_str());
    for (const velmora::mvTUIElement* control : velmora::mvVRTui::instance()->childrenOf(tab.getID()))
        std::fprintf(out, "%d\t%d\t%s\t%s\t%s\n", control->getRow(), control->getColumn(), control->getKind(),
                     control->getLabel().c_str(), control->valueText().c_str());
}

} // namespace headless
