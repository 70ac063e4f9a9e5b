// A dataset's fitted region of origin (Gorix::fitOrigin): the fit of its drops
// as they stand, warm-started from its previous fit (or that fit kept, when
// nothing it depended on changed), shown in its panel and its group and
// reported on standard error.
#include "dataset/Gorix.h"

#include "dataset/FitDrops.h"
#include "dataset/PanelLayout.h"
#include "dataset/PhaseReport.h"
#include "plugin/GorixPlugin.h"

#include <cstdio>
#include <limits>

namespace {

// Where the fit starts: the pair-intersection estimate, once one succeeded.
osg::Vec3d fitStart(const Gorix& dataset)
{
    if (!dataset.hasEstimate) return osg::Vec3d(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    return osg::Vec3d(dataset.origin);
}

} // namespace

void Gorix::fitOrigin()
{
    if (!runsOriginFit) return;
    const GorixPlugin& plugin = *GorixPlugin::plugin;
    if (!fit.marker)
        buildOriginFitView(fit, panelControls_, plugin.tab->getID(), panel::kFitLabel.column,
                           panel::rowOf(panelIndex, panel::kFitLabel), *datasetGroup, originTransform);
    const std::vector<originfit::FitDrop> fitDrops =
        fitDropsOf(*this, plugin.fitNoise, plugin.airResistanceButton->getState());
    const originfit::OriginFitResult* previous = fit.result.fitted ? &fit.result : nullptr;
    originfit::FitOptions options;
    options.unchanged = keepUnchangedFit ? originfit::UnchangedFit::keep : originfit::UnchangedFit::recompute;
    options.pool = plugin.workerPool.get();
    {
        // A fit of this many drops takes seconds: it says so when it starts.
        constexpr size_t kAnnouncedFitDrops = 5000;
        const PhaseReport progress(*this, "fit", "drops", fitDrops.size(), fitDrops.size() >= kAnnouncedFitDrops);
        fit.result = originfit::fitOrigin(fitDrops, fitStart(*this), plugin.fitNoise, previous, options);
    }
    showOriginFit(fit);
    std::fputs(originFitReportLine(fit.result).c_str(), stderr);
}

void Gorix::fitOriginIfEnabled()
{
    if (GorixPlugin::plugin->originTypeButton->getState()) fitOrigin();
}
