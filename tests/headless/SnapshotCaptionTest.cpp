// The words of a snapshot's strip: a line per file naming its estimates, and
// a legend of only what the picture draws.
#include "apps/headless/PictureColours.h"
#include "apps/headless/snapshot/SnapshotContent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using headless::SnapshotContent;
using headless::SnapshotDataset;
using headless::SnapshotEstimate;

constexpr size_t kLineLength = 150; // characters, as the picture wraps them

// The legend text belongs to the estimate itself. The legend cases look for its opening words,
// "Red square", so changing them here means changing the cases too.
SnapshotEstimate specifiedEstimate()
{
    SnapshotEstimate estimate;
    estimate.text = "Origin: 0.900000 0.800000 1.100000, deviation=0.003000, numIntersections:12";
    estimate.centre = osg::Vec3d(0.9, 0.8, 1.1);
    estimate.colour = headless::colours::kEstimate;
    estimate.legend = "Red square: centre of the origin estimate.";
    return estimate;
}

// Without `estimated` the list of estimates stays empty, which stands for a file that gave no
// origin. An empty `truth` means that no distance to a true source is known.
SnapshotDataset dataset(const std::string& file, bool estimated, const std::string& truth = "")
{
    SnapshotDataset entry;
    entry.file = file;
    if (estimated) entry.estimates.push_back(specifiedEstimate());
    entry.truth = truth;
    return entry;
}

// Joins the lines with line breaks, so a phrase that wrapping splits over two lines would not be
// found. The parts searched for must each fit within one line.
std::string legendOf(const SnapshotContent& content)
{
    std::string text;
    for (const std::string& line : headless::legendLines(content, kLineLength)) text += line + "\n";
    return text;
}

// The four flags choose what is put into the content; the two lists hold text that the legend must
// and must not contain.
struct LegendCase {
    const char* name;
    bool stains;
    bool truth;
    bool estimate;
    bool region;                      // a fit's region is outlined
    std::vector<const char*> present; // parts of the legend
    std::vector<const char*> absent;
};

class SnapshotLegendTest : public ::testing::TestWithParam<LegendCase> {};

TEST_P(SnapshotLegendTest, NamesOnlyWhatIsDrawn)
{
    const LegendCase& c = GetParam();
    SnapshotContent content;
    // A single stain, source or region is enough, since the legend depends on whether there is
    // something of the kind to draw.
    if (c.stains) content.stains.push_back(osg::Vec3f(0.0f, 0.2f, 1.2f));
    if (c.truth) content.trueSources.push_back(osg::Vec3d(1.0, 0.2, 1.2));
    // The dataset is added in every case, so a file without stains or an estimate is covered too.
    content.datasets.push_back(dataset("wall.nfi", c.estimate));
    if (c.region) content.regions.push_back(headless::SnapshotRegion{});

    const std::string legend = legendOf(content);
    for (const char* part : c.present) EXPECT_NE(legend.find(part), std::string::npos) << part << " in\n" << legend;
    for (const char* part : c.absent) EXPECT_EQ(legend.find(part), std::string::npos) << part << " in\n" << legend;
}

// The flags stand in the order stains, truth, estimate, region. The last argument turns each
// case's name into part of the test's name, so names must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Contents, SnapshotLegendTest,
    ::testing::Values(
        LegendCase{"EverythingDrawn", true, true, true, true,
                   {"Lines: back-traced", "Red sphere", "Red square", "Blue outline: the fit's 90 % region", "Cyan dots",
                    "Green cross: true source."},
                   {}},
        LegendCase{"NoTruthNoCross", true, false, true, true, {"Red sphere", "Red square", "Cyan dots"},
                   {"Green cross", "true source"}},
        LegendCase{"NoFitNoRegion", true, true, true, false, {"Red sphere", "Green cross"}, {"Blue outline", "90 %"}},
        LegendCase{"NoEstimateNoSphereNoCentre", true, false, false, false, {"Lines: back-traced", "Cyan dots"},
                   {"Red sphere", "Red square"}},
        LegendCase{"EmptyDatasetNothingButTheCross", false, true, false, false, {"Green cross"},
                   {"Lines", "Cyan dots", "Red sphere", "Red square", "Blue outline"}}),
    [](const ::testing::TestParamInfo<LegendCase>& info) { return std::string(info.param.name); });

