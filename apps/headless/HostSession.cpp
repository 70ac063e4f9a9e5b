/*
 * Plays the host around the plug-in: it loads the module, carries out the parsed actions and reads
 * or sets the plug-in's own state. perform is the centre: Load and Unload go through the file
 * manager, while Set and Press look up a control on the plug-in's tab and deliver an event to it.
 * loadPlugin has to come first; without a plug-in named "Gorix" the settings methods do nothing
 * and the queries report nothing loaded. speedsReplacedBy_ and unreadableFiles_ collect, action by
 * action, whose speeds were overridden and which files gave no stain.
 */
#include "apps/headless/HostSession.h"

#include "apps/headless/TerminalProgress.h"
#include "apps/headless/ValueLimits.h"
#include "dataset/Gorix.h"
#include "dataset/PanelLayout.h"
#include "io/StainFormat.h"
#include "origin/fit/OriginFitText.h"
#include "plugin/GorixPlugin.h"
#include "sdk/velmora/UserEvents.h"

#include <osg/Math>

#include <climits>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace headless {
namespace {

bool isLabel(const velmora::mvTUIElement& element) { return std::string(element.getKind()) == "label"; }

// The file-name label of the panel of `file`: the newest one, which belongs
// to the dataset registered under that name.
const velmora::mvTUIElement* fileNameLabel(const std::vector<velmora::mvTUIElement*>& controls, const std::string& file)
{
    const velmora::mvTUIElement* newest = nullptr;
    for (const velmora::mvTUIElement* control : controls) {
        const bool matches = isLabel(*control) &&
                             panel::isCell(control->getColumn(), control->getRow(), panel::kFileNameLabel) &&
                             control->getName() == file;
        // A file loaded twice leaves two labels of the same name. The larger ID counts as the
        // newer: of IDs 40 and 75 the label 75 is returned, whatever the order of the list.
        if (matches && (!newest || control->getID() > newest->getID())) newest = control;
    }
    return newest;
}

// A control with this text in rows first to last; a control that reports
// values or presses wins over a caption label of the same text.
velmora::mvTUIElement* controlNamed(const std::vector<velmora::mvTUIElement*>& controls, const std::string& name,
                                    int firstRow, int lastRow)
{
    velmora::mvTUIElement* label = nullptr;
    for (velmora::mvTUIElement* control : controls) {
        // Both row bounds are inclusive. The first match that is no label ends the search; a label
        // is only remembered, so it is returned when nothing else bears the name.
        if (control->getRow() < firstRow || control->getRow() > lastRow || control->getName() != name) continue;
        if (!isLabel(*control)) return control;
        label = control;
    }
    return label;
}

// True when `path` names a file whose bytes can be read: it opens for
// reading and is not a directory (which opens but holds no lines).
bool isReadableFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return false;
    // fstat asks about the file just opened rather than looking the path up again, so both answers
    // concern the same file.
    struct stat status {};
    const bool readable = fstat(fileno(file), &status) == 0 && !S_ISDIR(status.st_mode);
    std::fclose(file);
    return readable;
}

// stat follows symbolic links, so a link to a directory counts as one. A path that does not exist
// gives false.
bool isDirectory(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// ".nfix, .nfi or .gorixdxf (in any case)": the endings of the plug-in's file
// handlers.
std::string readEndings()
{
    std::string endings;
    for (size_t k = 0; k < stain::kFormatCount; ++k) {
        // With three formats, k = 1 adds ", " and k = 2, the last, adds " or ".
        if (k > 0) endings += k + 1 == stain::kFormatCount ? " or " : ", ";
        endings += std::string(".") + stain::kFormatExtensions[k].extension;
    }
    return endings + " (in any case)";
}

// The plug-in when it is this project's; null for a foreign one.
GorixPlugin* gorixPlugin(velmora::mvVRPlugin* plugin)
{
    // static_cast checks nothing at run time, so this name test is what the cast rests on. The
    // callers then use the object's fields directly, which requires host and module to be built
    // with the same GorixPlugin definition.
    if (!plugin || plugin->getName() != "Gorix") return nullptr;
    return static_cast<GorixPlugin*>(plugin);
}

// Separates the stains of `dataset` into origins from its fit.
void separateDatasetOrigins(Gorix& dataset, const originfit::MixtureOptions& options, WorkerPool* pool)
{
    // Resetting first ensures that a dataset without a fit does not keep the separation of an
    // earlier call.
    dataset.origins = originfit::OriginMixtureResult();
    const originfit::OriginFitResult& single = dataset.fit.result;
    if (!single.fitted) return;
    dataset.origins = originfit::fitOriginMixture(single.basis.drops, single, single.basis.noise, options, pool);
    if (dataset.fit.label) dataset.fit.label->setLabel(originMixtureLabelText(dataset.origins, single).c_str());
}

} // namespace

