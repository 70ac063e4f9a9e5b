// The plug-in object: its global tab, its file handlers, the dataset registry
// and the global controls.
#include "tests/support/PluginFixture.h"
#include "tests/support/StainText.h"

namespace {

class PluginShellTest : public testsupport::PluginFixture {
protected:
    // Gives the tests a small dataset of flights that meet near one point, so that an origin can
    // be estimated; the name decides the file and its extension.
    Gorix* loadFlights(const std::string& name) { return openText(name, testsupport::dxfFlightsToward({1, 0.1f, 1.3f}, 5)); }
};

TEST_F(PluginShellTest, FreshPluginShowsItsTabAndRegistersThreeHandlers)
{
    EXPECT_EQ(plugin->getName(), "Gorix");
    // The static callbacks get no object passed in, so the plug-in has to be reachable through
    // this pointer.
    EXPECT_EQ(GorixPlugin::plugin, plugin);
    EXPECT_EQ(plugin->tab->getName(), "Gorix");
    EXPECT_EQ(plugin->tab->getParentID(), velmora::mvVRTui::instance()->topFolder->getID());
    const std::vector<velmora::mvTUIElement*> controls = velmora::mvVRTui::instance()->childrenOf(plugin->tab->getID());
    // Texts and values are listed by column and compared letter by letter, so a renamed control or
    // a changed default has to be changed here too.
    const char* texts[] = {"Air Resistance", "Origin Computation Type", "Ignore upward", "All to all",
                           "Angle", "angleEdit", "wrteResults", "originVelocity"};
    const char* values[] = {"on", "on", "off", "on", "", "20", "", "19"};
    // Asserted before the loop, which would otherwise read past the end if a control were missing.
    ASSERT_EQ(controls.size(), 8u);
    for (int column = 0; column < 8; ++column) {
        EXPECT_EQ(controls[column]->getRow(), 0);
        EXPECT_EQ(controls[column]->getColumn(), column);
        EXPECT_EQ(controls[column]->getName(), texts[column]);
        EXPECT_EQ(controls[column]->valueText(), values[column]) << texts[column];
        // Column 4 is the plain "Angle" label and has no listener. The cast turns the plug-in into
        // its listener base, the type the control stores.
        EXPECT_EQ(controls[column]->getEventListener(), column == 4 ? nullptr : static_cast<velmora::mvTUIListener*>(plugin));
    }

    const auto& handlers = velmora::mvVRFileManager::instance()->handlers();
    ASSERT_EQ(handlers.size(), 3u);
    EXPECT_STREQ(handlers[0]->extension, "nfix");
    EXPECT_STREQ(handlers[1]->extension, "nfi");
    EXPECT_STREQ(handlers[2]->extension, "gorixdxf");
    // With no file loaded the scene holds just the plug-in's own node; datasets add theirs beside
    // it.
    ASSERT_EQ(velmora::sylk->getObjectsRoot()->getNumChildren(), 1u);
    EXPECT_EQ(velmora::sylk->getObjectsRoot()->getChild(0)->getName(), "Gorix_Trajectories");
}

// Loading a path again does not replace the first dataset. Both stay in the list, but the name now
// leads to the second, and global changes and unloading go by the name.
TEST_F(PluginShellTest, SameNameTwiceKeepsBothButListensToTheSecond)
{
    Gorix* first = loadFlights("same.gorixdxf");
    Gorix* second = loadFlights("same.gorixdxf");
    ASSERT_NE(first, second);
    EXPECT_EQ(plugin->datasets.size(), 2u);
    EXPECT_EQ(plugin->datasetsByName.size(), 1u);
    EXPECT_EQ(plugin->datasetsByName.begin()->second, second);
    EXPECT_NE(first->panelIndex, second->panelIndex) << "the second panel takes rows of its own";

    // The number of points on a path serves as the sign of a recomputation: without air resistance
    // the path is sampled differently.
    const size_t before = first->drops.front()->points->size();
    userSets(plugin->airResistanceButton, "off");
    EXPECT_EQ(first->drops.front()->points->size(), before) << "the overwritten dataset no longer hears global changes";
    EXPECT_NE(second->drops.front()->points->size(), before);

    // The first unload removes the second dataset, which the name leads to, and the name with it.
    // The first dataset stays in the list, so the next unload finds no such name and answers 1.
    EXPECT_EQ(velmora::mvVRFileManager::instance()->unloadFile(scratch.pathOf("same.gorixdxf").c_str()), 0);
    EXPECT_EQ(plugin->datasets.size(), 1u);
    EXPECT_EQ(plugin->datasets.front(), first);
    EXPECT_EQ(velmora::mvVRFileManager::instance()->unloadFile(scratch.pathOf("same.gorixdxf").c_str()), 1);
}

TEST_F(PluginShellTest, UnloadingTheMiddleFileKeepsTheOthersAndTheirRows)
{
    Gorix* a = loadFlights("a.gorixdxf");
    loadFlights("b.gorixdxf");
    Gorix* c = loadFlights("c.gorixdxf");
    EXPECT_EQ(a->velocitySlider->getRow(), 1);
    // A panel takes five rows and row 0 holds the global controls, so the three panels use rows 1
    // to 5, 6 to 10 and 11 to 15.
    EXPECT_EQ(c->minErrorButton->getRow(), 15);
    EXPECT_EQ(plugin->unloadDataset(scratch.pathOf("b.gorixdxf").c_str()), 0);
    // The list keeps the load order of the datasets that remain.
    EXPECT_EQ(plugin->datasets, (std::list<Gorix*>{a, c}));
    EXPECT_EQ(plugin->datasetsByName.size(), 2u);
    // With two panels left this is 9 + 2 * 18 = 45, so a control that outlived its panel would
    // show up here.
    EXPECT_EQ(testsupport::liveControlCount(), 9u + 2u * (17u + 1u)) << "each panel: seventeen controls and the fit's label";
    // One node belongs to the plug-in and one to each of the two datasets still loaded.
    EXPECT_EQ(velmora::sylk->getObjectsRoot()->getNumChildren(), 3u);
}

TEST_F(PluginShellTest, NewPanelTakesTheLowestFreeRows)
{
    Gorix* first = loadFlights("a.gorixdxf");
    Gorix* second = loadFlights("b.gorixdxf");
    // The file name sits in the second row of its panel, hence row 2 in the first panel and row 7
    // in the one that starts at row 6.
    EXPECT_EQ(first->fileNameLabel->getRow(), 2);
    EXPECT_EQ(second->fileNameLabel->getRow(), 7);
    // Frees the rows in front of a panel that is still in use, so the next panel has to fill the
    // gap instead of going to the end.
    plugin->unloadDataset(scratch.pathOf("a.gorixdxf").c_str());
    Gorix* third = loadFlights("c.gorixdxf");
    EXPECT_EQ(third->velocitySlider->getRow(), 1) << "rows 1 to 5 are free again; rows 6 to 10 are still used";
    EXPECT_EQ(third->minErrorButton->getRow(), 5);
}

TEST_F(PluginShellTest, CallbacksIgnoreANullNameAndAnswerOneForUnknownFiles)
{
    // A null name is answered with 0, the same as success, but must not create a dataset.
    EXPECT_EQ(GorixPlugin::loadStainFile(nullptr, nullptr), 0);
    EXPECT_TRUE(plugin->datasets.empty());
    // The static callback and the method it stands for must give the same answer for a file that
    // was never loaded.
    EXPECT_EQ(GorixPlugin::unloadStainFile("never-loaded.nfi"), 1);
    EXPECT_EQ(plugin->unloadDataset("never-loaded.nfi"), 1);
}

TEST_F(PluginShellTest, GlobalControlsWithoutDatasetsDoNothing)
{
    // A crash would fail the test by itself; capturing the error stream also catches a complaint
    // printed when there is nothing to do.
    testing::internal::CaptureStderr();
    // The casts give the controls, which are of different classes, one common pointer type, which
    // the braced list needs.
    for (velmora::mvTUIElement* control : {static_cast<velmora::mvTUIElement*>(plugin->airResistanceButton),
                                           static_cast<velmora::mvTUIElement*>(plugin->originVelocityEdit),
                                           static_cast<velmora::mvTUIElement*>(plugin->angleEdit)})
        plugin->tabletValueEvent(control);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PluginShellTest, OriginTypeTakesEffectAtTheNextRecomputation)
{
    Gorix* dataset = loadFlights("a.gorixdxf");
    const std::string label = dataset->originLabel->getLabel();
    // The toggle only decides whether later changes estimate the origin. Each step below therefore
    // pairs a switch with an angle change, the event that recomputes.
    userSets(plugin->originTypeButton, "off");
    userSets(plugin->angleEdit, "1");
    EXPECT_EQ(dataset->originLabel->getLabel(), label) << "no estimate while the toggle is off";
    userSets(plugin->originTypeButton, "on");
    EXPECT_EQ(dataset->originLabel->getLabel(), label) << "switching the toggle recomputes nothing";
    // The new angle differs from the 1 set before, so the pairs that count change and the label
    // must follow.
    userSets(plugin->angleEdit, "30");
    EXPECT_NE(dataset->originLabel->getLabel(), label);
}

// Each global control that reshapes the trajectories or the pairing reaches
// every dataset and, while "Origin Computation Type" is on, its estimate.
struct GlobalControlCase {
    const char* name;
    // A function and not a pointer to the control, because the cases are built before a test has
    // created the plug-in.
    velmora::mvTUIElement* (*control)(GorixPlugin&);
    const char* value;
    bool fewerPairs; // the change must lower the number of pairs that meet
};

// Takes the parameter through WithParamInterface because the fixture is already a test class, and
// TestWithParam would bring in a second test base.
class GlobalControlTest : public PluginShellTest, public ::testing::WithParamInterface<GlobalControlCase> {
protected:
    // Reads the number of meeting pairs back from the label's text, or -1 if the label has no such
    // entry.
    static int pairsInLabel(const Gorix& dataset)
    {
        const std::string& text = dataset.originLabel->getLabel();
        const size_t at = text.find("numIntersections:");
        // The text searched for is 17 characters long, so the number is read from just behind its
        // colon; atoi skips spaces and stops at the first character that is not a digit.
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 17);
    }
    // Two two-wall patterns, one measured and one of polylines: both have
    // upward flights and flights from both walls.
    std::vector<Gorix*> openTwoWalls()
    {
        // The folder comes from a macro set by the build, so the test does not depend on the
        // directory it runs in.
        const std::string examples = GORIX_EXAMPLES;
        return {open(examples + "/two-walls.gorixdxf"), open(examples + "/two-walls.nfix")};
    }
};

