// The physics of a drop in flight, shared by the back-trace and the stain
// simulator: gravity, air drag and the break-up speed.
#pragma once

#include <cmath>

namespace flight {

constexpr float kGravity = 9.81f;          // m/s², along -z
constexpr double kAirDensity = 1.292;      // kg/m³
constexpr double kCriticalWeber = 12.0;    // Weber number in air at which a drop breaks up
constexpr double kDragFactor = 1.86048;    // 3 × drag coefficient 0.48 × air density 1.292
constexpr double kStartStepLength = 0.01;  // m, path length of one step at the start speed

// Speed (m/s) at which a drop of `diameter` (m) with `surfaceTension` (N/m)
// reaches the critical Weber number in air: sqrt(12 σ / (1.292 D)). Infinite
// for a zero diameter, not a number for a zero surface tension and diameter.
inline double breakUpSpeed(double surfaceTension, double diameter)
{
    return std::sqrt(kCriticalWeber / ((kAirDensity / surfaceTension) * diameter));
}

// The divisor of the drag rate of a drop of `diameter` (m) and `density`
// (kg/m³): 4 D ρ (kg/m²), the same for every step of a flight. Zero for a
// zero diameter or density (the drag rate is then infinite or not a number).
inline double dragDivisor(double diameter, double density) { return diameter * 4.0 * density; }

// Drag deceleration per unit speed (1/s) at `speed` (m/s) for the divisor
// dragDivisor(D, ρ): speed × 3 × 0.48 × 1.292 / (4 D ρ), formed in double
// precision (a true division) and kept in single.
inline float dragRateOver(float speed, double divisor)
{
    return static_cast<float>(static_cast<double>(speed) * kDragFactor / divisor);
}

// Drag deceleration per unit speed (1/s) of a drop of `diameter` (m) and
// `density` (kg/m³) flying at `speed` (m/s); dragRateOver with the divisor
// formed on the spot, the same bits. The drag deceleration is this times the
// speed.
inline float dragRate(float speed, double diameter, double density)
{
    return dragRateOver(speed, dragDivisor(diameter, density));
}

} // namespace flight
