// The "minError" search with its candidate speeds tried side by side on four
// threads ends exactly as the search one candidate after the other: the
// progress the host is told after every candidate, the estimate, the
// sliders, and every drop's velocity, offset, pair count and trajectory,
// bit for bit.
#include "origin/SearchProgress.h"
#include "tests/support/PluginFixture.h"
#include "tests/support/SameBits.h"
#include "tools/stainsim/PatternSimulator.h"
#include "tools/stainsim/StainFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::sameBits;

// The hook is a plain function with an untyped context, so the context must be the address of a
// vector of progress records.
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

// Copies the values out of the dataset, trajectory points included, so that nothing done later,
// such as the second search, can alter the end already taken.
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

// One generated pattern and how it is searched. The extension goes into the file name, and the
// pairing is set on the plug-in's button before either file is opened.
struct BatchCase {
    const char* name;
    const char* extension;
    bool allToAll;
    unsigned seed;
};

// GoogleTest finds this by its name and prints the case's name in failures instead of its raw
// bytes.
void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class CandidateBatch : public testsupport::PluginFixture, public ::testing::WithParamInterface<BatchCase> {
protected:
    // Runs one whole search on a dataset of its own: sets the lanes, writes the stains under a
    // separate file name, opens the file and presses the button. The checks here are EXPECT
    // because the fatal ASSERT macros cannot be used in a function that returns a value. If no
    // dataset opens, the end comes back empty and the test stops at its count of progress records.
    SearchEnd search(int lanes, const std::string& name, const std::vector<stainsim::Stain>& stains)
    {
        plugin->workerPool = std::make_unique<WorkerPool>(lanes);
        const std::string path = scratch.pathOf(name + GetParam().extension);
        EXPECT_TRUE(stainsim::writeStainFile(path, stains));
        Gorix* dataset = open(path);
        EXPECT_NE(dataset, nullptr);
        if (!dataset) return {};
        std::vector<OriginSearchProgress> progress;
        plugin->searchProgressHook = keepProgress;
        plugin->searchProgressContext = &progress;
        userPresses(dataset->minErrorButton);
        // The progress list is local to this function, so the hook must be cleared before it goes
        // out of scope.
        plugin->searchProgressHook = nullptr;
        return endOf(*dataset, progress);
    }
};

// Both searches start from the same simulated stains and differ only in the lanes and the file
// name, so a difference in their ends comes from how the candidates were shared out.
TEST_P(CandidateBatch, EndsAsTheSearchOneCandidateAfterTheOther)
{
    const BatchCase& c = GetParam();
    userSets(plugin->allToAllButton, c.allToAll ? "on" : "off");
    const std::vector<stainsim::Stain> stains = stainsim::simulatePattern(stainsim::wallAndFloorPattern(18, c.seed));
    const SearchEnd alone = search(1, "alone", stains);
    const SearchEnd shared = search(4, "shared", stains);

    // The fixed count keeps the comparison from passing on two empty lists, and the equal sizes
    // make the shared index below valid. It has to be updated if the number of candidates the
    // search reports changes.
    ASSERT_EQ(alone.progress.size(), 361u);
    ASSERT_EQ(shared.progress.size(), alone.progress.size());
    for (size_t k = 0; k < alone.progress.size(); ++k) {
        const OriginSearchProgress& a = alone.progress[k];
        const OriginSearchProgress& b = shared.progress[k];
        // Fatal, so the output names the first candidate that differs, counted from 1, instead of
        // repeating the failure for those after it.
        ASSERT_TRUE(a.candidate == b.candidate && sameBits(a.speed, b.speed) && a.found == b.found &&
                    sameBits(a.bestSpeed, b.bestSpeed) && sameBits(a.bestDeviation, b.bestDeviation))
            << "candidate " << k + 1;
    }
    EXPECT_TRUE(sameBits(shared.origin, alone.origin));
    EXPECT_TRUE(sameBits(shared.standardDeviation, alone.standardDeviation));
    EXPECT_EQ(shared.label, alone.label);
    EXPECT_TRUE(sameBits(shared.velocity, alone.velocity));
    EXPECT_TRUE(sameBits(shared.originVelocityMin, alone.originVelocityMin));
    EXPECT_TRUE(sameBits(shared.originVelocityMax, alone.originVelocityMax));
    // This one size check covers the offsets, pair counts and trajectories too, since endOf adds
    // one entry to each list per drop.
    ASSERT_EQ(shared.velocities.size(), alone.velocities.size());
    for (size_t d = 0; d < alone.velocities.size(); ++d) {
        EXPECT_TRUE(sameBits(shared.velocities[d], alone.velocities[d])) << "drop " << d;
        EXPECT_TRUE(sameBits(shared.offsets[d], alone.offsets[d])) << "drop " << d;
        EXPECT_EQ(shared.pairsMet[d], alone.pairsMet[d]) << "drop " << d;
        // The sizes are compared first, so memcmp runs only when both lists hold the number of
        // bytes it reads.
        EXPECT_TRUE(shared.trajectories[d].size() == alone.trajectories[d].size() &&
                    std::memcmp(shared.trajectories[d].data(), alone.trajectories[d].data(),
                                alone.trajectories[d].size() * sizeof(osg::Vec3f)) == 0)
            << "trajectory of drop " << d;
    }
}

// Each format is searched with all pairs, and .nfix and .gorixdxf also side against side; every
// case has its own seed and so its own pattern.
const BatchCase kBatchCases[] = {
    {"NfixAllToAll", ".nfix", true, 21},   {"NfixSides", ".nfix", false, 22},
    {"NfiAllToAll", ".nfi", true, 23},     {"DxfAllToAll", ".gorixdxf", true, 24},
    {"DxfSides", ".gorixdxf", false, 25},
};
// The case name becomes part of the test's name, so it must be unique here and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Patterns, CandidateBatch, ::testing::ValuesIn(kBatchCases),
                         [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

} // namespace
