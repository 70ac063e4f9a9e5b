// Runs velmora-headless as a user would and keeps what it printed.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct HeadlessResult {
    int exitCode = -1;
    std::string out; // standard output
    std::string err; // standard error
};

// Runs the headless host with these arguments in `workingDirectory` (the
// current one when empty), with a limit of `seconds` seconds of run time.
HeadlessResult runHeadless(const std::vector<std::string>& arguments, const std::string& workingDirectory = "",
                           int seconds = 120);

} // namespace testsupport
