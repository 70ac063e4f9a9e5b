// The results file: its name from the origin speed, its fixed lines and one
// line per dataset in load order.
#include "tests/support/DropBuilders.h"
#include "tests/support/PluginFixture.h"
#include "plugin/ResultsFile.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

// Pins the name and the exact text of the results file. The name is tested through resultsFileName
// alone. The other tests load datasets without drops, add drops of chosen speeds in code, call
// writeResults or press its button, and read the file back from the scratch directory. The text
// has an origin section followed by an impact velocity section, each with one line per loaded
// dataset, so the expected strings depend on load order.
TEST(ResultsFileName, TruncatesTheOriginSpeedTowardZero)
{
    struct Case {
        float speed;
        const char* name;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // 2147483520 is the largest float below 2^31 and still converts. Values outside the int range,
    // infinity and NaN all have to give the smallest 32-bit int, and -0.5 gives a plain 0 without
    // a sign.
    const Case cases[] = {{19.0f, "res19.csv"},       {19.9f, "res19.csv"},           {-3.7f, "res-3.csv"},
                          {-0.5f, "res0.csv"},        {2147483520.0f, "res2147483520.csv"}, {3e9f, "res-2147483648.csv"},
                          {-3e9f, "res-2147483648.csv"}, {inf, "res-2147483648.csv"},   {std::nanf(""), "res-2147483648.csv"}};
    for (const Case& c : cases) EXPECT_EQ(resultsFileName(c.speed), c.name) << c.speed;
}

class ResultsFileTest : public testsupport::PluginFixture {
protected:
    // An empty dataset loaded by a bare name, with drops of the given speeds made in code.
    Gorix* datasetWithSpeeds(const std::string& name, const std::vector<float>& speeds)
    {
        plugin->loadDataset(name.c_str(), nullptr);
        // Taken from the end of the list and not looked up by name, because a test may load the
        // same name twice.
        Gorix* dataset = plugin->datasets.back();
        for (float speed : speeds) {
            testsupport::DropRecipe recipe;
            recipe.position.set(0.0f, 0.0f, 1.0f);
            // 0.6 and 0.8 are the sides of a right triangle with hypotenuse 1, so the velocity's
            // length is the speed: 5 gives (0, 3, 4).
            recipe.velocity.set(0.0f, speed * 0.6f, speed * 0.8f);
            testsupport::addDrop(*dataset, recipe);
        }
        return dataset;
    }
    std::string written(const char* name = "res19.csv") const { return testsupport::readFile(scratch.pathOf(name)); }

    // As a member it is constructed after the base fixture, when scratch already exists, and
    // destroyed before it.
    testsupport::WorkingDirectory inScratch{scratch.path()};
};

const char* const kHeader = "Origin positions and origin velocity\n";
const char* const kMiddle = "wall impact velocities\nfile name;min Velocity;max Velocity;average Velocity;values\n";

TEST_F(ResultsFileTest, OneDatasetGivesTheFiveLines)
{
    Gorix* dataset = datasetWithSpeeds("wall.nfix", {3.0f, 4.0f});
    dataset->origin.set(1.0f, 2.0f, 0.5f);
    userPresses(plugin->writeResultsButton);
    // The origin line holds the speed and then x, y and z. The velocity line holds minimum,
    // maximum, the average (3 + 4) / 2 = 3.5, and then each drop's own speed.
    EXPECT_EQ(written(), std::string(kHeader) + "wall.nfix;6.000000;1.000000;2.000000;0.500000\n" + kMiddle +
                             "wall.nfix;3.000000;4.000000;3.500000;3.000000;4.000000\n");
}

TEST_F(ResultsFileTest, NoDatasetGivesTheThreeFixedLines)
{
    userPresses(plugin->writeResultsButton);
    EXPECT_EQ(written(), std::string(kHeader) + kMiddle);
}

TEST_F(ResultsFileTest, DatasetWithoutDropsHasNoAverage)
{
    datasetWithSpeeds("none.nfix", {});
    plugin->writeResults();
    const std::string text = written();
    // With no drops the minimum and maximum keep their start values, so the minimum is the larger
    // one.
    const std::string line = "none.nfix;1000000.000000;-1000000.000000;";
    const size_t at = text.rfind(line);
    ASSERT_NE(at, std::string::npos) << text;
    // Only the letters are searched for, since the sign and form of a printed NaN differ between C
    // libraries.
    EXPECT_NE(text.find("nan", at), std::string::npos) << "0/0 prints as a NaN";
}

TEST_F(ResultsFileTest, DatasetsAppearInLoadOrderUnloadedOnesMissing)
{
    datasetWithSpeeds("b.nfix", {2.0f});
    datasetWithSpeeds("a.nfix", {5.0f});
    // A repeated name is a dataset of its own with its own line, not a replacement of the first.
    datasetWithSpeeds("b.nfix", {7.0f});
    datasetWithSpeeds("c.nfix", {1.0f});
    plugin->unloadDataset("c.nfix");
    plugin->originVelocityEdit->setValue(-3.7f);
    plugin->writeResults();
    const std::string text = written("res-3.csv");
    const size_t first = text.find("b.nfix;2.000000");
    const size_t second = text.find("a.nfix;5.000000");
    const size_t third = text.find("b.nfix;7.000000");
    // npos is the largest size_t, so a missing first or second entry fails one of these
    // comparisons. A missing third would pass them and needs its own check.
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(third, std::string::npos) << text;
    EXPECT_EQ(text.find("c.nfix"), std::string::npos);
}

TEST_F(ResultsFileTest, OriginLinesComeInLoadOrderNotNameOrder)
{
    const float originSpeeds[] = {7.0f, 8.0f, 9.0f};
    const char* names[] = {"b.nfix", "a.nfix", "c.nfix"};
    for (int k = 0; k < 3; ++k) {
        Gorix* dataset = datasetWithSpeeds(names[k], {2.0f});
        // This per-dataset slider fills the first column only; the file is still named res19.csv.
        dataset->originVelocitySlider->setValue(originSpeeds[k]);
        dataset->origin.set(static_cast<float>(k), 0.5f, -1.0f);
    }
    plugin->writeResults();
    EXPECT_EQ(written(), std::string(kHeader) + "b.nfix;7.000000;0.000000;0.500000;-1.000000\n" +
                             "a.nfix;8.000000;1.000000;0.500000;-1.000000\n" +
                             "c.nfix;9.000000;2.000000;0.500000;-1.000000\n" + kMiddle +
                             "b.nfix;2.000000;2.000000;2.000000;2.000000\n" + "a.nfix;2.000000;2.000000;2.000000;2.000000\n" +
                             "c.nfix;2.000000;2.000000;2.000000;2.000000\n");
}

TEST_F(ResultsFileTest, PressingAgainOverwritesAndAnUnopenableFileIsReported)
{
    datasetWithSpeeds("wall.nfix", {3.0f});
    plugin->writeResults();
    plugin->writeResults();
    // The search starts at 1 to skip the header at the very start; appending would leave a second
    // one further on.
    EXPECT_EQ(written().find(kHeader, 1), std::string::npos) << "written once, not appended";

    // A directory that already has the file's name makes opening it for writing fail.
    std::filesystem::create_directory(scratch.pathOf("res20.csv"));
    plugin->originVelocityEdit->setValue(20.0f);
    testing::internal::CaptureStderr();
    plugin->writeResults();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "could not open results.csv in current directory\n");
}

} // namespace
