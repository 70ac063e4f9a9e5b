// A fit is kept when nothing it depended on changed, and keeping it gives
// the same bits as fitting again: the length limits each trace allows, and
// random sequences of changes to the fit's inputs and of panel events, each
// answered by a kept fit and by one computed again, compared bit for bit.
#include "tests/support/PluginFixture.h"

#include "tests/support/FitDifferences.h"

#include "dataset/FitDrops.h"
#include "drop/FitFlight.h"
#include "origin/fit/OriginFit.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::fitDifferences;

// Tests the choice between keeping and refitting at two levels: calls to fitOrigin with edited
// inputs, and control changes sent to open datasets. The fixture writes simulated stains to a
// scratch file and opens it. Two of the tests run a keeping chain beside a recomputing one, each
// fit receiving its own chain's previous result, so an error in a kept fit would carry into later
// events and show there. The remaining test edits one input at a time against a single base fit.
// The derived fixture adds the random control events.
class UnchangedFitTest : public testsupport::PluginFixture {
protected:
    // A failed write is recorded with EXPECT, since ASSERT cannot be used in a function that
    // returns a value. Opening is still attempted, so callers must check the returned pointer
    // before using it.
    Gorix* openPattern(const std::string& name, const stainsim::PatternSettings& pattern)
    {
        EXPECT_TRUE(stainsim::writeStainFile(scratch.pathOf(name), stainsim::simulatePattern(pattern)));
        return open(scratch.pathOf(name));
    }
};

// One change of the fit's inputs, drawn at random: every length limit, the
// start point, one drop's speed by its last bit, the noise, or nothing.
void changeInputs(std::mt19937& random, std::vector<originfit::FitDrop>& drops, osg::Vec3d& start,
                  originfit::FitNoise& noise, std::string& what)
{
    // The index range includes both ends, hence size minus one; an empty list would wrap around.
    const auto pick = [&](std::initializer_list<double> values) {
        std::uniform_int_distribution<size_t> index(0, values.size() - 1);
        return *(values.begin() + index(random));
    };
    // Eight equally likely draws: three set the length limit, one each the start, a speed and the
    // noise, and two (6 and 7) change nothing. Over 60 events that is about 15 with untouched
    // inputs, which gives the keeping path something to keep.
    switch (std::uniform_int_distribution<int>(0, 7)(random)) {
    case 0: case 1: case 2: {
        // The same limit goes to all drops. Drawing the current value again leaves the inputs as
        // they were, although the history still records a length event.
        const double limit = pick({1.2, 1.8, 2.0, 2.03, 2.05, 2.1, 2.5});
        for (originfit::FitDrop& drop : drops) drop.flight.lengthLimit = limit;
        what = "length=" + std::to_string(limit);
        return;
    }
    case 3:
        // Moves add up over the events. One draw in six on average is zero on both axes, so a
        // "start" event can leave the point where it was.
        start += osg::Vec3d(pick({-0.01, 0.0, 0.02}), 0.0, pick({0.0, 0.01}));
        what = "start";
        return;
    case 4: {
        const size_t k = std::uniform_int_distribution<size_t>(0, drops.size() - 1)(random);
        osg::Vec3d& v = drops[k].flight.velocity;
        // Aiming at twice the value steps away from zero for either sign: 3 moves towards 6, -3
        // towards -6. A component of exactly zero stays zero.
        v.x() = std::nextafter(v.x(), 2.0 * v.x());
        what = "speed of drop " + std::to_string(k);
        return;
    }
    case 5:
        noise.angle = pick({2.0, 3.0}) * M_PI / 180.0;
        what = "noise";
        return;
    default: what = "nothing"; return;
    }
}

