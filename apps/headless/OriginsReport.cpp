/*
 * Turns the origins a dataset's stains were separated into into JSON records for the report and
 * into coloured regions, trajectory pieces and stain colours for the snapshot. An origin's index
 * in the mixture ties these together: it is its place in the origins array, the value written for
 * each stain and the key to its colour. Drops are counted from 0 in the dataset's order, and an
 * assignment below 0 means that no origin holds the drop. The snapshot's stains must be filled in
 * before the origins are added, because the stain colours are taken over only when the two counts
 * agree.
 */
#include "apps/headless/OriginsReport.h"

#include "drop/Flight.h"
#include "apps/headless/FitReport.h"
#include "apps/headless/PictureColours.h"
#include "origin/fit/OriginFitText.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace headless {
namespace {

// The indices must be valid places in the dataset's drops. An empty list gives an empty array
// rather than null, because the value starts out as an array.
nlohmann::json fileLinesOf(const pluginview::DatasetView& dataset, const std::vector<int>& drops)
{
    const pluginview::DropRange all = dataset.drops();
    nlohmann::json lines = nlohmann::json::array();
    for (int i : drops) lines.push_back(all.at(static_cast<size_t>(i)).fileLine());
    return lines;
}

} // namespace

nlohmann::json originsJson(const pluginview::DatasetView& dataset)
{
    nlohmann::json origins = nlohmann::json::array();
    if (!dataset.origins().fitted) return origins;
    for (const originfit::MixtureOrigin& origin : dataset.origins().origins) {
        nlohmann::json entry = fitJson(origin.fit);
        entry["stains"] = fileLinesOf(dataset, origin.drops);
        // The key is left out, not set to null, where no common launch speed was fitted.
        if (origin.fit.launch.fitted) entry["speedScale"] = origin.fit.launch.speed;
        origins.push_back(entry);
    }
    return origins;
}

nlohmann::json originSearchJson(const pluginview::DatasetView& dataset)
{
    const originfit::OriginMixtureResult& mixture = dataset.origins();
    if (!mixture.fitted) return nullptr;
    nlohmann::json candidates = nlohmann::json::array();
    for (const originfit::MixtureCandidate& c : mixture.candidates)
        candidates.push_back({{"origins", c.origins},
                              {"supported", c.supported},
                              {"cost", c.cost},
                              {"unknowns", c.unknowns},
                              {"criterion", c.criterion}});
    // Both arms of "asked" are wrapped as JSON values because the conditional operator needs one
    // type for the number and the text.
    return {
        {"asked", mixture.askedOrigins > 0 ? nlohmann::json(mixture.askedOrigins) : nlohmann::json("auto")},
        {"separation", originfit::separationName(mixture.separation)},
        {"outliers", fileLinesOf(dataset, mixture.outliers)},
        {"ambiguousStains", mixture.ambiguousDrops},
        {"rounds", mixture.rounds},
        {"settled", mixture.settled},
        {"candidates", candidates},
    };
}

// The most trajectory points the snapshot redraws in the origins' colours:
// a large file's trajectories are drawn with every k-th point.
constexpr size_t kMostPathPoints = 200000;

// The trajectories of the dataset's stains that belong to an origin, each in
// its origin's colour where below the break-up speed.
void addOriginPaths(const pluginview::DatasetView& dataset, std::vector<SnapshotPath>& paths)
{
    size_t total = 0;
    for (const pluginview::DropView drop : dataset.drops()) total += drop.points() ? drop.points()->size() : 0;
    // Rounds the division up: 450000 points in all give a stride of 3, and up to 200000 give 1.
    // The total also counts drops that no origin holds. The lower bound of 1 keeps the stride
    // usable as a loop step when there are no points at all.
    const size_t stride = std::max<size_t>(1, (total + kMostPathPoints - 1) / kMostPathPoints);
    const std::vector<int>& assignment = dataset.origins().assignment;
    size_t i = 0;
    for (const pluginview::DropView drop : dataset.drops()) {
        const int origin = i < assignment.size() ? assignment[i] : -1;
        // Counted before the skip below, so that the index stays in step with the drops when one
        // of them is passed over.
        ++i;
        const osg::Vec3Array* trajectory = drop.points();
        const osg::Vec4Array* pointColors = drop.pointColors();
        if (origin < 0 || !trajectory || trajectory->size() < 2) continue;
        // The parts below the break-up speed: the scene's red above it stays in sight.
        SnapshotPath path;
        path.colour = colours::originColour(static_cast<size_t>(origin)).colour;
        const osg::Vec3Array& points = *trajectory;
        // A point without a colour counts as not red, so a trajectory with no colours is drawn
        // whole.
        const auto red = [&](size_t k) {
            return pointColors && k < pointColors->size() && (*pointColors)[k] == flight::kBreakUpColor;
        };
        // A single point makes no line and is dropped. Only the points are cleared, so the next
        // piece of the same trajectory keeps the colour.
        const auto endPath = [&]() {
            if (path.points.size() >= 2) paths.push_back(path);
            path.points.clear();
        };
        for (size_t k = 0; k < points.size(); k += stride) {
            if (red(k)) {
                endPath();
                continue;
            }
            path.points.push_back(points[k]);
        }
        // The loop reaches the last point only when its index is a multiple of the stride: of 10
        // points with a stride of 4 it visits 0, 4 and 8, and point 9 is added here so that the
        // path runs to its end.
        if ((points.size() - 1) % stride != 0 && !red(points.size() - 1)) path.points.push_back(points.back());
        endPath();
    }
}

