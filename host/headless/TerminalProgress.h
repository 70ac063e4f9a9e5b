// Progress of long plug-in work on a terminal: the origin-speed search
// ("minError") as one line on standard error, rewritten after every candidate,
// and a long origin estimate (a file of thousands of stains) as one line
// rewritten as its rows of pairs get done.
#pragma once

#include <cstdio>

class GorixPlugin;
struct OriginSearchProgress;
struct EstimateProgress;

namespace headless {

// The line for one candidate, without the leading carriage return:
// "minError FILE: candidate K of N (S m/s), best so far B m/s, deviation D m"
// ("best so far: none" before any candidate gave a deviation).
void printSearchProgressLine(const OriginSearchProgress& progress, std::FILE* out);

// The line of a long origin estimate, without the leading carriage return:
// "origin estimate FILE: K of N rows of pairs (P %)"; for the rows searched
// again, "origin estimate FILE (again, for the deviation): K of N rows ...".
void printEstimateProgressLine(const EstimateProgress& progress, std::FILE* out);

// Hooks the progress lines into the plug-in when `terminal` (standard error
// is a terminal); otherwise leaves the plug-in silent, so that what goes to
// a file or a pipe stays as it was.
void watchSearches(GorixPlugin& plugin, bool terminal);

} // namespace headless