TEST_F(UnchangedFitTest, AKeptFitIsTheFitComputedAgainOverRandomChangesOfItsInputs)
{
    for (const char* name : {"walls.nfix", "walls.gorixdxf"}) {
        SCOPED_TRACE(name);
        Gorix* dataset = openPattern(name, stainsim::twoWallPattern(24, 21));
        ASSERT_TRUE(dataset);
        // A copy of the fit's inputs; the events below edit this copy and never the dataset's
        // controls.
        std::vector<originfit::FitDrop> drops = fitDropsOf(*dataset, originfit::FitNoise(), true);
        osg::Vec3d start(dataset->origin);
        originfit::FitNoise noise;
        originfit::OriginFitResult kept = originfit::fitOrigin(drops, start, noise);
        // Both chains start from the same first fit, so any later difference comes from keeping or
        // recomputing.
        originfit::OriginFitResult computed = kept;
        ASSERT_TRUE(kept.fitted);
        std::mt19937 random(7);
        int keptCount = 0;
        int refits = 0;
        std::string history;
        for (int event = 0; event < 60; ++event) {
            std::string what;
            changeInputs(random, drops, start, noise, what);
            history += " " + what;
            // The previous result is read through the pointer before the assignment overwrites it,
            // so one variable can serve as both input and output.
            kept = originfit::fitOrigin(drops, start, noise, &kept, originfit::kMaxIterations, nullptr,
                                        originfit::UnchangedFit::keep);
            computed = originfit::fitOrigin(drops, start, noise, &computed, originfit::kMaxIterations, nullptr,
                                            originfit::UnchangedFit::recompute);
            ASSERT_FALSE(computed.kept);
            (kept.kept ? keptCount : refits) += 1;
            const std::string found = fitDifferences(kept, computed);
            // Stops at the first difference, because later fits start from results that already
            // disagree. The history lists the events needed to reach it.
            ASSERT_TRUE(found.empty()) << "after event " << event << " (" << what << "):" << found << "\nevents:" << history;
        }
        EXPECT_GT(keptCount, 10) << "the sequence hardly keeps a fit: it tests nothing";
        EXPECT_GT(refits, 10);
        plugin->unloadDataset(scratch.pathOf(name).c_str());
    }
}

