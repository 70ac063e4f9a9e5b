#include "host/headless/TerminalProgress.h"

#include "dataset/Gorix.h"
#include "origin/SearchProgress.h"
#include "plugin/GorixPlugin.h"

namespace headless {
namespace {

constexpr const char* kClearToLineEnd = "\033[K";

// The plug-in's hook: rewrites the line in place; the last candidate ends it
// so that the plug-in's own "Origin: ..." line starts on a line of its own.
void showOnTerminal(const OriginSearchProgress& progress, void* context)
{
    std::FILE* out = static_cast<std::FILE*>(context);
    std::fputc('\r', out);
    printSearchProgressLine(progress, out);
    std::fputs(kClearToLineEnd, out);
    if (progress.candidate >= progress.candidates) std::fputc('\n', out);
    std::fflush(out);
}

// The plug-in's estimate hook: one line rewritten in place, ended with the
// last row.
void showEstimateOnTerminal(const EstimateProgress& progress, void* context)
{
    std::FILE* out = static_cast<std::FILE*>(context);
    std::fputc('\r', out);
    printEstimateProgressLine(progress, out);
    std::fputs(kClearToLineEnd, out);
    if (progress.rowsDone >= progress.rows) std::fputc('\n', out);
    std::fflush(out);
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
