// The example patterns in examples/ are what their generator writes today, and
// each is complete.
#include "sim/BundledExamples.h"
#include "tests/support/ScratchDirectory.h"
#include "sim/StainFileWriter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace stainsim {
// Names the example in test messages instead of dumping its bytes.
void PrintTo(const BundledExample& example, std::ostream* out) { *out << example.fileName; }
} // namespace stainsim

namespace {

using stainsim::BundledExample;

const std::string kExamples = GORIX_EXAMPLES;
constexpr double kRelativeTolerance = 1e-7; // the last digits of the printed numbers may differ by libm

// The simulator shares the flight physics and the spreading model with the
// plug-in, so a changed example means that one of them computes differently.
const char* const kChangedResult =
    " is not what the generator writes today. A changed example is a changed result: find the change in the "
    "flight physics, the spreading model or the simulator that made it and explain it (a constant or formula wrong "
    "in both the simulator and the back-trace passes every round trip and shows only here). Only when the new "
    "result is understood and right, write the examples again with stainsim --examples examples";

bool nearlyEqual(double a, double b) { return std::fabs(a - b) <= kRelativeTolerance * std::max({1.0, std::fabs(a), std::fabs(b)}); }

// A whole word that is a number: strtod takes all of it.
bool asNumber(const std::string& word, double& value)
{
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return !word.empty() && *end == '\0';
}

// The first word in which the texts differ beyond a rounding of the numbers,
// or "" when they agree.
std::string firstDifference(const std::string& expected, const std::string& actual)
{
    std::istringstream a(expected);
    std::istringstream b(actual);
    std::string wordA;
    std::string wordB;
    for (int index = 0;; ++index) {
        const bool hasA = static_cast<bool>(a >> wordA);
        const bool hasB = static_cast<bool>(b >> wordB);
        if (!hasA && !hasB) return "";
        if (hasA != hasB) return "the texts differ in length at word " + std::to_string(index);
        double x = 0.0;
        double y = 0.0;
        const bool same = wordA == wordB || (asNumber(wordA, x) && asNumber(wordB, y) && nearlyEqual(x, y));
        if (!same) return "word " + std::to_string(index) + ": '" + wordA + "' against '" + wordB + "'";
    }
}

bool jsonNearlyEqual(const nlohmann::json& a, const nlohmann::json& b)
{
    if (a.is_number() && b.is_number()) return nearlyEqual(a.get<double>(), b.get<double>());
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_array()) {
        for (size_t k = 0; k < a.size(); ++k)
            if (!jsonNearlyEqual(a[k], b[k])) return false;
        return true;
    }
    if (a.is_object()) {
        for (auto entry = a.begin(); entry != a.end(); ++entry)
            if (!b.contains(entry.key()) || !jsonNearlyEqual(entry.value(), b[entry.key()])) return false;
        return true;
    }
    return a == b;
}

class BundledExampleFile : public ::testing::TestWithParam<BundledExample> {
protected:
    testsupport::ScratchDirectory scratch;
};

TEST_P(BundledExampleFile, IsWhatItsGeneratorWrites)
{
    const BundledExample& example = GetParam();
    ASSERT_TRUE(stainsim::writeBundledExample(example, scratch.path()));
    const std::string bundled = testsupport::readFile(kExamples + "/" + example.fileName);
    ASSERT_FALSE(bundled.empty()) << "missing: write the examples again with stainsim --examples examples";
    EXPECT_EQ(firstDifference(bundled, testsupport::readFile(scratch.pathOf(example.fileName))), "")
        << "examples/" << example.fileName << kChangedResult;

    const std::string truthName = stainsim::truthPathFor(example.fileName);
    const nlohmann::json bundledTruth = nlohmann::json::parse(testsupport::readFile(kExamples + "/" + truthName));
    const nlohmann::json freshTruth = nlohmann::json::parse(testsupport::readFile(scratch.pathOf(truthName)));
    EXPECT_TRUE(jsonNearlyEqual(bundledTruth, freshTruth)) << "examples/" << truthName << kChangedResult;
}

TEST_P(BundledExampleFile, HoldsEveryDropItAskedFor)
{
    const BundledExample& example = GetParam();
    const nlohmann::json truth =
        nlohmann::json::parse(testsupport::readFile(kExamples + "/" + stainsim::truthPathFor(example.fileName)));
    EXPECT_EQ(truth["drops"], example.pattern.dropCount);
    EXPECT_EQ(truth["requestedDrops"], example.pattern.dropCount);
}

std::string testNameOf(const ::testing::TestParamInfo<BundledExample>& info)
{
    std::string name;
    for (char c : info.param.fileName) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Examples, BundledExampleFile, ::testing::ValuesIn(stainsim::bundledExamples()), testNameOf);

} // namespace