TEST_F(UnchangedFitTest, AChangedDropNoiseOrIterationLimitIsNotKept)
{
    Gorix* dataset = openPattern("wall.nfix", stainsim::oneWallPattern(16, 3));
    ASSERT_TRUE(dataset);
    const originfit::FitNoise noise;
    const std::vector<originfit::FitDrop> drops = fitDropsOf(*dataset, noise, true);
    const osg::Vec3d start(dataset->origin);
    const originfit::OriginFitResult fit = originfit::fitOrigin(drops, start, noise);
    ASSERT_TRUE(fit.fitted);
    // Needed by the "start of a cold fit" change below: moving the start can only rule out keeping
    // if the fit used it.
    ASSERT_TRUE(fit.basis.startUsed) << "a cold fit starts from the estimate";
    // The control case: with identical inputs the fit is kept. Without it, code that never keeps a
    // fit would pass all the checks below.
    EXPECT_TRUE(originfit::fitOrigin(drops, start, noise, &fit).kept);

    struct Change {
        const char* name;
        void (*apply)(std::vector<originfit::FitDrop>&, osg::Vec3d&, originfit::FitNoise&);
    };
    // The edits index up to d[7], so the pattern must yield at least eight drops. Each edit must
    // also alter its value: clearing a flag that is already false would test nothing.
    const Change changes[] = {
        {"position", [](auto& d, auto&, auto&) { d[3].flight.position.z() += 1e-9; }},
        {"velocity", [](auto& d, auto&, auto&) { d[5].flight.velocity.y() += 1e-12; }},
        {"diameter", [](auto& d, auto&, auto&) { d[0].flight.diameter *= 1.01; }},
        {"air resistance", [](auto& d, auto&, auto&) { d[1].flight.airResistance = false; }},
        {"floor", [](auto& d, auto&, auto&) { d[2].flight.floorHeight = 0.5; }},
        {"covariance", [](auto& d, auto&, auto&) { d[4].startCovariance.m[1][1] *= 2.0; }},
        {"speed held", [](auto& d, auto&, auto&) { d[6].speed = d[6].speed == originfit::SpeedSource::held ? originfit::SpeedSource::measured : originfit::SpeedSource::held; }},
        {"usable", [](auto& d, auto&, auto&) { d[7].usable = false; }},
        {"limit before the nearest points", [](auto& d, auto&, auto&) { for (auto& x : d) x.flight.lengthLimit = 0.3; }},
        {"one drop fewer", [](auto& d, auto&, auto&) { d.pop_back(); }},
        {"start of a cold fit", [](auto&, auto& s, auto&) { s.x() += 0.01; }},
        {"angle noise", [](auto&, auto&, auto& n) { n.angle *= 1.5; }},
        {"systematic floor", [](auto&, auto&, auto& n) { n.systematicFloor = 0.02; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Fresh copies for each change, so edits do not pile up and a refit can be traced to the
        // one named.
        std::vector<originfit::FitDrop> changedDrops = drops;
        osg::Vec3d changedStart = start;
        originfit::FitNoise changedNoise = noise;
        change.apply(changedDrops, changedStart, changedNoise);
        EXPECT_FALSE(originfit::fitOrigin(changedDrops, changedStart, changedNoise, &fit).kept);
    }
    // Inputs are identical here; just the iteration limit is one lower, and that alone must force
    // a new fit.
    EXPECT_FALSE(originfit::fitOrigin(drops, start, noise, &fit, originfit::kMaxIterations - 1).kept);
}

class UnchangedFitEvents : public UnchangedFitTest {
protected:
    // One panel or global event, delivered to both datasets.
    void randomEvent(std::mt19937& random, Gorix& keeping, Gorix& computing, std::string& what)
    {
        const auto pick = [&](std::initializer_list<const char*> values) {
            std::uniform_int_distribution<size_t> index(0, values.size() - 1);
            return std::string(*(values.begin() + index(random)));
        };
        // These controls belong to the plugin, so one setting serves both datasets. The length
        // slider belongs to a dataset and has to be set on each.
        const auto global = [&](velmora::mvTUIElement* control, const std::string& value) {
            what = control->getName() + "=" + value;
            userSets(control, value);
        };
        switch (std::uniform_int_distribution<int>(0, 7)(random)) {
        case 0: case 1: {
            const std::string length = pick({"1.8", "2", "2.05", "2.1"});
            what = "length=" + length;
            userSets(keeping.lengthSlider, length);
            userSets(computing.lengthSlider, length);
            return;
        }
        case 2: case 3: global(plugin->angleEdit, pick({"10", "15", "20", "30"})); return;
        case 4: case 5: global(plugin->allToAllButton, pick({"on", "off"})); return;
        case 6: global(plugin->ignoreUpwardButton, pick({"off", "on"})); return;
        // "on" is listed twice, so air resistance is switched off in just one of three such draws.
        default: global(plugin->airResistanceButton, pick({"on", "on", "off"})); return;
        }
    }
};

TEST_F(UnchangedFitEvents, RandomEventSequencesGiveTheSameFitWhetherAnUnchangedFitIsKeptOrComputedAgain)
{
    for (const char* extension : {".nfix", ".nfi", ".gorixdxf"}) {
        SCOPED_TRACE(extension);
        const std::vector<stainsim::Stain> stains = stainsim::simulatePattern(stainsim::twoWallPattern(20, 31));
        const std::string first = scratch.pathOf(std::string("keeping") + extension);
        const std::string second = scratch.pathOf(std::string("computing") + extension);
        ASSERT_TRUE(stainsim::writeStainFile(first, stains));
        ASSERT_TRUE(stainsim::writeStainFile(second, stains));
        Gorix* keeping = open(first);
        Gorix* computing = open(second);
        ASSERT_TRUE(keeping && computing);
        // Set before the first event, so this dataset answers the whole sequence by computing
        // again.
        computing->keepUnchangedFit = false;
        // Reseeded for each extension, and the draws do not depend on the dataset, so all three
        // formats receive the same events.
        std::mt19937 random(5);
        int kept = 0;
        std::string history;
        for (int event = 0; event < 40; ++event) {
            std::string what;
            randomEvent(random, *keeping, *computing, what);
            history += " " + what;
            if (keeping->fit.result.kept) ++kept;
            ASSERT_FALSE(computing->fit.result.kept);
            const std::string found = fitDifferences(keeping->fit.result, computing->fit.result);
            ASSERT_TRUE(found.empty()) << "after event " << event << " (" << what << "):" << found << "\nevents:" << history;
            // The text shown to the user must agree too, not just the numbers behind it.
            ASSERT_EQ(keeping->fit.label->getLabel(), computing->fit.label->getLabel());
        }
        EXPECT_GT(kept, 5) << "no event kept a fit: the sequence tests nothing";
        plugin->unloadDataset(first.c_str());
        plugin->unloadDataset(second.c_str());
    }
}

} // namespace
