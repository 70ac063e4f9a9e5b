#include "apps/headless/report/CaseReport.h"

#include "apps/headless/report/Base64.h"
#include "apps/headless/report/BuildCommit.h"
#include "apps/headless/PictureColours.h"
#include "origin/fit/OriginMixture.h"
#include "apps/headless/report/ReportHtml.h"
#include "apps/headless/report/ReportResources.h"
#include "apps/headless/report/ReportWarnings.h"
#include "apps/headless/report/Sha256.h"
#include "apps/headless/StateReport.h"
#include "apps/headless/TextEncoding.h"
#include "io/ShownText.h"
#include "io/StainFile.h"
#include "origin/fit/OriginFit.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#ifndef GORIX_VERSION
#define GORIX_VERSION "unknown"
#endif

namespace headless {
namespace {

constexpr double kGeometryStep = 1e-5; // m, the resolution of the 3-D view's points
// The trajectory points the 3-D view draws at most, over every dataset: a
// larger file's trajectories are drawn with every k-th point (and each
// one's last), which keeps the page to tens of MB and the view interactive.
// The table and the numbers keep every stain.
constexpr size_t kDrawnPoints = 300000;

// The time now as ISO 8601 UTC, to the second.
std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// `path` made absolute and normalised; as given when that fails.
std::string absolutePath(const std::string& path)
{
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
    return failure ? path : absolute.lexically_normal().string();
}

// The selection stainimport --select wrote into a stain file's first
// comment ("selected by RULES: kept K of N rows, left out L (...)"): in an
// NFIX file's first line, in a DXF file's leading comment (group 999); empty
// for a file without one.
std::string stainSelectionOf(const std::string& path)
{
    std::ifstream in(path);
    std::string first;
    std::string second;
    std::getline(in, first);
    std::getline(in, second);
    const std::string key = "selected by ";
    if (first == "999" && second.rfind(key, 0) == 0) return second;
    const size_t at = first.rfind("# ", 0) == 0 ? first.find(key) : std::string::npos;
    const size_t end = at == std::string::npos ? at : first.find("): ", at);
    return end == std::string::npos ? std::string() : first.substr(at, end + 1 - at);
}

nlohmann::json inputFileJson(const std::string& path)
{
    std::string digest;
    std::uint64_t size = 0;
    std::string error;
    if (!sha256OfFile(path, digest, size, error))
        return {{"path", path}, {"absolutePath", absolutePath(path)}, {"error", error}};
    nlohmann::json input = {{"path", path}, {"absolutePath", absolutePath(path)}, {"bytes", size}, {"sha256", digest}};
    const std::string selection = stainSelectionOf(path);
    if (!selection.empty()) input["selection"] = selection;
    return input;
}

// The unit of a control's value, by its text; "" for toggles, colours and
// values without one.
std::string unitOf(const std::string& control, bool carriesKappa)
{
    if (control == "angleEdit") return "\u00b0";
    if (control == "originVelocity") return "m/s";
    if (control == "velocity") return carriesKappa ? "kappa (no unit)" : "m/s";
    if (control == "length") return "m";
    if (control == "rhoEdit") return "kg/m\u00b3";
    if (control == "viscosityEdit") return "Pa\u00b7s";
    if (control == "surfaceTensionEdit") return "N/m";
    if (control == "lineColor") return "red, green, blue, alpha (0 to 1)";
    return "";
}

// A caption without the colon some captions end in ("length:").
std::string shownCaption(std::string caption)
{
    while (!caption.empty() && (caption.back() == ':' || caption.back() == ' ')) caption.pop_back();
    return caption;
}

// One control as the tablet shows it; a control with a label in the cell
// before it takes that label's text as its caption, and is shown by it.
nlohmann::json controlJson(const velmora::mvTUIElement& control, const velmora::mvTUIElement* before)
{
    const bool captioned = before && std::string(before->getKind()) == "label" && before->getRow() == control.getRow() &&
                           before->getColumn() + 1 == control.getColumn();
    const std::string caption = captioned ? before->getLabel() : std::string();
    return {{"row", control.getRow()},
            {"column", control.getColumn()},
            {"kind", control.getKind()},
            {"text", control.getLabel()},
            {"caption", caption},
            {"shown", caption.empty() ? control.getLabel() : shownCaption(caption)},
            {"unit", unitOf(control.getLabel(), caption == "Kappa")},
            {"value", control.valueText()}};
}

// The messages of reading the file again with the plug-in's parser: its
// skipped lines and notes ("FILE:LINE: reason"), and the number of lines
// skipped.
void readingOf(const std::string& file, nlohmann::json& messages, int& skipped)
{
    messages = nlohmann::json::array();
    skipped = 0;
    stain::Format format = stain::Format::Nfi;
    if (!stain::formatOfFileName(file, format)) return;
    std::ifstream in;
    stain::Diagnostic failure;
    if (!stain::openStainFile(file, in, failure)) {
        messages.push_back(stain::formatDiagnostic(failure));
        return;
    }
    for (const stain::Diagnostic& diagnostic : stain::read(in, format, file).diagnostics) {
        std::string line = stain::formatDiagnostic(diagnostic);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (diagnostic.text.find("skipped") != std::string::npos) ++skipped;
        messages.push_back(line);
    }
}

// How the file's drops got their start speeds, in words.
std::string speedTreatment(const pluginview::DatasetView& dataset, const std::string& replacedBy)
{
    if (replacedBy == "minError") return "one common speed at the source, chosen by minError, in place of the file's";
    if (replacedBy == "originVelocity") return "one common speed at the source, set in the global originVelocity field";
    // Measured stains with a size are solved from it (NFIX); measured ones
    // without carry the file's speed (NFI); the rest (DXF lines) carry no
    // measurement at all, only the fixed drop they are given.
    size_t solved = 0;
    size_t given = 0;
    const pluginview::DropRange drops = dataset.drops();
    for (const pluginview::DropView drop : drops) {
        if (drop.measured() && drop.hasStainSize()) ++solved;
        if (drop.measured() && !drop.hasStainSize()) ++given;
    }
    if (!drops.empty() && solved == drops.size()) return "solved from each stain's width and volume";
    if (!drops.empty() && given == drops.size()) return "as the file gives them (no stain sizes)";
    return "not measured: the speed slider's, for lines without measurements";
}

// A colour of its own for each file of the 3-D view.
std::string fileColour(size_t k)
{
    static const char* const kColours[] = {"#f4d35e", "#ee964b", "#a3d977", "#c490e4", "#f95738", "#4ecdc4"};
    return kColours[k % (sizeof kColours / sizeof kColours[0])];
}

nlohmann::json assumptionsJson(const ReportSources& sources)
{
    const originfit::FitNoise noise = sources.plugin ? sources.plugin->fitNoise() : originfit::FitNoise();
    const bool air = sources.plugin && sources.plugin->airResistanceOn();
    return {{"angleNoiseDegrees", noise.angle * 180.0 / 3.141592653589793},
            {"widthNoisePercent", noise.width * 100.0},
            {"noiseGiven", sources.fitNoiseGiven},
            {"systematicFloor", noise.systematicFloor},
            {"floorGiven", sources.fitFloorGiven},
            {"huberThreshold", originfit::kHuberThreshold},
            {"fadeThreshold", originfit::kRejectionResidual},
            {"fileSpeedNoisePercent", originfit::kFileSpeedNoise * 100.0},
            {"unmeasuredSpeedSpread", originfit::kUnmeasuredSpeedSpread},
            {"launchScatterPercent", noise.launchScatter * 100.0},
            {"launchPriorSpread", originfit::kLaunchPriorSpread},
            {"launchSpeedRange", originfit::hasLaunchSpeedRange(noise)
                                     ? nlohmann::json::array({noise.launchSpeedLow, noise.launchSpeedHigh})
                                     : nlohmann::json()},
            {"airResistance", air}};
}

// The colours of the origins of several blows, most stains first.
nlohmann::json originColoursJson()
{
    nlohmann::json list = nlohmann::json::array();
    for (size_t k = 0; k < static_cast<size_t>(originfit::kMaxOrigins); ++k)
        list.push_back(colours::cssHex(colours::originColour(k).colour));
    return list;
}

nlohmann::json coloursJson()
{
    return {{"stains", colours::cssHex(colours::kStain)},
            {"estimate", colours::cssHex(colours::kEstimate)},
            {"fit", colours::cssHex(colours::kFit)},
            {"straightLine", colours::cssHex(colours::kStraightLine)},
            {"truth", colours::cssHex(colours::kTrueSource)},
            {"origins", originColoursJson()}};
}

// The controls of the tab that carry a value or an action (no plain labels),
// by row: row 0 is the global row, rows 5i + 1 to 5i + 5 the panel of the
// dataset with panel index i.
std::map<int, nlohmann::json> controlsByRow(const velmora::mvTUIElement& tab)
{
    std::map<int, nlohmann::json> rows;
    const velmora::mvTUIElement* before = nullptr;
    for (const velmora::mvTUIElement* control : velmora::mvVRTui::instance()->childrenOf(tab.getID())) {
        if (std::string(control->getKind()) != "label") {
            nlohmann::json& row = rows[control->getRow()];
            if (row.is_null()) row = nlohmann::json::array();
            row.push_back(controlJson(*control, before));
        }
        before = control;
    }
    return rows;
}

nlohmann::json panelControls(const std::map<int, nlohmann::json>& rows, const pluginview::DatasetView& dataset)
{
    nlohmann::json controls = nlohmann::json::array();
    for (int row = dataset.firstPanelRow(); row <= dataset.lastPanelRow(); ++row) {
        const auto found = rows.find(row);
        if (found == rows.end()) continue;
        for (const nlohmann::json& control : found->second) controls.push_back(control);
    }
    return controls;
}

double onGeometryStep(float metres) { return std::round(static_cast<double>(metres) / kGeometryStep) * kGeometryStep; }

int colourByte(float channel) { return static_cast<int>(std::lround(std::fmin(1.0f, std::fmax(0.0f, channel)) * 255.0f)); }

// The points of a drop's trajectory up to the first that is not finite.
size_t finitePoints(const pluginview::DropView& drop)
{
    if (!drop.points()) return 0;
    size_t count = 0;
    for (const osg::Vec3f& p : *drop.points()) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z())) break;
        ++count;
    }
    return count;
}

