#include "host/headless/CaseReport.h"

#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "dataset/PanelLayout.h"
#include "plugin/GorixPlugin.h"
#include "host/headless/StateReport.h"
#include "host/headless/Base64.h"
#include "host/headless/ReportResources.h"
#include "host/headless/Sha256.h"
#include "host/headless/TextEncoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

nlohmann::json inputFileJson(const std::string& path)
{
    std::string digest;
    std::uint64_t size = 0;
    std::string error;
    if (!sha256OfFile(path, digest, size, error)) return {{"path", path}, {"error", error}};
    return {{"path", path}, {"bytes", size}, {"sha256", digest}};
}

// One control as the tablet shows it; a control with a label in the cell
// before it takes that label's text as its caption.
nlohmann::json controlJson(const velmora::mvTUIElement& control, const velmora::mvTUIElement* before)
{
    const bool captioned = before && std::string(before->getKind()) == "label" && before->getRow() == control.getRow() &&
                           before->getColumn() + 1 == control.getColumn();
    return {{"row", control.getRow()},   {"column", control.getColumn()},
            {"kind", control.getKind()}, {"text", control.getLabel()},
            {"caption", captioned ? before->getLabel() : std::string()}, {"value", control.valueText()}};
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

nlohmann::json panelControls(const std::map<int, nlohmann::json>& rows, int panelIndex)
{
    nlohmann::json controls = nlohmann::json::array();
    for (int row = panel::firstRow(panelIndex); row <= panel::lastRow(panelIndex); ++row) {
        const auto found = rows.find(row);
        if (found == rows.end()) continue;
        for (const nlohmann::json& control : found->second) controls.push_back(control);
    }
    return controls;
}

double onGeometryStep(float metres) { return std::round(static_cast<double>(metres) / kGeometryStep) * kGeometryStep; }

int colourByte(float channel) { return static_cast<int>(std::lround(std::fmin(1.0f, std::fmax(0.0f, channel)) * 255.0f)); }

// The points of a drop's trajectory up to the first that is not finite.
size_t finitePoints(const Drop& drop)
{
    if (!drop.points) return 0;
    size_t count = 0;
    for (const osg::Vec3f& p : *drop.points) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z())) break;
        ++count;
    }
    return count;
}

// The stride of the drawn points: 1 while every dataset's trajectories
// together have at most kDrawnPoints points, else the smallest that brings
// them under it.
size_t drawnPointStride(const GorixPlugin& plugin)
{
    size_t total = 0;
    for (const Gorix* dataset : plugin.datasets)
        for (const Drop* drop : dataset->drops) total += finitePoints(*drop);
    return std::max<size_t>(1, (total + kDrawnPoints - 1) / kDrawnPoints);
}

// The drawn trajectory of a drop: its points (m, flattened x y z) and their
// colours (0 to 255, flattened r g b), every `stride`-th point from the
// stain on and the last.
nlohmann::json trajectoryGeometry(const Drop& drop, size_t stride)
{
    nlohmann::json points = nlohmann::json::array();
    nlohmann::json colours = nlohmann::json::array();
    const auto draw = [&](size_t k) {
        const osg::Vec3f& p = (*drop.points)[k];
        for (int axis = 0; axis < 3; ++axis) points.push_back(onGeometryStep(p[axis]));
        const bool coloured = drop.pointColors && k < drop.pointColors->size();
        const osg::Vec4f colour = coloured ? (*drop.pointColors)[k] : osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f);
        for (int c = 0; c < 3; ++c) colours.push_back(colourByte(colour[c]));
    };
    const size_t count = finitePoints(drop);
    for (size_t k = 0; k < count; k += stride) draw(k);
    if (count > 0 && (count - 1) % stride != 0) draw(count - 1);
    return {{"points", points}, {"colors", colours}};
}

nlohmann::json datasetReport(const Gorix& dataset, const std::map<int, nlohmann::json>& rows, size_t stride)
{
    nlohmann::json trajectories = nlohmann::json::array();
    for (const Drop* drop : dataset.drops) trajectories.push_back(trajectoryGeometry(*drop, stride));
    return {{"file", dataset.fileNameLabel->getName()},
            {"controls", panelControls(rows, dataset.panelIndex)},
            {"trajectories", trajectories},
            {"trajectoryPointStride", stride}};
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
        for (const Gorix* dataset : sources.plugin->datasets) datasets.push_back(datasetReport(*dataset, rows, stride));
    }

    nlohmann::json report = {
        {"created", createdUtc},
        {"program", "velmora-headless"},
        {"version", GORIX_VERSION},
        {"arguments", sources.arguments},
        {"inputs", inputs},
        {"globalControls", globalRow == rows.end() ? nlohmann::json::array() : globalRow->second},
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
    return fillTemplate(resources::kReportPage, {{"STYLE", resources::kReportStyle},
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
