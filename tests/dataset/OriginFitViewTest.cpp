// A dataset's fitted region of origin: its label and marker after loading,
// its refit after the events that recompute the estimate, and what it leaves
// alone.
#include "tests/support/PluginFixture.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <osg/Geode>
#include <osg/Material>

#include <string>
#include <vector>

namespace {

class OriginFitViewTest : public testsupport::PluginFixture {
protected:
    // Gives a noisy two-wall pattern launched at 4 to 6 m/s, so that the region is a real
    // ellipsoid from scattered drops. The same drop count and seed are used by several tests under
    // the same file name.
    Gorix* openPattern(const std::string& name, int drops, unsigned seed)
    {
        stainsim::PatternSettings pattern = stainsim::twoWallPattern(drops, seed);
        pattern.minSpeed = 4.0;
        pattern.maxSpeed = 6.0;
        pattern.angleNoiseDegrees = 2.0;
        pattern.widthNoisePercent = 5.0;
        source = pattern.source;
        EXPECT_TRUE(stainsim::writeStainFile(scratch.pathOf(name), stainsim::simulatePattern(pattern)));
        return open(scratch.pathOf(name));
    }
    // Returns just what the event wrote to stderr, without the output of loading. gtest allows one
    // stderr capture at a time, so this must not be called while another is open.
    std::string userSetsCapturing(velmora::mvTUIElement* control, const std::string& value)
    {
        testing::internal::CaptureStderr();
        userSets(control, value);
        return testing::internal::GetCapturedStderr();
    }

    osg::Vec3d source;
};

TEST_F(OriginFitViewTest, LoadingShowsTheFitInItsLabelAndItsMarkerBeforeTheOriginMarker)
{
    Gorix* dataset = openPattern("corner.nfix", 20, 2);
    const originfit::OriginFitResult& fit = dataset->fit.result;
    ASSERT_TRUE(fit.fitted);
    // Compares with the formatter's own output, so this checks that the label shows the current
    // result, not how the text is worded.
    EXPECT_EQ(dataset->fit.label->getLabel(), originFitLabelText(fit));
    EXPECT_EQ(dataset->fit.label->getRow(), dataset->originLabel->getRow());
    EXPECT_EQ(dataset->fit.label->getColumn(), 3);

    osg::Group& group = *dataset->datasetGroup;
    // The count is unsigned, and the checks below need at least two children: the fit's marker
    // and, after it, the origin's.
    const unsigned last = group.getNumChildren() - 1;
    EXPECT_EQ(group.getChild(last), dataset->originTransform) << "the origin marker stays the last child";
    EXPECT_EQ(group.getChild(last - 1), dataset->fit.marker.get());
    EXPECT_EQ(dataset->fit.marker->getNodeMask(), ~0u);

    // The unit sphere's poles land on the ends of the ellipsoid's semi-axes.
    const osg::Matrixd placement = dataset->fit.ellipsoid->getMatrix();
    // OSG multiplies row vectors from the left, so `pole * placement` applies scale, rotation and
    // translation together. For k = 2 the pole (0, 0, 1) must land at the fitted position plus the
    // third axis times its semi-axis, which ties each length to its own direction.
    for (int k = 0; k < 3; ++k) {
        osg::Vec3d pole;
        pole[k] = 1.0;
        const osg::Vec3d end = pole * placement;
        EXPECT_NEAR((end - (fit.position + fit.axes[k] * fit.semiAxes[k])).length(), 0.0, 1e-9);
    }
    EXPECT_EQ(dataset->fit.centre->getMatrix().getTrans(), fit.position);

    // Its own colour, translucent, and an opaque centre mark.
    const auto* geode = dataset->fit.ellipsoid->getChild(0)->asGeode();
    // ASSERT, because the next statement dereferences the pointer.
    ASSERT_NE(geode, nullptr);
    const auto* material =
        dynamic_cast<const osg::Material*>(geode->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getDiffuse(osg::Material::FRONT), kFitEllipsoidColor);
    EXPECT_EQ(geode->getStateSet()->getRenderingHint(), static_cast<int>(osg::StateSet::TRANSPARENT_BIN));
    const auto* centre = dataset->fit.centre->getChild(0)->asGeode();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->getStateSet()->getRenderingHint(), static_cast<int>(osg::StateSet::OPAQUE_BIN));
}

