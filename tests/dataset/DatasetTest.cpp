// A dataset's reader dispatch, panel, scene subtree and side split.
#include "tests/support/DropBuilders.h"
#include "tests/support/PluginFixture.h"
#include "tests/support/StainText.h"

#include <osg/Material>


namespace {

// Datasets loaded by bare names, which the readers look for in the scratch directory.
class DatasetTest : public testsupport::PluginFixture {
protected:
    // Loads with a null parent and returns the new dataset, which loadDataset appends at the end
    // of the list.
    Gorix* loadName(const std::string& name)
    {
        plugin->loadDataset(name.c_str(), nullptr);
        return plugin->datasets.back();
    }

    // The base fixture is constructed first and destroyed last, so its scratch directory exists
    // for the whole life of this member.
    testsupport::WorkingDirectory inScratch{scratch.path()};
};

// Which reader ran is told by what it sets: the DXF reader puts the floor at
// -2 m, the NFIX reader relabels the speed slider "Kappa".
enum class Reader { None, Nfi, Nfix, Dxf };

struct DispatchCase {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters and digits
    // only.
    const char* name;
    const char* fileName;
    Reader reader;
};

// Joins loadName from the fixture with GetParam from the parameter interface.
class ReaderDispatchTest : public DatasetTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(ReaderDispatchTest, PicksTheReaderByTheEndOfTheName)
{
    const DispatchCase& c = GetParam();
    // Capturing starts before the load, because the reader's complaint about the missing file is
    // written while the dataset is being built.
    testing::internal::CaptureStderr();
    Gorix* dataset = loadName(c.fileName);
    const std::string err = testing::internal::GetCapturedStderr();
    // The floor height and the label identify two readers directly. The NFI reader leaves neither
    // mark, so it shows only as a "cannot open" message without them, and no reader at all as the
    // absence of that message.
    const bool dxf = dataset->floorHeight == -2.0f;
    const bool nfix = dataset->velocityLabel->getLabel() == "Kappa";
    EXPECT_EQ(dxf, c.reader == Reader::Dxf);
    EXPECT_EQ(nfix, c.reader == Reader::Nfix);
    // No file of the name exists: a reader that runs says it cannot open it.
    EXPECT_EQ(err.find(std::string(c.fileName) + ": cannot open") != std::string::npos, c.reader != Reader::None) << err;
}

// The cases fix three rules: the ending is matched without regard to case, an unknown ending such
// as ".txt" goes to the DXF reader, and a name needs at least five characters to be read at all.
// Thus "a.nfi" is read and ".nfi" is not.
INSTANTIATE_TEST_SUITE_P(Names, ReaderDispatchTest,
                         ::testing::Values(DispatchCase{"nfi", "wall.nfi", Reader::Nfi},
                                           DispatchCase{"nfix", "wall.nfix", Reader::Nfix},
                                           DispatchCase{"gorixdxf", "wall.gorixdxf", Reader::Dxf},
                                           DispatchCase{"capitalNfi", "wall.NFI", Reader::Nfi},
                                           DispatchCase{"capitalNfix", "CASE.NFIX", Reader::Nfix},
                                           DispatchCase{"mixedCaseNfix", "wall.nFiX", Reader::Nfix},
                                           DispatchCase{"otherEnding", "wall.txt", Reader::Dxf},
                                           DispatchCase{"fiveCharacters", "a.nfi", Reader::Nfi},
                                           DispatchCase{"fourCharacters", ".nfi", Reader::None},
                                           DispatchCase{"shortName", "abc", Reader::None}),
                         [](const ::testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

TEST_F(DatasetTest, EmptyDatasetHasItsPanelGroupAndMarkerButNoEstimate)
{
    Gorix* dataset = loadName("missing.nfi");
    // Nine controls are live with no dataset loaded, the count that unloading returns to; one
    // dataset brings the total to 27.
    EXPECT_EQ(testsupport::liveControlCount(), 9u + 17u + 1u) << "the seventeen controls and the fit's label";
    EXPECT_EQ(dataset->origin, osg::Vec3f(0, 0, 0));
    EXPECT_EQ(dataset->originLabel->getLabel(), "origin:");
    EXPECT_EQ(dataset->originSphere->getRadius(), 0.1f);
    EXPECT_TRUE(dataset->originTransform->getMatrix().isIdentity());
    EXPECT_EQ(dataset->standardDeviation, 0.0);

    // Asserted, not just expected, since the next line asks for parent 0.
    ASSERT_EQ(dataset->datasetGroup->getNumParents(), 1u);
    EXPECT_EQ(dataset->datasetGroup->getParent(0), velmora::sylk->getObjectsRoot()) << "a null parent means the objects root";
    EXPECT_EQ(dataset->datasetGroup->getName(), "Gorix_Trajectories");
    // The origin marker is the last child of the group, here of a dataset without drops.
    EXPECT_EQ(dataset->datasetGroup->getChild(dataset->datasetGroup->getNumChildren() - 1), dataset->originTransform);
    EXPECT_EQ(dataset->originTransform->getChild(0), dataset->originGeode);
}

TEST_F(DatasetTest, OriginMarkerIsATranslucentRedSphereInTheTransparentBin)
{
    Gorix* dataset = loadName("missing.nfi");
    const osg::StateSet* state = dataset->originGeode->getStateSet();
    ASSERT_NE(state, nullptr);
    // The cast yields null both for a missing attribute and for one of another type, so the
    // assertion below covers both before the material is used.
    const auto* material = dynamic_cast<const osg::Material*>(state->getAttribute(osg::StateAttribute::MATERIAL));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getDiffuse(osg::Material::FRONT), osg::Vec4f(1.0f, 0.0f, 0.0f, 0.3f));
    EXPECT_EQ(state->getMode(GL_BLEND), osg::StateAttribute::ON);
    // An alpha of 0.3 needs blending switched on, and the transparent bin makes OSG draw the
    // sphere after the opaque geometry, so that what lies behind it shows through. The hint is
    // returned as an int, hence the cast.
    EXPECT_EQ(state->getRenderingHint(), static_cast<int>(osg::StateSet::TRANSPARENT_BIN));
    EXPECT_EQ(dataset->originDrawable->getShape(), dataset->originSphere);
}

TEST_F(DatasetTest, PanelHasSeventeenControlsInItsFiveRows)
{
    Gorix* dataset = loadName("missing.nfi");
    struct Placement {
        velmora::mvTUIElement* control;
        const char* name;
        int column;
        int row;
    };
    // Columns are control, expected name, column and row. The panel takes rows 1 to 5, because row
    // 0 of the same tab holds the global controls.
    const Placement placements[] = {
        {dataset->velocitySlider, "velocity", 1, 1},     {dataset->velocityLabel, "velocity", 0, 1},
        {dataset->originVelocityLabel, "originVelocity", 3, 1}, {dataset->originVelocitySlider, "originVelocity", 4, 1},
        {dataset->rhoLabel, "rho", 0, 3},                {dataset->rhoEdit, "rhoEdit", 1, 3},
        {dataset->viscosityLabel, "viscosity", 2, 3},    {dataset->viscosityEdit, "viscosityEdit", 3, 3},
        {dataset->surfaceTensionLabel, "surface tension", 4, 3}, {dataset->surfaceTensionEdit, "surfaceTensionEdit", 5, 3},
        {dataset->lengthSlider, "length", 1, 2},         {dataset->lengthLabel, "length:", 0, 2},
        {dataset->lineColorLabel, "line color", 0, 4},   {dataset->lineColorButton, "lineColor", 1, 4},
        {dataset->originLabel, "origin:", 2, 4},         {dataset->fileNameLabel, "missing.nfi", 3, 2},
        {dataset->minErrorButton, "minError", 0, 5},
    };
    for (const Placement& p : placements) {
        EXPECT_EQ(p.control->getName(), p.name);
        EXPECT_EQ(p.control->getColumn(), p.column) << p.name;
        EXPECT_EQ(p.control->getRow(), p.row) << p.name;
        EXPECT_EQ(p.control->getParentID(), plugin->tab->getID()) << p.name;
        // Labels only display text and have no listener; each of the other controls reports its
        // events to the dataset itself.
        const bool caption = std::string(p.control->getKind()) == "label";
        EXPECT_EQ(p.control->getEventListener(), caption ? nullptr : dataset) << p.name;
    }
    // The values a panel starts with when no drop has been read. A change of a default or a slider
    // range in the panel has to be repeated here.
    EXPECT_EQ(dataset->velocitySlider->getValue(), 6.0f);
    EXPECT_EQ(dataset->velocitySlider->getMax(), 22.0f);
    EXPECT_EQ(dataset->originVelocitySlider->getMax(), 20.0f);
    EXPECT_EQ(dataset->lengthSlider->getMin(), 0.1f);
    EXPECT_EQ(dataset->rhoEdit->getValue(), 1055.0f);
    EXPECT_EQ(dataset->viscosityEdit->getValue(), 0.005f);
    EXPECT_EQ(dataset->surfaceTensionEdit->getValue(), 0.06f);
    EXPECT_EQ(dataset->lineColorButton->getGreen(), 0.9f);
}

TEST_F(DatasetTest, GivenParentHoldsTheGroupAndDeletingTheDatasetRemovesIt)
{
    // The reference held here keeps the parent alive after the unload, so its child count can
    // still be read.
    osg::ref_ptr<osg::Group> parent = new osg::Group;
    plugin->loadDataset("missing.nfi", parent.get());
    ASSERT_EQ(parent->getNumChildren(), 1u);
    EXPECT_EQ(plugin->unloadDataset("missing.nfi"), 0);
    EXPECT_EQ(parent->getNumChildren(), 0u);
    // The panel's controls and the fit's label are gone too, which leaves the count without any
    // dataset.
    EXPECT_EQ(testsupport::liveControlCount(), 9u);
}

// Side split of drops read without measured angles: by azimuth against the
// middle of their range.
TEST_F(DatasetTest, UnmeasuredDropsSplitByAzimuthAndEqualAzimuthsAllGoUpper)
{
    // One polyline of two vertices, where group codes 10, 20 and 30 carry x, y and z. This one
    // runs between (1, 0, 0) and the origin and gives azimuth 0; the other starts at (0, 1, 0) and
    // gives π/2.
    const std::string two = "POLYLINE\n  0\nVERTEX\n  8\n0\n 10\n1\n 20\n0\n 30\n0\n  0\nVERTEX\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n  0\nSEQEND\n";
    const std::string other = "POLYLINE\n  0\nVERTEX\n  8\n0\n 10\n0\n 20\n1\n 30\n0\n  0\nVERTEX\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n  0\nSEQEND\n";
    Gorix* same = openText("same.gorixdxf", two + two);
    // With two equal azimuths the range is empty and its middle is the azimuth itself. Only a drop
    // below the middle goes to the lower side, so both land in the upper one.
    EXPECT_EQ(same->upperHalfDrops.size(), 2u);
    EXPECT_TRUE(same->lowerHalfDrops.empty());

    Gorix* spread = openText("spread.gorixdxf", two + other);
    ASSERT_EQ(spread->lowerHalfDrops.size(), 1u);
    EXPECT_EQ(spread->lowerHalfDrops[0], spread->drops[0]) << "azimuth 0 lies below the middle π/4";
    EXPECT_EQ(spread->upperHalfDrops[0], spread->drops[1]);

    // Azimuths π/2 (+y) and π (-x): the middle is 3π/4, measured from the
    // smallest azimuth, not from 0.
    Gorix* turned = openText("turned.gorixdxf", testsupport::dxfPolyline({0, 1, 0}, {0, 0, 0}) +
                                                    testsupport::dxfPolyline({-1, 0, 0}, {0, 0, 0}));
    // The middle is π/2 plus half the range of π/2. Half the range alone would be π/4, which would
    // put both drops on the upper side.
    ASSERT_EQ(turned->drops.size(), 2u);
    EXPECT_EQ(turned->lowerHalfDrops, std::vector<Drop*>{turned->drops[0]}) << "π/2 lies below the middle 3π/4";
    EXPECT_EQ(turned->upperHalfDrops, std::vector<Drop*>{turned->drops[1]});
}

TEST_F(DatasetTest, MeasuredDropsSplitByDirectionAngleAgainstPi)
{
    // The third number of each line is the direction angle in degrees: 0, -5.73 (-0.1 rad), 183.3
    // (3.2 rad), 180 and 90. The 180° case sits on the limit: in single precision it becomes
    // 3.14159274, just above π at 3.14159265, and so falls on the lower side.
    Gorix* dataset = openText("split.nfi", "5 30 0 0 0 0 1\n5 30 -5.7295779 0 0 0 1\n5 30 183.3 0 0 0 1\n5 30 180 0 0 0 1\n5 30 90 0 0 0 1\n");
    ASSERT_EQ(dataset->drops.size(), 5u);
    // The drops keep the order of the lines in the file, so the indices here are line positions.
    const std::vector<Drop*> upper = {dataset->drops[0], dataset->drops[4]};
    const std::vector<Drop*> lower = {dataset->drops[1], dataset->drops[2], dataset->drops[3]};
    EXPECT_EQ(dataset->upperHalfDrops, upper) << "0 joins the upper side";
    EXPECT_EQ(dataset->lowerHalfDrops, lower) << "-0.1, 3.2 and 180° rounded to single precision lie outside 0 to π";
}

} // namespace
