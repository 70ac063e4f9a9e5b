// stainimport --select: the rules on a table of stains, what each keeps and
// leaves out, the summary, the quality score and rules that cannot be read.
#include "tools/stainimport/StainSelection.h"
#include "tools/stainimport/StainTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using stainimport::MeasuredStain;
using stainimport::SelectionRules;

// Five stains of the wall: widths 1 to 3 mm, elongations 1.05 to 6, each
// with a solidity.
const char* kTable = "id,x,y,width,length,gamma,solidity\n"
                     "a,0.2,1.4,0.002,0.004,30,0.95\n"
                     "b,0.5,1.1,0.001,0.003,-40,0.7\n"
                     "c,0.4,0.9,0.002,0.0021,-120,0.9\n"
                     "d,0.1,1.0,0.003,0.012,10,0.92\n"
                     "e,0.3,1.2,0.0015,0.009,60,0.85\n";

// The default table has no surface column, and one surface name is given for its rows. Reader
// messages are dropped here, so a caller must check the number of stains to notice a skipped row.
std::vector<MeasuredStain> tableStains(const char* text = kTable)
{
    stainimport::TableSettings settings;
    settings.surfaceNames = {"wall"};
    return stainimport::readStainTable(text, "t.csv", settings).stains;
}

// Ids in kTable are single letters, so the joined text shows both which stains are left and their
// order.
std::string idsOf(const std::vector<MeasuredStain>& stains)
{
    std::string ids;
    for (const MeasuredStain& stain : stains) ids += stain.id;
    return ids;
}

struct RuleCase {
    const char* rules;
    const char* kept;    // ids, in table order
    const char* summary; // the summary's text
};

// Elongations of a to e are 2, 3, 1.05, 4 and 6. Limits are inclusive: ":2" keeps a at exactly 2,
// and min-solidity=0.9 keeps c at exactly 0.9. By quality the order would be d, e, a, b, c, so
// best=9 giving "abcde" proves that the table order survives the ranking. In the combined case b
// falls to min-width, c to elongation, and best then drops a from the three remaining; a row is
// counted under one rule, so the counts add up to the 3 left out.
const RuleCase kRuleCases[] = {
    {"min-width=1.5", "acde", "selected by min-width=1.5: kept 4 of 5 rows, left out 1 (min-width 1)"},
    {"elongation=1.2:5", "abd", "selected by elongation=1.2:5: kept 3 of 5 rows, left out 2 (elongation 2)"},
    {"elongation=:2", "ac", "selected by elongation=:2: kept 2 of 5 rows, left out 3 (elongation 3)"},
    {"min-solidity=0.9", "acd", "selected by min-solidity=0.9: kept 3 of 5 rows, left out 2 (min-solidity 2)"},
    // Quality (length cos α / sqrt(1 + sin² α) × solidity): d 10.4, e 7.4,
    // a 2.9, b 1.9, c 0.4 (×10⁻³ m).
    {"best=2", "de", "selected by best=2: kept 2 of 5 rows, left out 3 (best 3)"},
    {"best=9", "abcde", "selected by best=9: kept 5 of 5 rows, left out 0 (best 0)"},
    {"min-width=1.5,elongation=1.2:,best=2", "de",
     "selected by min-width=1.5,elongation=1.2:,best=2: kept 2 of 5 rows, left out 3 (min-width 1, elongation 1, "
     "best 1)"},
};

class SelectionRule : public ::testing::TestWithParam<RuleCase> {};

// The rules go through the parser, and selectStains shortens the vector in place. The count is
// asserted before that, since the summary's "of 5 rows" depends on all rows having been read.
TEST_P(SelectionRule, KeepsItsStainsInTableOrderAndSaysHowMany)
{
    const RuleCase& c = GetParam();
    SelectionRules rules;
    std::string error;
    ASSERT_TRUE(stainimport::parseSelectionRules(c.rules, rules, error)) << error;
    std::vector<MeasuredStain> stains = tableStains();
    ASSERT_EQ(stains.size(), 5u);
    const stainimport::SelectionSummary summary = stainimport::selectStains(stains, rules);
    EXPECT_EQ(idsOf(stains), c.kept);
    EXPECT_EQ(stainimport::selectionSummaryText(rules, summary), c.summary);
}

// Without a name generator GoogleTest numbers the cases from 0, so one inserted in the middle of
// kRuleCases renames those after it.
INSTANTIATE_TEST_SUITE_P(Rules, SelectionRule, ::testing::ValuesIn(kRuleCases));

