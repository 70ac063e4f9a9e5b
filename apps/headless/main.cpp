// velmora-headless: plays the Velmora host on a shell, so that the stain
// plug-in can be driven without a renderer.
#include "apps/headless/report/CaseReport.h"
#include "apps/headless/CommandLine.h"
#include "apps/headless/FitReport.h"
#include "apps/headless/HostSession.h"
#include "apps/headless/OriginsReport.h"
#include "apps/headless/export/SceneExport.h"
#include "apps/headless/snapshot/Snapshot.h"
#include "apps/headless/StateReport.h"
#include "apps/headless/TerminalProgress.h"
#include "apps/headless/PictureColours.h"
#include "apps/headless/TextEncoding.h"
#include "apps/headless/TruthReport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitNoPlugin = 1;
constexpr int kExitUnreadableInput = 1; // a usage error's 2 wins over it

// Returns the exit code instead of exiting, so that main can unload a loaded plug-in first and
// still leave through its own return.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "velmora-headless: %s (see --help)\n", message.c_str());
    return kExitUsage;
}

// The truth of every live dataset, in load order. Reports every truth file
// that cannot be used; `allRead` tells whether there was none.
headless::DatasetTruths findTruths(const headless::Options& options, const pluginview::PluginView& gorix, bool& allRead)
{
    std::vector<std::string> errors;
    // Later code pairs truths with datasets by position alone, so the file list passed here has to
    // follow the order of datasets().
    headless::DatasetTruths truths = headless::assignTruths(headless::datasetFiles(gorix), options.truthFiles, errors);
    for (const std::string& error : errors) std::fprintf(stderr, "velmora-headless: %s\n", error.c_str());
    // An unusable truth file does not stop the run: the usable truths are still returned, and only
    // the exit status changes.
    allRead = errors.empty();
    return truths;
}

// Prints the tab, then the label lines or the JSON state, and keeps the
// truths found; false when a truth file could not be used.
bool printFinalState(const headless::Options& options, const headless::HostSession& session,
                     headless::DatasetTruths& truths)
{
    const std::optional<pluginview::PluginView> gorix = session.view();
    // The tab comes from the session and not from the view, so it is printed even when there is no
    // view.
    if (options.printTab) {
        if (const velmora::mvTUIElement* tab = session.pluginTab()) headless::printTab(*tab, stdout);
    }
    // Without a view there is nothing to match truths to: `truths` stays as the caller passed it,
    // and the result counts as success.
    if (!gorix) return true;
    bool truthsRead = true;
    truths = findTruths(options, *gorix, truthsRead);
    if (options.printJson)
        headless::printJson(*gorix, truths, stdout);
    else
        headless::printLabelLines(*gorix, truths, stdout);
    // Stale-estimate lines go to standard error, which keeps standard output parseable when it
    // carries the JSON state.
    for (const pluginview::DatasetView& dataset : gorix->datasets()) {
        const std::string stale = headless::staleEstimateLine(dataset, *gorix);
        if (!stale.empty()) std::fprintf(stderr, "%s\n", stale.c_str());
    }
    return truthsRead;
}

// The caption of every live dataset: its file, its estimate as the panel's
// label gives it, marked at the estimate's centre, and its distance from the
// true source when known.
std::vector<headless::SnapshotDataset> snapshotDatasets(const headless::HostSession& session,
                                                        const headless::DatasetTruths& truths)
{
    std::vector<headless::SnapshotDataset> captions;
    const std::optional<pluginview::PluginView> gorix = session.view();
    if (!gorix) return captions;
    // Counts in step with the loop, because truths[k] belongs to the k-th dataset. A `continue`
    // added before the increment would shift every later caption to the wrong truth.
    size_t k = 0;
    for (const pluginview::DatasetView& dataset : gorix->datasets()) {
        headless::SnapshotDataset caption;
        // A file name may hold any bytes, while the caption is drawn as text, so it is made valid
        // UTF-8 first.
        caption.file = headless::validUtf8(dataset.file());
        const bool estimated = headless::hasOriginEstimate(dataset);
        if (estimated) {
            headless::SnapshotEstimate estimate;
            estimate.text = dataset.originLabel();
            estimate.centre = osg::Vec3d(dataset.origin());
            estimate.colour = headless::colours::kEstimate;
            estimate.legend = "Red square: centre of the origin estimate.";
            caption.estimates.push_back(estimate);
        }
        // The fit is captioned independently of the estimate: a dataset can get both squares, one
        // of them or none.
        if (dataset.fit().fitted) {
            headless::SnapshotEstimate fit = headless::fitSnapshotEstimate(dataset.fit());
            fit.colour = headless::colours::kFit;
            fit.legend = "Blue square: centre of the fitted origin.";
            caption.estimates.push_back(fit);
        }
        // The two branches differ in type, so this makes a temporary optional, a copy of truths[k]
        // or an empty one. Binding it to a const reference keeps it alive to the end of the loop
        // body.
        const std::optional<headless::Truth>& truth = k < truths.size() ? truths[k] : std::nullopt;
        ++k;
        // The distance is measured from the estimate's centre, not from the fit's. With an
        // estimate at (1, 0, 1) and a source at (1, 0, 1.25) the text is "0.250 m from the true
        // source".
        if (truth && estimated) {
            char text[64];
            std::snprintf(text, sizeof text, "%.3f m from the true source",
                          (osg::Vec3d(dataset.origin()) - truth->source).length());
            caption.truth = text;
        }
        captions.push_back(caption);
    }
    return captions;
}

