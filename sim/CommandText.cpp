#include "sim/CommandText.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace stainsim {

bool parseNumber(const std::string& text, double& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // strtod also says ERANGE for a number below the normal range (1e-320):
    // that is a number, read as the nearest double; only an overflow is not.
    const bool underflow = errno == ERANGE && std::fabs(value) <= DBL_MIN;
    return (errno == 0 || underflow) && end != text.c_str() && *end == '\0' && std::isfinite(value);
}

bool endsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

bool ArgumentWalk::next()
{
    if (index_ + 1 >= argc_) return false;
    argument_ = argv_[++index_];
    return true;
}

bool ArgumentWalk::takeValue(std::string& value, std::string& error)
{
    if (index_ + 1 >= argc_) {
        error = argument_ + " needs a value";
        return false;
    }
    value = argv_[++index_];
    return true;
}

bool ArgumentWalk::badValue(const std::string& value, std::string& error) const
{
    error = "'" + value + "' is not a value for " + argument_;
    return false;
}

} // namespace stainsim