std::string defaultPluginPath()
{
    char path[PATH_MAX];
    // readlink writes no terminating zero, so one byte is held back for the one added below.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "libgorix.so";
    path[length] = '\0';
    std::string directory(path);
    const size_t slash = directory.rfind('/');
    // For "/opt/x/velmora-headless" this leaves "/opt/x", and the result is "/opt/x/libgorix.so".
    directory = slash == std::string::npos ? "." : directory.substr(0, slash);
    return directory + "/libgorix.so";
}

bool HostSession::loadPlugin(const std::string& modulePath, std::string& error)
{
    return loader_.load(modulePath, error);
}

void HostSession::unloadPlugin() { loader_.unload(); }

// Finds the tab among the direct children of the tablet's top folder by kind and plug-in name. It
// is searched anew on each call, so no pointer is kept across a load or unload; the result is null
// without a plug-in or a tab.
velmora::mvTUIElement* HostSession::pluginTab() const
{
    if (!plugin()) return nullptr;
    velmora::mvVRTui* tablet = velmora::mvVRTui::instance();
    for (velmora::mvTUIElement* child : tablet->childrenOf(tablet->topFolder->getID()))
        if (std::string(child->getKind()) == "tab" && child->getName() == plugin()->getName()) return child;
    return nullptr;
}

std::string HostSession::speedsReplacedBy(const std::string& file) const
{
    const auto found = speedsReplacedBy_.find(file);
    // An empty string means that no recorded action replaced the speeds of this file.
    return found == speedsReplacedBy_.end() ? std::string() : found->second;
}

void HostSession::watchProgress(bool terminal)
{
    GorixPlugin* gorix = gorixPlugin(plugin());
    // Without a terminal the hooks stay as they are, which keeps progress lines out of redirected
    // output. Each hook receives stderr as its context pointer.
    if (!terminal || !gorix) return;
    const TerminalHooks hooks = terminalHooks();
    gorix->searchProgressHook = hooks.search;
    gorix->searchProgressContext = stderr;
    gorix->estimateProgressHook = hooks.estimate;
    gorix->estimateProgressContext = stderr;
    gorix->phaseProgressHook = hooks.phase;
    gorix->phaseProgressContext = stderr;
}

void HostSession::applyFitSettings(const FitSettings& settings)
{
    GorixPlugin* gorix = gorixPlugin(plugin());
    if (!gorix) return;
    // Command line units become the plug-in's: 3 degrees turn into about 0.0524 rad and 7 % into
    // 0.07. Groups that were not given are left alone. Only fields are set and no fit is started,
    // so this has to run before the fits that should use them.
    if (settings.noiseGiven) {
        gorix->fitNoise.angle = settings.angleDegrees * osg::PI / 180.0;
        gorix->fitNoise.width = settings.widthPercent / 100.0;
    }
    if (settings.floorGiven) gorix->fitNoise.systematicFloor = settings.floorMetres;
    if (settings.launchSpeedGiven) {
        gorix->fitNoise.launchSpeedLow = settings.launchSpeedLow;
        gorix->fitNoise.launchSpeedHigh = settings.launchSpeedHigh;
    }
}

void HostSession::separateOrigins(const originfit::MixtureOptions& options, bool terminal)
{
    GorixPlugin* gorix = gorixPlugin(plugin());
    if (!gorix) return;
    for (Gorix* dataset : gorix->datasets) {
        // The object needs a name to live until the end of the iteration; an unnamed temporary
        // would be destroyed before the separation starts.
        const TerminalStep progress(terminal, "origins " + dataset->fileNameLabel->getName());
        separateDatasetOrigins(*dataset, options, gorix->workerPool.get());
    }
}

bool HostSession::isLoaded(const std::string& file) const
{
    const GorixPlugin* gorix = gorixPlugin(plugin());
    return gorix && gorix->datasetsByName.count(file) != 0;
}

long HostSession::stainsRead(const std::string& file) const
{
    const GorixPlugin* gorix = gorixPlugin(plugin());
    if (!gorix) return -1;
    const auto found = gorix->datasetsByName.find(file);
    // -1 says that no dataset goes by this name, 0 that one is loaded but holds no stains; perform
    // relies on the difference.
    return found == gorix->datasetsByName.end() ? -1 : static_cast<long>(found->second->drops.size());
}