// What the snapshot shows: the objects root, every live dataset's stains and
// the true sources known.
headless::SnapshotContent snapshotContent(const headless::HostSession& session, const headless::DatasetTruths& truths)
{
    headless::SnapshotContent content;
    content.objects = velmora::sylk->getObjectsRoot();
    const std::optional<pluginview::PluginView> gorix = session.view();
    if (gorix) {
        for (const pluginview::DatasetView& dataset : gorix->datasets())
            for (const pluginview::DropView drop : dataset.drops()) content.stains.push_back(drop.position());
    }
    // Datasets without a truth are skipped here, so positions in trueSources do not correspond to
    // dataset numbers, unlike the list main builds for the scene.
    for (const std::optional<headless::Truth>& truth : truths)
        if (truth) content.trueSources.push_back(truth->source);
    if (gorix) {
        const std::vector<pluginview::DatasetView> datasets = gorix->datasets();
        for (const pluginview::DatasetView& dataset : datasets) {
            const originfit::OriginFitResult& fit = dataset.fit();
            // An unfitted dataset adds no region, so regions can be fewer than datasets.
            if (!fit.fitted) continue;
            headless::SnapshotRegion region;
            region.centre = fit.position;
            // Each axis direction is copied with the semi-axis of the same index; the pairs must
            // stay together, or the region would be stretched along the wrong direction.
            for (int k = 0; k < 3; ++k) {
                region.axes[k] = fit.axes[k];
                region.semiAxes[k] = fit.semiAxes[k];
            }
            content.regions.push_back(region);
        }
        headless::addOriginsToSnapshot(datasets, content);
    }
    content.datasets = snapshotDatasets(session, truths);
    return content;
}

// Says on standard error what a finished action wrote: after a press of
// "wrteResults", the results file's full path (nothing when it could not be
// opened: the plug-in said so).
void sayWhatWasWritten(const headless::Action& action, const headless::HostSession& session)
{
    // The spelling is compared exactly and must stay equal to the control's name. A press on a
    // dataset's panel does not count, even under this name.
    const bool writesResults = action.kind == headless::Action::Kind::Press && !action.onPanel() &&
                               action.name == "wrteResults";
    const std::optional<pluginview::PluginView> gorix = session.view();
    if (!writesResults || !gorix || gorix->resultsFile().empty()) return;
    // With an error_code, absolute() reports failure here instead of throwing; the path is then
    // printed as the plug-in gives it.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(gorix->resultsFile(), error);
    std::fprintf(stderr, "velmora-headless: wrote results file %s\n",
                 error ? gorix->resultsFile().c_str() : path.string().c_str());
}

// Goes to standard error, so that it never mixes with the labels or JSON on standard output.
void sayWritten(const char* what, const std::string& path)
{
    std::fprintf(stderr, "velmora-headless: wrote %s %s\n", what, path.c_str());
}

// Every stain and truth file the run read, in order, each once.
std::vector<std::string> reportInputs(const headless::Options& options, const headless::DatasetTruths& truths)
{
    std::vector<std::string> files;
    // Compares paths as text and keeps the first occurrence. Loading a.nfi twice with truth t.txt,
    // also listed in truthFiles, gives a.nfi, t.txt.
    auto add = [&files](const std::string& path) {
        if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    };
    for (const headless::Action& action : options.actions)
        if (action.kind == headless::Action::Kind::Load) add(action.file);
    for (const std::optional<headless::Truth>& truth : truths)
        if (truth) add(truth->path);
    // Adds the truth files that were given but matched no dataset; those in use are already listed
    // and are dropped by `add`.
    for (const std::string& path : options.truthFiles) add(path);
    return files;
}

bool writeReport(const std::vector<std::string>& arguments, const headless::Options& options,
                 const headless::HostSession& session, const headless::DatasetTruths& truths, std::string& error)
{
    headless::ReportSources sources;
    sources.arguments = arguments;
    sources.plugin = session.view();
    sources.tab = session.pluginTab();
    // `sources` only points to the truths, and below to the snapshot content, so both must outlive
    // the call to writeCaseReport.
    sources.truths = &truths;
    sources.inputFiles = reportInputs(options, truths);
    sources.caseId = options.caseId;
    sources.fitNoiseGiven = options.fit.noiseGiven;
    sources.fitFloorGiven = options.fit.floorGiven;
    // Pushes one entry per dataset, in dataset order, because the report looks the entries up by
    // dataset index.
    if (sources.plugin)
        for (const pluginview::DatasetView& dataset : sources.plugin->datasets())
            sources.speedsReplacedBy.push_back(session.speedsReplacedBy(dataset.file()));
    const headless::SnapshotContent content = snapshotContent(session, truths);
    sources.snapshot = &content;
    // A named local, so it lasts until the report has been written; an unnamed temporary would end
    // on this very line.
    const headless::TerminalStep progress(isatty(STDERR_FILENO) == 1, "report " + options.reportPath);
    // A picture that cannot be rendered does not fail the report: the page then carries the reason
    // in its place. Only failing to open or write the page returns false.
    return headless::writeCaseReport(options.reportPath, sources, error);
}

