/*
 * Puts a snapshot's content into the words of the strip below the views. One path writes a block
 * of lines per file and stops when the line limit is reached; the other gathers legend sentences
 * for what is there to be drawn, drops repeats, and packs them into lines. Both only read the
 * content and return fresh strings, so they can be called in either order.
 */
#include "apps/headless/snapshot/SnapshotContent.h"

#include <algorithm>

namespace headless {
namespace {

const char* const kTrajectoriesLegend = "Lines: back-traced trajectories, red where at or above break-up speed.";
const char* const kSphereLegend = "Red sphere: origin estimate, radius = its deviation.";
const char* const kStainsLegend = "Cyan dots: stains.";
const char* const kSourceLegend = "Green cross: true source.";
const char* const kRegionLegend = "Blue outline: the fit's 90 % region (its three principal ellipses).";
const std::string kLegendGap = "    ";
const std::string kFurtherEstimateIndent = "    ";

// `sentences` joined into lines of at most `lineLength` characters
// (a longer sentence stands alone on its line).
std::vector<std::string> wrapSentences(const std::vector<std::string>& sentences, size_t lineLength)
{
    std::vector<std::string> lines;
    for (const std::string& sentence : sentences) {
        // Lengths are counted in bytes, the gap included. With a limit of 150, a line of 80 takes
        // a sentence of 66 (80 + 4 + 66 = 150), while one of 67 starts a new line.
        const bool fits = !lines.empty() && lines.back().size() + kLegendGap.size() + sentence.size() <= lineLength;
        if (fits) {
            lines.back() += kLegendGap + sentence;
        } else {
            lines.push_back(sentence);
        }
    }
    return lines;
}

// "Orange, Yellow and Violet: each origin's stains, trajectories and 90 % region, ..."
std::string originsLegend(size_t origins)
{
    std::string names;
    for (size_t k = 0; k < origins; ++k) {
        // The conditional binds looser than the comparison, so the separator depends on whether
        // this is the last name: three origins give "A, B and C", two give "A and B".
        if (k > 0) names += k + 1 == origins ? " and " : ", ";
        names += colours::originColour(k).name;
    }
    return names + ": each origin's stains, trajectories and 90 % region, where the stains separated into several.";
}

// The legend's sentences: one per kind of thing drawn, each once.
std::vector<std::string> legendSentences(const SnapshotContent& content)
{
    std::vector<std::string> sentences;
    // The order of the calls below is the order of the legend. Empty sentences are dropped, so an
    // estimate without legend words adds nothing.
    auto addOnce = [&sentences](const std::string& sentence) {
        if (!sentence.empty() && std::find(sentences.begin(), sentences.end(), sentence) == sentences.end())
            sentences.push_back(sentence);
    };
    if (!content.stains.empty()) addOnce(kTrajectoriesLegend);
    for (const SnapshotDataset& dataset : content.datasets) {
        if (dataset.estimates.empty()) continue;
        addOnce(kSphereLegend);
        for (const SnapshotEstimate& estimate : dataset.estimates) addOnce(estimate.legend);
    }
    if (!content.regions.empty()) addOnce(kRegionLegend);
    if (content.origins > 1) addOnce(originsLegend(content.origins));
    if (!content.stains.empty()) addOnce(kStainsLegend);
    if (!content.trueSources.empty()) addOnce(kSourceLegend);
    return sentences;
}

} // namespace

std::vector<std::string> datasetCaptions(const SnapshotContent& content, size_t maxLines)
{
    std::vector<std::string> lines;
    size_t shown = 0;
    for (const SnapshotDataset& dataset : content.datasets) {
        std::vector<std::string> own;
        std::string first = dataset.file + ": ";
        first += dataset.estimates.empty() ? "no origin estimate" : dataset.estimates.front().text;
        if (!dataset.truth.empty()) first += " (" + dataset.truth + ")";
        own.push_back(first);
        for (size_t e = 1; e < dataset.estimates.size(); ++e) own.push_back(kFurtherEstimateIndent + dataset.estimates[e].text);
        // The files not shown are counted on a line of their own.
        const bool last = shown + 1 == content.datasets.size();
        if (lines.size() + own.size() + (last ? 0 : 1) > maxLines) break;
        lines.insert(lines.end(), own.begin(), own.end());
        ++shown;
    }
    if (shown < content.datasets.size() && maxLines > 0)
    {
        const size_t hidden = content.datasets.size() - shown;
        lines.push_back("... and " + std::to_string(hidden) + (hidden == 1 ? " more file" : " more files"));
    }
    return lines;
}

std::vector<std::string> legendLines(const SnapshotContent& content, size_t lineLength)
{
    return wrapSentences(legendSentences(content), lineLength);
}

} // namespace headless
