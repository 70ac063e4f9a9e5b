// Runs velmora-headless as a user would and keeps what it printed.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct HeadlessResult {
    int exitCode = -1;  // the exit status, or 128 + the signal that ended the run
    std::string out;    // standard output
    std::string err;    // standard error
    double cpuSeconds = 0.0;        // user + system CPU time of the run
    long peakMemoryKilobytes = 0;   // largest resident set size of the run, KiB
};

// Runs the headless host with these arguments in `workingDirectory` (the
// current one when empty), with a limit of `seconds` seconds of CPU time: a
// run past it is ended by SIGXCPU (exit code 128 + 24) or SIGKILL.
HeadlessResult runHeadless(const std::vector<std::string>& arguments, const std::string& workingDirectory = "",
                           int seconds = 120);

// Runs `program` (a path) with these arguments the same way, and ends it with
// SIGALRM (exit code 128 + 14) once `wallSeconds` seconds have passed, so that
// a program that waits without working cannot stop the test run either.
HeadlessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingDirectory, int seconds, int wallSeconds);

// The same run with standard error on a terminal (a pseudo-terminal whose
// other side the test reads), as when a user types the command; standard
// output still goes to a file. `err` holds what the terminal received.
HeadlessResult runHeadlessOnTerminal(const std::vector<std::string>& arguments,
                                     const std::string& workingDirectory = "", int seconds = 120);

} // namespace testsupport
