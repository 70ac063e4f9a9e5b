// The read-only view the applications read the plug-in through: it shows the
// plug-in's own members as they are now, hands out trajectories without a
// copy, and refuses a plug-in that is not this project's.
#include "plugin/PluginView.h"

#include "tests/support/PluginFixture.h"
#include "tests/support/StainText.h"

namespace {

// Loads generated flight files through the plug-in fixture and reads them back through PluginView,
// comparing each value with the member of the plug-in it stands for. Where the view hands out an
// array or the fit, addresses are compared, so a copy with equal contents would fail. A view and a
// drop taken before a user event must show the state after it, and a null or foreign plug-in
// yields an empty optional.
class PluginViewTest : public testsupport::PluginFixture {};

TEST_F(PluginViewTest, ShowsEachDatasetAndDropAsThePluginHoldsThem)
{
    // Two files aimed at different points, so that a view mixing up its datasets shows wrong
    // values.
    Gorix* first = openText("first.gorixdxf", testsupport::dxfFlightsToward({1, 0.1f, 1.3f}, 6));
    Gorix* second = openText("second.gorixdxf", testsupport::dxfFlightsToward({-0.5f, 0.4f, 1.1f}, 4));
    ASSERT_TRUE(first && second);
    const std::optional<pluginview::PluginView> view = pluginview::PluginView::of(plugin);
    ASSERT_TRUE(view);

    const std::vector<pluginview::DatasetView> datasets = view->datasets();
    ASSERT_EQ(datasets.size(), 2u);
    const Gorix* const loaded[] = {first, second};
    for (size_t k = 0; k < datasets.size(); ++k) {
        const pluginview::DatasetView& dataset = datasets[k];
        const Gorix& gorix = *loaded[k];
        SCOPED_TRACE(gorix.fileNameLabel->getName());
        EXPECT_EQ(dataset.id(), &gorix);
        EXPECT_EQ(dataset.file(), gorix.fileNameLabel->getName());
        EXPECT_EQ(dataset.originLabel(), gorix.originLabel->getLabel());
        EXPECT_EQ(dataset.hasEstimate(), gorix.hasEstimate);
        EXPECT_EQ(dataset.origin(), gorix.origin);
        EXPECT_EQ(dataset.standardDeviation(), gorix.standardDeviation);
        EXPECT_EQ(&dataset.fit(), &gorix.fit.result) << "the fit is read in place";
        // The panel's first row is the one above the length slider, and the panel spans five rows,
        // first to first + 4.
        EXPECT_EQ(dataset.firstPanelRow(), gorix.lengthSlider->getRow() - 1);
        EXPECT_EQ(dataset.lastPanelRow(), dataset.firstPanelRow() + 4);
        EXPECT_EQ(dataset.speedSlider(), gorix.velocitySlider);

        const pluginview::DropRange drops = dataset.drops();
        ASSERT_EQ(drops.size(), gorix.drops.size());
        // Counts along with the range, so the order of the drops is checked as well as their
        // values.
        size_t i = 0;
        for (const pluginview::DropView drop : drops) {
            const Drop& own = *gorix.drops[i++];
            EXPECT_EQ(drop.position(), own.position);
            EXPECT_EQ(drop.velocity(), own.velocity);
            EXPECT_EQ(drop.fileLine(), own.fileLine);
            EXPECT_EQ(drop.measured(), own.measured);
            EXPECT_EQ(drop.points(), own.points) << "a trajectory is the drop's own array, not a copy";
            EXPECT_EQ(drop.pointColors(), own.pointColors);
        }
        // The index one past the last drop is the smallest that at() must refuse.
        EXPECT_THROW(drops.at(drops.size()), std::out_of_range);
    }
}

TEST_F(PluginViewTest, ShowsTheStateAfterAnEventWithoutBeingMadeAgain)
{
    Gorix* dataset = openText("flights.gorixdxf", testsupport::dxfFlightsToward({1, 0.1f, 1.3f}, 5));
    ASSERT_TRUE(dataset);
    const std::optional<pluginview::PluginView> view = pluginview::PluginView::of(plugin);
    ASSERT_TRUE(view);
    const pluginview::DropView drop = view->datasets().front().drops()[0];
    // Kept as a number, because the same drop view reports the new size once the flights are
    // computed again.
    const size_t before = drop.points()->size();
    EXPECT_TRUE(view->airResistanceOn());

    // Neither the view nor the drop view is fetched again after this; both have to follow the
    // plug-in by themselves.
    userSets(plugin->airResistanceButton, "off");
    EXPECT_FALSE(view->airResistanceOn());
    EXPECT_EQ(drop.points()->size(), dataset->drops.front()->points->size());
    EXPECT_NE(drop.points()->size(), before) << "the flights without drag reach elsewhere";
}

TEST(PluginViewOf, RefusesNoPluginAndAForeignOne)
{
    EXPECT_FALSE(pluginview::PluginView::of(nullptr));
    // A plain host plug-in, not null but of another type than this project's, so a null check
    // alone would not refuse it.
    const velmora::mvVRPlugin foreign("Elsewhere");
    EXPECT_FALSE(pluginview::PluginView::of(&foreign));
}

} // namespace