// The stride of the drawn points: 1 while every dataset's trajectories
// together have at most kDrawnPoints points, else the smallest that brings
// them under it.
size_t drawnPointStride(const pluginview::PluginView& plugin)
{
    size_t total = 0;
    for (const pluginview::DatasetView& dataset : plugin.datasets())
        for (const pluginview::DropView drop : dataset.drops()) total += finitePoints(drop);
    return std::max<size_t>(1, (total + kDrawnPoints - 1) / kDrawnPoints);
}

// The drawn trajectory of a drop: its points (m, flattened x y z) and their
// colours (0 to 255, flattened r g b), every `stride`-th point from the
// stain on and the last.
nlohmann::json trajectoryGeometry(const pluginview::DropView& drop, size_t stride)
{
    nlohmann::json points = nlohmann::json::array();
    nlohmann::json colours = nlohmann::json::array();
    const osg::Vec3Array* trajectory = drop.points();
    const osg::Vec4Array* pointColors = drop.pointColors();
    const auto draw = [&](size_t k) {
        const osg::Vec3f& p = (*trajectory)[k];
        for (int axis = 0; axis < 3; ++axis) points.push_back(onGeometryStep(p[axis]));
        const bool coloured = pointColors && k < pointColors->size();
        const osg::Vec4f colour = coloured ? (*pointColors)[k] : osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f);
        for (int c = 0; c < 3; ++c) colours.push_back(colourByte(colour[c]));
    };
    const size_t count = finitePoints(drop);
    for (size_t k = 0; k < count; k += stride) draw(k);
    if (count > 0 && (count - 1) % stride != 0) draw(count - 1);
    return {{"points", points}, {"colors", colours}};
}

