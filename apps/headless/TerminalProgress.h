// Progress of long plug-in work on a terminal: the origin-speed search
// ("minError") as one line on standard error, rewritten after every candidate,
// a long origin estimate (a file of thousands of stains) as one line
// rewritten as its rows of pairs get done, and likewise every other phase
// that runs longer than a second (reading a file, its trajectories, its fit).
#pragma once

#include "origin/estimate/SearchProgress.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace headless {

// The line for one candidate, without the leading carriage return:
// "minError FILE: candidate K of N (S m/s), best so far B m/s, deviation D m"
// ("best so far: none" before any candidate gave a deviation).
void printSearchProgressLine(const OriginSearchProgress& progress, std::FILE* out);

// The line of a long origin estimate, without the leading carriage return:
// "origin estimate FILE: K of N rows of pairs (P %)"; for the rows searched
// again, "origin estimate FILE (again, for the deviation): K of N rows ...".
void printEstimateProgressLine(const EstimateProgress& progress, std::FILE* out);

// The line of another long phase, without the leading carriage return:
// "reading FILE: K of N stains (P %), T s" while it runs ("fit FILE: N drops
// ..." for a phase announced at its start), "reading FILE: N stains, T s"
// at its end.
void printPhaseProgressLine(const PhaseProgress& progress, std::FILE* out);

// The hooks that rewrite the progress lines on a terminal, each taking the
// terminal's stream (standard error) as its context.
struct TerminalHooks {
    OriginSearchProgressHook search;
    EstimateProgressHook estimate;
    PhaseProgressHook phase;
};
TerminalHooks terminalHooks();

// A long step of the host's own (writing the case report) on the terminal:
// "LINE ..." while it runs, "LINE, T s" when it ends after a second or
// more, and nothing left of it when it was shorter. Nothing at all when not
// `terminal`.
class TerminalStep {
public:
    TerminalStep(bool terminal, std::string line);
    ~TerminalStep();
    TerminalStep(const TerminalStep&) = delete;
    TerminalStep& operator=(const TerminalStep&) = delete;

private:
    bool terminal_;
    std::string line_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace headless
