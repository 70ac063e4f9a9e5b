// The spreading model that ties a stain's width to the drop's impact speed.
#pragma once

namespace impact {

constexpr double kStartSpeed = 5.0;       // m/s, first Newton iterate
constexpr double kSpreadConstant = 1.24;
constexpr double kTolerance = 1e-6;       // on the residual of the spread ratio
constexpr int kMaxIterations = 1000;

// Fluid properties of the fixed drop that DXF and NFI stains are given.
constexpr double kFixedDensity = 1055.0;       // kg/m³
constexpr double kFixedViscosity = 0.005;      // Pa·s
constexpr double kFixedSurfaceTension = 0.06;  // N/m
constexpr double kFixedStainWidth = 0.0038;    // m
constexpr double kFixedStainVolume = 0.11842;  // volume value
constexpr float kFixedKappa = 0.15f;

// Diameter (m) of the sphere whose volume is stainVolume / kappa × 1e-9 m³:
// 2 ((3 V / 1e9) / (π · 4κ))^(1/3), 4κ formed in single precision.
double dropDiameter(double stainVolume, float kappa);

// The diameter of the fixed drop, about 0.0011467 m.
double fixedDropDiameter();

// Spread ratio (stain width / drop diameter) that the model predicts for a drop
// of `diameter` (m) hitting at `speed` (m/s) under an impact angle whose sine
// is `sinAlpha`: (Re s)^0.2 √P s^0.8 / (s^0.8 √P + 1.24), with Re = ρ D v / μ,
// We = ρ D v² / σ and P = We / Re^0.4.
double spreadRatio(double speed, double sinAlpha, double diameter, double density, double viscosity,
                   double surfaceTension);

// Result of a Newton solve of spreadRatio(v) = width / diameter.
struct SpeedSolution {
    double speed = kStartSpeed; // m/s, the last iterate
    int iterations = 0;         // updates applied
    bool converged = false;     // stopped before the 1000th update, at a speed finite in single precision
};

// Solves for the impact speed from the start speed 5 m/s with the exact
// derivative; an update that would make the speed zero or negative halves it
// instead. Stops after the update of the first iteration whose residual was
// within 1e-6 (so at least one update is always applied), or after 1000. A
// speed beyond the single-precision range (the drop's velocity is single
// precision) counts as not converged, as one that is not a number does.
SpeedSolution solveSpreadEquation(double sinAlpha, double stainWidth, double diameter, double density,
                                  double viscosity, double surfaceTension);

// The speed (m/s) in single precision, for the drop's velocity. A speed
// beyond the float range becomes the infinity of its sign (the conversion
// itself would be undefined), one that is not a number stays so; a drop with
// such a speed shows its stain point only.
float singlePrecisionSpeed(double speed);

} // namespace impact