nlohmann::json datasetReport(const pluginview::DatasetView& dataset, const std::map<int, nlohmann::json>& rows,
                             size_t stride, const pluginview::PluginView& plugin, const std::string& replacedBy,
                             size_t k)
{
    nlohmann::json trajectories = nlohmann::json::array();
    for (const pluginview::DropView drop : dataset.drops()) trajectories.push_back(trajectoryGeometry(drop, stride));
    nlohmann::json reading;
    int skipped = 0;
    readingOf(dataset.file(), reading, skipped);
    char length[32];
    std::snprintf(length, sizeof length, "%g m", dataset.lengthSliderValue());
    return {{"file", dataset.file()},
            {"controls", panelControls(rows, dataset)},
            {"reading", reading},
            {"skippedLines", skipped},
            {"speedTreatment", speedTreatment(dataset, replacedBy)},
            {"lengthLimit", length},
            {"warnings", trustWarnings(dataset, plugin, replacedBy)},
            {"colour", fileColour(k)},
            {"trajectories", trajectories},
            {"trajectoryPointStride", stride}};
}

// The case identifier: the one given, else the name of the first stain file.
std::string caseIdOf(const ReportSources& sources)
{
    if (!sources.caseId.empty()) return sources.caseId;
    if (sources.plugin) {
        const std::vector<pluginview::DatasetView> datasets = sources.plugin->datasets();
        if (!datasets.empty()) return std::filesystem::path(datasets.front().file()).filename().string();
    }
    return "no stain file";
}

// Renders the snapshot into a temporary file and reads its bytes back.
bool renderSnapshotPng(const SnapshotContent& content, std::string& png, std::string& error)
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/velmora-report-XXXXXX.png";
    const int descriptor = mkstemps(path.data(), 4);
    if (descriptor < 0) {
        error = "cannot create a temporary file for the picture";
        return false;
    }
    close(descriptor);
    const bool written = writeSnapshot(path, content, error);
    if (written) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        png = bytes.str();
        if (png.empty()) error = "the picture was written empty";
    }
    std::remove(path.c_str());
    return written && !png.empty();
}

