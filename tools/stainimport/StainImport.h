// The work of the stainimport command: reads the table, resolves the
// directions, writes the stain file, and says what it did.
#pragma once

#include "tools/stainimport/ImportOptions.h"

#include <cstdio>

namespace stainimport {

constexpr int kExitFailed = 1; // the table cannot be read, has no usable row, or OUT cannot be written
constexpr int kExitUsage = 2;  // the options do not fit the table

// Runs an import with parsed options. Prints the areas of convergence, the
// close choices and a summary line to `out`; skipped rows ("TABLE:LINE:
// reason") and failures to `err`. The exit status: 0, kExitFailed or
// kExitUsage (an ImageJ table without --scale, --scale for a stain table, an
// NFIX output without volumes). OUT is untouched on failure.
int runStainImport(const ImportOptions& options, std::FILE* out, std::FILE* err);

} // namespace stainimport
