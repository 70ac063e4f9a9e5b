/*
 * Turns the report's JSON document into the HTML of the page body, and a case identifier into the
 * style of the printed pages. reportBody calls one builder per section in page order; each returns
 * finished markup for the caller to append, and all they share is the document. A dataset's index
 * k addresses both state.datasets and report.datasets, so the two lists have to run in the same
 * order. A path looked up with at() may lead nowhere and then shows as a dash, while a member read
 * with [] has to exist. number() and the stain tables keep the exact value beside the rounded
 * text.
 */
#include "apps/headless/report/ReportHtml.h"

#include "apps/headless/report/SpeedProfilePlot.h"

#include "apps/headless/TextEncoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace headless {
namespace {

using json = nlohmann::json;

// Sets the dashed line and the darker bars of residualPlot when there is a fit. The plot's caption
// spells the 2.5 out as text, so the two have to change together.
constexpr double kDownWeightLimit = 2.5; // normalised residual above which the fit down-weights a stain

// The value at a dotted path ("state.datasets.0.origin.2") of `document`;
// null when the path leads nowhere.
const json& at(const json& document, const std::string& path)
{
    // Static, because the function returns a reference: a missing path has to refer to something
    // that outlives the call. A path that is found refers into the document itself, so the result
    // is good only as long as the document is.
    static const json kNull;
    const json* node = &document;
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, '.');) {
        // A part is taken as an index only where the node is an array, so an object's member whose
        // name starts with a digit is still found by name. In "drops.3.line" the 3 picks the
        // fourth drop.
        if (node->is_array() && !part.empty() && std::isdigit(static_cast<unsigned char>(part[0]))) {
            const size_t index = std::stoul(part);
            // An index past the end ends the search with null, so that point() can ask for ".2" of
            // a shorter array and get a dash for it.
            if (index >= node->size()) return kNull;
            node = &(*node)[index];
        } else if (node->is_object() && node->contains(part)) {
            node = &(*node)[part];
        } else {
            return kNull;
        }
    }
    // An empty path has no parts, so the loop never runs and the whole document comes back.
    return *node;
}

// Escapes a string for HTML. Anything but a string, null and numbers included, becomes empty text
// and not a dash, so a control without a unit leaves a blank cell and a number has to go through
// number() to be seen.
std::string text(const json& value) { return value.is_string() ? htmlText(value.get<std::string>()) : std::string(); }

// The words go into the page as they are, without escaping, so they have to be ready for HTML.
// Without an argument it gives the dash used for a missing number.
std::string none(const char* words = "\u2014") { return std::string("<span class=\"none\">") + words + "</span>"; }

// The shown text of `value` (a number) scaled by `scale` with `decimals`
// digits, and the scale as the page names it.
std::string shownText(double value, int decimals, double scale)
{
    // The scale is applied before rounding: 0.1234 with scale 100 and 1 decimal gives 12.34 and is
    // shown as "12.3". snprintf cuts a text that would not fit the buffer.
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.*f", decimals, value * scale);
    return shown;
}

// %g drops trailing zeros, so the scales used here come out as plain "1" and "100".
std::string scaleText(double scale)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", scale);
    return text;
}

// The number at `path`, shown with `decimals` digits after scaling by
// `scale` (100 for metres shown as centimetres), marked with its path and
// exact value; a dash when the document holds no number there.
std::string number(const json& document, const std::string& path, int decimals, double scale = 1.0)
{
    // The span keeps everything needed to work the shown text out again. A distance of 0.1234 at
    // scale 100 with 1 decimal reads "12.3", with data-value 0.1234, data-decimals 1 and
    // data-scale 100. dump() writes the stored number with enough digits to read the same value
    // back, which rounding for display would lose.
    const json& value = at(document, path);
    if (!value.is_number()) return none();
    return "<span class=\"num\" data-path=\"" + htmlText(path) + "\" data-value=\"" + value.dump() +
           "\" data-decimals=\"" + std::to_string(decimals) + "\" data-scale=\"" + scaleText(scale) + "\">" +
           shownText(value.get<double>(), decimals, scale) + "</span>";
}

std::string point(const json& document, const std::string& path, int decimals)
{
    // Only the array itself is checked here. Each coordinate goes through number() with its own
    // path, so a coordinate that is missing or null shows its own dash between the others.
    if (!at(document, path).is_array()) return none();
    return "<span class=\"point\">(" + number(document, path + ".0", decimals) + ", " +
           number(document, path + ".1", decimals) + ", " + number(document, path + ".2", decimals) + ")</span>";
}

// A table cell holding a number, its value as the sort key.
std::string numberCell(const json& document, const std::string& path, int decimals, double scale = 1.0)
{
    // The sort key is the unscaled, unrounded value, so rows whose shown texts are equal still
    // sort by their true order. Without a number the attribute is left out and the cell holds a
    // dash.
    const json& value = at(document, path);
    const std::string sort = value.is_number() ? " data-sort=\"" + value.dump() + "\"" : "";
    return "<td class=\"n\"" + sort + ">" + number(document, path, decimals, scale) + "</td>";
}

