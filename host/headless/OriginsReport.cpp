#include "host/headless/OriginsReport.h"

#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "host/headless/FitReport.h"
#include "origin/OriginFitText.h"

#include <nlohmann/json.hpp>

namespace headless {
namespace {

nlohmann::json fileLinesOf(const Gorix& dataset, const std::vector<int>& drops)
{
    nlohmann::json lines = nlohmann::json::array();
    for (int i : drops) lines.push_back(dataset.drops.at(static_cast<size_t>(i))->fileLine);
    return lines;
}

} // namespace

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

nlohmann::json stainOriginJson(const Gorix& dataset, size_t index)
{
    const std::vector<int>& assignment = dataset.origins.assignment;
    if (!dataset.origins.fitted || index >= assignment.size() || assignment[index] < 0) return nullptr;
    return assignment[index];
}

} // namespace headless
