// The "minError" search with its candidate speeds tried side by side (on the
// host's thread alone or on four threads, skipping the candidates that cannot
// win or not) ends exactly as the search one candidate after the other: the
// progress the host is told after every candidate, the estimate, the
// sliders, and every drop's velocity, offset, pair count and trajectory,
// bit for bit.
#include "origin/estimate/SearchProgress.h"
#include "tests/support/PluginFixture.h"
#include "tests/support/SameBits.h"
#include "tests/support/StainText.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::sameBits;

void keepProgress(const OriginSearchProgress& progress, void* context)
{
    static_cast<std::vector<OriginSearchProgress>*>(context)->push_back(progress);
}

// Everything a search leaves behind that the two ways of running it must
// agree on, as text where it is not compared bit for bit.
struct SearchEnd {
    std::vector<OriginSearchProgress> progress;
    osg::Vec3f origin;
    double standardDeviation = 0.0;
    std::string label;
    float velocity = 0.0f;
    float originVelocityMin = 0.0f;
    float originVelocityMax = 0.0f;
    std::vector<osg::Vec3f> velocities;
    std::vector<float> offsets;
    std::vector<int> pairsMet;
    std::vector<std::vector<osg::Vec3f>> trajectories;
};

SearchEnd endOf(const Gorix& dataset, std::vector<OriginSearchProgress> progress)
{
    SearchEnd end;
    end.progress = std::move(progress);
    end.origin = dataset.origin;
    end.standardDeviation = dataset.standardDeviation;
    end.label = dataset.originLabel->getLabel();
    end.velocity = dataset.velocitySlider->getValue();
    end.originVelocityMin = dataset.originVelocitySlider->getMin();
    end.originVelocityMax = dataset.originVelocitySlider->getMax();
    for (const Drop* drop : dataset.drops) {
        end.velocities.push_back(drop->velocity);
        end.offsets.push_back(drop->originSpeedOffset);
        end.pairsMet.push_back(drop->pairsMet);
        end.trajectories.emplace_back(drop->points->begin(), drop->points->end());
    }
    return end;
}

// How a case's stains are made.
enum class Stains {
    WallAndFloor, // stainsim's wall and floor, 18 drops
    OneWall,      // stainsim's one wall, 30 drops
    LowLines,     // six DXF lines low on the wall, a few points each
    TwoLines,     // two DXF lines: side against side one point or none, deviation 0 for every candidate
};

struct SearchCase {
    const char* name;
    const char* extension;
    bool allToAll;
    Stains stains;
    unsigned seed;
    float lengthLimit; // m; 0 leaves the slider's 2 m
    bool skips;        // some candidate's searches are skipped
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

std::string lowLines()
{
    std::string text;
    for (int k = 0; k < 6; ++k) {
        const osg::Vec3f stain(0.0f, 0.1f * static_cast<float>(k), 0.05f);
        text += testsupport::dxfPolyline(stain + osg::Vec3f(0.1f, 0.02f * static_cast<float>(k - 3), 0.05f), stain);
    }
    return text;
}

std::string twoLines()
{
    return testsupport::dxfPolyline({0.1f, -0.05f, 1.25f}, {0.0f, -0.3f, 1.1f}) +
           testsupport::dxfPolyline({0.1f, 0.05f, 1.25f}, {0.0f, 0.3f, 1.1f});
}

// One way of running the search: its lanes, and whether it skips the
// candidates that cannot win.
struct SearchMode {
    int lanes;
    bool prunes;
};

class CandidateSearch : public testsupport::PluginFixture, public ::testing::WithParamInterface<SearchCase> {
protected:
    SearchEnd search(SearchMode mode, const std::string& name)
    {
        const SearchCase& c = GetParam();
        plugin->workerPool = std::make_unique<WorkerPool>(mode.lanes);
        const std::string path = scratch.pathOf(name + c.extension);
        switch (c.stains) {
        case Stains::WallAndFloor:
            EXPECT_TRUE(stainsim::writeStainFile(path, stainsim::simulatePattern(stainsim::wallAndFloorPattern(18, c.seed))));
            break;
        case Stains::OneWall:
            EXPECT_TRUE(stainsim::writeStainFile(path, stainsim::simulatePattern(stainsim::oneWallPattern(30, c.seed))));
            break;
        case Stains::LowLines: scratch.write(name + c.extension, lowLines()); break;
        case Stains::TwoLines: scratch.write(name + c.extension, twoLines()); break;
        }
        Gorix* dataset = open(path);
        EXPECT_NE(dataset, nullptr);
        if (!dataset) return {};
        dataset->prunesCandidates = mode.prunes;
        if (c.lengthLimit > 0.0f) dataset->lengthSlider->setValue(c.lengthLimit);
        std::vector<OriginSearchProgress> progress;
        plugin->searchProgressHook = keepProgress;
        plugin->searchProgressContext = &progress;
        userPresses(dataset->minErrorButton);
        plugin->searchProgressHook = nullptr;
        skippedPairs = dataset->skippedCandidatePairs();
        return endOf(*dataset, progress);
    }

