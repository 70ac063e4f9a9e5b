// The candidate speeds of the "minError" search estimated side by side, on
// plain values: each candidate's trajectories traced from the drops' starts
// at its velocities and its origin estimate made on a lane of the worker
// pool, in storage of the lane's own. A candidate whose points found so far
// already show that its deviation cannot come below that of an earlier
// candidate (or the best before these) cannot be a new best at its turn, nor
// later; its remaining searches are skipped (DeviationBound.h).
//
// Units: metres, m/s; all geometry in single precision.
#pragma once

#include "drop/Flight.h"

#include <osg/Vec3f>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class WorkerPool;

namespace origin {

// How the estimate pairs the drops, read once before the candidates run.
// `starts` holds every drop of the pairing in the order of its trajectories
// (every drop all to all; the upper side, then the lower, side against side),
// each with everything of its flight but the velocity, which each candidate
// gives.
struct CandidatePairing {
    bool estimates = false; // false: an estimate would return at once (no first drop)
    bool allToAll = true;
    float threshold = 0.0f; // radians, all to all
    std::vector<flight::TraceStart> starts;
    size_t upperCount = 0;  // side against side
};

// One candidate's estimate: what a full estimate finds for it, and per drop
// of the pairing the pairs it was one of; or, when its searches were
// skipped, only that it has points and cannot win.
struct CandidateOutcome {
    int64_t count = 0;    // 0: no pair met; skipped: the points found
    bool skipped = false; // the deviation is at least the bar it was held to (mean, deviation, pairsMet unset)
    osg::Vec3f mean;
    double deviation = 0.0; // m
    std::vector<int> pairsMet;
    size_t pairs = 0;        // pairs the angle test let through
    size_t skippedPairs = 0; // of them, those not searched
};

// The deviation of a candidate not done yet, or of one that cannot win.
constexpr double kUnknownDeviation = std::numeric_limits<double>::infinity();

// The deviations (m) of the candidates whose estimate is done, shared by the
// lanes: what a candidate must come below to be a new best.
class KnownDeviations {
public:
    // `candidates` candidates, none done; `bestBefore` the search's best
    // deviation before the first of them.
    KnownDeviations(size_t candidates, double bestBefore);

    // Candidate `candidate` is done with `deviation`; not a number is never
    // a best and is not kept.
    void publish(size_t candidate, double deviation);

    // The smallest of the best before the candidates and the deviations of
    // the candidates before `candidate` done so far: never below the search's
    // best when it reaches `candidate`, so that a candidate whose deviation
    // is not below it does not become the best, then or later (ties keep the
    // earlier).
    double barFor(size_t candidate) const;

private:
    std::vector<std::atomic<double>> deviations_; // kUnknownDeviation until done
    double bestBefore_;                            // m
};

// The lanes of a candidate search, one a thread of the pool, each with its
// own trajectories and rows, kept from one batch of candidates to the next.
class CandidateLanes {
public:
    // Lanes for `laneCount` threads and a pairing of `dropCount` drops.
    CandidateLanes(size_t laneCount, size_t dropCount);
    ~CandidateLanes();
    CandidateLanes(const CandidateLanes&) = delete;
    CandidateLanes& operator=(const CandidateLanes&) = delete;

    // The estimates of `count` candidates into outcomes[0 .. count - 1],
    // side by side on `pool`: candidate c starts the drops at
    // velocities[c * dropCount ...] (pairing order) and is candidate
    // `firstCandidate + c` of `known`. With `prunes`, each is held to the
    // deviations `known` holds of the candidates before it; each finished
    // estimate is published there. Candidate `inFull` of the batch (count or
    // more: none) is searched in full whatever its bar, and handed out
    // first, so that it does not run alone after the others: the search
    // shows the estimate of its last candidate, which must be whole.
    void estimateBatch(WorkerPool& pool, const CandidatePairing& pairing, const osg::Vec3f* velocities,
                       size_t count, KnownDeviations& known, size_t firstCandidate, bool prunes,
                       CandidateOutcome* outcomes, size_t inFull = kNoCandidate);

    // No candidate of a batch.
    static constexpr size_t kNoCandidate = std::numeric_limits<size_t>::max();

    // The estimate of one candidate in full, on the calling thread.
    void estimateInFull(const CandidatePairing& pairing, const osg::Vec3f* velocities, CandidateOutcome& outcome);

private:
    class Lane;
    std::vector<std::unique_ptr<Lane>> lanes_;
};

} // namespace origin
