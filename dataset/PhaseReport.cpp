/*
 * Copies the plug-in's hook, context and delay when a phase starts; without a hook the steps and
 * the ending do nothing. Both report through one function, which refills the same record and marks
 * the phase as shown, and that mark lifts the delay.
 */
#include "dataset/PhaseReport.h"

#include "dataset/Gorix.h"
#include "plugin/GorixPlugin.h"

namespace {

constexpr std::chrono::milliseconds kReportInterval(200);

} // namespace

ProgressSource progressSourceOf(const Gorix& dataset)
{
    ProgressSource source;
    source.owner = &dataset;
    source.file = dataset.fileNameLabel->getName();
    return source;
}

PhaseReport::PhaseReport(const Gorix& dataset, const char* phase, const char* unit, size_t total, bool announce)
{
    const GorixPlugin* plugin = GorixPlugin::plugin;
    if (!plugin || !plugin->phaseProgressHook) return;
    hook_ = plugin->phaseProgressHook;
    context_ = plugin->phaseProgressContext;
    after_ = plugin->phaseProgressAfter;
    progress_.source = progressSourceOf(dataset);
    progress_.phase = phase;
    progress_.unit = unit;
    progress_.total = total;
    start_ = std::chrono::steady_clock::now();
    // Counting from the start keeps steps in the first 200 ms silent, even with a delay of 0.
    lastReport_ = start_;
    if (announce) report(0, false);
}

PhaseReport::~PhaseReport()
{
    if (!hook_) return;
    // Gives the total as done, whatever count the last step passed.
    if (shown_ || secondsSoFar() >= after_) report(progress_.total, true);
}

double PhaseReport::secondsSoFar() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void PhaseReport::step(size_t done)
{
    if (!hook_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastReport_ < kReportInterval) return;
    // Returns before lastReport_ moves, so the first step past a delay over 200 ms reports at
    // once.
    if (!shown_ && secondsSoFar() < after_) return;
    lastReport_ = now;
    report(done, false);
}

void PhaseReport::report(size_t done, bool finished)
{
    progress_.done = done;
    progress_.finished = finished;
    progress_.seconds = secondsSoFar();
    shown_ = true;
    hook_(progress_, context_);
}
