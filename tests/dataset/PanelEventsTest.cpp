// A dataset's panel controls: speeds, lengths and fluid properties re-solve
// and recompute; the colour button recolours.
#include "drop/ImpactSpeedSolver.h"
#include "tests/support/DropBuilders.h"
#include "tests/support/PluginFixture.h"
#include "tests/support/StainText.h"

#include <cmath>
#include <cstdio>

namespace {

// Loads datasets from text or an example file, sets panel controls as a user would, and checks the
// drops, sliders, origin and stderr against values worked out from the controls. PanelEventsTest
// supplies the loading and capturing, and PanelControlTest builds on it to put its cases through
// one shared list of checks. Order matters: old values are copied before the event that may
// overwrite them, and offsets are measured by an origin-speed event before a test relies on them.
// kSource is the point the generated flights head for.
const osg::Vec3f kSource(1.0f, 0.1f, 1.3f);

class PanelEventsTest : public testsupport::PluginFixture {
protected:
    Gorix* loadFlights() { return openText("f.gorixdxf", testsupport::dxfFlightsToward(kSource, 6)); }
    // Returns all that the event writes to stderr, so a test can compare the whole report.
    // GoogleTest allows one stderr capture at a time, so a caller must not have another one open.
    std::string userSetsCapturing(velmora::mvTUIElement* control, const std::string& value)
    {
        testing::internal::CaptureStderr();
        userSets(control, value);
        return testing::internal::GetCapturedStderr();
    }
    // The maximum starts at 0, so a dataset without drops gives 0 and a negative offset never
    // counts.
    static float largestOffset(const Gorix& dataset)
    {
        float m = 0.0f;
        for (const Drop* drop : dataset.drops) m = std::max(m, drop->originSpeedOffset);
        return m;
    }
};

TEST_F(PanelEventsTest, SpeedSliderGivesEveryUnmeasuredDropItsSpeed)
{
    Gorix* dataset = loadFlights();
    // Without this event the offsets could still be pending, and the later check that the speed
    // slider makes them pending again would prove nothing.
    userSetsCapturing(dataset->originVelocitySlider, "10"); // measures the offsets
    for (const Drop* drop : dataset->drops) ASSERT_FALSE(drop->offsetPending);
    // The directions are saved as unit vectors before the speed changes; the loop below divides by
    // the new speed, 8, to show that only the length of the velocity changed.
    std::vector<osg::Vec3f> directions;
    for (const Drop* drop : dataset->drops) directions.push_back(drop->velocity / drop->velocity.length());
    const std::string err = userSetsCapturing(dataset->velocitySlider, "8");
    for (size_t k = 0; k < dataset->drops.size(); ++k) {
        const Drop& drop = *dataset->drops[k];
        EXPECT_NEAR(drop.velocity.length(), 8.0f, 1e-5f);
        EXPECT_NEAR((drop.velocity / 8.0f - directions[k]).length(), 0.0f, 1e-6f);
        EXPECT_TRUE(drop.offsetPending) << "a new start speed asks for a new offset";
        EXPECT_EQ(drop.pointVelocities->size(), drop.points->size()) << "the new flight is recorded";
        EXPECT_NEAR(drop.pointVelocities->front().length(), 8.0f, 1e-5f);
    }
    // The offsets are pending again but still hold a number, and the slider's range is built from
    // the largest. With an offset of 0.5 the range would run from 7.5 to 27.5.
    const float m = largestOffset(*dataset);
    EXPECT_EQ(dataset->originVelocitySlider->getMin(), 8.0f - m);
    // The sum is made in double and then narrowed, because an exact comparison needs the same
    // rounding as the slider's own maximum.
    EXPECT_EQ(dataset->originVelocitySlider->getMax(), static_cast<float>(static_cast<double>(8.0f - m) + 20.0));
    char line[200];
    std::snprintf(line, sizeof line, "Origin: %f;%f;%f, standardDeviation=%f\n", dataset->origin.x(),
                  dataset->origin.y(), dataset->origin.z(), static_cast<float>(dataset->standardDeviation));
    // The whole text is compared, so an extra or repeated report fails the test too.
    EXPECT_EQ(err, line + originFitReportLine(dataset->fit.result)) << "the origin line, then the fit's";
}

TEST_F(PanelEventsTest, LengthSliderAppliesBeforeTheTrajectoriesAreRecomputed)
{
    Gorix* dataset = loadFlights();
    userSetsCapturing(dataset->lengthSlider, "0.5");
    for (const Drop* drop : dataset->drops) {
        EXPECT_EQ(drop->lengthLimit, 0.5f);
        // The path may run a little past its limit, since it grows by whole steps; 0.05 is the
        // allowance for the last one.
        EXPECT_LT(drop->cumulativeLengths.back(), 0.5f + 0.05f);
    }
}

TEST_F(PanelEventsTest, WithOriginRecomputationOffTheEstimateStays)
{
    Gorix* dataset = loadFlights();
    const osg::Vec3f origin = dataset->origin;
    const std::string label = dataset->originLabel->getLabel();
    // Counted before the event: a shorter path with fewer points proves that the trajectories were
    // redone although the estimate was not.
    const size_t points = dataset->drops.front()->points->size();
    plugin->originTypeButton->setState(false);
    const std::string err = userSetsCapturing(dataset->lengthSlider, "1.0");
    EXPECT_LT(dataset->drops.front()->points->size(), points);
    EXPECT_EQ(dataset->origin, origin);
    EXPECT_EQ(dataset->originLabel->getLabel(), label);
    // With a start position of 0, rfind can match only at the beginning, so this asks whether the
    // report starts with "Origin: ".
    EXPECT_EQ(err.rfind("Origin: ", 0), 0u) << "the old origin is reported again";
}

TEST_F(PanelEventsTest, ColourRecoloursTheMaterialOnly)
{
    Gorix* dataset = loadFlights();
    const Drop& drop = *dataset->drops.front();
    // Copied by value, as a reference into the array would follow any change and the later
    // comparison would always hold.
    const osg::Vec4f oldPointColour = drop.pointColors->back();
    const osg::Vec3f velocity = drop.velocity;
    const std::string err = userSetsCapturing(dataset->lineColorButton, "0,0.5,1,1");
    EXPECT_EQ(drop.material->getDiffuse(osg::Material::FRONT), osg::Vec4f(0, 0.5f, 1, 1));
    EXPECT_EQ(drop.material->getEmission(osg::Material::BACK), osg::Vec4f(0, 0.5f, 1, 1));
    EXPECT_EQ(drop.pointColors->back(), oldPointColour);
    EXPECT_EQ(drop.velocity, velocity);
    // The events that recompute print an origin line, so silence shows that a colour change stops
    // short of them.
    EXPECT_EQ(err, "");
}

TEST_F(PanelEventsTest, EmptyDatasetStillSetsTheRangeAndReports)
{
    Gorix* dataset = openText("empty.gorixdxf", "");
    const std::string err = userSetsCapturing(dataset->rhoEdit, "1000");
    // With no drops the largest offset is 0, so the minimum is the speed slider's own value, 6,
    // and the maximum is 6 + 20 = 26.
    EXPECT_EQ(dataset->originVelocitySlider->getMin(), 6.0f);
    EXPECT_EQ(dataset->originVelocitySlider->getMax(), 26.0f);
    EXPECT_EQ(err, "Origin: 0.000000;0.000000;0.000000, standardDeviation=0.000000\n"
                   "Fit: none (0 usable drops)\n");
}

TEST_F(PanelEventsTest, MeasuredDropsReSolveFromTheirStainOrKeepTheirGivenSpeed)
{
    // An NFIX line starts with the stain's volume and width, from which a speed can be solved; the
    // NFI line below starts with the speed itself, 5.
    Gorix* nfix = openText("a.nfix", "0.11842 3.8 60 20 0 0 0 1\n");
    Gorix* nfi = openText("b.nfi", "5 30 0 0 0 0 1\n");
    const double solved = nfix->drops.front()->impactSpeed;
    userSetsCapturing(nfix->viscosityEdit, "0.004");
    userSetsCapturing(nfi->viscosityEdit, "0.004");
    EXPECT_NE(nfix->drops.front()->impactSpeed, solved);
    EXPECT_NEAR(nfix->drops.front()->velocity.length(), static_cast<float>(nfix->drops.front()->impactSpeed), 1e-4f);
    EXPECT_NEAR(nfi->drops.front()->velocity.length(), 5.0f, 1e-5f) << "an NFI stain has no size to solve from";
}

// Both ends of the polyline coincide, so the velocity has no direction. Scaling it by its length
// would divide by zero, and the resulting NaN would fail the exact comparison with zero.
TEST_F(PanelEventsTest, ZeroVelocityStaysZero)
{
    Gorix* dataset = openText("z.gorixdxf", testsupport::dxfPolyline({0, 0, 1}, {0, 0, 1}));
    userSetsCapturing(dataset->velocitySlider, "9");
    userSetsCapturing(dataset->originVelocitySlider, "12");
    EXPECT_EQ(dataset->drops.front()->velocity, osg::Vec3f(0, 0, 0));
}

TEST_F(PanelEventsTest, OriginSpeedSliderStartsDropsFromTheCommonSourceSpeed)
{
    Gorix* dataset = loadFlights();
    userSetsCapturing(dataset->originVelocitySlider, "10");
    for (const Drop* drop : dataset->drops) {
        // Every flight heads for the estimate and passes it, so every offset is found.
        ASSERT_FALSE(drop->offsetPending) << "the offset of drop " << drop - dataset->drops.front() << " was not measured";
        EXPECT_GT(drop->originSpeedOffset, 0.0f) << "drag and gravity add speed back toward the source";
        // The slider gives the speed at the source and the velocity belongs to the other end of
        // the flight: with an offset of 0.4, a slider at 10 leaves 9.6.
        EXPECT_NEAR(drop->velocity.length(), 10.0f - drop->originSpeedOffset, 1e-4f);
    }
}

// Every control of the six reaches every step of the event: the length limit,
// the speeds, the origin-speed range, the trajectories, the estimate and the
// report, whichever of them changed.
struct PanelControlCase {
    const char* name;
    bool nfix; // a measured pattern (the fluid controls re-solve its speeds), else DXF flights
    // A function rather than a pointer to the control, because the cases are built before any
    // dataset exists.
    velmora::mvTUIElement* (*control)(Gorix&);
    const char* value;
};

// PanelEventsTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PanelControlTest : public PanelEventsTest, public ::testing::WithParamInterface<PanelControlCase> {
protected:
    Gorix* loadPattern() { return GetParam().nfix ? open(std::string(GORIX_EXAMPLES) + "/one-wall.nfix") : loadFlights(); }
};

