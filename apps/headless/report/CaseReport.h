// The case report: one self-contained HTML page with the state of the run
// (the estimates, the stains, a 3-D view, the snapshot's views), for readers
// without the VR host. Everything it shows comes from one JSON document that
// is embedded in the page.
#pragma once

#include "apps/headless/snapshot/Snapshot.h"
#include "apps/headless/TruthReport.h"
#include "plugin/PluginView.h"
#include "sdk/velmora/VelmoraInterface.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace headless {

struct ReportSources {
    std::optional<pluginview::PluginView> plugin;   // the plug-in's state; none for a foreign plug-in
    const velmora::mvTUIElement* tab = nullptr;     // the plug-in's tab, or null
    const DatasetTruths* truths = nullptr;          // one entry per live dataset, in load order
    std::vector<std::string> arguments;             // the command line after the program's name
    std::vector<std::string> inputFiles;            // every stain and truth file the run read, in order, once each
    const SnapshotContent* snapshot = nullptr;      // what the four views show
    std::string caseId;                             // on every printed page
    bool fitNoiseGiven = false;                     // --fit-noise was given
    bool fitFloorGiven = false;                     // --fit-floor was given
    std::vector<std::string> speedsReplacedBy;      // per live dataset: what replaced its speeds, or empty
};

// The page's document: {"state": the document --json prints, "report": the
// header (the case identifier, time of creation, program, version and
// commit, the command line, the input files with their absolute paths,
// sizes and SHA-256 digests, every control's value with its name as the
// panel shows it and its unit, the assumptions of the fit and the
// flights), per dataset its panel's controls, the messages of reading its
// file, its speed treatment and length limit, its warnings (ReportWarnings.h),
// its colour in the 3-D view and the 3-D geometry of its trajectories, the
// colours of the pictures, and the snapshot as a PNG data URL or the reason
// there is none}. `createdUtc` is the ISO 8601 time of creation; `snapshotPng` the
// picture's bytes, empty with `snapshotError` saying why.
nlohmann::json reportDocument(const ReportSources& sources, const std::string& createdUtc,
                              const std::string& snapshotPng, const std::string& snapshotError);

// The HTML page of `document`: the page template with its style, its script,
// three.js and the document put in.
std::string reportPage(const nlohmann::json& document);

// Renders the snapshot, builds the document and writes the page to `path`;
// false with `error` when the page cannot be written. A snapshot that cannot
// be rendered leaves its reason in the page instead.
bool writeCaseReport(const std::string& path, const ReportSources& sources, std::string& error);

} // namespace headless
