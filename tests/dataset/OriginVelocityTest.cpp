// One speed at the source for every drop: the measured offset, the origin
// speed field and the search for the speed with the smallest spread.
#include "tests/support/DropBuilders.h"
#include "tests/support/PluginFixture.h"
#include "tests/support/StainText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using testsupport::addDrop;
using testsupport::DropRecipe;

// Loads flights aimed at a known source and checks how one speed at the source is turned into a
// start speed for a drop. A drop's velocity is first normalised, then applyOriginVelocity measures
// the speed gained on the way while offsetPending is set, keeps it in originSpeedOffset and scales
// the velocity to the wanted speed less that offset. After that the trajectories are flown again
// and computeOrigin leaves the spread in standardDeviation. The search repeats this for its
// candidate speeds, so its result is checked by redoing the same steps here and by reading the
// text it prints to stderr.
const osg::Vec3f kSource(1.0f, 0.1f, 1.3f);

class OriginVelocityTest : public testsupport::PluginFixture {
protected:
    Gorix* loadFlights(const std::string& name, int count)
    {
        return openText(name, testsupport::dxfFlightsToward(kSource, count));
    }
    static std::string capture(const std::function<void()>& action)
    {
        // Capturing must start before the action runs, since text written to stderr earlier is not
        // caught.
        testing::internal::CaptureStderr();
        action();
        return testing::internal::GetCapturedStderr();
    }
    // The best speed that the search printed; NaN when it printed none.
    static float printedBestSpeed(const std::string& err)
    {
        const size_t at = err.find("minv=");
        // The 5 is the length of "minv=", so parsing starts at the first digit and stops at the
        // line break after the number.
        return at == std::string::npos ? std::nanf("") : std::strtof(err.c_str() + at + 5, nullptr);
    }
    // The candidate speeds as the search forms them: from 3.5 m/s in steps of
    // 0.05 m/s added in double precision, below 21.5 m/s.
    static std::vector<float> candidateSpeeds()
    {
        std::vector<float> speeds;
        // The sum is rounded to float at each step, and that rounding has to be repeated exactly
        // because the search test looks its result up with an exact comparison. In exact numbers
        // (21.5 - 3.5) / 0.05 gives 360 candidates; the rounding drift leaves one more, about
        // 21.49996, just under the limit, which makes 361.
        for (float v = 3.5f; v < 21.5f; v = static_cast<float>(static_cast<double>(v) + 0.05)) speeds.push_back(v);
        return speeds;
    }
    // The deviation of the estimate with every drop started from the origin
    // speed `v` (m/s), as one candidate of the search sees it.
    static double deviationAt(Gorix& dataset, float v)
    {
        // The call overwrites the velocities, paths, origin and deviation of the dataset, so a
        // caller has to keep an earlier result by value. Normalising comes first because the
        // direction is what must survive from the previous candidate, not its speed.
        for (Drop* drop : dataset.drops) {
            drop->velocity.normalize();
            drop->applyOriginVelocity(&dataset, v);
        }
        for (Drop* drop : dataset.drops) drop->updateTrajectory();
        dataset.computeOrigin();
        return dataset.standardDeviation;
    }
};

TEST_F(OriginVelocityTest, CandidatesRunFromThreeAndAHalfInStepsOfFiveHundredths)
{
    const std::vector<float> speeds = candidateSpeeds();
    // The assertion ends the test here on a wrong count, before speeds[20] is read. Twenty steps
    // of 0.05 above 3.5 give the 4.5 expected there.
    ASSERT_EQ(speeds.size(), 361u);
    EXPECT_EQ(speeds.front(), 3.5f);
    EXPECT_NEAR(speeds[20], 4.5f, 1e-5f);
    EXPECT_NEAR(speeds.back(), 21.49996f, 1e-4f);
}

TEST_F(OriginVelocityTest, OffsetIsTheSpeedGainedWhereTheApproachEnds)
{
    Gorix* dataset = loadFlights("f.gorixdxf", 6);
    Drop& drop = *dataset->drops.front();
    ASSERT_TRUE(drop.offsetPending);
    drop.velocity.normalize();
    // The first call with offsetPending set measures the offset and clears the flag; the later
    // call at half the offset works with the value kept from here.
    drop.applyOriginVelocity(dataset, 10.0f);
    EXPECT_FALSE(drop.offsetPending);
    EXPECT_GT(drop.originSpeedOffset, 0.0f) << "drag and gravity add speed back toward the source";
    EXPECT_NEAR(drop.velocity.length(), 10.0f - drop.originSpeedOffset, 1e-4f);

    drop.velocity.normalize();
    // Half the offset less the whole offset is negative: an offset of 0.4 would give 0.2 - 0.4 =
    // -0.2. A negative length would turn the drop round, so a small positive speed has to come out
    // instead.
    drop.applyOriginVelocity(dataset, drop.originSpeedOffset * 0.5f);
    EXPECT_NEAR(drop.velocity.length(), 0.01f, 1e-3f) << "below the offset the start speed is about 0.01 m/s";

    // A drop still to be recorded is flown at the speed slider's value first.
    dataset->velocitySlider->setValue(8.0f);
    // The two sliders get different values so that the first recorded sample shows which one was
    // used: 8, not the 12 asked for at the source. Setting offsetPending again forces a new
    // measurement on that flight.
    dataset->originVelocitySlider->setValue(12.0f);
    drop.recordVelocities = true;
    drop.offsetPending = true;
    drop.velocity.normalize();
    drop.applyOriginVelocity(dataset, 12.0f);
    EXPECT_NEAR(drop.pointVelocities->front().length(), 8.0f, 1e-5f);
    EXPECT_EQ(drop.pointVelocities->size(), drop.points->size());
    EXPECT_NEAR(drop.velocity.length(), 12.0f - drop.originSpeedOffset, 1e-4f);
}

