/*
 * Pairs truth files with datasets and reports how far an origin estimate lies from the paired
 * truth. assignTruths fills one slot per dataset in three passes, each weaker than the one before:
 * truth files matched by name, files found beside the stain file, and a single unmatched file for
 * the slots still empty. truthLine and truthJson then present one pair as text or JSON, both with
 * the offset taken as estimate minus source.
 */
#include "apps/headless/TruthReport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace headless {
namespace {

// `path` made absolute and normalised, so that "./a.nfix" and "a.nfix" name
// the same file; the path as given when the current directory is unknown.
std::filesystem::path comparablePath(const std::string& path)
{
    // The error_code overload reports failure without throwing. Normalising works on the text of
    // the path alone, so two names that meet only through a symbolic link stay different.
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
    if (failure) return std::filesystem::path(path).lexically_normal();
    return absolute.lexically_normal();
}

bool namesSameFile(const std::string& a, const std::string& b) { return comparablePath(a) == comparablePath(b); }

bool fileExists(const std::string& path)
{
    // A failed query counts as a missing file, because exists returns false when it sets the error
    // code.
    std::error_code failure;
    return std::filesystem::exists(path, failure);
}

// Index of the dataset file that the truth file `truthPath` names; -1 when
// it names none.
int datasetNamedBy(const std::string& truthPath, const std::vector<std::string>& datasetFiles)
{
    const std::string stainFile = stainFileOfTruth(truthPath);
    if (stainFile.empty()) return -1;
    for (size_t k = 0; k < datasetFiles.size(); ++k)
        if (namesSameFile(stainFile, datasetFiles[k])) return static_cast<int>(k);
    return -1;
}

// Metres with three decimals; values that round to zero print without a sign.
std::string metres(double value)
{
    // Without this, -0.0004 would print as "-0.000"; the threshold is half of the last decimal
    // shown.
    const double shown = std::fabs(value) < 0.0005 ? 0.0 : value;
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", shown);
    return text;
}

nlohmann::json pointJson(const osg::Vec3d& p) { return nlohmann::json::array({p.x(), p.y(), p.z()}); }

} // namespace

DatasetTruths assignTruths(const std::vector<std::string>& datasetFiles, const std::vector<std::string>& truthFiles,
                           std::vector<std::string>& errors)
{
    DatasetTruths truths(datasetFiles.size());
    // With no datasets the truth files are not even opened, so they add no errors.
    if (datasetFiles.empty()) return truths;

    std::vector<Truth> unmatched;
    for (const std::string& path : truthFiles) {
        Truth truth;
        std::string error;
        if (!readTruthFile(path, truth, error)) {
            errors.push_back(error);
            continue;
        }
        // The index stands for a file name, not for one dataset: the same file may be loaded more
        // than once. If two truth files name the same dataset, the later one replaces the earlier.
        const int named = datasetNamedBy(path, datasetFiles);
        if (named < 0) {
            unmatched.push_back(truth);
            continue;
        }
        // Every dataset loaded under that name gets it, as the beside rule would.
        for (size_t k = 0; k < datasetFiles.size(); ++k)
            if (namesSameFile(datasetFiles[k], datasetFiles[static_cast<size_t>(named)])) truths[k] = truth;
    }

    for (size_t k = 0; k < datasetFiles.size(); ++k) {
        // A truth given by name wins, and the file beside the dataset is then not read at all.
        if (truths[k]) continue;
        const std::string beside = besideTruthPath(datasetFiles[k]);
        if (!fileExists(beside)) continue;
        Truth truth;
        std::string error;
        if (readTruthFile(beside, truth, error))
            truths[k] = truth;
        else
            errors.push_back(error);
    }

    // Several unmatched files are reported even if every dataset already has a truth. The truths
    // found by the first two passes are still returned.
    if (unmatched.size() > 1) {
        std::string names;
        for (const Truth& truth : unmatched) names += (names.empty() ? "" : ", ") + truth.path;
        errors.push_back("more than one --truth file names no loaded dataset (" + names +
                         "); name each FILE.truth.json after its stain file");
        return truths;
    }
    // A single unmatched file serves every dataset left over, including one whose file beside it
    // could not be read.
    if (unmatched.empty()) return truths;
    for (std::optional<Truth>& truth : truths)
        if (!truth) truth = unmatched.front();
    return truths;
}

std::string truthLine(const Truth& truth, const osg::Vec3f& estimate, bool estimated)
{
    const osg::Vec3d& s = truth.source;
    if (!estimated)
        return "  truth: no origin estimate to compare with the source (" + metres(s.x()) + " " + metres(s.y()) + " " +
               metres(s.z()) + ")";
    // The estimate is widened to double before subtracting. A source at (1, 1, 0.5) and an
    // estimate at (1.003, 0.990, 0.505) give the offsets 0.003, -0.010 and 0.005 and the distance
    // 0.012.
    const osg::Vec3d offset = osg::Vec3d(estimate) - s;
    return "  truth: " + metres(offset.length()) + " m from source (dx=" + metres(offset.x()) +
           " dy=" + metres(offset.y()) + " dz=" + metres(offset.z()) + ")";
}

nlohmann::json truthJson(const Truth& truth, const osg::Vec3f& estimate, bool estimated)
{
    nlohmann::json report = {{"file", truth.path}, {"source", pointJson(truth.source)}};
    // Both keys are written as null, not left out, so a reader finds the same four keys in either
    // case.
    if (!estimated) {
        report["distance"] = nullptr;
        report["offset"] = nullptr;
        return report;
    }
    // The numbers go out unrounded, unlike those of truthLine.
    const osg::Vec3d offset = osg::Vec3d(estimate) - truth.source;
    report["distance"] = offset.length();
    report["offset"] = pointJson(offset);
    return report;
}

} // namespace headless
