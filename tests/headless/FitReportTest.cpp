// What velmora-headless tells of the fitted region of origin: its JSON record
// beside the estimate's, the residual of each drop, and the fit settings of
// the command line.
#include "tests/support/HeadlessRun.h"
#include "tests/support/ScratchDirectory.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace {

using testsupport::runHeadless;

// Simulates noisy stain patterns, writes them as NFIX files into a scratch directory, runs the
// headless program on them and checks what it reports about the fit. A test first calls
// writePattern, then passes the same file name to datasetOf, which hands back the parsed record of
// the first dataset. Expected values are mostly relations within one record or between runs on one
// file, so they do not depend on exact fitted numbers. Text output and rejected arguments are
// checked through runHeadless directly.
class FitReportTest : public ::testing::Test {
protected:
    // The ASSERT leaves only this helper when writing fails; the calling test carries on and then
    // fails in its run.
    void writePattern(const std::string& name, int drops, unsigned seed)
    {
        stainsim::PatternSettings pattern = stainsim::wallAndFloorPattern(drops, seed);
        pattern.minSpeed = 7.0;
        pattern.maxSpeed = 12.0;
        pattern.angleNoiseDegrees = 2.0;
        pattern.widthNoisePercent = 5.0;
        ASSERT_TRUE(stainsim::writeNfix(scratch.pathOf(name), stainsim::simulatePattern(pattern)));
    }
    // The arguments must include --json. EXPECT is used because ASSERT cannot return from a
    // non-void method, so a failed run still reaches the parser, which throws on output that is
    // not JSON.
    nlohmann::json datasetOf(const std::vector<std::string>& arguments)
    {
        const testsupport::HeadlessResult run = runHeadless(arguments, scratch.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return nlohmann::json::parse(run.out)["datasets"].at(0);
    }

    // GoogleTest builds a new fixture for each test, so two tests can both write wall.nfix.
    testsupport::ScratchDirectory scratch;
};

double dot(const nlohmann::json& a, const nlohmann::json& b)
{
    return a[0].get<double>() * b[0].get<double>() + a[1].get<double>() * b[1].get<double>() +
           a[2].get<double>() * b[2].get<double>();
}

TEST_F(FitReportTest, JsonCarriesTheFitBesideTheEstimateAndEachDropsResidual)
{
    writePattern("wall.nfix", 16, 3);
    const nlohmann::json dataset = datasetOf({"wall.nfix", "--json"});

    const nlohmann::json& fit = dataset["fit"];
    // Must stop the test here, since the lookups below need an object and a null fit has no keys.
    ASSERT_TRUE(fit.is_object()) << dataset;
    std::vector<std::string> keys;
    for (const auto& item : fit.items()) keys.push_back(item.key());
    // nlohmann::json iterates keys in byte order, so this list must stay sorted the same way:
    // speedProfile precedes speeds because P sorts before s. An added or missing key fails the
    // comparison.
    const std::vector<std::string> expected = {
        "axes",       "converged",   "covariance",          "downWeighted", "downWeightedLines",
        "dropsUsed",  "iterations",  "launchSpeed",         "perAxisHalfWidths90", "position",
        "residualScale", "semiAxes", "speedProfile",        "speeds",       "termination"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(fit["dropsUsed"], dataset["drops"].size());
    EXPECT_TRUE(fit["converged"].get<bool>());
    EXPECT_EQ(fit["termination"], "converged");
    // Every NFIX stain's speed is solved from its size: none is fitted, so no launch speed and no profile.
    EXPECT_EQ(fit["speeds"]["measured"], dataset["drops"].size());
    EXPECT_TRUE(fit["launchSpeed"].is_null());
    EXPECT_TRUE(fit["speedProfile"].empty());
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            EXPECT_DOUBLE_EQ(fit["covariance"][i][j].get<double>(), fit["covariance"][j][i].get<double>());
        EXPECT_GT(fit["semiAxes"][i].get<double>(), 0.0);
        // Semi-axes run from shortest to longest; equal lengths are allowed.
        if (i > 0) {
            EXPECT_LE(fit["semiAxes"][i - 1].get<double>(), fit["semiAxes"][i].get<double>());
        }
        EXPECT_NEAR(dot(fit["axes"][i], fit["axes"][i]), 1.0, 1e-9);
        // The remainder wraps the last axis to the first, so pairs 0-1, 1-2 and 2-0 are all
        // tested.
        EXPECT_NEAR(dot(fit["axes"][i], fit["axes"][(i + 1) % 3]), 0.0, 1e-9);
        // Along each axis, the ellipsoid's semi-axis is 2.5 standard deviations of the covariance.
        const nlohmann::json& a = fit["axes"][i];
        // Sums the covariance along the unit axis. For axis (1, 0, 0) only covariance[0][0]
        // remains; if that is 0.0004, the deviation is 0.02 and the semi-axis 0.05.
        double variance = 0.0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) variance += a[r].get<double>() * fit["covariance"][r][c].get<double>() * a[c].get<double>();
        EXPECT_NEAR(fit["semiAxes"][i].get<double>(), 2.5 * std::sqrt(variance), 1e-9);
        // Per axis x, y, z: 1.645 standard deviations of that coordinate alone.
        EXPECT_NEAR(fit["perAxisHalfWidths90"][i].get<double>(), 1.645 * std::sqrt(fit["covariance"][i][i].get<double>()),
                    1e-9);
    }
    for (const nlohmann::json& drop : dataset["drops"]) {
        ASSERT_TRUE(drop["fitResidual"].is_number()) << drop;
        EXPECT_GE(drop["fitResidual"].get<double>(), 0.0);
    }
    const std::string label = dataset["label"];
    EXPECT_NE(label.find("numIntersections:" + std::to_string(dataset["numIntersections"].get<int>())), std::string::npos)
        << label;
}

