/*
 * Shows long work as a single terminal line that is rewritten in place. Three hooks, handed out
 * together by terminalHooks, each receive a progress record, decide whether it is the last and
 * pass the matching print function to rewriteLine. The print functions write the bare text without
 * a line end, so the line control stays in one place. A TerminalStep does the same for a step
 * without progress reports, from its construction to its destruction, and writes to standard
 * error, whereas the hooks write to the stream given as their context.
 */
#include "apps/headless/TerminalProgress.h"

#include "origin/estimate/SearchProgress.h"

#include <utility>

namespace headless {
namespace {

constexpr const char* kClearToLineEnd = "\033[K";

// Rewrites the terminal's line in place with what `print` writes; the last
// report ends the line, so that the plug-in's own next line (such as
// "Origin: ...") starts on a line of its own.
template <class Print>
void rewriteLine(std::FILE* out, bool last, Print&& print)
{
    std::fputc('\r', out);
    print(out);
    // Cleared after the text, so that the tail of a longer earlier report does not stay behind a
    // shorter one.
    std::fputs(kClearToLineEnd, out);
    if (last) std::fputc('\n', out);
    // Without a line end the text could wait in the stream's buffer, so each report is flushed.
    std::fflush(out);
}

// The plug-in's "minError" hook: one line, ended with the last candidate.
void showOnTerminal(const OriginSearchProgress& progress, void* context)
{
    // The context must be the open output stream, as the cast cannot check it. The same holds for
    // the other two hooks.
    rewriteLine(static_cast<std::FILE*>(context), progress.candidate >= progress.candidates,
                [&](std::FILE* out) { printSearchProgressLine(progress, out); });
}

// The plug-in's estimate hook: one line, ended with the last row.
void showEstimateOnTerminal(const EstimateProgress& progress, void* context)
{
    rewriteLine(static_cast<std::FILE*>(context), progress.rowsDone >= progress.rows,
                [&](std::FILE* out) { printEstimateProgressLine(progress, out); });
}

// The plug-in's phase hook: one line, ended with the phase's last report.
void showPhaseOnTerminal(const PhaseProgress& progress, void* context)
{
    rewriteLine(static_cast<std::FILE*>(context), progress.finished,
                [&](std::FILE* out) { printPhaseProgressLine(progress, out); });
}

} // namespace

void printPhaseProgressLine(const PhaseProgress& progress, std::FILE* out)
{
    const std::string file = progress.source.owner ? progress.source.file : std::string("?");
    std::fprintf(out, "%s %s: ", progress.phase, file.c_str());
    // Tested before the count of finished items, so that a phase which ends with nothing done
    // still gets its closing text with the time.
    if (progress.finished) {
        std::fprintf(out, "%zu %s, %.1f s", progress.total, progress.unit, progress.seconds);
        return;
    }
    // Returns before the percentage is worked out, which also keeps a total of 0 with nothing done
    // from being divided by. With 50 of 200 done, the line below says 25 %.
    if (progress.done == 0) {
        std::fprintf(out, "%zu %s ...", progress.total, progress.unit);
        return;
    }
    const double percent = 100.0 * static_cast<double>(progress.done) / static_cast<double>(progress.total);
    std::fprintf(out, "%zu of %zu %s (%.0f %%), %.1f s", progress.done, progress.total, progress.unit, percent,
                 progress.seconds);
}

void printEstimateProgressLine(const EstimateProgress& progress, std::FILE* out)
{
    const std::string file = progress.source.owner ? progress.source.file : std::string("?");
    // No rows at all count as complete, since 0 divided by 0 is not a number. The hook likewise
    // takes 0 of 0 rows as the last report and ends the line.
    const double percent =
        progress.rows == 0 ? 100.0 : 100.0 * static_cast<double>(progress.rowsDone) / static_cast<double>(progress.rows);
    const char* pass = progress.secondPass ? " (again, for the deviation)" : "";
    std::fprintf(out, "origin estimate %s%s: %zu of %zu rows of pairs (%.0f %%)", file.c_str(), pass,
                 progress.rowsDone, progress.rows, percent);
}

void printSearchProgressLine(const OriginSearchProgress& progress, std::FILE* out)
{
    const std::string file = progress.source.owner ? progress.source.file : std::string("?");
    std::fprintf(out, "minError %s: candidate %d of %d (%.2f m/s), ", file.c_str(), progress.candidate,
                 progress.candidates, static_cast<double>(progress.speed));
    // Until a candidate has succeeded, the best speed and deviation are not printed.
    if (!progress.found) {
        std::fputs("best so far: none", out);
        return;
    }
    std::fprintf(out, "best so far %.2f m/s, deviation %.4f m", static_cast<double>(progress.bestSpeed),
                 progress.bestDeviation);
}

TerminalStep::TerminalStep(bool terminal, std::string line)
    : terminal_(terminal), line_(std::move(line)), start_(std::chrono::steady_clock::now())
{
    // The line is left open, so that the destructor can write over it.
    if (terminal_) rewriteLine(stderr, false, [&](std::FILE* out) { std::fprintf(out, "%s ...", line_.c_str()); });
}

TerminalStep::~TerminalStep()
{
    if (!terminal_) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // A step shorter than the threshold leaves no trace: printing nothing returns to the line's
    // start and clears it, and the next output takes its place. A longer one is replaced by its
    // text and time, and the line is ended.
    if (seconds < kPhaseProgressAfter) {
        rewriteLine(stderr, false, [](std::FILE*) {});
        return;
    }
    rewriteLine(stderr, true, [&](std::FILE* out) { std::fprintf(out, "%s, %.1f s", line_.c_str(), seconds); });
}

TerminalHooks terminalHooks() { return {&showOnTerminal, &showEstimateOnTerminal, &showPhaseOnTerminal}; }

} // namespace headless
