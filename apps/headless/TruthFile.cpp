/*
 * Reads the true origin of a stain pattern from JSON and maps between the names of stain files and
 * truth files. readTruthFile takes the whole file into memory, parses it, checks the shape of
 * "source" and only then fills the result. The two name functions are each other's inverse, built
 * on the same suffix.
 */
#include "apps/headless/TruthFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace headless {
namespace {

// 1-based line of the byte at `offset` (1-based as the JSON parser counts it).
int lineOfByte(const std::string& text, size_t offset)
{
    const size_t end = std::min(offset, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

// The type is tested first because get<double> throws on a value that is not a number, such as a
// string.
bool isFiniteNumber(const nlohmann::json& value) { return value.is_number() && std::isfinite(value.get<double>()); }

// Whether `source` is an array of exactly three finite numbers.
bool isPoint(const nlohmann::json& source)
{
    return source.is_array() && source.size() == 3 && std::all_of(source.begin(), source.end(), isFiniteNumber);
}

} // namespace

bool readTruthFile(const std::string& path, Truth& truth, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the truth file";
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();

    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& failure) {
        error = path + ":" + std::to_string(lineOfByte(text, failure.byte)) + ": the truth file is not JSON";
        return false;
    }
    // The order matters: the key may only be looked up once the document is known to be an object
    // that contains it. From here on `truth` is written only if the check succeeds, so a failed
    // read leaves it as it was.
    const bool hasSource = document.is_object() && document.contains("source") && isPoint(document["source"]);
    if (!hasSource) {
        error = path + ": the truth file has no \"source\":[x,y,z] of three numbers";
        return false;
    }
    const nlohmann::json& source = document["source"];
    truth.path = path;
    truth.source.set(source[0].get<double>(), source[1].get<double>(), source[2].get<double>());
    return true;
}

std::string besideTruthPath(const std::string& stainFile) { return stainFile + kTruthSuffix; }

std::string stainFileOfTruth(const std::string& truthPath)
{
    const std::string suffix = kTruthSuffix;
    // The strict comparison of sizes refuses a name that is only the suffix, and keeps the
    // subtraction from wrapping below zero. "a.nfix.truth.json" has 17 characters, the suffix 11,
    // so the first 6 remain: "a.nfix".
    const bool endsInSuffix = truthPath.size() > suffix.size() &&
                              truthPath.compare(truthPath.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (!endsInSuffix) return "";
    return truthPath.substr(0, truthPath.size() - suffix.size());
}

} // namespace headless