TEST_P(PanelControlTest, RunsEveryStepOfTheEvent)
{
    const PanelControlCase& c = GetParam();
    Gorix* dataset = loadPattern();
    ASSERT_GT(dataset->drops.size(), 3u);
    velmora::mvTUIElement* control = c.control(*dataset);
    // setValue alone is not followed by a user event here, so the drops can get 1.3 only if the
    // event of another control reads the length slider as well.
    if (control != dataset->lengthSlider) dataset->lengthSlider->setValue(1.3f); // to be copied by the event
    const std::string label = dataset->originLabel->getLabel();

    const std::string err = userSetsCapturing(control, control == dataset->lengthSlider ? "1.3" : c.value);

    for (const Drop* drop : dataset->drops) {
        EXPECT_EQ(drop->lengthLimit, 1.3f) << "the length slider reaches every drop";
        ASSERT_GT(drop->cumulativeLengths.size(), 1u);
        // The last point may lie beyond the limit, but the one before it must not, or the trace
        // would have ended there.
        EXPECT_LT(drop->cumulativeLengths[drop->cumulativeLengths.size() - 2], 1.3f) << "the trajectory was recomputed";
        if (drop->measured) {
            // In a measured pattern this slider carries kappa, not a speed.
            const float kappa = dataset->velocitySlider->getValue();
            EXPECT_EQ(drop->kappa, kappa) << "the kappa slider reaches the solver";
            // Exact equality is meant: the same function on the same inputs gives the same bits,
            // while a stale input would show.
            EXPECT_EQ(drop->diameter, impact::dropDiameter(drop->stainVolume, kappa));
            const impact::SpeedSolution solved = impact::solveSpreadEquation(
                std::sin(drop->impactAngle), drop->stainWidth, drop->diameter, dataset->rhoEdit->getValue(),
                dataset->viscosityEdit->getValue(), dataset->surfaceTensionEdit->getValue());
            EXPECT_EQ(drop->impactSpeed, solved.speed) << "re-solved with the fluid controls as they are now";
            EXPECT_NEAR(drop->velocity.length(), static_cast<float>(drop->impactSpeed), 1e-4f);
        } else if (control == dataset->velocitySlider) {
            EXPECT_NEAR(drop->velocity.length(), dataset->velocitySlider->getValue(), 1e-5f);
        } else {
            EXPECT_NEAR(drop->velocity.length(), dataset->originVelocitySlider->getValue() - drop->originSpeedOffset, 1e-4f);
        }
    }
    const float minimum = dataset->velocitySlider->getValue() - largestOffset(*dataset);
    EXPECT_EQ(dataset->originVelocitySlider->getMin(), minimum);
    EXPECT_EQ(dataset->originVelocitySlider->getMax(), static_cast<float>(static_cast<double>(minimum) + 20.0));

    EXPECT_NE(dataset->originLabel->getLabel(), label) << "the estimate follows the new trajectories";
    const osg::Vec3f origin = dataset->origin;
    const double deviation = dataset->standardDeviation;
    // Repeating the estimate on unchanged trajectories must give the same bits. Had the event
    // estimated before recomputing them, the result would differ. Origin and deviation are copied
    // first because this call overwrites them.
    dataset->computeOrigin();
    EXPECT_EQ(dataset->origin, origin) << "the estimate was made from the trajectories the event left";
    EXPECT_EQ(dataset->standardDeviation, deviation);
    char line[200];
    std::snprintf(line, sizeof line, "Origin: %f;%f;%f, standardDeviation=%f\n", origin.x(), origin.y(), origin.z(),
                  static_cast<float>(deviation));
    // A search rather than an equality, because stderr holds other reports as well, such as the
    // fit's.
    EXPECT_NE(err.find(line), std::string::npos) << err;
}

