// Stains that no drop can have made, and the diagnostics that name them: one
// row a case, each loading its own file (and acting on it) with stderr
// captured from the load on.
#include "tests/support/PluginFixture.h"

#include <cmath>
#include <functional>
#include <sstream>

namespace {

struct MendRow {
    const char* name;
    const char* fileName;
    const char* content;
    // After the load; may be empty.
    std::function<void(Gorix&)> act;
    // The whole stderr from the load on, "{file}" standing for the file's
    // path, the origin reports of panel events ("Origin: ...") and the fit's
    // reports ("Fit: ...") left out.
    const char* err;
    std::function<void(const Gorix&)> check;
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string withoutOriginReports(const std::string& err)
{
    std::istringstream lines(err);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Origin: ", 0) != 0 && line.rfind("Fit: ", 0) != 0) kept += line + "\n";
    return kept;
}

void expectDrops(const Gorix& dataset, size_t count) { ASSERT_EQ(dataset.drops.size(), count); }

// A stain whose solved speed does not fit in single precision shows its point only.
void stainPointOnly(const Gorix& dataset)
{
    expectDrops(dataset, 1);
    const Drop& drop = *dataset.drops.front();
    EXPECT_GT(drop.impactSpeed, 1e38) << "the solve overflows single precision";
    EXPECT_FALSE(std::isfinite(drop.velocity.length()));
    EXPECT_EQ(drop.points->size(), 1u);
}

void oneDropFromLine(const Gorix& dataset, int line)
{
    expectDrops(dataset, 1);
    EXPECT_EQ(dataset.drops.front()->fileLine, line);
}

// Two NFI stains flying side by side: no pair meets, so with the deviation an
// earlier estimate left too wide to count no candidate speed wins.
void searchWithoutCandidate(Gorix& dataset)
{
    dataset.standardDeviation = 200000.0;
    dataset.velocitySlider->setValue(7.5f);
    dataset.minimumDeviationSearch();
}

void keepsFileSpeeds(const Gorix& dataset)
{
    expectDrops(dataset, 2);
    EXPECT_NEAR(dataset.drops[0]->velocity.length(), 5.0f, 1e-5f);
    EXPECT_NEAR(dataset.drops[1]->velocity.length(), 8.0f, 1e-5f);
    EXPECT_EQ(dataset.velocitySlider->getValue(), 7.5f);
}

void zeroViscosity(Gorix& dataset)
{
    dataset.viscosityEdit->setValue(0.0f);
    dataset.tabletValueEvent(dataset.viscosityEdit);
}

const char* const kTwoGoodNfixStains = "0.11842 3.8 45 0 0 0 0.5 1\n0.11842 3.8 50 90 0 0 -0.5 1\n";

const MendRow kRows[] = {
    {"SpeedBeyondSinglePrecision", "overflow.nfix", "0.11842 1e12 45 0 0 0 0.5 1\n", {},
     "Gorix::Gorix\n{file}:1: Could not solve the velocity equation\n", stainPointOnly},
    {"ZeroWidthSkipped", "w0.nfix", "0.11842 0 45 0 0 0 0.5 1\n0.11842 3.8 45 0 0 0 0.5 1\n", {},
     "Gorix::Gorix\n{file}:1: stain line skipped: width and volume must be positive\n",
     [](const Gorix& d) { oneDropFromLine(d, 2); }},
    {"NegativeWidthSkipped", "wneg.nfix", "0.11842 3.8 45 0 0 0 0.5 1\n0.11842 -2.5 45 0 0 0 0.5 1\n", {},
     "Gorix::Gorix\n{file}:2: stain line skipped: width and volume must be positive\n",
     [](const Gorix& d) { oneDropFromLine(d, 1); }},
    {"ZeroVolumeSkipped", "v0.nfix", "# flat\n0 3.8 45 0 0 0 0.5 1\n0.11842 3.8 45 0 0 0 0.5 1\n", {},
     "Gorix::Gorix\n{file}:2: stain line skipped: width and volume must be positive\n",
     [](const Gorix& d) { oneDropFromLine(d, 3); }},
    {"NegativeVolumeSkipped", "vneg.nfix", "-0.02 3.8 45 0 0 0 0.5 1\n0.11842 3.8 45 0 0 0 0.5 1\n", {},
     "Gorix::Gorix\n{file}:1: stain line skipped: width and volume must be positive\n",
     [](const Gorix& d) { oneDropFromLine(d, 2); }},
    {"UnsolvedStainNamedAtLoad", "grazing.nfix", "0.11842 3.8 45 0 0 0 0.5 1\n0.11842 3.8 0 0 0 0 0.5 1\n", {},
     "Gorix::Gorix\n{file}:2: Could not solve the velocity equation\n",
     [](const Gorix& d) { expectDrops(d, 2); }},
    {"UnsolvedStainsNamedInPanelEvent", "viscosity.nfix", kTwoGoodNfixStains, zeroViscosity,
     "Gorix::Gorix\n{file}:1: Could not solve the velocity equation\n{file}:2: Could not solve the velocity equation\n",
     [](const Gorix& d) { expectDrops(d, 2); }},
    {"MinErrorWithoutCandidateKeepsNfiSpeeds", "side-by-side.nfi", "5 30 0 0 0 0 1\n8 30 0 0 0 0.5 1\n",
     searchWithoutCandidate, nullptr, keepsFileSpeeds},
    {"ExtensionInCapitals", "CASE.NFIX", kTwoGoodNfixStains, {}, "Gorix::Gorix\n",
     [](const Gorix& d) {
         expectDrops(d, 2);
         EXPECT_TRUE(d.velocitySliderCarriesKappa) << "read as NFIX";
         EXPECT_GT(d.drops.front()->impactSpeed, 0.0);
     }},
};

class StainFileMendsTest : public testsupport::PluginFixture, public ::testing::WithParamInterface<MendRow> {};

TEST_P(StainFileMendsTest, GetsItsDiagnosticsAndDrops)
{
    const MendRow& row = GetParam();
    const std::string path = scratch.write(row.fileName, row.content);
    testing::internal::CaptureStderr();
    Gorix* dataset = open(path);
    if (dataset && row.act) row.act(*dataset);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(dataset, nullptr);
    if (row.err) {
        EXPECT_EQ(withoutOriginReports(err), replaceAll(row.err, "{file}", path));
    }
    row.check(*dataset);
}

INSTANTIATE_TEST_SUITE_P(Rows, StainFileMendsTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<MendRow>& info) { return std::string(info.param.name); });

} // namespace