// Checks the same content before and after `origins` is set, so the extra line can come only from
// that number.
TEST(SnapshotLegend, NamesTheOriginsColoursWhereTheStainsSeparatedIntoSeveral)
{
    SnapshotContent content;
    content.stains.push_back(osg::Vec3f(0.0f, 0.2f, 1.2f));
    content.datasets.push_back(dataset("wall.nfix", true));
    EXPECT_EQ(legendOf(content).find("each origin's"), std::string::npos);
    content.origins = 3;
    EXPECT_NE(legendOf(content).find("Orange, Yellow and Violet: each origin's stains, trajectories and 90 % region"),
              std::string::npos)
        << legendOf(content);
}

TEST(SnapshotLegend, EmptySceneHasNoLegendAndLongLegendsWrap)
{
    EXPECT_TRUE(headless::legendLines(SnapshotContent{}, kLineLength).empty());

    SnapshotContent content;
    content.stains.push_back(osg::Vec3f(0.0f, 0.2f, 1.2f));
    content.trueSources.push_back(osg::Vec3d(1.0, 0.2, 1.2));
    content.datasets.push_back(dataset("wall.nfi", true));
    const std::vector<std::string> lines = headless::legendLines(content, kLineLength);
    // Guards the loop below: if everything fitted on one line, the length check would say nothing
    // about wrapping.
    EXPECT_GE(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_LE(line.size(), kLineLength) << line;
}

TEST(SnapshotCaptions, OneLinePerFileWithItsEstimatesAndTruth)
{
    SnapshotContent content;
    content.datasets.push_back(dataset("wall.nfi", true, "0.004 m from the true source"));
    content.datasets.push_back(dataset("missing.nfix", false));
    SnapshotDataset twoEstimates = dataset("corner.nfix", true);
    SnapshotEstimate second = specifiedEstimate();
    second.text = "fit: 0.91 0.79 1.10";
    twoEstimates.estimates.push_back(second);
    content.datasets.push_back(twoEstimates);

    // The first estimate shares the line with the file name and is followed by the truth in
    // brackets; a further estimate gets its own line, indented by four spaces. Three files thus
    // give four lines, within the limit of six.
    const std::vector<std::string> expected = {
        "wall.nfi: " + specifiedEstimate().text + " (0.004 m from the true source)",
        "missing.nfix: no origin estimate",
        "corner.nfix: " + specifiedEstimate().text,
        "    fit: 0.91 0.79 1.10",
    };
    EXPECT_EQ(headless::datasetCaptions(content, 6), expected);
}

// Three files with two estimates each need six lines. With a limit of five, one line is kept for
// the count, and the four left hold two whole files.
TEST(SnapshotCaptions, AFileIsShownWithAllItsLinesOrCounted)
{
    SnapshotContent content;
    for (int k = 0; k < 3; ++k) {
        SnapshotDataset twoEstimates = dataset("f" + std::to_string(k) + ".nfix", true);
        twoEstimates.estimates.push_back(specifiedEstimate());
        content.datasets.push_back(twoEstimates);
    }

    // Two files of two lines each and the count line fit into five lines.
    const std::vector<std::string> lines = headless::datasetCaptions(content, 5);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2].rfind("f1.nfix: ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[4], "... and 1 more file");
    // When everything fits exactly, no line is set aside for the count. With a limit of 0 there is
    // not even a count line.
    EXPECT_EQ(headless::datasetCaptions(content, 6).size(), 6u) << "all three files in six lines";
    EXPECT_TRUE(headless::datasetCaptions(content, 0).empty());
}

// Eight files of one line each against a limit of six: five are shown, f0 to f4, and the last line
// counts the other 8 - 5 = 3, this time in the plural.
TEST(SnapshotCaptions, FilesBeyondTheStripAreCounted)
{
    SnapshotContent content;
    for (int k = 0; k < 8; ++k) content.datasets.push_back(dataset("f" + std::to_string(k) + ".nfi", false));

    const std::vector<std::string> lines = headless::datasetCaptions(content, 6);

    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], "f4.nfi: no origin estimate");
    EXPECT_EQ(lines[5], "... and 3 more files");
}

} // namespace
