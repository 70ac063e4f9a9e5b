// Parsing one stain line of an NFI or NFIX file.
#pragma once

#include <string>

namespace stain {

// Reads `count` white-space separated numbers (scanf "%f") from the start of
// `line` into `values`; true only when all of them were read.
bool readNumbers(const char* line, float* values, int count);

// Whether every one of the `count` values is a finite number. A "nan", an
// "inf" or a value beyond the float range (read as infinite) is no
// measurement: a stain made from it has no trajectory and turns the dataset's
// results into NaN.
bool allFinite(const float* values, int count);

// Writes "<file>:<line>: stain line skipped: expected <count> numbers\n" to
// standard error.
void reportSkippedLine(const std::string& fileName, int lineNumber, int count);

// Writes "<file>:<line>: stain line skipped: numbers must be finite\n" to
// standard error.
void reportNonFiniteLine(const std::string& fileName, int lineNumber);

} // namespace stain
