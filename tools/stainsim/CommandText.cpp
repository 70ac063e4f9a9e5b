/*
 * Reads whole-text numbers and tests endings for the command-line code.
 */
#include "tools/stainsim/CommandText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace stainsim {

bool parseNumber(const std::string& text, double& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on overflow but never clears it, so an old error would refuse a good
    // number.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

bool endsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

} // namespace stainsim