void addOriginsToSnapshot(const std::vector<pluginview::DatasetView>& datasets, SnapshotContent& content)
{
    std::vector<osg::Vec4f> stainColours;
    size_t most = 0;
    for (const pluginview::DatasetView& dataset : datasets) {
        const originfit::OriginMixtureResult& mixture = dataset.origins();
        // A dataset with a single origin keeps the plain stain colour and adds neither regions nor
        // paths.
        const bool several = mixture.fitted && mixture.origins.size() > 1;
        for (size_t i = 0; i < dataset.drops().size(); ++i) {
            const int origin = several && i < mixture.assignment.size() ? mixture.assignment[i] : -1;
            stainColours.push_back(origin < 0 ? colours::kStain : colours::originColour(static_cast<size_t>(origin)).colour);
        }
        // Skips only after the dataset's stain colours are stored. The list runs across all
        // datasets, so leaving some out would shift the colours of those that follow.
        if (!several) continue;
        addOriginPaths(dataset, content.originPaths);
        most = std::max(most, mixture.origins.size());
        for (size_t k = 0; k < mixture.origins.size(); ++k) {
            const originfit::OriginFitResult& fit = mixture.origins[k].fit;
            SnapshotRegion region;
            region.centre = fit.position;
            for (int a = 0; a < 3; ++a) {
                region.axes[a] = fit.axes[a];
                region.semiAxes[a] = fit.semiAxes[a];
            }
            region.colour = colours::originColour(k).colour;
            content.regions.push_back(region);
        }
    }
    content.origins = most;
    // With no dataset of several origins, or with a count that differs from the stains held, the
    // snapshot's own stain colours stay as they were.
    if (most > 1 && stainColours.size() == content.stains.size()) content.stainColours = std::move(stainColours);
}

nlohmann::json originsWarning(const pluginview::DatasetView& dataset)
{
    const originfit::OriginMixtureResult& mixture = dataset.origins();
    if (!mixture.fitted || mixture.separation != originfit::Separation::unclear) return nullptr;
    // The number of origins tells the two unclear cases apart: several origins that share many
    // stains, or one origin that leaves many unexplained.
    const std::string text =
        mixture.origins.size() > 1
            ? std::to_string(mixture.ambiguousDrops) + " of the stains fit two of the " +
                  std::to_string(mixture.origins.size()) +
                  " origins found about equally well (more than one in five): the origins may be right, but which "
                  "stain belongs to which blow is not clear. Group the stains by hand before trusting any one region."
            : "One origin leaves more than a quarter of the stains unexplained, as a second blow would, but they do "
              "not form an origin of their own (too few of them, too close to the first, or too scattered). Group the "
              "stains by hand before trusting the region.";
    return {{"title", "More than one blow, not cleanly separated."}, {"text", text}};
}

nlohmann::json stainOriginJson(const pluginview::DatasetView& dataset, size_t index)
{
    const std::vector<int>& assignment = dataset.origins().assignment;
    // The index is checked against the length before the assignment is read. The first origin is
    // the number 0, which is distinct from null.
    if (!dataset.origins().fitted || index >= assignment.size() || assignment[index] < 0) return nullptr;
    return assignment[index];
}

} // namespace headless
