/*
 * Feeds raw bytes to the stain parser alone or to a whole plug-in session, and aborts the process
 * as soon as a result breaks a rule. The parser path works in memory and checks the records it
 * gets back. The session path goes through the disk: it writes the input into a scratch directory
 * that is also the current one, so relative file names meet there, and then loads, edits, exports,
 * unloads and deletes in that order. Its leftover checks come last because they look at the host's
 * shared tablet, scene and file manager after the plug-in is gone.
 */
#include "tests/fuzz/StainFileDriver.h"

#include "dataset/Gorix.h"
#include "plugin/GorixPlugin.h"
#include "sdk/velmora/UserEvents.h"
#include "sdk/velmora/VelmoraInterface.h"
#include "io/StainFile.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fuzzing {
namespace {

constexpr const char* kLengthAfterLoad = "1.5";        // m, within the slider's 0.1 to 5 m
constexpr const char* kResultsFile = "res19.csv";       // the origin speed field starts at 19 m/s
constexpr const char* kResultsHeader = "Origin positions and origin velocity\n";

// Aborting raises a signal that a fuzzer records as a crash of the current input. Exit handlers do
// not run on this way out, so the scratch directory stays on disk with the input in it.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "stain file driver: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// Empty until the directory has been made and entered. The first call comes before the exit
// handler is registered, so the string is destroyed after that handler has used it.
std::string& scratchDirectory()
{
    static std::string path;
    return path;
}

void removeScratchDirectory()
{
    // The overload with an error code keeps a failed removal from throwing out of an exit handler,
    // which would terminate the process.
    std::error_code ignored;
    if (!scratchDirectory().empty()) std::filesystem::remove_all(scratchDirectory(), ignored);
}

// Makes a directory of its own under the system's temporary directory and
// makes it the current one, once per process: the results file lands there.
void enterScratchDirectoryOnce()
{
    if (!scratchDirectory().empty()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "gorix-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here on the pattern holds the real directory
    // name.
    if (!mkdtemp(pattern.data())) fail("cannot make a scratch directory");
    if (chdir(pattern.c_str()) != 0) fail("cannot enter the scratch directory");
    scratchDirectory() = pattern;
    std::atexit(removeScratchDirectory);
}

void writeInput(const std::string& name, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) fail("cannot write the input file");
    // An empty input skips fwrite, whose data pointer may then be null; opening with "wb" has
    // already emptied the file left by the previous input.
    if (size > 0 && std::fwrite(data, 1, size, file) != size) fail("cannot write the input file");
    std::fclose(file);
}

bool startsWithHeader(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text(std::strlen(kResultsHeader), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A missing file or one shorter than the header leaves the stream failed, so both count as no
    // header. Whatever follows the header is not looked at.
    return in && text == kResultsHeader;
}

// The tablet gives IDs in creation order: a control made now has an ID above
// every control the plug-in made, so the IDs from the plug-in's tab up to it
// must all be free again once the plug-in is gone.
bool controlsLeftSince(int firstId)
{
    // Serves only as the upper end of the search: with a first ID of 12 and a probe of 40, IDs 12
    // to 39 are looked up.
    const velmora::mvTUILabel probe("probe", -1);
    const velmora::mvVRTui& tablet = *velmora::mvVRTui::instance();
    for (int id = firstId; id < probe.getID(); ++id)
        if (tablet.find(id)) return true;
    return false;
}

bool isFinite(const osg::Vec3f& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// Lines from 1 on, never falling, for the stains and for the diagnostics that
// name a line; those of the whole file (line 0) come after them.
bool inFileOrder(const stain::StainFile& file)
{
    int previous = 1;
    for (const stain::StainRecord& record : file.stains) {
        if (record.line < previous) return false;
        previous = record.line;
    }
    previous = 0;
    bool wholeFile = false;
    for (const stain::Diagnostic& diagnostic : file.diagnostics) {
        if (diagnostic.line == 0) {
            wholeFile = true;
            continue;
        }
        if (wholeFile || diagnostic.line < previous) return false;
        previous = diagnostic.line;
    }
    return true;
}

} // namespace

const char* extensionOf(StainFormat format)
{
    for (const stain::FormatExtension& entry : stain::kFormatExtensions)
        if (entry.format == format) return entry.extension;
    return "";
}

bool formatNamed(const std::string& name, StainFormat& format)
{
    for (const stain::FormatExtension& entry : stain::kFormatExtensions) {
        // The table lists DXF under its longer extension, so the short name needs a case of its
        // own. On a false return the caller's format is left untouched.
        if (name != entry.extension && !(name == "dxf" && entry.format == StainFormat::Dxf)) continue;
        format = entry.format;
        return true;
    }
    return false;
}

void parseStainBytes(StainFormat format, const uint8_t* data, size_t size)
{
    // No such file is opened; the name is only what the diagnostics must carry.
    const std::string name = std::string("stains.") + extensionOf(format);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const stain::StainFile file = stain::read(in, format, name);
    if (file.format != format) fail("the parser changed the format");
    if (!inFileOrder(file)) fail("stains or diagnostics out of file order");
    for (const stain::Diagnostic& diagnostic : file.diagnostics)
        if (diagnostic.file != name || diagnostic.text.empty()) fail("a diagnostic without its file or text");
    for (const stain::StainRecord& record : file.stains) {
        if (!isFinite(record.position) || !isFinite(record.direction)) fail("a stain that is not finite");
        // Written as a negated "greater than" so that a NaN width or volume fails too; testing for
        // <= 0 would let it through.
        if (format == StainFormat::Nfix && !(record.width > 0.0 && record.volume > 0.0))
            fail("an NFIX stain without a positive width and volume");
    }
}

void driveStainFile(StainFormat format, const uint8_t* data, size_t size)
{
    enterScratchDirectoryOnce();
    const std::string fileName = std::string("stains.") + extensionOf(format);
    writeInput(fileName, data, size);
    // Every input exports to the same name, so a file left by the previous one could pass the
    // header check for a plug-in that wrote nothing.
    std::remove(kResultsFile);

    auto* plugin = new GorixPlugin;
    plugin->init();
    // Read now because the leftover check needs it after the plug-in has been deleted.
    const int firstId = plugin->tab->getID();

    velmora::mvVRFileManager& files = *velmora::mvVRFileManager::instance();
    files.loadFile(fileName.c_str(), nullptr);
    const auto entry = plugin->datasetsByName.find(fileName);
    if (entry == plugin->datasetsByName.end()) fail("the file was not registered as a dataset");
    Gorix& dataset = *entry->second;

    if (!velmora::deliverValueChange(dataset.lengthSlider, kLengthAfterLoad)) fail("the length slider refused 1.5");
    dataset.computeOrigin();
    velmora::deliverPush(plugin->writeResultsButton);
    if (!startsWithHeader(kResultsFile)) fail("the results file is missing or lacks its header");

    if (files.unloadFile(fileName.c_str()) != 0) fail("the dataset could not be closed");
    delete plugin;

    if (controlsLeftSince(firstId)) fail("the plug-in left controls on the tablet");
    // As each run must end with an empty scene, the next input in the same process starts from
    // one, and a node found here belongs to this input.
    if (velmora::sylk->getObjectsRoot()->getNumChildren() != 0) fail("the plug-in left nodes in the scene");
    if (!files.handlers().empty()) fail("the plug-in left file handlers registered");
}

} // namespace fuzzing