TEST_P(GlobalControlTest, RecomputesTheEstimateOfEveryDataset)
{
    const GlobalControlCase& c = GetParam();
    const std::vector<Gorix*> datasets = openTwoWalls();
    std::vector<std::string> labels;
    std::vector<int> pairs;
    for (const Gorix* dataset : datasets) {
        labels.push_back(dataset->originLabel->getLabel());
        pairs.push_back(pairsInLabel(*dataset));
        // Needs at least one pair to begin with. This also catches a missing entry, read as -1,
        // and leaves room for the count to fall.
        ASSERT_GT(pairs.back(), 0) << dataset->originLabel->getLabel();
    }
    userSets(c.control(*plugin), c.value);
    for (size_t k = 0; k < datasets.size(); ++k) {
        Gorix& dataset = *datasets[k];
        EXPECT_NE(dataset.originLabel->getLabel(), labels[k]) << dataset.fileNameLabel->getName();
        // Air resistance bends the paths and may change the count either way, so only the controls
        // that narrow the pairing are held to a lower one.
        if (c.fewerPairs) {
            EXPECT_LT(pairsInLabel(dataset), pairs[k]) << dataset.fileNameLabel->getName();
        }
        // Estimating once more from the present trajectories must change nothing. If the control
        // had estimated the origin before rebuilding the paths, this second estimate would come
        // out different.
        const osg::Vec3f origin = dataset.origin;
        dataset.computeOrigin();
        EXPECT_EQ(dataset.origin, origin) << "the estimate was made from the trajectories the change left";
    }
}

