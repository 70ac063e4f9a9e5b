/*
 * Parses the --select rules and applies them to the measured stains. parseSelectionRules fills a
 * SelectionRules from text, rule by rule; selectStains then filters the rows in a fixed sequence,
 * whatever order the rules were written in, and ranks the survivors by stainQuality only when a
 * best count is set and exceeded. Its counts go to selectionSummaryText, which words them for the
 * user. Widths must be above 0, as the table reader makes sure, since the elongation divides by
 * them.
 */
#include "tools/stainimport/StainSelection.h"

#include "sim/CommandText.h"

#include <osg/Math>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace stainimport {
namespace {

constexpr double kMetresPerMillimetre = 0.001;

bool setOnce(bool& given, const std::string& name, std::string& error)
{
    if (given) {
        error = "--select: rule '" + name + "' given twice";
        return false;
    }
    given = true;
    return true;
}

// A finite number >= 0 filling the whole text; an empty text is `empty`.
bool parseBound(const std::string& text, double empty, double& value)
{
    if (text.empty()) {
        value = empty;
        return true;
    }
    return stainsim::parseNumber(text, value) && value >= 0.0;
}

// LOW and HIGH use 0 for "no bound": "2:" gives 2 and 0, ":3" gives 0 and 3. A range such as "4:2"
// is refused, and so are ":" and "0:0", which set no bound at all.
bool parseElongation(const std::string& value, SelectionRules& rules)
{
    const size_t colon = value.find(':');
    if (colon == std::string::npos) return false;
    if (!parseBound(value.substr(0, colon), 0.0, rules.minElongation)) return false;
    if (!parseBound(value.substr(colon + 1), 0.0, rules.maxElongation)) return false;
    if (rules.maxElongation > 0.0 && rules.maxElongation < rules.minElongation) return false;
    return rules.minElongation > 0.0 || rules.maxElongation > 0.0;
}

bool parseRule(const std::string& rule, SelectionRules& rules, bool (&given)[4], std::string& error)
{
    const size_t equals = rule.find('=');
    // Without '=', find gives npos and substr returns the whole rule as the name.
    const std::string name = rule.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : rule.substr(equals + 1);
    const auto bad = [&](const char* expected) {
        error = "--select: '" + rule + "' (" + expected + ")";
        return false;
    };
    if (name == "min-width") {
        if (!setOnce(given[0], name, error)) return false;
        double millimetres = 0.0;
        if (!stainsim::parseNumber(value, millimetres) || !(millimetres > 0.0)) return bad("min-width=MM, MM above 0");
        rules.minWidth = millimetres * kMetresPerMillimetre;
        return true;
    }
    if (name == "elongation") {
        if (!setOnce(given[1], name, error)) return false;
        if (!parseElongation(value, rules)) return bad("elongation=LOW:HIGH, LOW <= HIGH, either may be left out");
        return true;
    }
    if (name == "min-solidity") {
        if (!setOnce(given[2], name, error)) return false;
        if (!stainsim::parseNumber(value, rules.minSolidity) || rules.minSolidity < 0.0 || rules.minSolidity > 1.0)
            return bad("min-solidity=S, S from 0 to 1");
        return true;
    }
    if (name == "best") {
        if (!setOnce(given[3], name, error)) return false;
        double count = 0.0;
        // The upper limit keeps the conversion below within a 64-bit size_t; the floor test
        // refuses 2.5.
        if (!stainsim::parseNumber(value, count) || !(count >= 1.0) || count != std::floor(count) || count > 1e12)
            return bad("best=N, N a whole number of 1 or more");
        rules.best = static_cast<size_t>(count);
        return true;
    }
    error = "--select: unknown rule '" + rule + "' (min-width, elongation, min-solidity, best)";
    return false;
}

double elongationOf(const MeasuredStain& stain) { return stain.length / stain.width; }

} // namespace