// A column of numbers of a stain table. The table names the drops' path
// (data-path), each row its drop (data-index) and each such heading the
// member its cells show with their decimals and scale, so that a cell holds
// only its exact value (data-sort, also the sort key) and its text: a file of
// thousands of stains keeps every number checkable against its document
// without writing its path into each of them.
std::string numberHeading(const char* label, const std::string& member, int decimals, double scale = 1.0)
{
    // The label goes in without escaping and the member is escaped. Decimals and scale are written
    // here once for the whole column, so dropNumberCell has to be called with the same two values
    // for that member, or the cells would contradict their heading.
    return "<th class=\"n\" data-member=\"" + htmlText(member) + "\" data-decimals=\"" + std::to_string(decimals) +
           "\" data-scale=\"" + scaleText(scale) + "\">" + label + "</th>";
}

// The cell of `drop`'s `member` (a dotted path within the drop) under its numberHeading.
std::string dropNumberCell(const json& drop, const std::string& member, int decimals, double scale = 1.0)
{
    // The path starts at the drop and not at the document, which is why it equals the heading's
    // data-member. A straightLineMiss of 0.0123 at scale 100 with 1 decimal gives data-sort 0.0123
    // and the text 1.2.
    const json& value = at(drop, member);
    if (!value.is_number()) return "<td class=\"n\">" + none() + "</td>";
    return "<td class=\"n\" data-sort=\"" + value.dump() + "\">" + shownText(value.get<double>(), decimals, scale) +
           "</td>";
}