velmora::mvTUIElement* HostSession::findControl(const Action& action, std::string& error) const
{
    const velmora::mvTUIElement* tab = pluginTab();
    if (!tab) {
        error = "the plug-in shows no tab";
        return nullptr;
    }
    const std::vector<velmora::mvTUIElement*> controls = velmora::mvVRTui::instance()->childrenOf(tab->getID());
    // Row 0 alone is searched for the global tab. For a panel, the row of its file name label
    // gives the panel, and that gives the range of rows.
    int firstRow = 0;
    int lastRow = 0;
    if (action.onPanel()) {
        const velmora::mvTUIElement* label = fileNameLabel(controls, action.file);
        if (!label) {
            error = "no dataset is loaded as '" + action.file + "'";
            return nullptr;
        }
        firstRow = panel::firstRow(panel::panelOfRow(label->getRow()));
        lastRow = panel::lastRow(panel::panelOfRow(label->getRow()));
    }
    velmora::mvTUIElement* control = controlNamed(controls, action.name, firstRow, lastRow);
    // A label takes neither values nor presses, so finding only a label counts as finding no
    // control.
    if (!control || isLabel(*control)) {
        error = "no control '" + action.name + "' on " + (action.onPanel() ? "the panel of " + action.file : "the global tab");
        return nullptr;
    }
    return control;
}

bool HostSession::perform(const Action& action, std::string& error)
{
    velmora::mvVRFileManager& files = *velmora::mvVRFileManager::instance();
    switch (action.kind) {
    case Action::Kind::Load:
        // False is returned only when no handler takes the name. A file that has a handler but
        // cannot be read, or gives no stain, is noted in unreadableFiles_ and the action still
        // returns true.
        if (!files.findHandler(action.file)) {
            error = isDirectory(action.file)
                        ? "'" + action.file + "' is a directory, not a stain file: name the stain files in it"
                        : "no file handler takes '" + action.file + "': stain files end in " + readEndings();
            return false;
        }
    {
        // This has to be asked before loadFile, after which the name may be registered by the new
        // dataset itself.
        if (isLoaded(action.file))
            std::fprintf(stderr,
                         "velmora-headless: %s is loaded again: both stay open, and FILE:NAME (--set, --press, "
                         "--unload) reaches the one loaded last\n",
                         action.file.c_str());
        // The plug-in still opens a file that cannot be read or gives no
        // stain (as an empty dataset, with its own message); the run goes on
        // and ends with status 1.
        const bool readable = isReadableFile(action.file);
        speedsReplacedBy_.erase(action.file); // a file loaded again has its own speeds
        files.loadFile(action.file.c_str(), nullptr);
        if (!readable || stainsRead(action.file) == 0) unreadableFiles_.push_back(action.file);
        return true;
    }
    case Action::Kind::Unload:
        if (files.unloadFile(action.file.c_str()) != 0) {
            error = "--unload " + action.file + ": no dataset is loaded as '" + action.file + "'";
            return false;
        }
        return true;
    case Action::Kind::Set: {
        velmora::mvTUIElement* control = findControl(action, error);
        if (!control) return false;
        // Buttons are turned away before any event is delivered, so a --set never acts as a press;
        // the Press case makes the opposite test.
        if (control->isPushButton()) {
            error = "'" + action.name + "' is a push button: use --press";
            return false;
        }
        // The value passes two gates: first whether it fits this control, then whether it can be
        // delivered as a value. Nothing is recorded below unless both succeed.
        if (!valueFitsControl(*control, action.value, view(), error)) return false;
        if (!velmora::deliverValueChange(control, action.value)) {
            error = "'" + action.value + "' is not a value for '" + action.name + "'";
            return false;
        }
        const GorixPlugin* gorix = gorixPlugin(plugin());
        // This control belongs to the global tab and concerns the speeds of all datasets, so each
        // registered name is marked. With a.nfi and b.nfi loaded, both entries hold the control's
        // name.
        if (gorix && control == gorix->originVelocityEdit)
            for (const auto& [file, dataset] : gorix->datasetsByName) speedsReplacedBy_[file] = action.name;
        return true;
    }
    case Action::Kind::Press: {
        velmora::mvTUIElement* control = findControl(action, error);
        if (!control) return false;
        if (!control->isPushButton()) {
            error = "'" + action.name + "' is not a push button: use --set";
            return false;
        }
        velmora::deliverPush(control);
        // Only minError on a panel is recorded as replacing speeds, and only for that file; other
        // buttons leave the record alone.
        if (action.onPanel() && action.name == "minError") speedsReplacedBy_[action.file] = action.name;
        return true;
    }
    }
    // Each of the four kinds returns inside the switch, so this line serves only a value outside
    // the enumeration.
    return true;
}

} // namespace headless
