// The cell paths of the pair search in tests: every path this processor
// runs, a scope that searches on one of them, and test names after them.
#pragma once

#include "origin/pairs/CellPath.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace testsupport {

// Scalar, SSE2, and AVX2 when the processor has it.
std::vector<approach::CellPath> availableCellPaths();

// Makes the searches take `path` for the scope's lifetime, then the path
// taken before.
class CellPathScope {
public:
    explicit CellPathScope(approach::CellPath path);
    ~CellPathScope();
    CellPathScope(const CellPathScope&) = delete;
    CellPathScope& operator=(const CellPathScope&) = delete;

private:
    approach::CellPath before_;
};

// A test-name suffix for a path ("scalar", "sse2", "avx2").
std::string cellPathTestName(approach::CellPath path);

// The name of a test of a case (with a `name`) on a cell path: "case_path".
template <typename Case>
std::string caseOnPathTestName(const ::testing::TestParamInfo<std::tuple<Case, approach::CellPath>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + cellPathTestName(std::get<1>(info.param));
}

} // namespace testsupport
