// The steps of the fit's back-traces in vector lanes (FitFlightLanes.h): the
// state of up to kMaxLanes traces, a column of values per field, and the
// kernel that steps every lane at once until one of them ends. Each lane
// does exactly what one step of closestPointOnFlight does, in the same
// order; each branch becomes a mask that selects what the branch would have
// (a comparison with a NaN is false, as in the scalar tests).
//
// This header is included by the files that build the kernel for one
// instruction set (FitFlightLanesSse2.cpp, FitFlightLanesAvx2.cpp); the
// kernel reads and writes only the columns below, so that nothing of the
// rest of the program is built for another instruction set. Each of those
// files spells its vector operations in that instruction set's intrinsics
// rather than in GCC's generic vector types (as the pair search's cells
// are): on generic types the compiler takes the lane masks for booleans and
// moves them through general registers, which gives the same bits but
// slows the traces down (bench/OriginFitBenchmark.cpp, FlightTraceBatch).
//
// Units: metres, seconds, m/s.
#pragma once

namespace originfit {
namespace lanes {

constexpr int kMaxLanes = 8;

// The lanes' traces, one column of kMaxLanes values per field. Flags are
// 0 or 1.
struct alignas(64) LaneColumns {
    // The step state.
    double px[kMaxLanes], py[kMaxLanes], pz[kMaxLanes];    // m, the last step point
    double vx[kMaxLanes], vy[kMaxLanes], vz[kMaxLanes];    // m/s
    double speed[kMaxLanes];                               // m/s
    double travelled[kMaxLanes];                           // m
    double stepsLeft[kMaxLanes];                           // steps the point count still allows
    // The nearest step (NearestStep in FitFlightTrace.h).
    double beforeX[kMaxLanes], beforeY[kMaxLanes], beforeZ[kMaxLanes]; // m
    double atX[kMaxLanes], atY[kMaxLanes], atZ[kMaxLanes];             // m
    double afterX[kMaxLanes], afterY[kMaxLanes], afterZ[kMaxLanes];    // m
    double hasBefore[kMaxLanes], hasAfter[kMaxLanes];
    double awaitingAfter[kMaxLanes];   // also: the last step point was the nearest so far
    double pathLength[kMaxLanes];      // m at the nearest step
    double nearestSquared[kMaxLanes];  // m²
    double lastSquared[kMaxLanes];     // m², the last step point's squared distance
    double nearestDistance[kMaxLanes]; // m, √nearestSquared once a step needed it; -1 until then
    // The trace's constants (TraceConstants in FitFlightTrace.h).
    double dt[kMaxLanes];              // s
    double breakUpSpeed[kMaxLanes];    // m/s
    double longestStep[kMaxLanes];     // m
    double dragPerSpeed[kMaxLanes];    // 1/m
    double gravityStep[kMaxLanes];     // m/s
    double stopAt[kMaxLanes];          // m
    double lengthLimit[kMaxLanes];     // m
    double provenLimit[kMaxLanes];     // m
    double floorHeight[kMaxLanes];     // m
    double airResistance[kMaxLanes];
    double targetX[kMaxLanes], targetY[kMaxLanes], targetZ[kMaxLanes]; // m
    double active[kMaxLanes];          // the lane holds a trace
};

// Steps every active lane of `columns` until at least one of them ends (by
// the floor, the point count, the length limit, the cut-off or the early
// stop) and returns the ended lanes, bit l for lane l. The lanes that go on
// are left ready for the next call. No active lane returns 0 at once.
using StepLanes = unsigned (*)(LaneColumns& columns);

// The kernels: one vector of two lanes (SSE2, lanes 0-1) and one of four
// (AVX2, lanes 0-3); the AVX2 one only on a processor that has it. Each
// kernel steps a single vector: the step is bound by the throughput of its
// square roots and divisions, not by the latency of its chain, so a second
// vector beside it has nothing to hide, and twice the state would not fit
// the registers.
unsigned stepLanesSse2(LaneColumns& columns);
unsigned stepLanesAvx2(LaneColumns& columns);

// The lanes each kernel steps.
constexpr int kSse2Lanes = 2;
constexpr int kAvx2Lanes = 4;

// The kernel on vectors `Ops` (width Ops::kWidth), `Vectors` of them side
// by side to hide the latency of a step's chain of operations.
template <class Ops, int Vectors>
unsigned stepLanes(LaneColumns& c)
{
    using V = typename Ops::V;
    constexpr int W = Ops::kWidth;
    static_assert(W * Vectors <= kMaxLanes, "the columns hold every lane");

    struct Constants {
        V dt, breakUpSpeed, longestStep, dragPerSpeed, gravityStep, stopAt, lengthLimit, provenLimit, floorHeight;
        V air, tx, ty, tz, active;
    };
    struct State {
        V px, py, pz, vx, vy, vz, speed, travelled, stepsLeft;
        V beforeX, beforeY, beforeZ, atX, atY, atZ, afterX, afterY, afterZ;
        V hasBefore, hasAfter, awaiting, pathLength, nearestSquared, lastSquared, nearestDistance;
    };
    const V zero = Ops::set1(0.0);
    const V one = Ops::set1(1.0);
    const V minusOne = Ops::set1(-1.0);
    const auto flag = [&](const double* column) { return Ops::notEqual(Ops::load(column), zero); };
    const auto storeFlag = [&](double* column, V mask) { Ops::store(column, Ops::bitAnd(mask, one)); };

    Constants k[Vectors];
    State s[Vectors];
    for (int j = 0; j < Vectors; ++j) {
        const int o = j * W;
        k[j] = Constants{Ops::load(c.dt + o),          Ops::load(c.breakUpSpeed + o), Ops::load(c.longestStep + o),
                         Ops::load(c.dragPerSpeed + o), Ops::load(c.gravityStep + o),  Ops::load(c.stopAt + o),
                         Ops::load(c.lengthLimit + o),  Ops::load(c.provenLimit + o),  Ops::load(c.floorHeight + o),
                         flag(c.airResistance + o),     Ops::load(c.targetX + o),      Ops::load(c.targetY + o),
                         Ops::load(c.targetZ + o),      flag(c.active + o)};
        s[j] = State{Ops::load(c.px + o),          Ops::load(c.py + o),        Ops::load(c.pz + o),
                     Ops::load(c.vx + o),          Ops::load(c.vy + o),        Ops::load(c.vz + o),
                     Ops::load(c.speed + o),       Ops::load(c.travelled + o), Ops::load(c.stepsLeft + o),
                     Ops::load(c.beforeX + o),     Ops::load(c.beforeY + o),   Ops::load(c.beforeZ + o),
                     Ops::load(c.atX + o),         Ops::load(c.atY + o),       Ops::load(c.atZ + o),
                     Ops::load(c.afterX + o),      Ops::load(c.afterY + o),    Ops::load(c.afterZ + o),
                     flag(c.hasBefore + o),        flag(c.hasAfter + o),       flag(c.awaitingAfter + o),
                     Ops::load(c.pathLength + o),  Ops::load(c.nearestSquared + o), Ops::load(c.lastSquared + o),
                     Ops::load(c.nearestDistance + o)};
    }

    // One step of one vector's lanes; the mask of the lanes it ended.
    const auto step = [&](State& t, const Constants& q) {
        // Velocity step back in time: drag adds speed along the velocity, gravity pulls along -z.
        const V drag = Ops::mul(Ops::mul(t.speed, q.dragPerSpeed), q.dt);
        const V vxAir = Ops::add(t.vx, Ops::mul(drag, t.vx));
        const V vyAir = Ops::add(t.vy, Ops::mul(drag, t.vy));
        const V vzAir = Ops::add(t.vz, Ops::sub(Ops::mul(drag, t.vz), q.gravityStep));
        const V vzStill = Ops::sub(t.vz, q.gravityStep);
        t.vx = Ops::select(q.air, vxAir, t.vx);
        t.vy = Ops::select(q.air, vyAir, t.vy);
        t.vz = Ops::select(q.air, vzAir, vzStill);
        t.speed = Ops::sqrt(Ops::add(Ops::add(Ops::mul(t.vx, t.vx), Ops::mul(t.vy, t.vy)), Ops::mul(t.vz, t.vz)));
        const V capped = Ops::greaterOrEqual(t.speed, q.breakUpSpeed);
        if (Ops::anyOf(capped)) {
            const V scale = Ops::div(q.breakUpSpeed, t.speed);
            t.vx = Ops::select(capped, Ops::mul(t.vx, scale), t.vx);
            t.vy = Ops::select(capped, Ops::mul(t.vy, scale), t.vy);
            t.vz = Ops::select(capped, Ops::mul(t.vz, scale), t.vz);
            t.speed = Ops::select(capped, q.breakUpSpeed, t.speed);
        }
        const V previousX = t.px, previousY = t.py, previousZ = t.pz;
        t.px = Ops::add(t.px, Ops::mul(t.vx, q.dt));
        t.py = Ops::add(t.py, Ops::mul(t.vy, q.dt));
        t.pz = Ops::add(t.pz, Ops::mul(t.vz, q.dt));
        t.travelled = Ops::add(t.travelled, Ops::mul(t.speed, q.dt));
        const V dx = Ops::sub(q.tx, t.px), dy = Ops::sub(q.ty, t.py), dz = Ops::sub(q.tz, t.pz);
        const V squared = Ops::add(Ops::add(Ops::mul(dx, dx), Ops::mul(dy, dy)), Ops::mul(dz, dz));
        t.lastSquared = squared;

        // The nearest step takes the point: the one after the nearest, and a new nearest.
        t.afterX = Ops::select(t.awaiting, t.px, t.afterX);
        t.afterY = Ops::select(t.awaiting, t.py, t.afterY);
        t.afterZ = Ops::select(t.awaiting, t.pz, t.afterZ);
        t.hasAfter = Ops::bitOr(t.hasAfter, t.awaiting);
        const V nearer = Ops::less(squared, t.nearestSquared);
        t.nearestSquared = Ops::select(nearer, squared, t.nearestSquared);
        t.beforeX = Ops::select(nearer, previousX, t.beforeX);
        t.beforeY = Ops::select(nearer, previousY, t.beforeY);
        t.beforeZ = Ops::select(nearer, previousZ, t.beforeZ);
        t.atX = Ops::select(nearer, t.px, t.atX);
        t.atY = Ops::select(nearer, t.py, t.atY);
        t.atZ = Ops::select(nearer, t.pz, t.atZ);
        t.hasBefore = Ops::bitOr(t.hasBefore, nearer);
        t.hasAfter = Ops::bitAndNot(nearer, t.hasAfter);
        t.awaiting = nearer;
        t.pathLength = Ops::select(nearer, t.travelled, t.pathLength);

        // The ends: the length limit, the cut-off, and (for a point no nearer) the
        // rest of the path that cannot come closer; then the next step's point
        // count and floor.
        V ended = Ops::bitOr(Ops::notLess(t.travelled, q.lengthLimit), Ops::notLess(t.travelled, q.stopAt));
        // While the flight recedes, the nearest distance stays, and so does its root:
        // taken once, when a point no nearer first needs it.
        t.nearestDistance = Ops::select(nearer, minusOne, t.nearestDistance);
        const V rootNeeded = Ops::bitAndNot(nearer, Ops::less(t.nearestDistance, zero));
        if (Ops::anyOf(rootNeeded))
            t.nearestDistance = Ops::select(rootNeeded, Ops::sqrt(t.nearestSquared), t.nearestDistance);
        const V reach = Ops::add(Ops::add(Ops::sub(q.provenLimit, t.travelled), q.longestStep), t.nearestDistance);
        ended = Ops::bitOr(ended, Ops::bitAndNot(nearer, Ops::greater(squared, Ops::mul(reach, reach))));
        t.stepsLeft = Ops::sub(t.stepsLeft, one);
        ended = Ops::bitOr(ended, Ops::lessOrEqual(t.stepsLeft, zero));
        ended = Ops::bitOr(ended, Ops::less(t.pz, q.floorHeight));
        return Ops::bitAnd(ended, q.active);
    };

    bool anyActive = false;
    for (int j = 0; j < Vectors; ++j) anyActive = anyActive || Ops::anyOf(k[j].active);
    unsigned endedLanes = 0;
    if (anyActive) {
        while (endedLanes == 0) {
            for (int j = 0; j < Vectors; ++j)
                endedLanes |= static_cast<unsigned>(Ops::bits(step(s[j], k[j]))) << (j * W);
        }
    }

    for (int j = 0; j < Vectors; ++j) {
        const int o = j * W;
        const State& t = s[j];
        Ops::store(c.px + o, t.px);
        Ops::store(c.py + o, t.py);
        Ops::store(c.pz + o, t.pz);
        Ops::store(c.vx + o, t.vx);
        Ops::store(c.vy + o, t.vy);
        Ops::store(c.vz + o, t.vz);
        Ops::store(c.speed + o, t.speed);
        Ops::store(c.travelled + o, t.travelled);
        Ops::store(c.stepsLeft + o, t.stepsLeft);
        Ops::store(c.beforeX + o, t.beforeX);
        Ops::store(c.beforeY + o, t.beforeY);
        Ops::store(c.beforeZ + o, t.beforeZ);
        Ops::store(c.atX + o, t.atX);
        Ops::store(c.atY + o, t.atY);
        Ops::store(c.atZ + o, t.atZ);
        Ops::store(c.afterX + o, t.afterX);
        Ops::store(c.afterY + o, t.afterY);
        Ops::store(c.afterZ + o, t.afterZ);
        storeFlag(c.hasBefore + o, t.hasBefore);
        storeFlag(c.hasAfter + o, t.hasAfter);
        storeFlag(c.awaitingAfter + o, t.awaiting);
        Ops::store(c.pathLength + o, t.pathLength);
        Ops::store(c.nearestSquared + o, t.nearestSquared);
        Ops::store(c.lastSquared + o, t.lastSquared);
        Ops::store(c.nearestDistance + o, t.nearestDistance);
    }
    return endedLanes;
}

} // namespace lanes
} // namespace originfit
