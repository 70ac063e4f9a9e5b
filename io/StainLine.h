// Parsing one stain line of an NFI or NFIX file.
#pragma once

#include <string>

namespace stain {

// Reads `count` white-space separated numbers (scanf "%f") from the start of
// `line` into `values`; true only when all of them were read.
bool readNumbers(const char* line, float* values, int count);

// Writes "<file>:<line>: stain line skipped: expected <count> numbers\n" to
// standard error.
void reportSkippedLine(const std::string& fileName, int lineNumber, int count);

} // namespace stain
