// An estimate whose points do not fit in its budget searches the rows past
// the kept ones again for the deviation; its results are those of one pass
// over all points, bit for bit: origin, deviation, label, the pairs each drop
// met and the fit that starts from them, for generated patterns of every
// format, both pairings, one and four lanes, with and without reuse of the
// last estimate's searches.
#include "tests/support/PluginFixture.h"
#include "tests/support/EstimateDifferences.h"
#include "tools/stainsim/PatternSimulator.h"
#include "tools/stainsim/StainFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct BudgetCase {
    const char* name;
    stainsim::PatternSettings (*pattern)(int dropCount, unsigned seed);
    const char* extension;
    bool allToAll;
    int lanes;
    // Points kept, as a share of the estimate's points: 0 keeps none, 1 all.
    double keptShare;
    int drops = 30;
};

// Every difference between the two datasets' estimates and fits, as text.
std::string differences(const Gorix& onePass, const Gorix& twoPasses)
{
    std::string found = testsupport::estimateDifferences(onePass, twoPasses);
    if (onePass.fit.label->getLabel() != twoPasses.fit.label->getLabel()) found += " fit";
    for (size_t k = 0; k < onePass.drops.size(); ++k)
        if (onePass.drops[k]->pairsMet != twoPasses.drops[k]->pairsMet) found += " pairsMet of drop " + std::to_string(k);
    return found;
}

// The points of an estimate: the count of its label.
size_t pointsOf(const Gorix& dataset)
{
    const std::string label = dataset.originLabel->getLabel();
    const size_t at = label.find("numIntersections:");
    return at == std::string::npos ? 0 : std::stoul(label.substr(at + std::strlen("numIntersections:")));
}

class EstimatePointBudget : public testsupport::PluginFixture, public ::testing::WithParamInterface<BudgetCase> {
protected:
    // The same pattern loaded twice; the second dataset's estimates keep
    // `keptShare` of the first one's points.
    void load(const BudgetCase& c, unsigned seed, Gorix*& onePass, Gorix*& twoPasses)
    {
        const std::vector<stainsim::Stain> stains = stainsim::simulatePattern(c.pattern(c.drops, seed));
        const std::string first = scratch.pathOf(std::string("one-pass") + c.extension);
        const std::string second = scratch.pathOf(std::string("two-passes") + c.extension);
        ASSERT_TRUE(stainsim::writeStainFile(first, stains));
        ASSERT_TRUE(stainsim::writeStainFile(second, stains));
        onePass = open(first);
        twoPasses = open(second);
        ASSERT_TRUE(onePass && twoPasses);
        const size_t points = pointsOf(*onePass);
        ASSERT_GT(points, 10u) << "the pattern gives too few points to split";
        if (c.keptShare < 1.0)
            twoPasses->estimatePointBudget = static_cast<size_t>(c.keptShare * static_cast<double>(points));
    }
};

TEST_P(EstimatePointBudget, RowsSearchedAgainGiveTheBitsOfOnePass)
{
    const BudgetCase& c = GetParam();
    plugin->workerPool = std::make_unique<WorkerPool>(c.lanes);
    userSets(plugin->allToAllButton, c.allToAll ? "on" : "off");
    Gorix* onePass = nullptr;
    Gorix* twoPasses = nullptr;
    load(c, 7, onePass, twoPasses);
    if (HasFatalFailure()) return;

    // Each event recomputes the estimate and the fit; the second length
    // change takes pairs from the estimate before when reuse is on.
    for (const char* length : {"1.8", "2.05", "2.1"}) {
        userSets(onePass->lengthSlider, length);
        userSets(twoPasses->lengthSlider, length);
        EXPECT_FALSE(onePass->estimateSearchedTwice()) << "the default budget did not hold a small pattern";
        EXPECT_EQ(twoPasses->estimateSearchedTwice(), pointsOf(*twoPasses) > twoPasses->estimatePointBudget);
        if (c.keptShare < 0.9) {
            EXPECT_TRUE(twoPasses->estimateSearchedTwice()) << "length " << length;
        }
        const std::string found = differences(*onePass, *twoPasses);
        EXPECT_TRUE(found.empty()) << "length " << length << ":" << found;
    }
    twoPasses->reusePairSearches = false;
    userSets(twoPasses->lengthSlider, "2");
    userSets(onePass->lengthSlider, "2");
    const std::string found = differences(*onePass, *twoPasses);
    EXPECT_TRUE(found.empty()) << "every pair searched afresh:" << found;
}

const BudgetCase kCases[] = {
    {"NfixNothingKept", stainsim::oneWallPattern, ".nfix", true, 1, 0.0},
    {"NfixHalfKeptFourLanes", stainsim::oneWallPattern, ".nfix", true, 4, 0.5},
    {"NfixNearlyAllKept", stainsim::twoWallPattern, ".nfix", true, 4, 0.95},
    {"NfixEverythingKept", stainsim::oneWallPattern, ".nfix", true, 4, 1.0},
    {"NfiSidesNothingKept", stainsim::twoWallPattern, ".nfi", false, 4, 0.0},
    {"NfiSidesThirdKept", stainsim::wallAndFloorPattern, ".nfi", false, 1, 0.3},
    {"DxfThirdKeptFourLanes", stainsim::twoWallPattern, ".gorixdxf", true, 4, 0.3},
    {"DxfSidesHalfKept", stainsim::oneWallPattern, ".gorixdxf", false, 4, 0.5},
    // Rows searched in tiles, several column ranges a row.
    {"NfixTiledHalfKeptFourLanes", stainsim::twoWallPattern, ".nfix", true, 4, 0.5, 300},
};
INSTANTIATE_TEST_SUITE_P(Patterns, EstimatePointBudget, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

} // namespace