// Separates every fitted dataset's stains into origins, once all actions are
// done, where an output shows them: the JSON state, the tab (the fit's
// label), the scene, the snapshot or the report.
void separateOrigins(const headless::Options& options, headless::HostSession& session)
{
    // A run that prints just the label lines skips the separation, as none of the listed outputs
    // is asked for.
    const bool shown = options.printJson || options.printTab || !options.scenePath.empty() ||
                       !options.snapshotPath.empty() || !options.reportPath.empty();
    if (!shown) return;
    originfit::MixtureOptions mixture;
    mixture.origins = options.origins;
    session.separateOrigins(mixture, isatty(STDERR_FILENO) == 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc <= 1) {
        // Usage printed for missing arguments is an error, on standard error with status 2; when
        // asked for by the help option it goes to standard output with status 0.
        std::fputs(headless::usageText(), stderr);
        return kExitUsage;
    }
    headless::Options options;
    std::string error;
    if (!headless::parseCommandLine(argc, argv, options, error)) return usageError(error);
    if (options.help) {
        std::fputs(headless::usageText(), stdout);
        return 0;
    }

    // The plug-in reads its thread count from the environment when it loads.
    if (!options.threads.empty()) setenv("GORIX_THREADS", options.threads.c_str(), 1);

    headless::HostSession session;
    const std::string modulePath = options.pluginPath.empty() ? headless::defaultPluginPath() : options.pluginPath;
    if (!session.loadPlugin(modulePath, error)) {
        std::fprintf(stderr, "velmora-headless: %s\n", error.c_str());
        return kExitNoPlugin;
    }

    session.watchProgress(isatty(STDERR_FILENO) == 1);
    // Applied after loading, since it needs the plug-in, and before the first action, so that the
    // settings are in place when datasets load.
    session.applyFitSettings(options.fit);

    // Actions run in the order given and stop at the first failure: the plug-in is unloaded, and
    // no state, scene, snapshot or report is produced.
    for (const headless::Action& action : options.actions) {
        if (session.perform(action, error)) {
            sayWhatWasWritten(action, session);
            continue;
        }
        session.unloadPlugin();
        return usageError(error);
    }

    // Has to precede every output below, as they show the separated origins.
    separateOrigins(options, session);
    headless::DatasetTruths truths;
    // Also fills `truths`, which the scene, snapshot and report use, so it must run before them.
    int status = printFinalState(options, session, truths) ? 0 : kExitUsage;
    // Standard output is buffered when it is a file or pipe; flushing now puts the state ahead of
    // the messages that follow.
    std::fflush(stdout);
    if (!options.scenePath.empty()) {
        // Keeps an empty entry for a dataset without a truth, so that entry k still belongs to
        // dataset k.
        std::vector<std::optional<osg::Vec3d>> trueSources;
        for (const std::optional<headless::Truth>& truth : truths)
            trueSources.push_back(truth ? std::optional<osg::Vec3d>(truth->source) : std::nullopt);
        if (headless::writeScene(options.scenePath, session.view(), trueSources, error)) {
            sayWritten("scene", options.scenePath);
        } else {
            std::fprintf(stderr, "velmora-headless: cannot write the scene to %s (%s)\n", options.scenePath.c_str(),
                         error.c_str());
            // A failed output sets the status but does not end the run; the remaining outputs are
            // still attempted.
            status = kExitUsage;
        }
    }
    if (!options.snapshotPath.empty()) {
        if (headless::writeSnapshot(options.snapshotPath, snapshotContent(session, truths), error)) {
            sayWritten("snapshot", options.snapshotPath);
        } else {
            std::fprintf(stderr, "velmora-headless: snapshot %s: %s\n", options.snapshotPath.c_str(), error.c_str());
            status = kExitUsage;
        }
    }
    if (!options.reportPath.empty()) {
        // Leaves out argv[0]; the report puts the program's name in front itself when it rebuilds
        // the command line.
        if (writeReport(std::vector<std::string>(argv + 1, argv + argc), options, session, truths, error)) {
            sayWritten("report", options.reportPath);
        } else {
            std::fprintf(stderr, "velmora-headless: report %s: %s\n", options.reportPath.c_str(), error.c_str());
            status = kExitUsage;
        }
    }
    std::fflush(stdout);
    // Replaces only a status of 0: an unreadable stain file alone gives 1, together with a failed
    // snapshot the result stays 2.
    if (status == 0 && !session.unreadableFiles().empty()) status = kExitUnreadableInput;
    // Comes last, because the outputs above still read the plug-in's data through session.view().
    session.unloadPlugin();
    return status;
}
