/*
 * Copies what the plugin's views show into plain records that the file writers read. sceneRecords
 * makes one record per dataset: first the trajectories and stains of its drops, then marker, fit,
 * origins, straight-line estimate and true source. addOrigins depends on that order, since it
 * sizes its list by the stains and recolours the trajectories already there.
 */
#include "apps/headless/export/SceneRecords.h"

#include "apps/headless/FitReport.h"
#include "apps/headless/PictureColours.h"

#include "apps/headless/StateReport.h"
#include "apps/headless/TextEncoding.h"
#include "drop/Flight.h"
#include "origin/estimate/StraightLineEstimate.h"

#include <algorithm>

namespace headless {
namespace {

// A drop without points gives an empty record, which sceneRecords still adds, so trajectory i and
// stain i belong to the same drop.
TrajectoryRecord trajectoryOf(const pluginview::DropView& drop)
{
    TrajectoryRecord record;
    const osg::Vec3Array* points = drop.points();
    const osg::Vec4Array* pointColors = drop.pointColors();
    if (points) record.points.assign(points->begin(), points->end());
    const osg::Vec4f fallback(1.0f, 1.0f, 1.0f, 1.0f);
    for (size_t k = 0; k < record.points.size(); ++k) {
        // The colour array may be missing or shorter than the points; white fills the rest, so
        // each point has a colour. Five points with three colours get two white ones.
        const bool coloured = pointColors && k < pointColors->size();
        record.colours.push_back(coloured ? (*pointColors)[k] : fallback);
    }
    return record;
}

// The origins of a dataset whose stains separated into more than one: their
// regions, each stain's origin, and its trajectory in the origin's colour
// (red where at or above the break-up speed stays red).
void addOrigins(const pluginview::DatasetView& dataset, DatasetRecord& record)
{
    const originfit::OriginMixtureResult& mixture = dataset.origins();
    // Below two origins both lists stay empty, and writeStainsOf then treats all stains as one
    // group.
    if (!mixture.fitted || mixture.origins.size() < 2) return;
    for (size_t k = 0; k < mixture.origins.size(); ++k) {
        const originfit::OriginFitResult& fit = mixture.origins[k].fit;
        EllipsoidRecord region;
        region.centre = fit.position;
        for (int a = 0; a < 3; ++a) {
            region.axes[a] = fit.axes[a];
            region.semiAxes[a] = fit.semiAxes[a];
        }
        region.colour = colours::originColour(k).colour;
        region.colour.a() = colours::kOriginRegionAlpha;
        // Added in the mixture's order, so region k is the origin that the assignment calls k.
        record.originRegions.push_back(region);
    }
    // Starting at -1 leaves stains past the end of the assignment without an origin: three stains
    // with assignment {1, 0} give {1, 0, -1}.
    record.stainOrigins.assign(record.stains.size(), -1);
    for (size_t i = 0; i < record.stainOrigins.size() && i < mixture.assignment.size(); ++i) {
        const int origin = mixture.assignment[i];
        record.stainOrigins[i] = origin;
        // A stain without an origin keeps its trajectory's own colours.
        if (origin < 0 || i >= record.trajectories.size()) continue;
        // Red where at or above the break-up speed stays red.
        for (osg::Vec4f& colour : record.trajectories[i].colours)
            if (colour != flight::kBreakUpColor) colour = colours::originColour(static_cast<size_t>(origin)).colour;
    }
}

} // namespace

std::vector<DatasetRecord> sceneRecords(const pluginview::PluginView& plugin,
                                        const std::vector<std::optional<osg::Vec3d>>& trueSources)
{
    std::vector<DatasetRecord> records;
    for (const pluginview::DatasetView& dataset : plugin.datasets()) {
        // Each pass adds one record, so this is the dataset's place in load order, and with it the
        // entry of trueSources to read.
        const size_t index = records.size();
        DatasetRecord record;
        record.name = validUtf8(dataset.file());
        for (const pluginview::DropView drop : dataset.drops()) {
            record.trajectories.push_back(trajectoryOf(drop));
            record.stains.push_back(drop.position());
        }
        if (dataset.hasOriginMarker()) {
            record.hasMarker = true;
            record.marker.centre = dataset.originMarkerCentre();
            const double radius = dataset.originMarkerRadius();
            // The axes keep their defaults along x, y and z; equal semi-axes make the ellipsoid a
            // sphere.
            for (double& semiAxis : record.marker.semiAxes) semiAxis = radius;
            record.marker.colour = dataset.originMarkerColour();
        }
        const originfit::OriginFitResult& fit = dataset.fit();
        if (fit.fitted) {
            record.hasRegion = true;
            record.region.centre = fit.position;
            for (int k = 0; k < 3; ++k) {
                record.region.axes[k] = fit.axes[k];
                record.region.semiAxes[k] = fit.semiAxes[k];
            }
            record.region.colour = colours::kFitRegion;
            std::vector<originfit::SpeedProfilePoint> profile = speedProfileOf(dataset);
            // writeSpeedProfile joins the points in list order, so unsorted speeds would make its
            // line run back and forth.
            std::sort(profile.begin(), profile.end(),
                      [](const auto& a, const auto& b) { return a.launchSpeed < b.launchSpeed; });
            for (const originfit::SpeedProfilePoint& point : profile)
                if (point.fitted) record.speedProfile.push_back(point.position);
        }
        addOrigins(dataset, record);
        const StraightLineEstimate straightLine = straightLineEstimateOf(dataset);
        // The position is copied even when none was found, so readers must test hasStraightLine
        // first.
        record.hasStraightLine = straightLine.found;
        record.straightLine = straightLine.position;
        if (index < trueSources.size() && trueSources[index]) {
            record.hasTrueSource = true;
            record.trueSource = *trueSources[index];
        }
        records.push_back(record);
    }
    return records;
}

} // namespace headless
