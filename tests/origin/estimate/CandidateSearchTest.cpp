// The "minError" candidates' estimates on plain values (origin::CandidateLanes):
// a batch that skips the candidates that cannot win gives every candidate it
// does not skip the very estimate of a full search, skips only candidates
// whose full deviation is not below an earlier one's, never the best, nor
// the one it is told to search in full; for one lane and for four, all to
// all and side against side.
#include "drop/ImpactSpeedSolver.h"
#include "origin/estimate/CandidateSearch.h"
#include "origin/estimate/OriginEstimate.h"
#include "origin/estimate/OriginVelocity.h"
#include "parallel/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

const osg::Vec3f kSource(1.0f, 0.2f, 1.2f); // m

// Stains on the wall x = 0 below and beside the source, each drop's flight
// started back toward it with the fixed drop of a DXF lead line.
origin::CandidatePairing wallPairing(bool allToAll, int drops)
{
    origin::CandidatePairing pairing;
    pairing.estimates = drops > 0;
    pairing.allToAll = allToAll;
    pairing.threshold = origin::angleThreshold(20.0f);
    for (int k = 0; k < drops; ++k) {
        flight::TraceStart start;
        start.position = osg::Vec3f(0.0f, -0.6f + 0.09f * static_cast<float>(k % 14),
                                    0.4f + 0.11f * static_cast<float>(k / 14) + 0.013f * static_cast<float>(k % 3));
        start.lengthLimit = 2.0f;
        start.floorHeight = -2.0f;
        start.airResistance = true;
        start.ignoreUpward = false;
        start.diameter = impact::fixedDropDiameter();
        start.density = impact::kFixedDensity;
        start.surfaceTension = impact::kFixedSurfaceTension;
        start.lineColor = osg::Vec4f(1.0f, 1.0f, 0.0f, 1.0f);
        pairing.starts.push_back(start);
    }
    pairing.upperCount = allToAll ? 0 : static_cast<size_t>(drops / 2);
    return pairing;
}

// Every candidate's start velocities, candidate after candidate: each drop
// aimed from its stain at the source, at the candidate's speed.
std::vector<osg::Vec3f> candidateVelocities(const origin::CandidatePairing& pairing, const std::vector<float>& speeds)
{
    std::vector<osg::Vec3f> velocities;
    for (float speed : speeds)
        for (const flight::TraceStart& start : pairing.starts) {
            osg::Vec3f direction = kSource - start.position;
            direction.normalize();
            velocities.push_back(direction * speed);
        }
    return velocities;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class CandidateLanesTest : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(CandidateLanesTest, SkipsOnlyCandidatesThatCannotWinAndKeepsTheOthersBitForBit)
{
    const auto [laneCount, allToAll] = GetParam();
    const origin::CandidatePairing pairing = wallPairing(allToAll, 42);
    std::vector<float> speeds;
    for (float speed = origin::kFirstCandidateSpeed; speed < origin::kCandidateLimit && speeds.size() < 40;
         speed = origin::nextCandidate(speed)) {
        for (int skip = 0; skip < 7 && speed < origin::kCandidateLimit; ++skip) speed = origin::nextCandidate(speed);
        speeds.push_back(speed);
    }
    // Fastest first: the straighter flights come closest, so that the later
    // candidates have an earlier one to lose to.
    std::reverse(speeds.begin(), speeds.end());
    const std::vector<osg::Vec3f> velocities = candidateVelocities(pairing, speeds);
    const size_t dropCount = pairing.starts.size();

    WorkerPool pool(laneCount);
    origin::CandidateLanes lanes(static_cast<size_t>(pool.laneCount()), dropCount);
    std::vector<origin::CandidateOutcome> full(speeds.size());
    for (size_t c = 0; c < speeds.size(); ++c) lanes.estimateInFull(pairing, velocities.data() + c * dropCount, full[c]);

    size_t best = 0;
    for (size_t c = 1; c < speeds.size(); ++c)
        if (full[c].count > 0 && (full[best].count == 0 || full[best].deviation > full[c].deviation)) best = c;
    ASSERT_GT(full[best].count, 0) << "no candidate found a pair";

    // Without a best before the candidates, and with the best one's
    // deviation as the best before them and the last candidate (the slowest,
    // which cannot win) to search in full, handed out first.
    struct Batch {
        size_t inFull;
        double bestBefore;
    };
    for (const Batch& batch : {Batch{origin::CandidateLanes::kNoCandidate, origin::kUnknownDeviation},
                               Batch{speeds.size() - 1, full[best].deviation}}) {
        const size_t inFull = batch.inFull;
        SCOPED_TRACE(testing::Message() << "in full: " << inFull);
        origin::KnownDeviations known(speeds.size(), batch.bestBefore);
        std::vector<origin::CandidateOutcome> pruned(speeds.size());
        lanes.estimateBatch(pool, pairing, velocities.data(), speeds.size(), known, 0, true, pruned.data(), inFull);
        EXPECT_FALSE(pruned[best].skipped) << "the best candidate " << speeds[best] << " m/s was skipped";

        int skipped = 0;
        double earliest = batch.bestBefore; // the smallest full deviation before candidate c
        for (size_t c = 0; c < speeds.size(); ++c) {
            SCOPED_TRACE(testing::Message() << "candidate " << speeds[c] << " m/s");
            EXPECT_EQ(pruned[c].pairs, full[c].pairs);
            if (c == inFull) {
                EXPECT_FALSE(pruned[c].skipped) << "the candidate to search in full was skipped";
            }
            if (pruned[c].skipped) {
                ++skipped;
                EXPECT_GE(full[c].deviation, earliest) << "a candidate that could still win was skipped";
                EXPECT_LE(pruned[c].skippedPairs, pruned[c].pairs);
            } else {
                EXPECT_EQ(pruned[c].count, full[c].count);
                EXPECT_TRUE(sameBits(pruned[c].mean.x(), full[c].mean.x()) &&
                            sameBits(pruned[c].mean.y(), full[c].mean.y()) &&
                            sameBits(pruned[c].mean.z(), full[c].mean.z()));
                EXPECT_TRUE(sameBits(pruned[c].deviation, full[c].deviation));
                EXPECT_EQ(pruned[c].pairsMet, full[c].pairsMet);
                EXPECT_EQ(pruned[c].skippedPairs, 0u);
            }
            if (full[c].count > 0) earliest = std::min(earliest, full[c].deviation);
        }
        if (laneCount == 1) {
            EXPECT_GT(skipped, 0) << "one lane takes the candidates in order: the slow ones cannot win";
        }
    }
}

TEST(CandidateLanes, APairingWithoutFirstDropsFindsNothing)
{
    const origin::CandidatePairing pairing = wallPairing(true, 0);
    WorkerPool pool(1);
    origin::CandidateLanes lanes(1, 0);
    origin::CandidateOutcome outcome;
    outcome.count = 7;
    lanes.estimateInFull(pairing, nullptr, outcome);
    EXPECT_EQ(outcome.count, 0);
    EXPECT_FALSE(outcome.skipped);
}

INSTANTIATE_TEST_SUITE_P(LanesAndPairings, CandidateLanesTest,
                         ::testing::Combine(::testing::Values(1, 4), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return std::to_string(std::get<0>(info.param)) + "Lanes" +
                                    (std::get<1>(info.param) ? "AllToAll" : "Sides");
                         });

} // namespace
