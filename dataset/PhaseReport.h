// The progress of one long phase of a dataset's work, told to the host's
// phase hook (origin/estimate/SearchProgress.h): nothing until the phase has run for
// the plug-in's phaseProgressAfter seconds, then at most every 0.2 s, and a last report
// when it ends if anything was shown.
#pragma once

#include "origin/estimate/SearchProgress.h"

#include <chrono>
#include <cstddef>

class Gorix;

// The dataset as its progress reports name it: its address and its file.
ProgressSource progressSourceOf(const Gorix& dataset);

class PhaseReport {
public:
    // A phase of `total` steps counted in `unit`. A phase that takes no
    // steps (the fit) reports at its end when it took long enough, and at
    // once when `announce` says it will (done 0). Silent without the
    // plug-in's hook.
    PhaseReport(const Gorix& dataset, const char* phase, const char* unit, size_t total, bool announce = false);
    // The last report, when the phase said anything or ran long enough.
    ~PhaseReport();
    PhaseReport(const PhaseReport&) = delete;
    PhaseReport& operator=(const PhaseReport&) = delete;

    // Whether a hook listens: without one, steps need not be counted.
    bool watched() const { return hook_ != nullptr; }
    // `done` steps are done; on the host's thread.
    void step(size_t done);

private:
    void report(size_t done, bool finished);
    double secondsSoFar() const;

    PhaseProgress progress_;
    PhaseProgressHook hook_ = nullptr;
    void* context_ = nullptr;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastReport_;
    double after_ = kPhaseProgressAfter; // s
    bool shown_ = false;
};