TEST_F(FitReportTest, TwoStainsGiveANullFitAndNullResiduals)
{
    writePattern("two.nfix", 2, 5);
    const nlohmann::json dataset = datasetOf({"two.nfix", "--json"});
    EXPECT_TRUE(dataset["fit"].is_null()) << dataset;
    // Without this count, an empty drop list would pass the loop below unnoticed.
    ASSERT_EQ(dataset["drops"].size(), 2u);
    for (const nlohmann::json& drop : dataset["drops"]) EXPECT_TRUE(drop["fitResidual"].is_null()) << drop;

    const testsupport::HeadlessResult text = runHeadless({"two.nfix"}, scratch.path());
    EXPECT_NE(text.out.find("\n  fit: none (2 usable drops)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.err.find("Fit: none (2 usable drops)\n"), std::string::npos) << text.err;
}

TEST_F(FitReportTest, FitSettingsOfTheCommandLineReachTheFit)
{
    writePattern("wall.nfix", 16, 3);
    // All three runs read one file, so only the settings can change the fit.
    const nlohmann::json standard = datasetOf({"wall.nfix", "--json"})["fit"];
    const nlohmann::json floored = datasetOf({"--fit-floor", "0.1", "wall.nfix", "--json"})["fit"];
    const nlohmann::json quiet = datasetOf({"--fit-noise", "1,2", "--fit-floor", "0", "wall.nfix", "--json"})["fit"];
    for (int k = 0; k < 3; ++k) {
        // The bound is 0.25, and strict: the semi-axis must exceed what the floor alone would
        // give.
        EXPECT_GT(floored["semiAxes"][k].get<double>(), 2.5 * 0.1) << "a 10 cm floor on every axis";
        EXPECT_LT(quiet["semiAxes"][k].get<double>(), standard["semiAxes"][k].get<double>());
    }
    EXPECT_GT(quiet["residualScale"].get<double>(), standard["residualScale"].get<double>())
        << "settings quieter than the noise show in the residuals";

    // The first element names its type so that the braced list can be deduced. The cases are a
    // lone number, a zero noise, a non-number, a negative floor and a missing value; a floor of 0
    // is valid, as used above.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--fit-noise", "3", "wall.nfix"}, {"--fit-noise", "0,7", "wall.nfix"},
          {"--fit-noise", "3,x", "wall.nfix"}, {"--fit-floor", "-0.01", "wall.nfix"}, {"--fit-floor"}}) {
        const testsupport::HeadlessResult run = runHeadless(wrong, scratch.path());
        EXPECT_EQ(run.exitCode, 2) << wrong[0] << " " << (wrong.size() > 1 ? wrong[1] : "");
    }
}

} // namespace
