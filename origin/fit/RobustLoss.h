// The robust loss of the origin fit: each drop's term f (the square of its
// normalised residual e = √f) counts as itself up to Huber's threshold k,
// then grows as Huber's 2 k e - k², and beyond e = r a bounded tail
// 2 k r - k² + k r (1 - r² / f), so that a drop far outside its noise pulls
// on the fit less the farther off it is. Under Huber's growth alone, a drop
// whose start direction cannot bend to the origin (a stain read the wrong way
// round) pulls with a force that grows as 1/σ₀ and drags the fit; the tail
// lets it go.
#pragma once

#include <cmath>

namespace originfit {

constexpr double kHuberThreshold = 2.5;   // normalised residual above which a drop is down-weighted
constexpr double kRejectionResidual = 10.0; // normalised residual beyond which a drop's pull fades

// The loss at one term: its value ρ(f) and its weight ρ'(f) in the normal equations.
struct RobustValue {
    double cost = 0.0;
    double weight = 1.0;
};

struct RobustLoss {
    double threshold = kHuberThreshold; // k
    double tail = kRejectionResidual;   // r, above k

    // ρ and ρ' at f ≥ 0: (f, 1) up to k², Huber's zone up to r², the tail beyond.
    RobustValue evaluate(double f) const
    {
        const double k = threshold;
        const double r = tail;
        if (f <= k * k) return {f, 1.0};
        if (f <= r * r) {
            const double e = std::sqrt(f);
            return {2.0 * k * e - k * k, k / e};
        }
        const double share = r * r / f;
        return {2.0 * k * r - k * k + k * r * (1.0 - share), k / r * share * share};
    }
    // Whether a drop of term f is down-weighted: its residual lies above k.
    bool downWeights(double f) const { return f > threshold * threshold; }
};

} // namespace originfit