// The velocity slider appears twice, as a speed of 8 for flights and as a kappa of 0.2 for the
// pattern. The explicit return types let each lambda convert to the function pointer in the case,
// which returns the base class.
INSTANTIATE_TEST_SUITE_P(
    Controls, PanelControlTest,
    ::testing::Values(PanelControlCase{"length", false, [](Gorix& d) -> velmora::mvTUIElement* { return d.lengthSlider; }, "1.3"},
                      PanelControlCase{"speed", false, [](Gorix& d) -> velmora::mvTUIElement* { return d.velocitySlider; }, "8"},
                      PanelControlCase{"originSpeed", false, [](Gorix& d) -> velmora::mvTUIElement* { return d.originVelocitySlider; }, "9"},
                      PanelControlCase{"kappa", true, [](Gorix& d) -> velmora::mvTUIElement* { return d.velocitySlider; }, "0.2"},
                      PanelControlCase{"density", true, [](Gorix& d) -> velmora::mvTUIElement* { return d.rhoEdit; }, "1000"},
                      PanelControlCase{"viscosity", true, [](Gorix& d) -> velmora::mvTUIElement* { return d.viscosityEdit; }, "0.004"},
                      PanelControlCase{"surfaceTension", true, [](Gorix& d) -> velmora::mvTUIElement* { return d.surfaceTensionEdit; }, "0.05"}),
    [](const ::testing::TestParamInfo<PanelControlCase>& info) { return std::string(info.param.name); });

} // namespace
