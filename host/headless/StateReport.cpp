#include "StateReport.h"

#include "Drop.h"
#include "Gorix.h"
#include "GorixPlugin.h"

#include <nlohmann/json.hpp>

namespace headless {
namespace {

nlohmann::json vectorJson(const osg::Vec3f& v) { return nlohmann::json::array({v.x(), v.y(), v.z()}); }

nlohmann::json dropJson(const Drop& drop)
{
    const osg::Vec3Array* points = drop.points;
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

const GorixPlugin* inspectablePlugin(const velmora::mvVRPlugin* plugin)
{
    if (!plugin || plugin->getName() != "Gorix") return nullptr;
    return static_cast<const GorixPlugin*>(plugin);
}

void printLabelLines(const GorixPlugin& plugin, std::FILE* out)
{
    for (const Gorix* dataset : plugin.datasets)
        std::fprintf(out, "%s: %s\n", dataset->fileNameLabel->getName().c_str(), dataset->originLabel->getLabel().c_str());
}

void printJson(const GorixPlugin& plugin, std::FILE* out)
{
    nlohmann::json datasets = nlohmann::json::array();
    for (const Gorix* dataset : plugin.datasets) {
        nlohmann::json drops = nlohmann::json::array();
        for (const Drop* drop : dataset->drops) drops.push_back(dropJson(*drop));
        datasets.push_back({
            {"file", dataset->fileNameLabel->getName()},
            {"label", dataset->originLabel->getLabel()},
            {"origin", vectorJson(dataset->origin)},
            {"standardDeviation", dataset->standardDeviation},
            {"drops", drops},
        });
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