TEST_F(OriginFitViewTest, TooFewDropsShowNoFitAndHideTheMarker)
{
    // Two drops are one short of a fit, yet the dataset still loads, and its label gives the
    // count.
    Gorix* dataset = openPattern("pair.nfix", 2, 2);
    EXPECT_FALSE(dataset->fit.result.fitted);
    EXPECT_EQ(dataset->fit.label->getLabel(), "Fit: none (2 usable drops)");
    // A zero node mask hides the marker from traversals while it stays in the scene graph; a shown
    // marker has all bits set.
    EXPECT_EQ(dataset->fit.marker->getNodeMask(), 0u);
}

TEST_F(OriginFitViewTest, EventsThatRecomputeTheEstimateRefitFromTheLastFitAndReportAfterTheOriginLine)
{
    Gorix* dataset = openPattern("corner.nfix", 20, 2);
    // A copy, since the refit overwrites the result in the dataset.
    const osg::Vec3d before = dataset->fit.result.position;
    const std::string err = userSetsCapturing(dataset->lengthSlider, "2.5");
    const originfit::OriginFitResult& fit = dataset->fit.result;
    ASSERT_TRUE(fit.fitted);
    EXPECT_LE(fit.iterations, 4) << "warm from the fit before";
    EXPECT_LT((fit.position - before).length(), 1e-3) << "a longer path does not move the point the flights pass";
    // The leading newline makes the search match only at the start of a line after the first. The
    // report is then compared from one character further on, up to the end of the text, so nothing
    // may follow the fit's line.
    const size_t fitLine = err.find("\nFit: ");
    ASSERT_NE(fitLine, std::string::npos) << err;
    // rfind with position 0 tests only the start of the text, so this means "begins with".
    EXPECT_EQ(err.rfind("Origin: ", 0), 0u) << "the origin line comes first: " << err;
    EXPECT_EQ(err.substr(fitLine + 1), originFitReportLine(fit));

    // The global toggles refit every dataset too.
    testing::internal::CaptureStderr();
    userSets(plugin->airResistanceButton, "off");
    const std::string global = testing::internal::GetCapturedStderr();
    // The whole output must equal one report line: a single dataset is open, and this toggle
    // prints no origin line before it.
    EXPECT_EQ(global, originFitReportLine(dataset->fit.result));
}

TEST_F(OriginFitViewTest, WithOriginComputationOffNeitherTheEstimateNorTheFitChanges)
{
    Gorix* dataset = openPattern("corner.nfix", 20, 2);
    const osg::Vec3d fitted = dataset->fit.result.position;
    const std::string label = dataset->fit.label->getLabel();
    plugin->originTypeButton->setState(false);
    // Moving the slider is an event that would otherwise refit; with the button off it must leave
    // no report behind.
    const std::string err = userSetsCapturing(dataset->velocitySlider, "0.2");
    EXPECT_EQ(err.find("Fit: "), std::string::npos) << err;
    // Exact equality, because the result must not be computed again, not even to nearly the same
    // point.
    EXPECT_EQ(dataset->fit.result.position, fitted);
    EXPECT_EQ(dataset->fit.label->getLabel(), label);
}

TEST_F(OriginFitViewTest, TheFitLeavesTheDropsTrajectoriesAsTheyAre)
{
    Gorix* dataset = openPattern("corner.nfix", 12, 7);
    std::vector<std::vector<osg::Vec3f>> paths;
    // Copies the points themselves. Keeping the array pointers would compare an array with itself
    // if the fit changed it in place.
    for (const Drop* drop : dataset->drops) paths.emplace_back(drop->points->begin(), drop->points->end());
    const osg::Vec3f origin = dataset->origin;
    // Called directly, so no slider or toggle event retraces the drops in between.
    dataset->fitOrigin();
    for (size_t k = 0; k < dataset->drops.size(); ++k) {
        // Fetched again through the drop, so an array swapped for another one would be noticed
        // too.
        const osg::Vec3Array& points = *dataset->drops[k]->points;
        EXPECT_EQ(std::vector<osg::Vec3f>(points.begin(), points.end()), paths[k]);
    }
    EXPECT_EQ(dataset->origin, origin);
}

} // namespace
