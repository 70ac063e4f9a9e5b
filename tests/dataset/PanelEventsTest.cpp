// A dataset's panel controls: speeds, lengths and fluid properties re-solve
// and recompute; the colour button recolours.
#include "tests/support/DropBuilders.h"
#include "tests/support/PluginFixture.h"
#include "tests/support/StainText.h"

namespace {

const osg::Vec3f kSource(1.0f, 0.1f, 1.3f);

class PanelEventsTest : public testsupport::PluginFixture {
protected:
    Gorix* loadFlights() { return openText("f.gorixdxf", testsupport::dxfFlightsToward(kSource, 6)); }
    std::string userSetsCapturing(velmora::mvTUIElement* control, const std::string& value)
    {
        testing::internal::CaptureStderr();
        userSets(control, value);
        return testing::internal::GetCapturedStderr();
    }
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
    std::vector<osg::Vec3f> directions;
    for (const Drop* drop : dataset->drops) directions.push_back(drop->velocity / drop->velocity.length());
    const std::string err = userSetsCapturing(dataset->velocitySlider, "8");
    for (size_t k = 0; k < dataset->drops.size(); ++k) {
        const Drop& drop = *dataset->drops[k];
        EXPECT_NEAR(drop.velocity.length(), 8.0f, 1e-5f);
        EXPECT_NEAR((drop.velocity / 8.0f - directions[k]).length(), 0.0f, 1e-6f);
        EXPECT_TRUE(drop.offsetPending);
        EXPECT_EQ(drop.pointVelocities->size(), drop.points->size()) << "the new flight is recorded";
    }
    const float m = largestOffset(*dataset);
    EXPECT_EQ(dataset->originVelocitySlider->getMin(), 8.0f - m);
    EXPECT_EQ(dataset->originVelocitySlider->getMax(), static_cast<float>(static_cast<double>(8.0f - m) + 20.0));
    char line[200];
    std::snprintf(line, sizeof line, "Origin: %f;%f;%f, standardDeviation=%f\n", dataset->origin.x(),
                  dataset->origin.y(), dataset->origin.z(), static_cast<float>(dataset->standardDeviation));
    EXPECT_EQ(err, line);
}

TEST_F(PanelEventsTest, LengthSliderAppliesBeforeTheTrajectoriesAreRecomputed)
{
    Gorix* dataset = loadFlights();
    userSetsCapturing(dataset->lengthSlider, "0.5");
    for (const Drop* drop : dataset->drops) {
        EXPECT_EQ(drop->lengthLimit, 0.5f);
        EXPECT_LT(drop->cumulativeLengths.back(), 0.5f + 0.05f);
    }
}

TEST_F(PanelEventsTest, WithOriginRecomputationOffTheEstimateStays)
{
    Gorix* dataset = loadFlights();
    const osg::Vec3f origin = dataset->origin;
    const std::string label = dataset->originLabel->getLabel();
    const size_t points = dataset->drops.front()->points->size();
    plugin->originTypeButton->setState(false);
    const std::string err = userSetsCapturing(dataset->lengthSlider, "1.0");
    EXPECT_LT(dataset->drops.front()->points->size(), points);
    EXPECT_EQ(dataset->origin, origin);
    EXPECT_EQ(dataset->originLabel->getLabel(), label);
    EXPECT_EQ(err.rfind("Origin: ", 0), 0u) << "the old origin is reported again";
}

TEST_F(PanelEventsTest, ColourRecoloursTheMaterialOnly)
{
    Gorix* dataset = loadFlights();
    const Drop& drop = *dataset->drops.front();
    const osg::Vec4f oldPointColour = drop.pointColors->back();
    const osg::Vec3f velocity = drop.velocity;
    const std::string err = userSetsCapturing(dataset->lineColorButton, "0,0.5,1,1");
    EXPECT_EQ(drop.material->getDiffuse(osg::Material::FRONT), osg::Vec4f(0, 0.5f, 1, 1));
    EXPECT_EQ(drop.material->getEmission(osg::Material::BACK), osg::Vec4f(0, 0.5f, 1, 1));
    EXPECT_EQ(drop.pointColors->back(), oldPointColour);
    EXPECT_EQ(drop.velocity, velocity);
    EXPECT_EQ(err, "");
}

TEST_F(PanelEventsTest, EmptyDatasetStillSetsTheRangeAndReports)
{
    Gorix* dataset = openText("empty.gorixdxf", "");
    const std::string err = userSetsCapturing(dataset->rhoEdit, "1000");
    EXPECT_EQ(dataset->originVelocitySlider->getMin(), 6.0f);
    EXPECT_EQ(dataset->originVelocitySlider->getMax(), 26.0f);
    EXPECT_EQ(err, "Origin: 0.000000;0.000000;0.000000, standardDeviation=0.000000\n");
}

TEST_F(PanelEventsTest, MeasuredDropsReSolveFromTheirStainOrKeepTheirGivenSpeed)
{
    Gorix* nfix = openText("a.nfix", "0.11842 3.8 60 20 0 0 0 1\n");
    Gorix* nfi = openText("b.nfi", "5 30 0 0 0 0 1\n");
    const double solved = nfix->drops.front()->impactSpeed;
    userSetsCapturing(nfix->viscosityEdit, "0.004");
    userSetsCapturing(nfi->viscosityEdit, "0.004");
    EXPECT_NE(nfix->drops.front()->impactSpeed, solved);
    EXPECT_NEAR(nfix->drops.front()->velocity.length(), static_cast<float>(nfix->drops.front()->impactSpeed), 1e-4f);
    EXPECT_NEAR(nfi->drops.front()->velocity.length(), 5.0f, 1e-5f) << "an NFI stain has no size to solve from";
}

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
        if (drop->offsetPending) continue;
        EXPECT_NEAR(drop->velocity.length(), 10.0f - drop->originSpeedOffset, 1e-4f);
    }
}

} // namespace