TEST_F(OriginVelocityTest, OffsetNotFoundKeepsZeroAndStaysPending)
{
    Gorix* dataset = loadFlights("f.gorixdxf", 6);
    struct Case {
        const char* name;
        std::function<void(Drop&)> prepare;
    };
    // Each row spoils one thing the measurement needs. For neverRisesAgain the origin is put as
    // far past the last point as that point lies from the start: from (0,0,0) to (2,0,0) it
    // becomes (4,0,0), so the distance still falls at the path's end and no nearest point is
    // passed.
    const Case cases[] = {
        {"noPoints", [](Drop& d) { d.points->clear(); }},
        {"neverRisesAgain", [dataset](Drop& d) { dataset->origin = d.points->back() + (d.points->back() - d.position); }},
        {"pointZeroTooFar", [dataset](Drop&) { dataset->origin.set(3e6f, 0.0f, 0.0f); }},
        {"sampleNotRecorded", [](Drop& d) { d.pointVelocities->resize(1); }},
    };
    for (const Case& c : cases) {
        Drop& drop = *dataset->drops[1];
        drop.recordVelocities = false;
        drop.offsetPending = true;
        drop.lengthLimit = 2.0f;
        drop.velocity.normalize();
        drop.velocity *= 6.0f;
        drop.recordVelocities = true;
        // All rows share one drop, so the path and its samples are refilled here after the row
        // before emptied or cut them. The origin is put back for the same reason.
        drop.updateTrajectory();
        dataset->origin = kSource;
        // The row acts after the flight, because a flight would refill the arrays it cuts and
        // neverRisesAgain reads the finished path.
        c.prepare(drop);
        drop.velocity.normalize();
        const std::string err = capture([&] { drop.applyOriginVelocity(dataset, 7.0f); });
        EXPECT_EQ(err, "origin velocity not found\n") << c.name;
        EXPECT_EQ(drop.originSpeedOffset, 0.0f) << c.name;
        EXPECT_TRUE(drop.offsetPending) << c.name;
        // With an offset of zero nothing is subtracted, so the drop gets the full 7 m/s.
        EXPECT_NEAR(drop.velocity.length(), 7.0f, 1e-5f) << c.name;
    }
}

TEST_F(OriginVelocityTest, EmptyDatasetGetsTheRangeAndReportsTheOrigin)
{
    Gorix* dataset = openText("empty.gorixdxf", "");
    dataset->velocitySlider->setValue(7.0f);
    const std::string err = capture([&] { dataset->setOriginVelocity(12.0f); });
    // The call sets the slider's range but not its value: the range starts at the speed slider's 7
    // and ends 20 higher at 27, while the value stays 6, outside that range and unlike the 12
    // passed in.
    EXPECT_EQ(dataset->originVelocitySlider->getValue(), 6.0f);
    EXPECT_EQ(dataset->originVelocitySlider->getMin(), 7.0f);
    EXPECT_EQ(dataset->originVelocitySlider->getMax(), 27.0f);
    EXPECT_EQ(err, "Origin: 0.000000;0.000000;0.000000, standardDeviation=0.000000\n"
                   "Fit: none (0 usable drops)\n");
}

TEST_F(OriginVelocityTest, GlobalFieldReachesTheDatasetsInFileNameOrder)
{
    Gorix* later = loadFlights("b.gorixdxf", 6);
    // Opened second but first by name, so load order and name order differ. The other source
    // position gives this dataset an origin report of its own.
    Gorix* earlier = openText("a.gorixdxf", testsupport::dxfFlightsToward({0.8f, -0.3f, 1.0f}, 6));
    plugin->originVelocityEdit->setValue(9.0f);
    const std::string err = capture([&] { plugin->tabletValueEvent(plugin->originVelocityEdit); });
    EXPECT_EQ(earlier->originVelocitySlider->getValue(), 9.0f);
    EXPECT_EQ(later->originVelocitySlider->getValue(), 9.0f);
    char first[200];
    std::snprintf(first, sizeof first, "Origin: %f;%f;%f", earlier->origin.x(), earlier->origin.y(), earlier->origin.z());
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // output begins with the report of a.gorixdxf.
    EXPECT_EQ(err.rfind(first, 0), 0u) << err;
}

