// An estimate whose points do not fit in its budget keeps the end cells of
// the leading rows' searches and makes their points again for the deviation
// (searches through the reuse of the last estimate's keep points, as they
// give no cells), and searches the rows past what it kept again; its results
// are those of one pass over all points, bit for bit: origin, deviation,
// label, the pairs each drop met and the fit that starts from them, for
// generated patterns of every format, both pairings, one and four lanes,
// with and without reuse, and every share of the rows kept.
#include "tests/support/PluginFixture.h"
#include "tests/support/EstimateDifferences.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The rows whose points an estimate without reuse makes again from their
// end cells: none, some (the others searched again), all.
enum class Remade { None, Some, All };

struct BudgetCase {
    const char* name;
    stainsim::PatternSettings (*pattern)(int dropCount, unsigned seed);
    const char* extension;
    bool allToAll;
    int lanes;
    // The budget, as a share of the room of the estimate's points: 0 keeps
    // nothing, 1 every point.
    double keptShare;
    Remade remade;
    int drops = 30;
    // Reuse of the last estimate's searches in the first events.
    bool reuse = true;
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

// The rows of the dataset's estimates.
size_t rowsOf(const Gorix& dataset, bool allToAll)
{
    return allToAll ? dataset.drops.size() : dataset.upperHalfDrops.size();
}

// Checks that the last estimate (without reuse) remade the rows `remade`
// says and searched the others again.
void expectRowsRemade(const Gorix& dataset, const BudgetCase& c, const char* event)
{
    const size_t rows = rowsOf(dataset, c.allToAll);
    const size_t remade = dataset.estimateRowsRemade();
    EXPECT_EQ(dataset.estimateSearchedTwice(), remade < rows && c.keptShare < 1.0) << event;
    switch (c.remade) {
    case Remade::None: EXPECT_EQ(remade, 0u) << event; break;
    case Remade::Some:
        EXPECT_GT(remade, 0u) << event;
        EXPECT_LT(remade, rows) << event;
        break;
    case Remade::All: EXPECT_EQ(remade, rows) << event; break;
    }
}

TEST_P(EstimatePointBudget, RowsRemadeOrSearchedAgainGiveTheBitsOfOnePass)
{
    const BudgetCase& c = GetParam();
    plugin->workerPool = std::make_unique<WorkerPool>(c.lanes);
    userSets(plugin->allToAllButton, c.allToAll ? "on" : "off");
    Gorix* onePass = nullptr;
    Gorix* twoPasses = nullptr;
    load(c, 7, onePass, twoPasses);
    if (HasFatalFailure()) return;
    twoPasses->reusePairSearches = c.reuse;

    // Each event recomputes the estimate and the fit; the second length
    // change takes pairs from the estimate before when reuse is on.
    for (const char* length : {"1.8", "2.05", "2.1"}) {
        userSets(onePass->lengthSlider, length);
        userSets(twoPasses->lengthSlider, length);
        EXPECT_FALSE(onePass->estimateSearchedTwice()) << "the default budget did not hold a small pattern";
        if (c.reuse) {
            // Points kept, none remade.
            EXPECT_EQ(twoPasses->estimateRowsRemade(), 0u);
            EXPECT_EQ(twoPasses->estimateSearchedTwice(), pointsOf(*twoPasses) > twoPasses->estimatePointBudget);
            if (c.keptShare < 0.9) {
                EXPECT_TRUE(twoPasses->estimateSearchedTwice()) << "length " << length;
            }
        } else {
            expectRowsRemade(*twoPasses, c, length);
        }
        const std::string found = differences(*onePass, *twoPasses);
        EXPECT_TRUE(found.empty()) << "length " << length << ":" << found;
    }
    twoPasses->reusePairSearches = false;
    userSets(twoPasses->lengthSlider, "2");
    userSets(onePass->lengthSlider, "2");
    expectRowsRemade(*twoPasses, c, "every pair searched afresh");
    const std::string found = differences(*onePass, *twoPasses);
    EXPECT_TRUE(found.empty()) << "every pair searched afresh:" << found;
}

// The end cells take about 13 bits a pair, a point 96: a budget of an
// eighth of the points' room or more holds the cells of every row.
const BudgetCase kCases[] = {
    {"NfixNothingKept", stainsim::oneWallPattern, ".nfix", true, 1, 0.0, Remade::None},
    {"NfixHalfKeptFourLanes", stainsim::oneWallPattern, ".nfix", true, 4, 0.5, Remade::All},
    {"NfixNearlyAllKept", stainsim::twoWallPattern, ".nfix", true, 4, 0.95, Remade::All},
    {"NfixEverythingKept", stainsim::oneWallPattern, ".nfix", true, 4, 1.0, Remade::None},
    {"NfiSidesNothingKept", stainsim::twoWallPattern, ".nfi", false, 4, 0.0, Remade::None},
    {"NfiSidesThirdKept", stainsim::wallAndFloorPattern, ".nfi", false, 1, 0.3, Remade::All},
    {"DxfThirdKeptFourLanes", stainsim::twoWallPattern, ".gorixdxf", true, 4, 0.3, Remade::All},
    {"DxfSidesHalfKept", stainsim::oneWallPattern, ".gorixdxf", false, 4, 0.5, Remade::All},
    // Rows searched in tiles, several column ranges a row.
    {"NfixTiledHalfKeptFourLanes", stainsim::twoWallPattern, ".nfix", true, 4, 0.5, Remade::All, 300},
    // Without reuse: the cells of the leading rows, the others searched again.
    {"NfixCellsOfSomeRows", stainsim::oneWallPattern, ".nfix", true, 1, 0.06, Remade::Some, 30, false},
    {"NfixCellsOfSomeRowsFourLanes", stainsim::twoWallPattern, ".nfix", true, 4, 0.06, Remade::Some, 30, false},
    {"NfiSidesCellsOfSomeRows", stainsim::wallAndFloorPattern, ".nfi", false, 4, 0.08, Remade::Some, 40, false},
    {"DxfSidesCellsOfEveryRow", stainsim::twoWallPattern, ".gorixdxf", false, 1, 0.3, Remade::All, 30, false},
    {"NfixTiledCellsOfSomeRowsFourLanes", stainsim::twoWallPattern, ".nfix", true, 4, 0.06, Remade::Some, 300, false},
    {"NfixTiledCellsOfEveryRow", stainsim::oneWallPattern, ".nfix", true, 4, 0.2, Remade::All, 300, false},
};
INSTANTIATE_TEST_SUITE_P(Patterns, EstimatePointBudget, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

} // namespace
