// Parsing the numbers of one stain line of an NFI or NFIX file.
#pragma once

namespace stain {

// Reads `count` (7 or 8) white-space separated numbers (scanf "%f") from the
// start of `line` into `values`; true only when all of them were read.
bool readNumbers(const char* line, float* values, int count);

// Whether every one of the `count` values is a finite number. A "nan", an
// "inf" or a value beyond the float range (read as infinite) is no
// measurement: a stain made from it has no trajectory and turns the dataset's
// results into NaN.
bool allFinite(const float* values, int count);

} // namespace stain
