// The instruction sets by name: the names a setting spells, and the path
// that GORIX_CELLS and GORIX_FLIGHTS name doing the work of the searches and
// of the fit's traces. ctest runs these tests once with each documented
// value in both settings (tests/CMakeLists.txt) and once with neither set.
#include "origin/pairs/CellPath.h"
#include "origin/pairs/ClosestApproach.h"
#include "drop/FitFlightLanes.h"
#include "parallel/InstructionSet.h"

#include "tests/support/RandomFlightTraces.h"

#include <gtest/gtest.h>

#include <osg/Array>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using origin::InstructionSet;

constexpr InstructionSet kEverySet[] = {InstructionSet::Scalar, InstructionSet::Sse2, InstructionSet::Avx2};

// The documented values of GORIX_CELLS and GORIX_FLIGHTS, written out here
// and not taken from the code under test.
struct DocumentedName {
    const char* text;
    InstructionSet set;
};
constexpr DocumentedName kDocumentedNames[] = {
    {"scalar", InstructionSet::Scalar},
    {"sse2", InstructionSet::Sse2},
    {"avx2", InstructionSet::Avx2},
};

TEST(InstructionSetNames, EachDocumentedNameSpellsItsSetAndNothingElseSpellsOne)
{
    for (const DocumentedName& name : kDocumentedNames) {
        EXPECT_STREQ(origin::instructionSetName(name.set), name.text);
        InstructionSet set = InstructionSet::Scalar;
        EXPECT_TRUE(origin::instructionSetNamed(name.text, set)) << name.text;
        EXPECT_EQ(set, name.set) << name.text;
    }
    for (const char* text : {"", "SSE2", "Avx2", "sse", "avx", "sse2 ", " scalar", "avx512", "sse2,avx2"}) {
        InstructionSet set = InstructionSet::Avx2;
        EXPECT_FALSE(origin::instructionSetNamed(text, set)) << "'" << text << "'";
        EXPECT_EQ(set, InstructionSet::Avx2) << "'" << text << "' changed the set";
    }
    InstructionSet set = InstructionSet::Sse2;
    EXPECT_FALSE(origin::instructionSetNamed(nullptr, set));
}

// The set a path must take with `variable` as this process has it: the one
// a documented value names when the processor runs it, else the fastest.
InstructionSet expectedFrom(const char* variable)
{
    const char* value = std::getenv(variable);
    if (value)
        for (const DocumentedName& name : kDocumentedNames)
            if (std::strcmp(value, name.text) == 0 && origin::instructionSetAvailable(name.set)) return name.set;
    return origin::fastestInstructionSet();
}

std::string shown(const char* variable)
{
    const char* value = std::getenv(variable);
    return std::string(variable) + "=" + (value ? value : "(unset)");
}

// A straight trajectory of `count` points from `from` to `to`, and the
// running path lengths the search reads.
struct Line {
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
    std::vector<float> sums;

    Line(const osg::Vec3f& from, const osg::Vec3f& to, int count)
    {
        for (int k = 0; k < count; ++k) points->push_back(from + (to - from) * (static_cast<float>(k) / (count - 1)));
        for (size_t k = 1; k < points->size(); ++k)
            sums.push_back((sums.empty() ? 0.0f : sums.back()) + ((*points)[k] - (*points)[k - 1]).length());
    }
    approach::TrajectoryView view() const { return approach::viewOf(*points, sums, sums.size()); }
};

TEST(InstructionSetByName, TheCellPathGorixCellsNamesDoesTheSearchesDescents)
{
    const InstructionSet expected = expectedFrom("GORIX_CELLS");
    ASSERT_EQ(approach::cellPath(), expected) << shown("GORIX_CELLS");
    const Line a({0.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 1.0f}, 40);
    const Line b({1.0f, -1.0f, 1.05f}, {1.0f, 1.0f, 1.05f}, 40);
    approach::forgetCellPathsRun();
    osg::Vec3f point(1.0f, 0.0f, 1.0f);
    ASSERT_GT(approach::trajectoryIntersection(a.view(), b.view(), point), 0.0f);
    for (InstructionSet set : kEverySet)
        EXPECT_EQ(approach::cellPathRan(set), set == expected)
            << shown("GORIX_CELLS") << ": the " << origin::instructionSetName(set) << " descent "
            << (set == expected ? "did not run" : "ran");
}

TEST(InstructionSetByName, TheFlightPathGorixFlightsNamesDoesTheFitsTraces)
{
    const InstructionSet expected = expectedFrom("GORIX_FLIGHTS");
    ASSERT_EQ(originfit::flightLanes(), expected) << shown("GORIX_FLIGHTS");
    std::vector<originfit::LengthLimitWindow> windows;
    std::vector<originfit::FlightTrace> traces = testsupport::randomFlightTraces(7, 9, windows);
    originfit::forgetFlightLanesRun();
    originfit::closestPointsOnFlights(traces.data(), traces.size());
    for (InstructionSet set : kEverySet)
        EXPECT_EQ(originfit::flightLanesRan(set), set == expected)
            << shown("GORIX_FLIGHTS") << ": the " << origin::instructionSetName(set) << " traces "
            << (set == expected ? "did not run" : "ran");
}

} // namespace