// JSON text that may stand inside a <script> element: every '<' (which JSON
// has only inside strings) as the escape \u003c, so that no "</script>" or
// "<!--" can end or change the element.
std::string scriptSafeJson(const nlohmann::json& document)
{
    const std::string text = document.dump();
    std::string safe;
    safe.reserve(text.size());
    for (char c : text) {
        if (c == '<')
            safe += "\\u003c";
        else
            safe += c;
    }
    return safe;
}

// Replaces each {{NAME}} of `page` by its text in `parts`, in one pass, so
// that nothing put in is read for placeholders again. A placeholder without
// a part stays as it is.
std::string fillTemplate(std::string_view page, const std::map<std::string, std::string_view>& parts)
{
    std::string filled;
    size_t from = 0;
    while (from < page.size()) {
        const size_t open = page.find("{{", from);
        const size_t close = open == std::string_view::npos ? open : page.find("}}", open + 2);
        if (close == std::string_view::npos) break;
        const auto part = parts.find(std::string(page.substr(open + 2, close - open - 2)));
        filled.append(page.substr(from, open - from));
        if (part == parts.end())
            filled.append(page.substr(open, close + 2 - open));
        else
            filled.append(part->second);
        from = close + 2;
    }
    filled.append(page.substr(std::min(from, page.size())));
    return filled;
}

} // namespace

nlohmann::json reportDocument(const ReportSources& sources, const std::string& createdUtc,
                              const std::string& snapshotPng, const std::string& snapshotError)
{
    nlohmann::json inputs = nlohmann::json::array();
    for (const std::string& path : sources.inputFiles) inputs.push_back(inputFileJson(path));

    std::map<int, nlohmann::json> rows;
    if (sources.tab) rows = controlsByRow(*sources.tab);
    const auto globalRow = rows.find(0);

    nlohmann::json state = {{"datasets", nlohmann::json::array()}};
    nlohmann::json datasets = nlohmann::json::array();
    if (sources.plugin) {
        assert(sources.truths && "a truth entry per dataset comes with the plug-in");
        state = stateJson(*sources.plugin, *sources.truths);
        const size_t stride = drawnPointStride(*sources.plugin);
        size_t k = 0;
        for (const pluginview::DatasetView& dataset : sources.plugin->datasets()) {
            const std::string replacedBy = k < sources.speedsReplacedBy.size() ? sources.speedsReplacedBy[k] : "";
            datasets.push_back(datasetReport(dataset, rows, stride, *sources.plugin, replacedBy, k));
            ++k;
        }
    }

    std::string commandLine = "velmora-headless";
    for (const std::string& argument : sources.arguments) commandLine += " " + stain::shellWord(argument);
    nlohmann::json report = {
        {"caseId", caseIdOf(sources)},
        {"created", createdUtc},
        {"program", "velmora-headless"},
        {"version", GORIX_VERSION},
        {"commit", kBuildCommit},
        {"arguments", sources.arguments},
        {"commandLine", commandLine},
        {"inputs", inputs},
        {"globalControls", globalRow == rows.end() ? nlohmann::json::array() : globalRow->second},
        {"assumptions", assumptionsJson(sources)},
        {"colours", coloursJson()},
        {"datasets", datasets},
        {"snapshot", snapshotPng.empty() ? nlohmann::json() : nlohmann::json("data:image/png;base64," + base64Encode(snapshotPng))},
        {"snapshotError", snapshotPng.empty() ? nlohmann::json(snapshotError) : nlohmann::json()},
    };
    nlohmann::json document = {{"state", state}, {"report", report}};
    makeTextValid(document);
    return document;
}

std::string reportPage(const nlohmann::json& document)
{
    const std::string json = scriptSafeJson(document);
    const std::string body = reportBody(document);
    const std::string printStyle = printedPageStyle(document["report"]["caseId"].get<std::string>());
    const std::string title = htmlText("Region-of-origin report: " + document["report"]["caseId"].get<std::string>());
    return fillTemplate(resources::kReportPage, {{"TITLE", title},
                                                 {"STYLE", resources::kReportStyle},
                                                 {"PRINT_STYLE", printStyle},
                                                 {"BODY", body},
                                                 {"THREE", resources::kThreeJs},
                                                 {"ORBIT_CONTROLS", resources::kOrbitControls},
                                                 {"SCRIPT", resources::kReportScript},
                                                 {"DOCUMENT", json}});
}

bool writeCaseReport(const std::string& path, const ReportSources& sources, std::string& error)
{
    std::string png;
    std::string snapshotError;
    if (sources.snapshot) renderSnapshotPng(*sources.snapshot, png, snapshotError);
    else snapshotError = "no scene to picture";
    const std::string page = reportPage(reportDocument(sources, utcNow(), png, snapshotError));

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot open " + path + " for writing";
        return false;
    }
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace headless
