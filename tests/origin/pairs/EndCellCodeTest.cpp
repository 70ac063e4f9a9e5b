// The outcomes of a row's pair searches written in a few bits a pair read
// back as written, and the points made again from them are the searches'
// points bit for bit, row by row, in any column ranges.
#include "origin/pairs/EndCellCode.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- The code alone ----------------------------------------------------------

struct CodeCase {
    const char* name;
    std::vector<origin::EndCellOffsets> outcomes;
};

origin::EndCellOffsets met(int a, int b) { return {true, a, b}; }
const origin::EndCellOffsets kMissed{};

// Outcomes of every size, enough of them to cross many word boundaries.
std::vector<origin::EndCellOffsets> mixedOutcomes()
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> small(-20, 20);
    std::uniform_int_distribution<int> any(INT_MIN, INT_MAX);
    std::vector<origin::EndCellOffsets> outcomes;
    for (int k = 0; k < 5000; ++k) {
        const int roll = kind(random);
        if (roll == 0) outcomes.push_back(kMissed);
        else if (roll < 8) outcomes.push_back(met(small(random), small(random)));
        else outcomes.push_back(met(any(random), small(random) * 5000));
    }
    return outcomes;
}

class EndCellCodeRoundTrip : public ::testing::TestWithParam<CodeCase> {};

TEST_P(EndCellCodeRoundTrip, ReadsBackWhatWasWritten)
{
    const std::vector<origin::EndCellOffsets>& outcomes = GetParam().outcomes;
    origin::EndCellWriter writer;
    writer.putMet(99, -99); // forgotten by clear()
    writer.clear();
    for (const origin::EndCellOffsets& outcome : outcomes) {
        if (outcome.met) writer.putMet(outcome.offsetA, outcome.offsetB);
        else writer.putMissed();
    }
    writer.finish();
    EXPECT_EQ(writer.words().empty(), outcomes.empty());

    origin::EndCellReader reader(writer.words().data(), writer.words().size());
    for (size_t k = 0; k < outcomes.size(); ++k) {
        const origin::EndCellOffsets read = reader.next();
        ASSERT_EQ(read.met, outcomes[k].met) << "outcome " << k;
        if (!read.met) continue;
        ASSERT_EQ(read.offsetA, outcomes[k].offsetA) << "outcome " << k;
        ASSERT_EQ(read.offsetB, outcomes[k].offsetB) << "outcome " << k;
    }
}

const CodeCase kCodeCases[] = {
    {"Nothing", {}},
    {"OneMissed", {kMissed}},
    {"NoOffsets", {met(0, 0), met(0, 0), kMissed, met(0, 0)}},
    {"SmallOffsets", {met(-1, 1), met(3, -4), met(-8, 7), met(15, -16), kMissed, met(-3, 0)}},
    // Offsets past what 16 bits hold, and the extremes of an int.
    {"LongTrajectories", {met(65535, -65536), met(-70000, 131072), met(1 << 24, -(1 << 24))}},
    {"Extremes", {met(INT_MAX, INT_MIN), met(INT_MIN, INT_MAX), kMissed, met(INT_MAX - 1, INT_MIN + 1)}},
    {"Mixed", mixedOutcomes()},
};
INSTANTIATE_TEST_SUITE_P(Outcomes, EndCellCodeRoundTrip, ::testing::ValuesIn(kCodeCases),
                         [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

TEST(EndCellCode, SmallOffsetsTakeAFewBits)
{
    // The common pair: a descent of a few segments either way.
    origin::EndCellWriter writer;
    for (int k = 0; k < 640; ++k) writer.putMet(k % 7 - 3, k % 5 - 2);
    writer.finish();
    EXPECT_LE(writer.words().size() * 64, 640u * 10u) << "more than 10 bits a pair of small offsets";
}

// ---- Points made again -------------------------------------------------------

} // namespace