    size_t skippedPairs = 0; // of the last search
};

class CandidateSkipping : public testsupport::PluginFixture {};

void expectSameEnd(const SearchEnd& alone, const SearchEnd& other)
{
    ASSERT_EQ(alone.progress.size(), 361u);
    ASSERT_EQ(other.progress.size(), alone.progress.size());
    for (size_t k = 0; k < alone.progress.size(); ++k) {
        const OriginSearchProgress& a = alone.progress[k];
        const OriginSearchProgress& b = other.progress[k];
        ASSERT_TRUE(a.candidate == b.candidate && sameBits(a.speed, b.speed) && a.found == b.found &&
                    sameBits(a.bestSpeed, b.bestSpeed) && sameBits(a.bestDeviation, b.bestDeviation))
            << "candidate " << k + 1;
    }
    EXPECT_TRUE(sameBits(other.origin, alone.origin));
    EXPECT_TRUE(sameBits(other.standardDeviation, alone.standardDeviation));
    EXPECT_EQ(other.label, alone.label);
    EXPECT_TRUE(sameBits(other.velocity, alone.velocity));
    EXPECT_TRUE(sameBits(other.originVelocityMin, alone.originVelocityMin));
    EXPECT_TRUE(sameBits(other.originVelocityMax, alone.originVelocityMax));
    ASSERT_EQ(other.velocities.size(), alone.velocities.size());
    for (size_t d = 0; d < alone.velocities.size(); ++d) {
        EXPECT_TRUE(sameBits(other.velocities[d], alone.velocities[d])) << "drop " << d;
        EXPECT_TRUE(sameBits(other.offsets[d], alone.offsets[d])) << "drop " << d;
        EXPECT_EQ(other.pairsMet[d], alone.pairsMet[d]) << "drop " << d;
        EXPECT_TRUE(other.trajectories[d].size() == alone.trajectories[d].size() &&
                    std::memcmp(other.trajectories[d].data(), alone.trajectories[d].data(),
                                alone.trajectories[d].size() * sizeof(osg::Vec3f)) == 0)
            << "trajectory of drop " << d;
    }
}

TEST_P(CandidateSearch, EndsAsTheSearchOneCandidateAfterTheOther)
{
    userSets(plugin->allToAllButton, GetParam().allToAll ? "on" : "off");
    const SearchEnd alone = search({1, false}, "alone");
    const SearchMode modes[] = {{1, true}, {4, false}, {4, true}};
    for (const SearchMode& mode : modes) {
        SCOPED_TRACE(::testing::Message() << mode.lanes << " lanes, " << (mode.prunes ? "skipping" : "searching all"));
        expectSameEnd(alone, search(mode, std::string("lanes") + std::to_string(mode.lanes) + (mode.prunes ? "p" : "")));
        if (!mode.prunes) {
            EXPECT_EQ(skippedPairs, 0u);
        } else if (GetParam().skips) {
            EXPECT_GT(skippedPairs, 0u) << "the case skips no search";
        }
    }
}

const SearchCase kSearchCases[] = {
    {"NfixAllToAll", ".nfix", true, Stains::WallAndFloor, 21, 0.0f, true},
    {"NfixSides", ".nfix", false, Stains::WallAndFloor, 22, 0.0f, true},
    {"NfiAllToAll", ".nfi", true, Stains::WallAndFloor, 23, 0.0f, true},
    {"DxfAllToAll", ".gorixdxf", true, Stains::WallAndFloor, 24, 0.0f, true},
    {"DxfSides", ".gorixdxf", false, Stains::WallAndFloor, 25, 0.0f, true},
    {"DxfOneWall", ".gorixdxf", true, Stains::OneWall, 1, 0.0f, true},
    // Short lines, whose estimate hardly changes with the speed.
    {"DxfFlat", ".gorixdxf", true, Stains::OneWall, 2, 0.1f, true},
    {"LowLines", ".gorixdxf", true, Stains::LowLines, 0, 0.0f, true},
    // Most candidates find no point; those that find one tie at 0 and are
    // skipped, having one row only.
    {"TiesAtZero", ".gorixdxf", false, Stains::TwoLines, 0, 0.0f, false},
};
INSTANTIATE_TEST_SUITE_P(Patterns, CandidateSearch, ::testing::ValuesIn(kSearchCases),
                         [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// On the host's thread alone the candidates take the skipping path only
// while one candidate's points fit in the estimate's budget (a lane keeps
// them all); past it they go one by one through the estimate as before.
TEST_F(CandidateSkipping, OneLaneSearchesOneByOneWhenTheCandidatePointsPassTheBudget)
{
    plugin->workerPool = std::make_unique<WorkerPool>(1);
    const std::string path = scratch.pathOf("budget.gorixdxf");
    ASSERT_TRUE(stainsim::writeStainFile(path, stainsim::simulatePattern(stainsim::oneWallPattern(12, 3))));
    Gorix* dataset = open(path);
    ASSERT_NE(dataset, nullptr);
    dataset->estimatePointBudget = 12 * 11 - 1;
    userPresses(dataset->minErrorButton);
    EXPECT_EQ(dataset->candidatePairs(), 0u) << "searched side by side past the budget";
    dataset->estimatePointBudget = 12 * 11;
    userPresses(dataset->minErrorButton);
    EXPECT_GT(dataset->candidatePairs(), 0u) << "one by one within the budget";
}

} // namespace
