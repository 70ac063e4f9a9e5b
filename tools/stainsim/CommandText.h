// Small text helpers of the tools' command lines and tables.
#pragma once

#include <string>

namespace stainsim {

// A finite number that fills the whole text (strtod in the C locale); false
// for an empty text, trailing characters, "nan", "inf" or a value beyond the
// double range.
bool parseNumber(const std::string& text, double& value);

// Whether `text` ends in `ending`.
bool endsWith(const std::string& text, const std::string& ending);

} // namespace stainsim
