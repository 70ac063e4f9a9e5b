// Small text helpers of the tools' command lines and tables.
#pragma once

#include <string>

namespace stainsim {

// A finite number that fills the whole text (strtod in the C locale); false
// for an empty text, trailing characters, "nan", "inf" or a value beyond the
// double range. A value below it (1e-320) is read as the nearest double.
bool parseNumber(const std::string& text, double& value);

// Whether `text` ends in `ending`.
bool endsWith(const std::string& text, const std::string& ending);

// The arguments of a command line (after the program's name), walked one by
// one; an option's value is the argument after it. Messages name the option
// as it was given.
class ArgumentWalk {
public:
    ArgumentWalk(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    // Steps to the next argument; false after the last one.
    bool next();
    const std::string& argument() const { return argument_; }

    // Takes the argument after the current option as its value; false, with
    // "OPTION needs a value" in `error`, when the option is the last argument.
    bool takeValue(std::string& value, std::string& error);

    // Writes "'VALUE' is not a value for OPTION" into `error`; always false.
    bool badValue(const std::string& value, std::string& error) const;

private:
    int argc_ = 0;
    const char* const* argv_ = nullptr;
    int index_ = 0; // argv_[0] is the program
    std::string argument_;
};

} // namespace stainsim