TEST(SelectionQuality, FavoursLongStainsOverNearlyRoundOnesAndWeighsTheSolidity)
{
    MeasuredStain elongated;
    elongated.length = 0.004;
    elongated.alphaDegrees = 30.0;
    // The same length at 80 degrees, so the angle alone makes the difference: about 3.10e-3 m
    // against 0.49e-3 m, a ratio of 6.3 where the test asks for more than 4.
    MeasuredStain round = elongated;
    round.alphaDegrees = 80.0;
    EXPECT_GT(stainimport::stainQuality(elongated), 4.0 * stainimport::stainQuality(round));
    // 30 degrees in radians, and 1 + sin² 30° = 1.25. No solidity was set and none appears in the
    // expected value: a stain without one is weighed as if it were 1.
    EXPECT_NEAR(stainimport::stainQuality(elongated), 0.004 * std::cos(0.5235987756) / std::sqrt(1.25), 1e-12);
    MeasuredStain ragged = elongated;
    ragged.solidity = 0.5;
    EXPECT_DOUBLE_EQ(stainimport::stainQuality(ragged), 0.5 * stainimport::stainQuality(elongated));
    // Quality is a length, in proportion to the stain's own: with the angle unchanged, twice the
    // length scores twice as much.
    MeasuredStain bigger = elongated;
    bigger.length = 0.008;
    EXPECT_DOUBLE_EQ(stainimport::stainQuality(bigger), 2.0 * stainimport::stainQuality(elongated));
}

// Messages are compared whole, since they are what the user sees: a bad value is quoted with the
// form its rule expects, an unknown rule with the list of known ones. An empty text has its own
// message, while a trailing comma counts as one more rule with an empty name.
TEST(SelectionRules, ThatCannotBeReadAreNamed)
{
    const struct {
        const char* rules;
        const char* error;
    } cases[] = {
        {"", "--select needs at least one rule"},
        {"min-width=0", "--select: 'min-width=0' (min-width=MM, MM above 0)"},
        {"min-width=1,min-width=2", "--select: rule 'min-width' given twice"},
        {"elongation=3", "--select: 'elongation=3' (elongation=LOW:HIGH, LOW <= HIGH, either may be left out)"},
        {"elongation=4:2", "--select: 'elongation=4:2' (elongation=LOW:HIGH, LOW <= HIGH, either may be left out)"},
        {"elongation=:", "--select: 'elongation=:' (elongation=LOW:HIGH, LOW <= HIGH, either may be left out)"},
        {"min-solidity=1.5", "--select: 'min-solidity=1.5' (min-solidity=S, S from 0 to 1)"},
        {"best=0", "--select: 'best=0' (best=N, N a whole number of 1 or more)"},
        {"best=2.5", "--select: 'best=2.5' (best=N, N a whole number of 1 or more)"},
        {"largest=3", "--select: unknown rule 'largest=3' (min-width, elongation, min-solidity, best)"},
        {"best=3,", "--select: unknown rule '' (min-width, elongation, min-solidity, best)"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a rule read in one cannot count as given twice in the next.
        SelectionRules rules;
        std::string error;
        EXPECT_FALSE(stainimport::parseSelectionRules(c.rules, rules, error)) << c.rules;
        EXPECT_EQ(error, c.error) << c.rules;
    }
}

// The column is found under a capitalised heading, and the message repeats that spelling. An empty
// cell keeps its row; an out-of-range value costs the whole row.
TEST(SelectionTable, ReadsTheSolidityAndSkipsARowWhoseSolidityIsOutOfRange)
{
    stainimport::TableSettings settings;
    settings.surfaceNames = {"wall"};
    const stainimport::StainTable table = stainimport::readStainTable(
        "x,y,width,length,gamma,Solidity\n0.2,1.4,0.002,0.004,30,0.8\n0.2,1.4,0.002,0.004,30,\n"
        "0.2,1.4,0.002,0.004,30,1.2\n",
        "t.csv", settings);
    ASSERT_EQ(table.stains.size(), 2u);
    EXPECT_DOUBLE_EQ(table.stains[0].solidity, 0.8);
    // -1 lies outside the valid range (0, 1], so it cannot be confused with a measured solidity.
    EXPECT_DOUBLE_EQ(table.stains[1].solidity, -1.0) << "an empty cell: no solidity";
    EXPECT_EQ(table.messages, std::vector<std::string>{"t.csv:4: 'Solidity' 1.2 is out of range (0, 1]"});
}

} // namespace