bool parseSelectionRules(const std::string& text, SelectionRules& rules, std::string& error)
{
    rules = SelectionRules();
    if (text.empty()) {
        error = "--select needs at least one rule";
        return false;
    }
    bool given[4] = {false, false, false, false};
    size_t start = 0;
    // `<=` rather than `<` so that a trailing comma is noticed: in "best=5," the second turn
    // starts at 7, the text's size, gets an empty rule, and parseRule refuses it. After the last
    // rule start is size + 1 and the loop ends.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        if (!parseRule(text.substr(start, comma - start), rules, given, error)) return false;
        start = comma + 1;
    }
    // Set only on success: any() tests this text, so rules that failed to parse count as not
    // given.
    rules.text = text;
    return true;
}

// For a length of 0.010 m and alpha 30 degrees: 0.010 · 0.866 / sqrt(1.25) = 0.00775; a solidity
// of 0.9 makes it 0.00697. At 90 degrees the cosine brings the score to about 0.
double stainQuality(const MeasuredStain& stain)
{
    const double alpha = stain.alphaDegrees * osg::PI / 180.0;
    const double sine = std::sin(alpha);
    const double quality = stain.length * std::cos(alpha) / std::sqrt(1.0 + sine * sine);
    return stain.solidity >= 0.0 ? quality * stain.solidity : quality;
}

SelectionSummary selectStains(std::vector<MeasuredStain>& stains, const SelectionRules& rules)
{
    SelectionSummary summary;
    summary.rows = stains.size();
    std::vector<MeasuredStain> kept;
    for (const MeasuredStain& stain : stains) {
        const double elongation = elongationOf(stain);
        // The chain counts a row under the first rule it fails, so these counts and notBest add up
        // to rows - kept.
        if (stain.width < rules.minWidth) {
            ++summary.tooNarrow;
        } else if (elongation < rules.minElongation || (rules.maxElongation > 0.0 && elongation > rules.maxElongation)) {
            ++summary.outsideElongation;
        } else if (rules.minSolidity >= 0.0 && !(stain.solidity >= rules.minSolidity)) {
            ++summary.lowSolidity;
        } else {
            kept.push_back(stain);
        }
    }
    if (rules.best > 0 && kept.size() > rules.best) {
        // The best by quality, ties to the earlier row, then back in table order.
        std::vector<size_t> order(kept.size());
        // With qualities 7, 5, 9 and best=2 the order becomes 2, 0, 1, is cut to 2, 0 and sorted
        // to 0, 2.
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return stainQuality(kept[a]) > stainQuality(kept[b]); });
        order.resize(rules.best);
        std::sort(order.begin(), order.end());
        std::vector<MeasuredStain> best;
        for (size_t k : order) best.push_back(kept[k]);
        summary.notBest = kept.size() - best.size();
        kept.swap(best);
    }
    summary.kept = kept.size();
    stains.swap(kept);
    return summary;
}

std::string selectionSummaryText(const SelectionRules& rules, const SelectionSummary& summary)
{
    std::string text = "selected by " + rules.text + ": kept " + std::to_string(summary.kept) + " of " +
                       std::to_string(summary.rows) + " rows, left out " +
                       std::to_string(summary.rows - summary.kept);
    std::string reasons;
    // `given` comes from the rules, not from the count, so a rule that left out nothing still
    // shows, with 0.
    const auto add = [&](bool given, const char* name, size_t count) {
        if (!given) return;
        reasons += (reasons.empty() ? "" : ", ") + std::string(name) + " " + std::to_string(count);
    };
    add(rules.minWidth > 0.0, "min-width", summary.tooNarrow);
    add(rules.minElongation > 0.0 || rules.maxElongation > 0.0, "elongation", summary.outsideElongation);
    add(rules.minSolidity >= 0.0, "min-solidity", summary.lowSolidity);
    add(rules.best > 0, "best", summary.notBest);
    return text + " (" + reasons + ")";
}

} // namespace stainimport
