// Choosing the stains of a table an analyst would use (stainimport
// --select): a minimum width, a range of elongation (length / width), a
// minimum solidity where the table has one, and the best N by a quality
// score, applied in that order.
//
// Units: widths in metres (millimetres in the rule's text), elongation and
// solidity without unit.
#pragma once

#include "tools/stainimport/StainTable.h"

#include <cstddef>
#include <string>
#include <vector>

namespace stainimport {

struct SelectionRules {
    double minWidth = 0.0;       // m; 0: no minimum
    double minElongation = 0.0;  // length / width; 0: no minimum
    double maxElongation = 0.0;  // 0: no maximum
    double minSolidity = -1.0;   // below 0: no minimum
    size_t best = 0;             // 0: every stain the rules above keep
    std::string text;            // the rules as given, for the summaries

    // Whether any rule was given: without one every row is kept.
    bool any() const { return !text.empty(); }
};

// Parses RULES: comma-separated rules, each at most once,
//   min-width=MM        stains at least MM millimetres wide
//   elongation=LOW:HIGH length / width from LOW to HIGH (either may be empty)
//   min-solidity=S      solidity (area over convex hull area, 0 to 1) of at least S
//   best=N              of what the rules before keep, the N of highest quality
// false with `error` naming the problem.
bool parseSelectionRules(const std::string& text, SelectionRules& rules, std::string& error);

// The quality of a stain's measurement: how little its impact angle moves
// for a measuring error of the same size on both axes. With α from
// sin α = width / length, an error σ on width and length moves α by
// σ · sqrt(1 + sin² α) / (length · cos α), so the score is
// length · cos α / sqrt(1 + sin² α) (metres), times its solidity when the
// table has one: long stains measure their angle best, nearly round ones
// worst, ragged outlines count less.
double stainQuality(const MeasuredStain& stain);

// What a selection kept and left out, and why.
struct SelectionSummary {
    size_t rows = 0;              // the usable rows before the selection
    size_t kept = 0;
    size_t tooNarrow = 0;         // left out by min-width
    size_t outsideElongation = 0; // by elongation
    size_t lowSolidity = 0;       // by min-solidity
    size_t notBest = 0;           // by best
};

// Keeps the stains `rules` select, in table order. A rule on solidity needs
// every stain to have one (the table's solidity column).
SelectionSummary selectStains(std::vector<MeasuredStain>& stains, const SelectionRules& rules);

// "selected by RULES: kept K of N rows, left out L (min-width A, elongation
// B, min-solidity C, best D)", naming only the rules given.
std::string selectionSummaryText(const SelectionRules& rules, const SelectionSummary& summary);

} // namespace stainimport