TEST_F(OriginVelocityTest, MinErrorLeavesEveryDropAtTheBestSpeed)
{
    Gorix* dataset = loadFlights("f.gorixdxf", 5);
    dataset->lengthSlider->setValue(1.5f);
    const std::string err = capture([&] { dataset->tabletPushEvent(dataset->minErrorButton); });
    const float best = printedBestSpeed(err);
    ASSERT_FALSE(std::isnan(best)) << err;
    char line[300];
    // The deviation is cast to float before printing because the digits have to agree with the
    // search's own line character by character.
    std::snprintf(line, sizeof line, "Origin: %f %f %f, standardDeviation=%f, minv=%f\n", dataset->origin.x(),
                  dataset->origin.y(), dataset->origin.z(), static_cast<float>(dataset->standardDeviation), best);
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(dataset->velocitySlider->getValue(), best);
    EXPECT_EQ(dataset->originVelocitySlider->getValue(), 6.0f);
    for (const Drop* drop : dataset->drops) {
        // After the search the start speed is the reported speed itself, with no offset taken off,
        // unlike the speeds deviationAt sets.
        EXPECT_NEAR(drop->velocity.length(), best, 1e-4f) << "every drop carries the speed the search reports";
        EXPECT_EQ(drop->lengthLimit, 1.5f);
    }

    // What the search promises: the best candidate, and no neighbouring
    // candidate gives a smaller deviation (the earlier one not even an equal one).
    const std::vector<float> speeds = candidateSpeeds();
    const auto at = std::find(speeds.begin(), speeds.end(), best);
    ASSERT_NE(at, speeds.end()) << best << " is no candidate";
    // The deviation at the best speed is computed again here so that it and its neighbours come
    // from the same steps. The guards below cover a best speed at either end of the range, which
    // has one neighbour.
    const double deviation = deviationAt(*dataset, best);
    if (at != speeds.begin()) {
        // An equal deviation must not replace an earlier winner. With 0.03, 0.02 and 0.02 at three
        // speeds in a row the second wins, so the one before must be strictly worse while the one
        // after may tie.
        EXPECT_GT(deviationAt(*dataset, *(at - 1)), deviation) << "below " << best;
    }
    if (at + 1 != speeds.end()) {
        EXPECT_GE(deviationAt(*dataset, *(at + 1)), deviation) << "above " << best;
    }
}

TEST_F(OriginVelocityTest, WithoutOriginRecomputationTheFirstCandidateStaysBest)
{
    Gorix* dataset = loadFlights("f.gorixdxf", 4);
    // With the button off the deviation stays the same for every candidate. Since a tie does not
    // replace the winner, 3.5, the first speed tried, is kept.
    plugin->originTypeButton->setState(false);
    const double deviation = dataset->standardDeviation;
    const std::string err = capture([&] { dataset->minimumDeviationSearch(); });
    EXPECT_NE(err.find("minv=3.500000"), std::string::npos) << err;
    EXPECT_EQ(dataset->standardDeviation, deviation);
}

TEST_F(OriginVelocityTest, NfixSearchKeepsKappaOnTheSlider)
{
    Gorix* dataset = openText("k.nfix", "0.1 4 60 0 0 0 0.2 1.2\n0.1 4 60 90 0 0 -0.2 1.2\n0.12 3.6 45 20 0 0 0 1.0\n");
    ASSERT_EQ(dataset->drops.size(), 3u);
    const std::string err = capture([&] { dataset->minimumDeviationSearch(); });
    // For NFIX the slider holds kappa, so the best speed goes to the drops and the printed line
    // while the slider keeps its starting 0.15.
    EXPECT_EQ(dataset->velocitySlider->getValue(), 0.15f) << "a speed must not become kappa";
    const float best = printedBestSpeed(err);
    ASSERT_FALSE(std::isnan(best)) << err;
    for (const Drop* drop : dataset->drops) EXPECT_NEAR(drop->velocity.length(), best, 1e-4f);
}

TEST_F(OriginVelocityTest, SearchWithoutAnyDeviationFallsBackToTheSpeedSlider)
{
    // Two parallel flights: no pair passes the angle test, so no estimate
    // succeeds and the deviation stays what an earlier estimate left, here one
    // too wide to count.
    Gorix* dataset = openText("p.gorixdxf", testsupport::dxfPolyline({1, 0, 1}, {0, 0, 1}) +
                                                testsupport::dxfPolyline({1, 0.5f, 1}, {0, 0.5f, 1}));
    // Set after loading so that the search meets this value. An unchanged deviation would
    // otherwise make the first candidate win, as it does with origin recomputation off; being too
    // wide, it must leave the search with no winner.
    dataset->standardDeviation = 200000.0;
    dataset->velocitySlider->setValue(7.5f);
    const std::string err = capture([&] { dataset->minimumDeviationSearch(); });
    EXPECT_EQ(err.find("minv="), std::string::npos) << err;
    EXPECT_NE(err.rfind("origin velocity not found\n"), std::string::npos);
    EXPECT_EQ(dataset->velocitySlider->getValue(), 7.5f);
    for (const Drop* drop : dataset->drops) EXPECT_NEAR(drop->velocity.length(), 7.5f, 1e-5f);
}

} // namespace
