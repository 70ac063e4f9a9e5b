// What the origin-speed search ("minError") tells a watching host after each
// candidate speed, so that a long search need not run in silence.
#pragma once

#include <cstddef>
#include <string>

// Which work a report is of, as the host knows it: the address of the
// object at work (a loaded file's dataset) and the name of its file.
struct ProgressSource {
    const void* owner = nullptr; // the dataset at work (still being built while it reads its file)
    std::string file;            // its file's name
};

struct OriginSearchProgress {
    ProgressSource source;          // the dataset being searched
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
    ProgressSource source;          // the dataset being estimated (still being built at its first estimate)
    size_t rowsDone = 0;            // rows of pairs searched so far
    size_t rows = 0;                // rows of pairs of the estimate
    bool secondPass = false;        // the rows whose points did not fit in memory, searched again for the deviation
};

// Called on the host's thread, inside the estimate, now and then while the
// rows are searched and once when all are; only for estimates of at least
// kEstimateProgressRows rows.
using EstimateProgressHook = void (*)(const EstimateProgress& progress, void* context);
constexpr size_t kEstimateProgressRows = 1000;

// What the other long phases of a dataset's work tell a watching host:
// reading a file (its stains and their first trajectories), tracing every
// trajectory again, fitting the region of origin. Reported on the host's
// thread once a phase has run for kPhaseProgressAfter seconds, then at most
// every 0.2 s, and once more when it ends (only when something was shown):
// short phases say nothing.
struct PhaseProgress {
    ProgressSource source;          // the dataset at work
    const char* phase = "";         // "reading", "trajectories", "fit"
    const char* unit = "";          // what `done` counts: "stains", "drops"
    size_t done = 0;                // of `total` so far
    size_t total = 0;               // 0: a phase that is not counted in steps (the fit)
    bool finished = false;          // the phase's last report
    double seconds = 0.0;           // since the phase began
};
using PhaseProgressHook = void (*)(const PhaseProgress& progress, void* context);
constexpr double kPhaseProgressAfter = 1.0; // s

// The number of candidate speeds the search tries (361): the same float
// accumulation from the first candidate to the limit as the search itself.
int originSearchCandidateCount();
