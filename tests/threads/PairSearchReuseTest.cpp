// Reusing pair-search results across events changes nothing: two datasets of
// the same pattern, one reusing (whole results, and searches resumed where a
// trajectory got longer or shorter) and one searching every pair afresh,
// take the same random sequence of panel and global events and agree bit for
// bit after every one — origin, spread, label and every trajectory point — on
// one thread and on four.
#include "tests/support/PluginFixture.h"
#include "tests/support/EstimateDifferences.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct ReuseCase {
    const char* name;
    const char* extension;
    int lanes;
    unsigned seed;
};

void PrintTo(const ReuseCase& c, std::ostream* out) { *out << c.name; }

// Every difference between the two datasets' results, as text.
std::string differences(const Gorix& reusing, const Gorix& searching)
{
    std::string found = testsupport::estimateDifferences(reusing, searching);
    for (size_t k = 0; k < reusing.drops.size(); ++k) {
        const osg::Vec3Array& a = *reusing.drops[k]->points;
        const osg::Vec3Array& b = *searching.drops[k]->points;
        if (a.size() != b.size() || (!a.empty() && std::memcmp(&a.front(), &b.front(), a.size() * sizeof(a[0])) != 0))
            found += " trajectory of drop " + std::to_string(k);
    }
    return found;
}

class PairSearchReuse : public testsupport::PluginFixture, public ::testing::WithParamInterface<ReuseCase> {
protected:
    // One event, delivered to both datasets' panels or to the global tab.
    void randomEvent(std::mt19937& random, Gorix& reusing, Gorix& searching, std::string& what)
    {
        const auto pick = [&](std::initializer_list<const char*> values) {
            std::uniform_int_distribution<size_t> index(0, values.size() - 1);
            return std::string(*(values.begin() + index(random)));
        };
        // `control` names the same control on either panel.
        const auto onPanels = [&](auto control, const std::string& value) {
            what = control(reusing)->getName() + "=" + value;
            userSets(control(reusing), value);
            userSets(control(searching), value);
        };
        const auto global = [&](velmora::mvTUIElement* control, const std::string& value) {
            what = control->getName() + "=" + value;
            userSets(control, value);
        };
        const bool kappa = reusing.velocitySliderCarriesKappa;
        switch (std::uniform_int_distribution<int>(0, 11)(random)) {
        case 0: case 1: case 2: // the slider an analyst drags most, often back and forth; short
                                // lengths end trajectories inside the descents
            onPanels([](Gorix& g) { return g.lengthSlider; },
                     pick({"0.6", "1", "1.2", "1.8", "2", "2.05", "2.1", "3"}));
            return;
        case 3:
            onPanels([](Gorix& g) { return g.velocitySlider; },
                     kappa ? pick({"0.12", "0.15", "0.18"}) : pick({"5", "6", "6.5"}));
            return;
        case 4: {
            const velmora::mvTUIFloatSlider& slider = *reusing.originVelocitySlider;
            const float fraction = std::uniform_real_distribution<float>(0.2f, 0.6f)(random);
            onPanels([](Gorix& g) { return g.originVelocitySlider; },
                     std::to_string(slider.getMin() + fraction * (slider.getMax() - slider.getMin())));
            return;
        }
        case 5:
            onPanels([](Gorix& g) { return g.viscosityEdit; },
                     pick({"0.004", "0.005"}));
            return;
        case 6: case 7: global(plugin->angleEdit, pick({"10", "15", "20", "30"})); return;
        case 8: global(plugin->allToAllButton, pick({"on", "on", "off"})); return;
        case 9: global(plugin->ignoreUpwardButton, pick({"off", "off", "on"})); return;
        case 10: global(plugin->airResistanceButton, pick({"on", "on", "off"})); return;
        default: global(plugin->originVelocityEdit, pick({"9", "12"})); return;
        }
    }
};

TEST_P(PairSearchReuse, RandomEventSequencesGiveTheSameBitsWithAndWithoutReuse)
{
    const ReuseCase& c = GetParam();
    plugin->workerPool = std::make_unique<WorkerPool>(c.lanes);
    const std::vector<stainsim::Stain> stains = stainsim::simulatePattern(stainsim::twoWallPattern(24, c.seed));
    const std::string first = scratch.pathOf(std::string("reusing") + c.extension);
    const std::string second = scratch.pathOf(std::string("searching") + c.extension);
    ASSERT_TRUE(stainsim::writeStainFile(first, stains));
    ASSERT_TRUE(stainsim::writeStainFile(second, stains));
    Gorix* reusing = open(first);
    Gorix* searching = open(second);
    ASSERT_TRUE(reusing && searching);
    ASSERT_FALSE(reusing->drops.empty());
    searching->reusePairSearches = false;

    std::mt19937 random(c.seed);
    size_t reused = 0;
    size_t resumed = 0;
    std::string history;
    for (int event = 0; event < 80; ++event) {
        std::string what;
        if (event == 40) {
            // One origin-speed search: every trajectory new at every candidate.
            what = "minError";
            userPresses(reusing->minErrorButton);
            userPresses(searching->minErrorButton);
        } else {
            randomEvent(random, *reusing, *searching, what);
        }
        if (HasFatalFailure()) return;
        history += " " + what;
        reused += reusing->reusedPairSearches();
        resumed += reusing->resumedPairSearches();
        const std::string found = differences(*reusing, *searching);
        ASSERT_TRUE(found.empty()) << "after event " << event << " (" << what << "):" << found << "\nevents:" << history;
        ASSERT_EQ(searching->reusedPairSearches(), 0u);
    }
    EXPECT_GT(reused, 0u) << "no event reused a pair: the sequence tests nothing";
    EXPECT_GT(resumed, 0u) << "no event resumed a search: the sequence tests no resumed walk";
}

const ReuseCase kCases[] = {
    {"NfixOneThread", ".nfix", 1, 11}, {"NfixFourThreads", ".nfix", 4, 12}, {"NfiOneThread", ".nfi", 1, 13},
    {"NfiFourThreads", ".nfi", 4, 14},  {"DxfOneThread", ".gorixdxf", 1, 15}, {"DxfFourThreads", ".gorixdxf", 4, 16},
};
INSTANTIATE_TEST_SUITE_P(Sequences, PairSearchReuse, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReuseCase>& info) { return std::string(info.param.name); });

} // namespace
