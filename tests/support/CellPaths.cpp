/*
 * Lists the cell paths that can be selected and switches between them for a scope, through the
 * selection held by approach.
 */
#include "tests/support/CellPaths.h"

#include <gtest/gtest.h>

namespace testsupport {

std::vector<approach::CellPath> availableCellPaths()
{
    std::vector<approach::CellPath> paths;
    for (approach::CellPath path : {approach::CellPath::Scalar, approach::CellPath::Sse2, approach::CellPath::Avx2})
        if (approach::cellPathAvailable(path)) paths.push_back(path);
    return paths;
}

// The former path is read before the body selects another, so nested scopes unwind correctly.
CellPathScope::CellPathScope(approach::CellPath path) : before_(approach::cellPath())
{
    const bool selected = approach::selectCellPath(path);
    EXPECT_TRUE(selected) << "the processor runs " << approach::cellPathName(path);
}

CellPathScope::~CellPathScope() { approach::selectCellPath(before_); }

std::string cellPathTestName(approach::CellPath path) { return approach::cellPathName(path); }

} // namespace testsupport
