// The example ImageJ table in examples/: what its generator writes today,
// and, imported with the README's command, a case whose estimate finds the
// source the table was simulated from.
#include "tools/stainimport/ImportOptions.h"
#include "tools/stainimport/StainImport.h"
#include "sim/BundledExamples.h"

#include "tests/support/PluginFixture.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

const std::string kExamples = GORIX_EXAMPLES;
constexpr double kLastDecimal = 0.0011; // the tables' 3 decimals may round the other way on another libm
constexpr double kSourceMiss = 0.01;    // m, the exact measurements of 2 mm drops at their true volume
// The README's step: the photograph's top-left corner and its axes in the room.
const char* kReadmeSurface = "wall:0,-0.8,2.2:0,1,0:0,0,1";

// The first cell in which two tables differ beyond the last decimal, or "".
std::string firstDifference(const std::string& expected, const std::string& actual)
{
    std::istringstream a(expected);
    std::istringstream b(actual);
    std::string cellA;
    std::string cellB;
    for (int index = 0;; ++index) {
        const bool hasA = static_cast<bool>(std::getline(a, cellA, ','));
        const bool hasB = static_cast<bool>(std::getline(b, cellB, ','));
        if (!hasA && !hasB) return "";
        if (hasA != hasB) return "the tables differ in length at cell " + std::to_string(index);
        char* endA = nullptr;
        char* endB = nullptr;
        const double x = std::strtod(cellA.c_str(), &endA);
        const double y = std::strtod(cellB.c_str(), &endB);
        const bool numbers = endA != cellA.c_str() && endB != cellB.c_str() && *endA == *endB;
        if (cellA != cellB && !(numbers && std::fabs(x - y) <= kLastDecimal))
            return "cell " + std::to_string(index) + ": '" + cellA + "' against '" + cellB + "'";
    }
}

class ExampleTable : public testsupport::PluginFixture {
protected:
    const stainsim::BundledTable& table() const { return tables.front(); }
    std::vector<stainsim::BundledTable> tables = stainsim::bundledTables();
};

TEST_F(ExampleTable, IsWhatItsGeneratorWrites)
{
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_TRUE(stainsim::writeBundledTable(table(), scratch.path()));
    const std::string bundled = testsupport::readFile(kExamples + "/" + table().fileName);
    ASSERT_FALSE(bundled.empty()) << "missing: write the examples again with stainsim --examples examples";
    EXPECT_EQ(firstDifference(bundled, testsupport::readFile(scratch.pathOf(table().fileName))), "")
        << "examples/" << table().fileName << " is stale: write the examples again with stainsim --examples examples";

    const std::vector<stainsim::SurfaceFrame> frames = stainsim::bundledTableFrames(table());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(stainsim::formatSurfaceFrame(frames[0]), kReadmeSurface) << "the README's --surface";
}

TEST_F(ExampleTable, ImportedAsTheReadmeSaysFindsItsSource)
{
    const std::string tablePath = kExamples + "/" + table().fileName;
    const std::string output = scratch.pathOf("case.nfix");
    const char* argv[] = {"stainimport", "--scale", "5000", "--surface", kReadmeSurface, "--drop-volume", "4.19",
                          tablePath.c_str(), output.c_str()};
    stainimport::ImportOptions options;
    std::string error;
    ASSERT_TRUE(stainimport::parseImportOptions(9, argv, options, error)) << error;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = stainimport::runStainImport(options, out, err);
    std::fclose(out);
    std::fclose(err);
    ASSERT_EQ(status, 0);

    Gorix* dataset = open(output);
    ASSERT_NE(dataset, nullptr);
    EXPECT_EQ(dataset->drops.size(), static_cast<size_t>(table().pattern.dropCount));
    EXPECT_LT((osg::Vec3d(dataset->origin) - table().pattern.source).length(), kSourceMiss)
        << dataset->originLabel->getLabel();
}

} // namespace
