// A measured table of stains overlaid with a copy of itself shifted 0.5 m
// along the wall, as two blows from sources 0.5 m apart would leave it:
// imported as an analyst imports a table, its stains separate into two
// origins, each near its source and holding its own copy's stains.
#include "origin/fit/OriginMixture.h"
#include "tools/stainimport/ImportOptions.h"
#include "tools/stainimport/StainImport.h"
#include "sim/BundledExamples.h"

#include "tests/support/PluginFixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kShift = 0.5;           // m along the wall (the photograph's right edge, +y)
constexpr double kPixelsPerMetre = 5000; // the table's scale
const char* kSurface = "wall:0,-0.8,2.2:0,1,0:0,0,1";

// The table's rows, then the same rows again, renumbered, with their centres
// moved `shift` metres to the right of the photograph.
std::string overlaidWithShiftedCopy(const std::string& table, double shift)
{
    std::istringstream lines(table);
    std::string header;
    std::getline(lines, header);
    std::vector<std::string> rows;
    for (std::string row; std::getline(lines, row);)
        if (!row.empty()) rows.push_back(row);
    std::string out = header + "\n";
    for (const std::string& row : rows) out += row + "\n";
    int id = static_cast<int>(rows.size());
    for (const std::string& row : rows) {
        // " ,Area,X,Y,Major,Minor,Angle": the id, the area, then X in pixels.
        std::vector<std::string> cells;
        std::istringstream split(row);
        for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
        char x[64];
        std::snprintf(x, sizeof x, "%.3f", std::stod(cells.at(2)) + shift * kPixelsPerMetre);
        cells[0] = std::to_string(++id);
        cells[2] = x;
        std::string shifted;
        for (size_t k = 0; k < cells.size(); ++k) shifted += (k ? "," : "") + cells[k];
        out += shifted + "\n";
    }
    return out;
}

class OverlaidTable : public testsupport::PluginFixture {};

TEST_F(OverlaidTable, ImportedSeparatesIntoTwoOriginsEachNearItsSource)
{
    const stainsim::BundledTable table = stainsim::bundledTables().front();
    const std::string original = testsupport::readFile(std::string(GORIX_EXAMPLES) + "/" + table.fileName);
    ASSERT_FALSE(original.empty());
    const std::string tablePath = scratch.pathOf("overlaid.csv");
    std::ofstream(tablePath) << overlaidWithShiftedCopy(original, kShift);
    const std::string output = scratch.pathOf("overlaid.nfix");
    const char* argv[] = {"stainimport", "--scale", "5000", "--surface", kSurface, "--drop-volume", "4.19",
                          tablePath.c_str(), output.c_str()};
    stainimport::ImportOptions options;
    std::string error;
    ASSERT_TRUE(stainimport::parseImportOptions(9, argv, options, error)) << error;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_EQ(stainimport::runStainImport(options, out, err), 0);
    std::fclose(out);
    std::fclose(err);

    Gorix* dataset = open(output);
    ASSERT_NE(dataset, nullptr);
    const size_t copy = static_cast<size_t>(table.pattern.dropCount);
    ASSERT_EQ(dataset->drops.size(), 2 * copy);
    const originfit::OriginFitResult& single = dataset->fit.result;
    ASSERT_TRUE(single.fitted);
    const originfit::OriginMixtureResult mixture =
        originfit::fitOriginMixture(single.basis.drops, single, single.basis.noise);
    ASSERT_EQ(mixture.chosenOrigins, 2);
    EXPECT_EQ(mixture.separation, originfit::Separation::separated);
    const osg::Vec3d sources[2] = {table.pattern.source, table.pattern.source + osg::Vec3d(0.0, kShift, 0.0)};
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE("copy " + std::to_string(s));
        // The origin holding the copy's first stain lies near the copy's source and holds its stains.
        const int origin = mixture.assignment[s * copy];
        ASSERT_GE(origin, 0);
        const originfit::OriginFitResult& fit = mixture.origins[static_cast<size_t>(origin)].fit;
        EXPECT_LT((fit.position - sources[s]).length(), 0.05);
        EXPECT_TRUE(originfit::insideRegion(fit, sources[s]));
        for (size_t i = s * copy; i < (s + 1) * copy; ++i) EXPECT_EQ(mixture.assignment[i], origin) << "stain " << i;
    }
}

} // namespace
