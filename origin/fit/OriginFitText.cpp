/*
 * Turns finished fit results into text without changing them or fitting anything. The label and
 * the report line each start by testing whether a fit exists, and both fall back to the same
 * "none" wording. Fixed-size pieces are formatted into a stack buffer and copied to a string, to
 * which optional parts are appended. The mixture label builds on the single fit's label and hands
 * over to it when there are not at least two origins.
 */
#include "origin/fit/OriginFitText.h"

#include <cstdio>

namespace {

// The speed sources of the drops used, as the label names them: "measured",
// "from file ±30 %", "fitted"; several joined by " and ".
std::string speedWords(const originfit::SpeedSourceCounts& counts)
{
    std::string words;
    // Counts matter only as zero or non-zero: measured 3, fromFile 0, held 1 gives "measured and
    // held". The order of the calls below fixes the order of the words.
    const auto add = [&](int count, const char* word) {
        if (count == 0) return;
        if (!words.empty()) words += " and ";
        words += word;
    };
    add(counts.measured, "measured");
    add(counts.fromFile, "from file \u00b130 %");
    add(counts.sharedLaunch, "fitted");
    add(counts.held, "held");
    return words;
}

// The same as the report line spells it: "measured", "file", "fitted", "held", joined by "+".
std::string speedNames(const originfit::SpeedSourceCounts& counts)
{
    std::string names;
    const auto add = [&](int count, originfit::SpeedSource source) {
        if (count == 0) return;
        if (!names.empty()) names += "+";
        names += originfit::speedSourceName(source);
    };
    add(counts.measured, originfit::SpeedSource::measured);
    add(counts.fromFile, originfit::SpeedSource::fromFile);
    add(counts.sharedLaunch, originfit::SpeedSource::sharedLaunch);
    add(counts.held, originfit::SpeedSource::held);
    return names;
}

} // namespace

std::string fitSpeedWords(const originfit::OriginFitResult& fit)
{
    if (!fit.fitted) return std::string();
    std::string words = speedWords(fit.speedSources);
    // Tested apart from the source counts, and joined by a comma rather than " and ", since it
    // qualifies the sources instead of adding one.
    if (fit.launch.fitted) {
        char text[64];
        std::snprintf(text, sizeof text, ", launch %.1f m/s", fit.launch.speed);
        words += text;
    }
    return words;
}

std::string originFitLabelText(const originfit::OriginFitResult& fit)
{
    char text[320];
    if (!fit.fitted) {
        std::snprintf(text, sizeof text, "Fit: none (%d usable drops)", fit.usableDrops);
        return text;
    }
    // The temporary string behind c_str() lives until the whole call ends, so the pointer stays
    // valid while it is formatted.
    std::snprintf(text, sizeof text, "Fit: %.3f %.3f %.3f, per axis \u00b1%.3f %.3f %.3f (90 %%), speeds %s",
                  fit.position.x(), fit.position.y(), fit.position.z(), fit.axisHalfWidths[0], fit.axisHalfWidths[1],
                  fit.axisHalfWidths[2], fitSpeedWords(fit).c_str());
    std::string label = text;
    // Convergence goes unmentioned here, whereas the report line names the termination either way.
    if (fit.termination != originfit::FitTermination::converged)
        label += std::string(", stopped: ") + originfit::terminationName(fit.termination);
    return label;
}

std::string originFitReportLine(const originfit::OriginFitResult& fit)
{
    if (!fit.fitted) return originFitLabelText(fit) + "\n";
    char text[512];
    // Semicolons part the numbers within a field, commas the fields. The size is cast because %d
    // expects an int.
    std::snprintf(text, sizeof text,
                  "Fit: %f;%f;%f, perAxis90=%f;%f;%f, drops=%d, downWeighted=%d, iterations=%d, %s, speeds=%s",
                  fit.position.x(), fit.position.y(), fit.position.z(), fit.axisHalfWidths[0], fit.axisHalfWidths[1],
                  fit.axisHalfWidths[2], fit.dropsUsed, static_cast<int>(fit.downWeighted.size()), fit.iterations,
                  originfit::terminationName(fit.termination), speedNames(fit.speedSources).c_str());
    std::string line = text;
    if (fit.launch.fitted) {
        // The buffer can be reused because line already holds its own copy.
        std::snprintf(text, sizeof text, ", launchSpeed=%f;%f;%f", fit.launch.speed, fit.launch.low, fit.launch.high);
        line += text;
    }
    return line + "\n";
}

std::string originMixtureLabelText(const originfit::OriginMixtureResult& mixture,
                                   const originfit::OriginFitResult& single)
{
    // A lone origin marked unclear also leaves here, so its label carries no separation note.
    if (!mixture.fitted || mixture.origins.size() < 2) return originFitLabelText(single);
    char text[160];
    std::snprintf(text, sizeof text, "Fit: %zu origins \u2014 ", mixture.origins.size());
    std::string label = text;
    for (size_t k = 0; k < mixture.origins.size(); ++k) {
        const originfit::MixtureOrigin& origin = mixture.origins[k];
        // The separator leads each piece except the first, so none trails the list.
        std::snprintf(text, sizeof text, "%s%.3f %.3f %.3f (%zu stains)", k == 0 ? "" : "; ", origin.fit.position.x(),
                      origin.fit.position.y(), origin.fit.position.z(), origin.drops.size());
        label += text;
    }
    if (!mixture.outliers.empty()) {
        std::snprintf(text, sizeof text, ", %zu outlier%s", mixture.outliers.size(),
                      mixture.outliers.size() == 1 ? "" : "s");
        label += text;
    }
    if (mixture.separation == originfit::Separation::unclear) label += ", not cleanly separated";
    return label;
}
