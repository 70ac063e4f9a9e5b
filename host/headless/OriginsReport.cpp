/*
 * Runs the search for several origins in a dataset and reports the result as JSON, as a warning
 * and as colours and regions for a picture. separateOrigins comes first, after the single-origin
 * fit, because it fills dataset.origins, which the other functions only read. Without a fitted
 * result the JSON functions return null or an empty array, and the snapshot keeps the plain stain
 * colour.
 */
#include "host/headless/OriginsReport.h"

#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "host/headless/FitReport.h"
#include "host/headless/PictureColours.h"
#include "origin/OriginFitText.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace headless {
namespace {

// The numbers in `drops` are positions in dataset.drops; at() throws on one outside it, so they
// must stem from the dataset's present drops.
nlohmann::json fileLinesOf(const Gorix& dataset, const std::vector<int>& drops)
{
    nlohmann::json lines = nlohmann::json::array();
    for (int i : drops) lines.push_back(dataset.drops.at(static_cast<size_t>(i))->fileLine);
    return lines;
}

} // namespace

// Needs the finished single-origin fit, whose drops and noise it passes on. The old result is
// cleared before the early return, so that a dataset without a fit does not keep origins from an
// earlier run.
void separateOrigins(Gorix& dataset, const originfit::MixtureOptions& options, WorkerPool* pool)
{
    dataset.origins = originfit::OriginMixtureResult();
    const originfit::OriginFitResult& single = dataset.fit.result;
    if (!single.fitted) return;
    dataset.origins = originfit::fitOriginMixture(single.basis.drops, single, single.basis.noise, options, pool);
    if (dataset.fit.label) dataset.fit.label->setLabel(originMixtureLabelText(dataset.origins, single).c_str());
}

nlohmann::json originsJson(const Gorix& dataset)
{
    nlohmann::json origins = nlohmann::json::array();
    if (!dataset.origins.fitted) return origins;
    for (const originfit::MixtureOrigin& origin : dataset.origins.origins) {
        nlohmann::json entry = fitJson(origin.fit);
        entry["stains"] = fileLinesOf(dataset, origin.drops);
        // Without a fitted launch the key is absent, not null.
        if (origin.fit.launch.fitted) entry["speedScale"] = origin.fit.launch.speed;
        origins.push_back(entry);
    }
    return origins;
}

nlohmann::json originSearchJson(const Gorix& dataset)
{
    const originfit::OriginMixtureResult& mixture = dataset.origins;
    if (!mixture.fitted) return nullptr;
    nlohmann::json candidates = nlohmann::json::array();
    for (const originfit::MixtureCandidate& c : mixture.candidates)
        candidates.push_back({{"origins", c.origins},
                              {"supported", c.supported},
                              {"cost", c.cost},
                              {"unknowns", c.unknowns},
                              {"criterion", c.criterion}});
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

// content.stains must already be filled, dataset by dataset in drop order, since colours match
// stains by position and are handed over only when the counts agree. For example, a dataset with
// two origins and assignment 0, 1, -1, then one with a single origin and two drops, give origin 0,
// origin 1 and three times kStain, with `most` at 2.
void addOriginsToSnapshot(const std::list<Gorix*>& datasets, SnapshotContent& content)
{
    std::vector<osg::Vec4f> stainColours;
    size_t most = 0;
    for (const Gorix* dataset : datasets) {
        const originfit::OriginMixtureResult& mixture = dataset->origins;
        const bool several = mixture.fitted && mixture.origins.size() > 1;
        for (size_t i = 0; i < dataset->drops.size(); ++i) {
            const int origin = several && i < mixture.assignment.size() ? mixture.assignment[i] : -1;
            stainColours.push_back(origin < 0 ? colours::kStain : colours::originColour(static_cast<size_t>(origin)).colour);
        }
        if (!several) continue;
        most = std::max(most, mixture.origins.size());
        for (size_t k = 0; k < mixture.origins.size(); ++k) {
            const originfit::OriginFitResult& fit = mixture.origins[k].fit;
            SnapshotRegion region;
            region.centre = fit.position;
            for (int a = 0; a < 3; ++a) {
                region.axes[a] = fit.axes[a];
                region.semiAxes[a] = fit.semiAxes[a];
            }
            // k restarts at 0 for each dataset, so a region matches its own stains' colour, and
            // datasets share colours.
            region.colour = colours::originColour(k).colour;
            content.regions.push_back(region);
        }
    }
    content.origins = most;
    if (most > 1 && stainColours.size() == content.stains.size()) content.stainColours = std::move(stainColours);
}

nlohmann::json originsWarning(const Gorix& dataset)
{
    const originfit::OriginMixtureResult& mixture = dataset.origins;
    if (!mixture.fitted || mixture.separation != originfit::Separation::unclear) return nullptr;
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

// The number counts from 0 and is the one that picks the stain's colour in addOriginsToSnapshot. A
// negative assignment, a stain of no origin, gives null.
nlohmann::json stainOriginJson(const Gorix& dataset, size_t index)
{
    const std::vector<int>& assignment = dataset.origins.assignment;
    if (!dataset.origins.fitted || index >= assignment.size() || assignment[index] < 0) return nullptr;
    return assignment[index];
}

} // namespace headless
