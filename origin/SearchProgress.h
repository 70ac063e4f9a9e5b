// What the origin-speed search ("minError") tells a watching host after each
// candidate speed, so that a long search need not run in silence.
#pragma once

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

// The number of candidate speeds the search tries (361): the same float
// accumulation from the first candidate to the limit as the search itself.
int originSearchCandidateCount();
