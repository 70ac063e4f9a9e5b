// The commit the program was built from, for the case report: the short id
// of the source tree's HEAD, with "-modified" when files differed from it,
// or "unknown" outside a git checkout. Written at every build
// (report/BuildCommit.cmake).
#pragma once

namespace headless {

extern const char* const kBuildCommit;

} // namespace headless
