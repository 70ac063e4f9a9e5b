// What the origin-speed search ("minError") tells a watching host after each
// candidate speed, so that a long search need not run in silence.
#pragma once

#include <cstddef>

class Gorix;

struct OriginSearchProgress {
    const Gorix* dataset = nullptr; // the dataset being searched
    int candidate = 0;              // this candidate's number, 1 to `candidates`
    int candidates = 0;             // how many candidates the search tries
    float speed = 0.0f;             // m/s, this candidate's origin speed
    bool found = false;             // a best speed exists so far
    float bestSpeed = 0.0f;         // m/s, the best origin speed so far (when found)
    double bestDeviation = 0.0;     // m, its standard deviation (when found)
};

// Called on the host's thread, inside the search, after every candidate;
// `context` is what the host stored beside the hook.
using OriginSearchProgressHook = void (*)(const OriginSearchProgress& progress, void* context);

// What a long origin estimate tells a watching host as its rows of pairs get
// done: a file of thousands of stains takes seconds even on many threads.
struct EstimateProgress {
    const Gorix* dataset = nullptr; // the dataset being estimated (still being built at its first estimate)
    size_t rowsDone = 0;            // rows of pairs searched so far
    size_t rows = 0;                // rows of pairs of the estimate
    bool secondPass = false;        // the rows whose points did not fit in memory, searched again for the deviation
};

// Called on the host's thread, inside the estimate, now and then while the
// rows are searched and once when all are; only for estimates of at least
// kEstimateProgressRows rows.
using EstimateProgressHook = void (*)(const EstimateProgress& progress, void* context);
constexpr size_t kEstimateProgressRows = 1000;

// The number of candidate speeds the search tries (361): the same float
// accumulation from the first candidate to the limit as the search itself.
int originSearchCandidateCount();