TEST_P(GlobalControlTest, LeavesTheEstimateAloneWhileOriginComputationIsOff)
{
    const GlobalControlCase& c = GetParam();
    const std::vector<Gorix*> datasets = openTwoWalls();
    // Switched off after loading, so the labels hold a real estimate that a wrong recomputation
    // would overwrite.
    userSets(plugin->originTypeButton, "off");
    std::vector<std::string> labels;
    for (const Gorix* dataset : datasets) labels.push_back(dataset->originLabel->getLabel());
    userSets(c.control(*plugin), c.value);
    for (size_t k = 0; k < datasets.size(); ++k) EXPECT_EQ(datasets[k]->originLabel->getLabel(), labels[k]);
}

// The values differ from the controls' defaults (on, off, on and 20), so each case is a real
// change. The lambdas name their return type so that all of them fit the one function pointer
// type.
INSTANTIATE_TEST_SUITE_P(
    Controls, GlobalControlTest,
    ::testing::Values(
        GlobalControlCase{"airResistance", [](GorixPlugin& p) -> velmora::mvTUIElement* { return p.airResistanceButton; }, "off", false},
        GlobalControlCase{"ignoreUpward", [](GorixPlugin& p) -> velmora::mvTUIElement* { return p.ignoreUpwardButton; }, "on", true},
        GlobalControlCase{"allToAll", [](GorixPlugin& p) -> velmora::mvTUIElement* { return p.allToAllButton; }, "off", true},
        GlobalControlCase{"angle", [](GorixPlugin& p) -> velmora::mvTUIElement* { return p.angleEdit; }, "40", true}),
    [](const ::testing::TestParamInfo<GlobalControlCase>& info) { return std::string(info.param.name); });

TEST_F(PluginShellTest, IgnoreUpwardReshapesUpwardFlights)
{
    Gorix* dataset = openText("up.gorixdxf", testsupport::dxfPolyline({0.5f, 0, 2}, {0, 0, 1}));
    ASSERT_GT(dataset->drops.front()->points->size(), 1u);
    userSets(plugin->ignoreUpwardButton, "on");
    // The draw count is checked and not the points, since it decides what is shown: 0 hides the
    // flight.
    EXPECT_EQ(dataset->drops.front()->drawArrays->getCount(), 0);
    userSets(plugin->ignoreUpwardButton, "off");
    // Switching back has to build the path again; more than one point is needed to draw a line.
    EXPECT_GT(dataset->drops.front()->drawArrays->getCount(), 1);
}

} // namespace