// Adds a plain s for every count but one, zero included ("0 lines", "1 line", "2 lines"), so it
// suits only nouns with a regular plural.
std::string plural(size_t count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// ---- header ----------------------------------------------------------------

std::string controlsTable(const json& controls)
{
    // Used for the global tab and for each file's panel. The values are shown through text(), so
    // they have to be strings in the document already; a bare number would leave its cell empty.
    std::string html = "<table class=\"controls\"><thead><tr><th>control</th><th>value</th><th>unit</th></tr></thead><tbody>";
    for (const json& control : controls) {
        if (control["kind"] == "button") continue; // a push button holds no setting
        html += "<tr><td>" + text(control["shown"]) + "</td><td>" + text(control["value"]) + "</td><td>" +
                text(control["unit"]) + "</td></tr>";
    }
    return html + "</tbody></table>";
}

std::string assumptionsList(const json& document)
{
    // The same object is read in two ways: numbers by their full path, so that their spans name
    // where they come from, and the flags directly, because they only choose the wording. The
    // flags have to be booleans, as get<bool>() throws on anything else.
    const json& a = document["report"]["assumptions"];
    const std::string p = "report.assumptions.";
    std::string html = "<ul class=\"assumptions\">";
    html += "<li>Measuring noise the fit assumes: angles within " + number(document, p + "angleNoiseDegrees", 1) +
            "\u00b0 and widths within " + number(document, p + "widthNoisePercent", 1) + " % (one standard deviation; " +
            (a["noiseGiven"].get<bool>() ? "given with --fit-noise" : "the default") + ").</li>";
    html += "<li>Systematic floor added on every axis of the fit's region: " +
            number(document, p + "systematicFloor", 3) + " m" +
            (a["floorGiven"].get<bool>() ? " (given with --fit-floor)" : " (the default)") + ".</li>";
    html += "<li>Robust threshold: a stain whose fit residual lies beyond " + number(document, p + "huberThreshold", 1) +
            " times its noise counts less (down-weighted); beyond " + number(document, p + "fadeThreshold", 0) +
            " times its pull fades altogether.</li>";
    // The launch speed's prior is worded by the type of launchSpeedRange: an array means that a
    // range was given, and its two ends are shown; anything else means the prior lies about the
    // slider's speed, and launchPriorSpread is shown in its place.
    html += "<li>Speeds, as each file's drops were measured: a speed solved from a stain's size moves within its "
            "width noise; a speed the file gives (NFI) within " + number(document, p + "fileSpeedNoisePercent", 0) +
            " %, its drop flown as the fixed 1.15 mm drop; a line's speed, which nothing measured (DXF), freely about "
            "the speed slider's (" + number(document, p + "unmeasuredSpeedSpread", 1) +
            " in the logarithm), its speed at the source tied within " + number(document, p + "launchScatterPercent", 0) +
            " % to one launch speed common to the file, which the fit estimates with a prior " +
            (a["launchSpeedRange"].is_array()
                 ? "that holds " + number(document, p + "launchSpeedRange.0", 1) + " to " +
                       number(document, p + "launchSpeedRange.1", 1) + " m/s at 90 % (given with --fit-speed)"
                 : "about the slider's speed (" + number(document, p + "launchPriorSpread", 1) +
                       " in the logarithm)") +
            ".</li>";
    html += std::string("<li>Air resistance: ") + (a["airResistance"].get<bool>() ? "on" : "off") +
            " (the flights are traced back " + (a["airResistance"].get<bool>() ? "with air drag" : "under gravity alone") +
            ").</li>";
    html += "<li>Speed treatment and length limit: per file, below.</li>";
    return html + "</ul>";
}

std::string header(const json& document)
{
    // The counts and texts come from two halves of the document: the number of stain files from
    // state, everything else from report.
    const json& report = document["report"];
    const size_t files = document["state"]["datasets"].size();
    std::string html = "<header id=\"case\"><h1>Region-of-origin report</h1>";
    html += "<p class=\"case-id\">Case <strong>" + text(report["caseId"]) + "</strong></p>";
    html += "<p class=\"lead\">Made " + text(report["created"]) + " by " + text(report["program"]) + " " +
            text(report["version"]) + " (commit " + text(report["commit"]) + ") from " + plural(files, "stain file") +
            ".</p>";
    html += "<section class=\"part\"><h3>Command line</h3><pre class=\"command\">" + text(report["commandLine"]) +
            "</pre></section>";
    html += "<section class=\"part\"><h3>Input files</h3><table class=\"inputs\"><thead><tr><th>file</th>"
            "<th class=\"n\">bytes</th><th>SHA-256</th></tr></thead><tbody>";
    // The index is needed beside the entry because numberCell takes the full path, such as
    // "report.inputs.0.bytes", while the texts are read from the entry itself.
    for (size_t k = 0; k < report["inputs"].size(); ++k) {
        const json& input = report["inputs"][k];
        const std::string path = "report.inputs." + std::to_string(k);
        // An input with an error has no size or digest to show, so the reason takes both columns.
        // It has to be tested first, since the row below reads sha256 with [], which needs the
        // member to exist.
        if (input.contains("error")) {
            html += "<tr><td>" + text(input["absolutePath"]) + "</td><td colspan=\"2\" class=\"problem\">" +
                    text(input["error"]) + "</td></tr>";
            continue;
        }
        // A stain file that stainimport --select wrote: its rules and the rows kept and left out.
        const std::string selection = input.contains("selection") ? " (stainimport " + text(input["selection"]) + ")" : "";
        html += "<tr><td>" + text(input["absolutePath"]) + selection + "</td>" + numberCell(document, path + ".bytes", 0) +
                "<td class=\"digest\">" + text(input["sha256"]) + "</td></tr>";
    }
    html += "</tbody></table></section>";
    html += "<section class=\"part\"><h3>Settings of the global tab</h3>" + controlsTable(report["globalControls"]) +
            "</section>";
    html += "<section class=\"part\"><h3>Assumptions</h3>" + assumptionsList(document) + "</section>";
    return html + "</header>";
}

// ---- per file --------------------------------------------------------------

// A small square of `colour` before the words it stands for.
std::string swatch(const json& colour) { return "<span class=\"swatch\" style=\"background:" + text(colour) + "\"></span>"; }

// Gives an empty string when there are no warnings, so the section then has no box at all. The
// warnings keep the order they have in the document.
std::string warningBoxes(const json& reportDataset)
{
    std::string html;
    for (const json& warning : reportDataset["warnings"]) {
        html += "<div class=\"warning\" role=\"note\"><strong>" + text(warning["title"]) + "</strong> " +
                text(warning["text"]) + "</div>";
    }
    return html;
}

// Joins six cells without escaping any of them, because the callers pass finished markup: spans
// from number(), a swatch before a name, a line break in the spread. Text from the document has to
// be escaped before it comes here. The rows without a result use one heading and a colspan of 5 to
// fill the same six columns.
std::string estimateRow(const std::string& name, const std::string& position, const std::string& spread,
                        const std::string& from, const std::string& toSource, const std::string& inside)
{
    return "<tr><th>" + name + "</th><td>" + position + "</td><td>" + spread + "</td><td>" + from +
           "</td><td class=\"n\">" + toSource + "</td><td>" + inside + "</td></tr>";
}

// Keeps three cases apart: yes, no, and a dash where the document has no answer, so that a missing
// flag does not read as "no".
std::string yesNo(const json& flag)
{
    if (!flag.is_boolean()) return none();
    return flag.get<bool>() ? "yes" : "no";
}

// The row of a fit's record at `f` (the single fit, or an origin of several
// blows): its point, its spread, what it rests on, and the truth cells given.
std::string fitRow(const json& document, const std::string& name, const std::string& f, const std::string& toSource,
                   const std::string& inside)
{
    // The path has to lead to a fit's record, since downWeighted and converged are read from it
    // directly; estimatesTable checks this before the call. Taking a path and not the record lets
    // the single fit and each of several origins share this row, with number() still naming the
    // right place.
    const json& fit = at(document, f);
    const std::string spread = "per axis \u00b1" + number(document, f + ".perAxisHalfWidths90.0", 4) + " " +
                               number(document, f + ".perAxisHalfWidths90.1", 4) + " " +
                               number(document, f + ".perAxisHalfWidths90.2", 4) +
                               " m (90 %)<br>90 % region: semi-axes " + point(document, f + ".semiAxes", 4) + " m";
    const std::string from = number(document, f + ".dropsUsed", 0) + " drops, " +
                             std::to_string(fit["downWeighted"].size()) + " down-weighted; " +
                             number(document, f + ".iterations", 0) + " iterations" +
                             (fit["converged"].get<bool>() ? "" : ", not converged") + "; residual scale " +
                             number(document, f + ".residualScale", 3);
    return estimateRow(name, point(document, f + ".position", 4), spread, from, toSource, inside);
}

// One row each for the origin estimate, the fit and the straight-line estimate, with a row per
// origin after the fit when there are several. The first three are written even without a result,
// so a reader can tell "no fit" from a row left out.
std::string estimatesTable(const json& document, size_t k)
{
    const std::string path = "state.datasets." + std::to_string(k);
    const json& dataset = document["state"]["datasets"][k];
    const bool truth = dataset.contains("truth");
    // A label that is just "origin:", with no text after it, is the sign that there is no
    // estimate. The row then shows "no estimate" and dashes, even if the document holds an origin.
    const bool estimated = dataset["label"] != "origin:";
    std::string rows;

    // A dataset without the member "current" counts as current; only an explicit false adds the
    // note that the estimate stems from earlier settings.
    const std::string current = dataset.value("current", true) ? "" : " <span class=\"stale\">(from earlier settings)</span>";
    rows += estimateRow("Origin estimate" + current,
                        estimated ? point(document, path + ".origin", 4) : none("no estimate"),
                        estimated ? "deviation " + number(document, path + ".standardDeviation", 4) + " m" : none(),
                        estimated ? number(document, path + ".numIntersections", 0) + " pairs" : none(),
                        truth && estimated ? number(document, path + ".truth.distance", 1, 100) : none(), none());

    // The fit may be null, so its type is checked before a record is read from it. The truth cells
    // need a truth file as well; at() turns a truth without a fit part into dashes.
    const json& fit = dataset["fit"];
    if (fit.is_object()) {
        rows += fitRow(document, "Fit", path + ".fit", truth ? number(document, path + ".truth.fit.distance", 1, 100) : none(),
                       truth ? yesNo(at(document, path + ".truth.fit.insideRegion")) : none());
    } else {
        rows += "<tr><th>Fit</th><td colspan=\"5\" class=\"none\">no fit</td></tr>";
    }
    // The origins of several blows, each a fit of its own stains; a truth names one source only.
    const json& origins = dataset["origins"];
    // A single origin gets no row of its own; only two or more are listed.
    if (origins.is_array() && origins.size() > 1) {
        // The colours repeat when there are more origins than colours: with four colours, the
        // fifth origin takes the first one again. originCell and the legend of view3d use the same
        // remainder, so an origin keeps its colour across the page. The list must not be empty,
        // because its size is the divisor.
        const json& colours = document["report"]["colours"]["origins"];
        for (size_t o = 0; o < origins.size(); ++o)
            rows += fitRow(document, swatch(colours.at(o % colours.size())) + "Origin " + std::to_string(o + 1) + " of " +
                                         std::to_string(origins.size()),
                           path + ".origins." + std::to_string(o), none(), none());
    }

    if (dataset["straightLine"].is_object()) {
        rows += estimateRow("Straight-line estimate", point(document, path + ".straightLine.position", 4),
                            "rms miss " + number(document, path + ".straightLine.rmsMiss", 4) + " m",
                            number(document, path + ".straightLine.linesUsed", 0) + " lines",
                            truth ? number(document, path + ".truth.straightLineDistance", 1, 100) : none(), none());
    } else {
        rows += "<tr><th>Straight-line estimate</th><td colspan=\"5\" class=\"none\">none (lines parallel or fewer "
                "than two)</td></tr>";
    }
    return "<table class=\"estimates\"><thead><tr><th></th><th>position (m)</th><th>spread</th><th>from</th>"
           "<th class=\"n\">to source (cm)</th><th>source inside</th></tr></thead><tbody>" +
           rows + "</tbody></table>";
}

// The messages go into code elements as they were recorded, after escaping. An empty list gets a
// sentence, so the reader sees that nothing was noted.
std::string readingList(const json& reportDataset)
{
    const json& reading = reportDataset["reading"];
    if (reading.empty()) return "<p class=\"none\">Every line was read as it stands.</p>";
    std::string html = "<ul class=\"reading\">";
    for (const json& message : reading) html += "<li><code>" + text(message) + "</code></li>";
    return html + "</ul>";
}

std::string downWeightedList(const json& document, size_t k)
{
    const json& dataset = document["state"]["datasets"][k];
    const json& fit = dataset["fit"];
    // No fit and a fit without down-weighted stains are told apart, since only the second says
    // anything about the stains.
    if (!fit.is_object()) return "<p class=\"none\">No fit, so no stain was weighed.</p>";
    if (fit["downWeighted"].empty()) return "<p class=\"none\">None: every stain the fit used counted in full.</p>";
    std::string html = "<ul class=\"down-weighted-list\">";
    const std::string path = "state.datasets." + std::to_string(k);
    // downWeighted holds indices into drops, counted from 0, not line numbers of the file. An
    // index of 3 in the first dataset reads state.datasets.0.drops.3.line, and that line is what
    // the reader sees.
    for (const json& index : fit["downWeighted"]) {
        const std::string drop = path + ".drops." + std::to_string(index.get<size_t>());
        html += "<li>stain of line " + number(document, drop + ".line", 0) + ": residual " +
                number(document, drop + ".fitResidual", 2) + " \u03c3</li>";
    }
    return html + "</ul>";
}

std::string datasetSection(const json& document, size_t k)
{
    // What was computed comes from the state's entry, and what describes the reading and the
    // settings from the report's entry. Both are taken at the same k, so a different order in one
    // list would put one file's settings under another file's name.
    const json& dataset = document["state"]["datasets"][k];
    const json& reportDataset = document["report"]["datasets"][k];
    const std::string id = std::to_string(k);
    std::string html = "<section id=\"dataset-" + id + "\" class=\"dataset\"><h2>" + text(dataset["file"]) + "</h2>";
    html += "<p class=\"lead\">" + plural(dataset["drops"].size(), "stain") + " read; " +
            plural(reportDataset["skippedLines"].get<size_t>(), "line") + " skipped. Positions in metres (z up); " +
            "distances to the source in centimetres. Speeds: " + text(reportDataset["speedTreatment"]) +
            ". Length limit of each back-traced path: " + text(reportDataset["lengthLimit"]) + ".</p>";
    // The warnings stand before the estimates so that they are read first.
    html += warningBoxes(reportDataset);
    html += "<div class=\"keep-together\">" + estimatesTable(document, k) + "</div>";
    html += speedProfileFigure(document, k);
    if (dataset.contains("truth")) {
        html += "<p>True source " + point(document, "state.datasets." + id + ".truth.source", 4) + " m, from " +
                text(dataset["truth"]["file"]) + ".</p>";
    } else {
        html += "<p class=\"none\">No truth file: the source is not known.</p>";
    }
    html += "<p class=\"help-text\">Origin estimate: the mean of the closest-approach points of pairs of back-traced "
            "trajectories; its deviation is the radius of the red sphere. Fit: the maximum-likelihood origin of the "
            "measured stains; \u201cper axis\u201d holds each coordinate alone nine times in ten, the 90 % region "
            "(the ellipsoid) all three at once. Straight-line estimate: the least-squares point of the stains' "
            "straight back-lines, as stringing gives it (no gravity, no drag).</p>";
    html += "<section class=\"part\"><h3>Lines skipped or noted while reading</h3>" + readingList(reportDataset) +
            "</section>";
    html += "<section class=\"part\"><h3>Down-weighted stains</h3>" + downWeightedList(document, k) + "</section>";
    html += "<section class=\"part\"><h3>Settings of this file's panel</h3>" + controlsTable(reportDataset["controls"]) +
            "</section>";
    return html + "</section>";
}

// ---- 3-D view and snapshot -------------------------------------------------

std::string view3d(const json& document)
{
    const json& colours = document["report"]["colours"];
    std::string legend = "<ul class=\"legend\">";
    legend += "<li>" + swatch(colours["stains"]) + "stains</li>";
    legend += "<li>" + swatch(colours["estimate"]) + "origin estimate: its centre and its sphere (radius the deviation)</li>";
    legend += "<li>" + swatch(colours["fit"]) + "fit: its centre and its 90 % region</li>";
    // at() gives null when a dataset has no speed profile, and a null counts as empty, so the
    // legend names the profile only if at least one fit has one.
    bool profiled = false;
    for (const json& dataset : document["state"]["datasets"])
        profiled = profiled || (dataset["fit"].is_object() && !at(dataset, "fit.speedProfile").empty());
    if (profiled)
        legend += "<li>" + swatch(colours["fit"]) +
                  "fit's speed profile (a line of small marks): the origin at each launch speed held</li>";
    // The legend is shared by all files, so it shows as many colours as the file with the most
    // origins needs. With files of one, three and two origins it shows three.
    size_t origins = 0;
    for (const json& dataset : document["state"]["datasets"])
        if (dataset["origins"].is_array()) origins = std::max(origins, dataset["origins"].size());
    if (origins > 1) {
        legend += "<li>";
        for (size_t o = 0; o < origins; ++o) legend += swatch(colours["origins"].at(o % colours["origins"].size()));
        legend += "origins of several blows, most stains first: each origin's stains and trajectories, its centre and "
                  "its 90 % region</li>";
    }
    legend += "<li>" + swatch(colours["straightLine"]) + "straight-line estimate (cross)</li>";
    legend += "<li>" + swatch(colours["truth"]) + "true source (cross)</li>";
    legend += "<li>trajectories in their line colour, red where at or above the break-up speed";
    // With a single file there is nothing to tell apart, so the files' own colours are listed only
    // from two files on.
    if (document["state"]["datasets"].size() > 1) {
        legend += "; with several files each file's stains and trajectories in its colour:";
        for (const json& dataset : document["report"]["datasets"]) legend += " " + swatch(dataset["colour"]) + text(dataset["file"]);
    }
    legend += "</li><li>a metre grid on the floor and on the walls the stains lie on, the axes x, y, z labelled</li></ul>";
    // The frame starts with a notice in place of the drawing, so a page whose script does not run
    // says why it is empty. The picture element has no source here.
    return "<section id=\"view3d\" class=\"figure\"><h2>3-D view</h2>"
           "<p class=\"caption\">The stains, the trajectories and the estimates of every file, framed on the estimates "
           "and the stains, from the side away from the stains' wall; z up.</p>" +
           legend +
           "<div id=\"view3d-frame\"><p class=\"notice screen-only\" id=\"view3d-needs-script\">The 3-D view is drawn "
           "by the page's script; every table and figure of this report is there without it.</p></div>"
           "<img id=\"view3d-picture\" alt=\"the 3-D view as last shown\">"
           "<p class=\"help screen-only\">Drag to orbit, right-drag (or shift-drag) to pan, wheel to zoom; "
           "\u201cFrame all\u201d shows everything, \u201cReset view\u201d returns to the start.</p></section>";
}

std::string snapshot(const json& document)
{
    const json& report = document["report"];
    std::string html = "<section id=\"snapshot\" class=\"figure\"><h2>Snapshot views</h2>"
                       "<p class=\"caption\">From above, from the side, from the front and in perspective, as "
                       "velmora-headless --snapshot renders them; the legend under the views names what they show.</p>";
    // The type decides: a string is the picture as a data URL, anything else means there is none,
    // and snapshotError then has to give the reason as a string or the sentence ends without one.
    if (report["snapshot"].is_string()) {
        html += "<img id=\"snapshot-picture\" src=\"" + text(report["snapshot"]) + "\" alt=\"four views of the scene\">";
    } else {
        html += "<p class=\"notice\" id=\"snapshot-missing\">No snapshot in this report: " +
                text(report["snapshotError"]) + ".</p>";
    }
    return html + "</section>";
}

// ---- stains ----------------------------------------------------------------

// The stain's origin where the stains separated into several: its number
// (from 1, most stains first) on its origin's colour, or "none" for a stain
// that fits no origin.
std::string originCell(const json& document, size_t k, const json& origin)
{
    // The key 0 lies below every origin's number, which starts at 1, so stains without an origin
    // sort together ahead of the first one.
    if (!origin.is_number()) return "<td class=\"n none\" data-sort=\"0\">none</td>";
    // The document counts origins from 0 and the page from 1: index 2 among four origins shows as
    // 3 with the title "origin 3 of 4". The colour is chosen with the index, not with the shown
    // number.
    const size_t index = origin.get<size_t>();
    const json& colours = document["report"]["colours"]["origins"];
    const std::string number = std::to_string(index + 1);
    return "<td class=\"n\" data-sort=\"" + number + "\" title=\"origin " + number + " of " +
           std::to_string(document["state"]["datasets"][k]["origins"].size()) + "\">" +
           swatch(colours.at(index % colours.size())) + number + "</td>";
}

// The headings and the cells are written by separate code and match only by their order, so a new
// column has to be added at the same place in both, under the same condition. The fit's two
// columns and the origin column appear only when the dataset has them.
std::string stainTable(const json& document, size_t k)
{
    const json& dataset = document["state"]["datasets"][k];
    const bool hasFit = dataset["fit"].is_object();
    const std::string path = "state.datasets." + std::to_string(k) + ".drops";
    std::string html = "<table class=\"stains sortable\" id=\"stains-" + std::to_string(k) + "\" data-path=\"" + path +
                       "\"><thead><tr>" + numberHeading("line", "line", 0) + numberHeading("x (m)", "position.0", 3) +
                       numberHeading("y (m)", "position.1", 3) + numberHeading("z (m)", "position.2", 3) +
                       numberHeading("\u03b1 (\u00b0)", "alpha", 1) + numberHeading("\u03b2 (\u00b0)", "beta", 1) +
                       numberHeading("speed (m/s)", "speed", 2) + numberHeading("length (m)", "trajectoryLength", 3) +
                       numberHeading("points", "points", 0) + numberHeading("pairs met", "pairsMet", 0) +
                       numberHeading("straight-line miss (cm)", "straightLineMiss", 1, 100);
    if (hasFit) html += numberHeading("fit residual (\u03c3)", "fitResidual", 2) + "<th>down-weighted</th>";
    const bool severalOrigins = dataset["origins"].is_array() && dataset["origins"].size() > 1;
    if (severalOrigins) html += "<th class=\"n\">origin</th>";
    html += "</tr></thead><tbody>";
    // Turns the list of indices into one flag per drop, so each row looks its flag up without
    // searching the list. at() throws on an index beyond the drops, where [] would write outside
    // the vector.
    std::vector<bool> downWeighted(dataset["drops"].size(), false);
    if (hasFit)
        for (const json& index : dataset["fit"]["downWeighted"]) downWeighted.at(index.get<size_t>()) = true;
    for (size_t j = 0; j < dataset["drops"].size(); ++j) {
        const json& drop = dataset["drops"][j];
        // data-index holds the drop's place in the document, so a row can still be traced to its
        // drop after sorting has moved it.
        html += std::string("<tr") + (downWeighted[j] ? " class=\"down-weighted\"" : "") + " data-index=\"" +
                std::to_string(j) + "\">";
        html += dropNumberCell(drop, "line", 0);
        for (int axis = 0; axis < 3; ++axis) html += dropNumberCell(drop, "position." + std::to_string(axis), 3);
        // Unmeasured stains get a dash whatever alpha and beta hold, so that an angle nobody
        // measured is not shown as a measurement.
        if (drop["measured"].get<bool>()) {
            html += dropNumberCell(drop, "alpha", 1) + dropNumberCell(drop, "beta", 1);
        } else {
            html += "<td class=\"n none\" title=\"not measured\">\u2014</td><td class=\"n none\" title=\"not measured\">"
                    "\u2014</td>";
        }
        html += dropNumberCell(drop, "speed", 2) + dropNumberCell(drop, "trajectoryLength", 3) +
                dropNumberCell(drop, "points", 0) + dropNumberCell(drop, "pairsMet", 0) +
                dropNumberCell(drop, "straightLineMiss", 1, 100);
        if (hasFit) {
            // The key -1 puts stains the fit did not use ahead of a residual of 0, so they stay
            // apart from stains that fit perfectly.
            html += drop["fitResidual"].is_number() ? dropNumberCell(drop, "fitResidual", 2)
                                                    : "<td class=\"n none\" data-sort=\"-1\">not used</td>";
            // Words would sort by their letters; the keys 1 and 0 order the column by the flag
            // itself.
            html += std::string("<td data-sort=\"") + (downWeighted[j] ? "1\"><span class=\"flag\">yes</span>" : "0\">no") +
                    "</td>";
        }
        if (severalOrigins) html += originCell(document, k, drop["origin"]);
        html += "</tr>";
    }
    return html + "</tbody></table>";
}

std::string stainsSection(const json& document)
{
    std::string html = "<section id=\"stains\" class=\"page\"><h2>Stains</h2>"
                       "<p class=\"lead\">One row per stain, numbered by its line in the file. Speed: the start speed "
                       "of its back-traced flight, the speed at the wall (solved, given in the file, or the speed "
                       "slider's for stains without measurements); length and points: the back-traced trajectory; "
                       "straight-line miss: how far the stain's straight back-line passes the straight-line estimate; "
                       "fit residual: its misfit in units of its noise.<span class=\"screen-only\"> Click a heading to "
                       "sort.</span></p>";
    for (size_t k = 0; k < document["state"]["datasets"].size(); ++k) {
        html += "<section class=\"part\"><h3>" + text(document["state"]["datasets"][k]["file"]) + "</h3>" +
                stainTable(document, k) + "</section>";
    }
    return html + "</section>";
}

// ---- residual plots (inline SVG) -------------------------------------------

std::string svgNumber(double value)
{
    // Two decimals are fine enough for the 900 by 240 drawing and keep a plot of thousands of bars
    // short. The bars' tooltips use the same rounding.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Draws one bar per stain: the fit residual when there is a fit, otherwise the miss of the
// straight-line estimate in centimetres. The values are gathered first, because the largest one
// sets the scale of everything drawn after it.
std::string residualPlot(const json& document, size_t k)
{
    const json& dataset = document["state"]["datasets"][k];
    const bool hasFit = dataset["fit"].is_object();
    std::vector<double> values;
    std::vector<bool> present;
    for (const json& drop : dataset["drops"]) {
        const json& value = hasFit ? drop["fitResidual"] : drop["straightLineMiss"];
        // Both vectors get an entry for each drop, present or not, so position j keeps meaning
        // drop j. A stain without a value leaves a gap and the bars after it do not move up.
        present.push_back(value.is_number());
        values.push_back(value.is_number() ? value.get<double>() * (hasFit ? 1.0 : 100.0) : 0.0);
    }
    const double rms = dataset["straightLine"].is_object() ? dataset["straightLine"]["rmsMiss"].get<double>() * 100.0 : 0.0;
    // Without a fit the limit is twice the rms miss: an rms of 0.012 m gives 1.2 cm and a limit of
    // 2.4 cm. Without a straight-line estimate either, the limit is 0, which below means no limit
    // at all.
    const double limit = hasFit ? kDownWeightLimit : 2.0 * rms;
    // Starting from the limit keeps the dashed line inside the plot even when every bar is below
    // it.
    double largest = limit;
    for (size_t j = 0; j < values.size(); ++j)
        if (present[j]) largest = std::max(largest, values[j]);
    // Keeps the division in y() from dividing by zero when there are no values or all are 0. The
    // negated test also catches a value that is not a number.
    if (!(largest > 0.0)) largest = 1.0;
    // Width and height repeat the 900 and 240 of the viewBox below and have to change with it. The
    // margins leave 836 by 174 units for the bars.
    const double width = 900, height = 240, left = 52, right = 12, top = 22, bottom = 44;
    const double innerWidth = width - left - right, innerHeight = height - top - bottom;
    const double step = innerWidth / static_cast<double>(std::max<size_t>(1, values.size()));
    // SVG counts y downwards, so 0 lies at the bottom, at 196, and the largest value at the top,
    // at 22. With a largest value of 5, the limit of 2.5 lies halfway, at 109.
    auto y = [&](double v) { return top + innerHeight * (1.0 - v / largest); };
    const std::string title = hasFit ? "fit residual (\u03c3)" : "straight-line miss (cm)";

    std::string svg = "<svg class=\"residuals\" id=\"residuals-" + std::to_string(k) + "\" viewBox=\"0 0 900 240\" "
                      "role=\"img\" aria-label=\"" + title + " of " + text(dataset["file"]) + "\">";
    svg += "<line x1=\"" + svgNumber(left) + "\" y1=\"" + svgNumber(y(0)) + "\" x2=\"" + svgNumber(width - right) +
           "\" y2=\"" + svgNumber(y(0)) + "\" stroke=\"#888\"/>";
    svg += "<line x1=\"" + svgNumber(left) + "\" y1=\"" + svgNumber(top) + "\" x2=\"" + svgNumber(left) + "\" y2=\"" +
           svgNumber(y(0)) + "\" stroke=\"#888\"/>";
    // Five labels at equal steps from 0 to the largest value: 5 gives 0.00, 1.25, 2.50, 3.75 and
    // 5.00. From 10 upwards the decimals are dropped so that the labels fit the left margin.
    for (int tick = 0; tick <= 4; ++tick) {
        const double value = largest * tick / 4.0;
        char label[32];
        std::snprintf(label, sizeof label, value < 10 ? "%.2f" : "%.0f", value);
        svg += "<text x=\"" + svgNumber(left - 6) + "\" y=\"" + svgNumber(y(value) + 4) + "\" text-anchor=\"end\">" +
               label + "</text>";
    }
    for (size_t j = 0; j < values.size(); ++j) {
        if (!present[j]) continue;
        // Strictly above the limit, so a stain lying exactly on the dashed line is not marked.
        const bool standsOut = limit > 0.0 && values[j] > limit;
        const json& line = dataset["drops"][j]["line"];
        // Falls back to the stain's place, counted from 1, when the document has no line number
        // for it.
        const std::string lineText = line.is_number() ? line.dump() : std::to_string(j + 1);
        // The bar fills the middle 70 % of its step, with 15 % free on either side. It is at least
        // 1 unit wide so that bars stay visible among thousands of stains, where they then
        // overlap, and its height is kept from going negative, which SVG does not allow.
        svg += "<rect class=\"" + std::string(standsOut ? "stands-out" : "bar") + "\" x=\"" +
               svgNumber(left + j * step + step * 0.15) + "\" y=\"" + svgNumber(y(values[j])) + "\" width=\"" +
               svgNumber(std::max(1.0, step * 0.7)) + "\" height=\"" + svgNumber(std::max(0.0, y(0) - y(values[j]))) +
               "\"><title>line " + lineText + ": " + svgNumber(values[j]) + "</title></rect>";
        // Labels the first stain and then each fifth (places 1, 5, 10, 15), and none beyond 60
        // stains, where the numbers would crowd. At 60 stains a step is about 13.9 units, so most
        // labels stand some 70 units apart.
        if (values.size() <= 60 && (j % 5 == 4 || j == 0))
            svg += "<text x=\"" + svgNumber(left + (j + 0.5) * step) + "\" y=\"" + svgNumber(height - 26) +
                   "\" text-anchor=\"middle\">" + lineText + "</text>";
    }
    svg += "<text x=\"" + svgNumber(left + innerWidth / 2) + "\" y=\"" + svgNumber(height - 8) +
           "\" text-anchor=\"middle\">stain (its line in the file)</text>";
    // Drawn after the bars, because SVG paints in order and the line would otherwise be hidden
    // behind them.
    if (limit > 0.0) {
        svg += "<line class=\"limit\" x1=\"" + svgNumber(left) + "\" y1=\"" + svgNumber(y(limit)) + "\" x2=\"" +
               svgNumber(width - right) + "\" y2=\"" + svgNumber(y(limit)) + "\" stroke-dasharray=\"5 4\"/>";
    }
    svg += "<text x=\"" + svgNumber(left + 4) + "\" y=\"" + svgNumber(top - 8) + "\">" + title + " per stain (dashed: " +
           (hasFit ? "the down-weighting limit, 2.5 \u03c3" : "twice the rms miss") + ")</text>";
    return svg + "</svg>";
}

// Each file's heading and plot share one keep-together block, as the estimates table does in its
// own section.
std::string residualsSection(const json& document)
{
    std::string html = "<section id=\"residuals\"><h2>Residuals</h2><p class=\"lead\">Per stain, how far it disagrees "
                       "with the estimate; stains above the dashed line are drawn darker.</p>";
    for (size_t k = 0; k < document["state"]["datasets"].size(); ++k) {
        html += "<div class=\"keep-together\"><h3>" + text(document["state"]["datasets"][k]["file"]) + "</h3>" +
                residualPlot(document, k) + "</div>";
    }
    return html + "</section>";
}

// `text` as the contents of a CSS string: every character but letters,
// digits, spaces and a few marks as a hexadecimal escape.
std::string cssString(const std::string& text)
{
    std::string css = "\"";
    // validUtf8 comes first because bytes from 0x80 up are passed through unchanged, and only
    // whole UTF-8 sequences may reach the style sheet. An accented letter thus stays as it is.
    for (const unsigned char c : validUtf8(text)) {
        if (std::isalnum(c) || c == ' ' || c == '.' || c == '-' || c == '_' || c >= 0x80) {
            css += static_cast<char>(c);
        } else {
            char escaped[8];
            // The space after the digits ends the escape and is not part of the string. "A/1"
            // becomes "A\2f 1"; without the space, the 1 would be read as a further hexadecimal
            // digit. Quotes, backslashes, line breaks and "<" all go this way, so none of them can
            // end the string or the style element around it.
            std::snprintf(escaped, sizeof escaped, "\\%x ", c);
            css += escaped;
        }
    }
    return css + "\"";
}

} // namespace

// Gives only the contents of the body; the page around it is put together elsewhere. The files'
// sections come first, one after the other, and the stains and residuals of all files follow at
// the end, so the long tables do not separate the estimates.
std::string reportBody(const nlohmann::json& document)
{
    std::string html = header(document);
    for (size_t k = 0; k < document["state"]["datasets"].size(); ++k) html += datasetSection(document, k);
    html += view3d(document);
    html += snapshot(document);
    html += stainsSection(document);
    html += residualsSection(document);
    return html;
}

std::string printedPageStyle(const std::string& caseId)
{
    // The identifier stands inside a CSS string here, where HTML escapes would be printed as they
    // are, so it goes through cssString and not htmlText. The page numbers come from the browser's
    // own counters when printing.
    return "@media print { @page { @top-left { content: \"Case \" " + cssString(caseId) +
           "; font-size: 8pt; color: #5b6270; } @bottom-right { content: \"page \" counter(page) \" of \" "
           "counter(pages); font-size: 8pt; color: #5b6270; } } }";
}

} // namespace headless
