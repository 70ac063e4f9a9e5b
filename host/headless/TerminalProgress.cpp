#include "host/headless/TerminalProgress.h"

#include "dataset/Gorix.h"
#include "origin/SearchProgress.h"
#include "plugin/GorixPlugin.h"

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
    std::fputs(kClearToLineEnd, out);
    if (last) std::fputc('\n', out);
    std::fflush(out);
}

// The plug-in's "minError" hook: one line, ended with the last candidate.
void showOnTerminal(const OriginSearchProgress& progress, void* context)
{
    rewriteLine(static_cast<std::FILE*>(context), progress.candidate >= progress.candidates,
                [&](std::FILE* out) { printSearchProgressLine(progress, out); });
}

// The plug-in's estimate hook: one line, ended with the last row.
void showEstimateOnTerminal(const EstimateProgress& progress, void* context)
{
    rewriteLine(static_cast<std::FILE*>(context), progress.rowsDone >= progress.rows,
                [&](std::FILE* out) { printEstimateProgressLine(progress, out); });
}

} // namespace

void printEstimateProgressLine(const EstimateProgress& progress, std::FILE* out)
{
    const std::string file = progress.dataset ? progress.dataset->fileNameLabel->getName() : std::string("?");
    const double percent =
        progress.rows == 0 ? 100.0 : 100.0 * static_cast<double>(progress.rowsDone) / static_cast<double>(progress.rows);
    const char* pass = progress.secondPass ? " (again, for the deviation)" : "";
    std::fprintf(out, "origin estimate %s%s: %zu of %zu rows of pairs (%.0f %%)", file.c_str(), pass,
                 progress.rowsDone, progress.rows, percent);
}

void printSearchProgressLine(const OriginSearchProgress& progress, std::FILE* out)
{
    const std::string file = progress.dataset ? progress.dataset->fileNameLabel->getName() : std::string("?");
    std::fprintf(out, "minError %s: candidate %d of %d (%.2f m/s), ", file.c_str(), progress.candidate,
                 progress.candidates, static_cast<double>(progress.speed));
    if (!progress.found) {
        std::fputs("best so far: none", out);
        return;
    }
    std::fprintf(out, "best so far %.2f m/s, deviation %.4f m", static_cast<double>(progress.bestSpeed),
                 progress.bestDeviation);
}

void watchSearches(GorixPlugin& plugin, bool terminal)
{
    if (!terminal) return;
    plugin.searchProgressHook = &showOnTerminal;
    plugin.searchProgressContext = stderr;
    plugin.estimateProgressHook = &showEstimateOnTerminal;
    plugin.estimateProgressContext = stderr;
}

} // namespace headless
