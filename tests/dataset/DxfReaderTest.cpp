// DXF polyline stain files: hand-made layouts for each rule of the reader and
// files written by a real DXF writer.
#include "drop/ImpactSpeedSolver.h"
#include "tests/support/PluginFixture.h"

#include <sstream>

namespace {

::testing::AssertionResult near(const osg::Vec3f& actual, const osg::Vec3f& expected, float tolerance = 1e-5f)
{
    // The tolerance bounds the length of the difference, not each coordinate. A NaN makes the
    // comparison false and so counts as a failure.
    if ((actual - expected).length() <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ", " << actual.z() << ") is not ("
                                         << expected.x() << ", " << expected.y() << ", " << expected.z() << ")";
}

// The lines of a vertex with the layer as its only group before the coordinates.
std::string vertex(float x, float y, float z)
{
    // The text stops after the z value, without the 0 code line that leads to the next entity;
    // callers add that line themselves where the layout needs it.
    std::ostringstream text;
    text << "VERTEX\n  8\n0\n 10\n" << x << "\n 20\n" << y << "\n 30\n" << z << "\n";
    return text.str();
}

// The letter is the value of group 8, the layer, which is what a USELINES selection is matched
// against.
std::string label(char letter) { return std::string("TEXT\n  8\n") + letter + "\n"; }

// The second vertex is the stain and the first a point back along the flight, so the order of the
// arguments matters. SEQEND closes the entity, and the last 0 code line lets further entities be
// appended.
std::string polyline(const osg::Vec3f& first, const osg::Vec3f& second)
{
    return "POLYLINE\n  8\n0\n  0\n" + vertex(first.x(), first.y(), first.z()) + "  0\n" +
           vertex(second.x(), second.y(), second.z()) + "  0\nSEQEND\n  0\n";
}

class DxfReaderTest : public testsupport::PluginFixture {};

TEST_F(DxfReaderTest, PolylineGivesTheStainAndTheDirectionTimesTheSpeedSlider)
{
    // Switched off before loading, so the last check of this test can hold only if loading the
    // file switches it on.
    plugin->airResistanceButton->setState(false);
    Gorix* dataset = openText("a.gorixdxf", polyline({0, 0, 1}, {0, 0, 0}));
    ASSERT_EQ(dataset->drops.size(), 1u);
    const Drop& drop = *dataset->drops.front();
    EXPECT_TRUE(near(drop.position, {0, 0, 0}));
    // First minus second vertex is (0, 0, 1), already of unit length, and the speed of 6 scales it
    // to (0, 0, 6).
    EXPECT_TRUE(near(drop.velocity, {0, 0, 6}));
    EXPECT_FALSE(drop.measured);
    // A polyline carries no stain size, so width, volume, kappa and diameter are fixed values and
    // can be compared exactly.
    EXPECT_EQ(drop.stainWidth, 0.0038);
    EXPECT_EQ(drop.stainVolume, 0.11842);
    EXPECT_EQ(drop.kappa, 0.15f);
    EXPECT_EQ(drop.diameter, impact::fixedDropDiameter());
    EXPECT_EQ(dataset->floorHeight, -2.0f);
    EXPECT_TRUE(plugin->airResistanceButton->getState());
}

// Within a case each polyline has its stain at a height of its own, so the heights alone tell
// which polylines were kept and in what order.
struct SelectionCase {
    const char* name;
    std::string content;
    std::vector<float> stainHeights; // z of the stains that make drops, in order
};

class DxfSelectionTest : public DxfReaderTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(DxfSelectionTest, KeepsThePolylinesWhoseLatestLabelIsSelected)
{
    const SelectionCase& c = GetParam();
    Gorix* dataset = openText("s.gorixdxf", c.content);
    // A wrong count has to end the test here, because the loop indexes the drops by the expected
    // count.
    ASSERT_EQ(dataset->drops.size(), c.stainHeights.size());
    for (size_t k = 0; k < c.stainHeights.size(); ++k) EXPECT_EQ(dataset->drops[k]->position.z(), c.stainHeights[k]);
}

// The third polyline has no label before it and stays under B, so a label must hold until the next
// one. By stain height, A owns 1, B owns 2 and 3, and C owns 4.
const std::string kLabelledPolylines = label('A') + polyline({1, 0, 1}, {0, 0, 1}) + label('B') +
                                       polyline({1, 0, 2}, {0, 0, 2}) + polyline({1, 0, 3}, {0, 0, 3}) + label('C') +
                                       polyline({1, 0, 4}, {0, 0, 4});

// An empty selection keeps every polyline, and a later USELINES replaces the earlier one instead
// of adding to it. In the last case the second blank after USELINES belongs to the selection: a
// polyline before any label has a space as its letter, so the one at height 5 is kept. The
// selection in force at each polyline decides, so the later USELINES B drops height 6 but leaves
// height 5 in place.
INSTANTIATE_TEST_SUITE_P(
    Labels, DxfSelectionTest,
    ::testing::Values(SelectionCase{"noSelection", kLabelledPolylines, {1, 2, 3, 4}},
                      SelectionCase{"selectAandB", "USELINES AB\n" + kLabelledPolylines, {1, 2, 3}},
                      SelectionCase{"letterCarriesOver", "USELINES B\n" + kLabelledPolylines, {2, 3}},
                      SelectionCase{"emptySelection", "USELINES\n" + kLabelledPolylines, {1, 2, 3, 4}},
                      SelectionCase{"laterSelectionReplaces", "USELINES A\nUSELINES C\n" + kLabelledPolylines, {4}},
                      SelectionCase{"beforeAnyLabelTheLetterIsSpace",
                                    "USELINES  A\n" + polyline({1, 0, 5}, {0, 0, 5}) + "USELINES B\n" +
                                        polyline({1, 0, 6}, {0, 0, 6}),
                                    {5}}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

TEST_F(DxfReaderTest, ThirdVertexIsReportedAndTheFirstTwoAreUsed)
{
    // The third vertex lies far off at (5, 5, 5), so using it in place of either of the first two
    // would change the position or the velocity checked below.
    const std::string content = "POLYLINE\n  0\n" + vertex(0, 0, 1) + "  0\n" + vertex(0, 0, 0) + "  0\n" +
                                vertex(5, 5, 5) + "  0\nSEQEND\n";
    // The capture must begin before the file is opened, as the messages are written during
    // loading.
    testing::internal::CaptureStderr();
    Gorix* dataset = openText("v.gorixdxf", content);
    // The whole text is compared, so the warning must come exactly once, and a change to what
    // loading prints on stderr breaks this test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Gorix::Gorix\ntoo many Vertices\nFit: none (1 usable drops)\n");
    ASSERT_EQ(dataset->drops.size(), 1u);
    EXPECT_TRUE(near(dataset->drops.front()->position, {0, 0, 0}));
    EXPECT_TRUE(near(dataset->drops.front()->velocity, {0, 0, 6}));
}

TEST_F(DxfReaderTest, MissingVerticesAreAtTheOriginAndUnclosedPolylinesMakeNoStain)
{
    // The first polyline has one vertex, (0, 0, 2), and its absent second vertex counts as (0, 0,
    // 0). The stain is therefore at the origin, and the direction (0, 0, 2) is normalised before
    // it is multiplied by 6.
    Gorix* dataset = openText("m.gorixdxf", "POLYLINE\n  0\n" + vertex(0, 0, 2) + "  0\nSEQEND\nPOLYLINE\n  0\n" +
                                                vertex(1, 1, 1) + "  0\n" + vertex(0, 0, 1) + "  0\n");
    ASSERT_EQ(dataset->drops.size(), 1u) << "the second polyline is never closed";
    const Drop& drop = *dataset->drops.front();
    EXPECT_TRUE(near(drop.position, {0, 0, 0}));
    EXPECT_TRUE(near(drop.velocity, {0, 0, 6}));
}

TEST_F(DxfReaderTest, CoincidentVerticesGiveAZeroVelocity)
{
    // First minus second vertex is the zero vector, which has no direction. The drop is still
    // made, but its velocity must be exactly zero rather than NaN, and its trajectory holds a
    // single point.
    Gorix* dataset = openText("z.gorixdxf", polyline({0, 0, 1}, {0, 0, 1}));
    ASSERT_EQ(dataset->drops.size(), 1u);
    EXPECT_EQ(dataset->drops.front()->velocity, osg::Vec3f(0, 0, 0));
    EXPECT_EQ(dataset->drops.front()->points->size(), 1u);
}

TEST_F(DxfReaderTest, CoordinateWithoutANumberKeepsThePreviousCoordinateOrZeroAtTheStart)
{
    // In the first vertex x has no number and stays 0, which gives (0, 1, 2). In the second, y and
    // z have none and both repeat the 3 just read for x, which gives (3, 3, 3).
    const std::string content =
        "POLYLINE\n  0\nVERTEX\n  8\n0\n 10\nnone\n 20\n1\n 30\n2\n  0\nVERTEX\n  8\n0\n 10\n3\n 20\n?\n 30\n?\n  0\nSEQEND\n";
    Gorix* dataset = openText("n.gorixdxf", content);
    ASSERT_EQ(dataset->drops.size(), 1u);
    const Drop& drop = *dataset->drops.front();
    EXPECT_TRUE(near(drop.position, {3, 3, 3}));
    // (0, 1, 2) minus (3, 3, 3).
    osg::Vec3f direction(-3, -2, -1);
    direction.normalize();
    EXPECT_TRUE(near(drop.velocity, direction * 6.0f));
}

TEST_F(DxfReaderTest, HandlesAndFlagsBeforeTheCoordinatesAreSkippedByTheirCodes)
{
    // The handles 2A to 2C and the flags 1 and 32 must be consumed as the values of their codes; a
    // 32 taken for a coordinate would move a vertex. The two vertices also list their groups in
    // different orders.
    const std::string content = "POLYLINE\n  5\n2A\n  8\n0\n 66\n1\n  0\n"
                                "VERTEX\n  5\n2B\n  8\n0\n 70\n32\n 10\n0.0\n 20\n0.0\n 30\n1.0\n  0\n"
                                "VERTEX\n  5\n2C\n 70\n32\n  8\n0\n 30\n0.0\n 10\n0.0\n 20\n0.0\n  0\nSEQEND\n";
    Gorix* dataset = openText("h.gorixdxf", content);
    ASSERT_EQ(dataset->drops.size(), 1u);
    EXPECT_TRUE(near(dataset->drops.front()->position, {0, 0, 0}));
    EXPECT_TRUE(near(dataset->drops.front()->velocity, {0, 0, 6}));
}

TEST_F(DxfReaderTest, KeywordRightAfterTheCoordinatesIsStillRead)
{
    // A hand-made layout without the "0" code lines between entities.
    const std::string content = "POLYLINE\nVERTEX\n 8\n0\n 10\n0\n 20\n0\n 30\n1\nVERTEX\n 8\n0\n 10\n0\n 20\n0\n 30\n0\nSEQEND\n";
    // A reader that took the line after the last coordinate for a code and skipped it would lose
    // the second VERTEX or the SEQEND.
    Gorix* dataset = openText("k.gorixdxf", content);
    ASSERT_EQ(dataset->drops.size(), 1u);
    EXPECT_TRUE(near(dataset->drops.front()->velocity, {0, 0, 6}));
}

struct CutOffCase {
    const char* name;
    std::string content;
};

class DxfCutOffTest : public DxfReaderTest, public ::testing::WithParamInterface<CutOffCase> {};

TEST_P(DxfCutOffTest, FileEndingInsideABlockMakesNoStain)
{
    Gorix* dataset = openText("c.gorixdxf", GetParam().content);
    // Each case ends where the reader still expects more lines, so this also checks that loading
    // returns at the end of the file instead of waiting for the closing keyword.
    EXPECT_TRUE(dataset->drops.empty());
}

// The cuts come from different depths of the layout. The last case has both vertices complete and
// lacks only SEQEND, which shows that the closing keyword makes the drop and not the second
// vertex.
INSTANTIATE_TEST_SUITE_P(Blocks, DxfCutOffTest,
                         ::testing::Values(CutOffCase{"afterText", "TEXT\n"}, CutOffCase{"insideText", "TEXT\n  8\n"},
                                           CutOffCase{"afterPolyline", "POLYLINE\n"},
                                           CutOffCase{"insideVertexCode", "POLYLINE\n  0\nVERTEX\n 10\n"},
                                           CutOffCase{"insideVertexValue", "POLYLINE\n  0\nVERTEX\n 10\n1\n 20\n"},
                                           CutOffCase{"beforeSeqend", "POLYLINE\n  0\n" + vertex(0, 0, 1) + "  0\n" +
                                                                          vertex(0, 0, 0) + "  0\n"}),
                         [](const ::testing::TestParamInfo<CutOffCase>& info) { return std::string(info.param.name); });

// Files written by a real DXF writer (tests/data/dxf/make_dxf_fixtures.py).
struct WrittenFileCase {
    const char* name;
    const char* file;
    std::vector<int> stains; // indices into the writer's stain list
};

class DxfWrittenFileTest : public DxfReaderTest, public ::testing::WithParamInterface<WrittenFileCase> {};

TEST_P(DxfWrittenFileTest, LoadsEveryPolylineWithItsDirection)
{
    // The same index in both arrays is one polyline of the writer's list, so they must stay in
    // step with the script that writes the files.
    const osg::Vec3f first[] = {{0.2f, 0, 1.4f}, {0.2f, 0.3f, 1.2f}, {0.3f, -0.2f, 1.5f}, {0.1f, 0.1f, 0.3f}};
    const osg::Vec3f second[] = {{0, 0, 1}, {0, 0.5f, 0.8f}, {0, -0.5f, 1.2f}, {0, 0, 0}};
    Gorix* dataset = open(std::string(GORIX_TEST_DATA) + "/dxf/" + GetParam().file);
    const std::vector<int>& stains = GetParam().stains;
    ASSERT_EQ(dataset->drops.size(), stains.size());
    for (size_t k = 0; k < stains.size(); ++k) {
        // For stain 0 the difference is (0.2, 0, 0.4) with length 0.447, so the expected velocity
        // is about (2.68, 0, 5.37).
        osg::Vec3f direction = first[stains[k]] - second[stains[k]];
        direction.normalize();
        EXPECT_TRUE(near(dataset->drops[k]->position, second[stains[k]])) << "stain " << k;
        EXPECT_TRUE(near(dataset->drops[k]->velocity, direction * 6.0f)) << "stain " << k;
    }
}

// The third file keeps the stains 0, 1 and 3, so its third drop has to match entry 3 of the vertex
// arrays; this is why the test looks vertices up through the stain list.
INSTANTIATE_TEST_SUITE_P(Ezdxf, DxfWrittenFileTest,
                         ::testing::Values(WrittenFileCase{"withHandles", "ezdxf_r12_handles.gorixdxf", {0, 1, 2, 3}},
                                           WrittenFileCase{"withoutHandles", "ezdxf_r12_no_handles.gorixdxf", {0, 1, 2, 3}},
                                           WrittenFileCase{"selectingByLayerLabels", "ezdxf_r12_select_AC.gorixdxf", {0, 1, 3}}),
                         [](const ::testing::TestParamInfo<WrittenFileCase>& info) { return std::string(info.param.name); });

} // namespace
