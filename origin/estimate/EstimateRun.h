// One origin estimate over a pairing of drops, on plain values: the rows of
// pairs searched on the worker pool, their points summed in row order
// (StreamedEstimate.h), and the host told how far the rows have got.
//
// Units: metres, radians; all geometry in single precision.
#pragma once

#include "origin/estimate/OriginEstimate.h"
#include "origin/estimate/SearchProgress.h"
#include "origin/estimate/StreamedEstimate.h"

#include <osg/Vec3f>

#include <functional>
#include <vector>

class PairSearchMemo;
class WorkerPool;

namespace origin {

// Which pairs an estimate searches.
enum class Pairing {
    allToAll, // every ordered pair of `firsts` whose directions pass the angle test
    sides,    // every drop of `firsts` (the upper side) with every drop of `partners` (the lower)
};

// Where an estimate's progress goes: the host's hook (none: silent), what it
// stored beside it, and the work it is of. Only estimates of at least
// kEstimateProgressRows rows report.
struct EstimateProgressTarget {
    EstimateProgressHook hook = nullptr;
    void* context = nullptr;
    ProgressSource source;
};

// What one estimate searches.
struct EstimateRequest {
    Pairing pairing = Pairing::allToAll;
    const std::vector<DropView>* firsts = nullptr;   // the first drop of each row
    const std::vector<DropView>* partners = nullptr; // sides: the lower side; unused all to all
    // All to all: the unit directions of `firsts` (fillUnitDirections) and
    // the angle test's threshold (angleThreshold, radians).
    const std::vector<osg::Vec3f>* unitDirections = nullptr;
    float angleThreshold = 0.0f;
    // The last estimate's results to reuse, begun on these drops and this
    // pairing; null searches every pair afresh (and lets a large estimate
    // keep end cells instead of points).
    PairSearchMemo* memo = nullptr;
    EstimateProgressTarget progress;
};

// Runs the estimate `request` describes into `estimate` on `pool`: one row
// of pairs per drop of `firsts`, searched in any order and summed in row
// order, so that the result is the same for every lane count.
// `whileSearching` runs once on the calling thread while the other lanes
// search the first pass's rows (also when there are no rows). No first drop:
// a count of 0.
StreamedResult runEstimate(StreamedEstimate& estimate, WorkerPool& pool, const EstimateRequest& request,
                           const std::function<void()>& whileSearching);

} // namespace origin
