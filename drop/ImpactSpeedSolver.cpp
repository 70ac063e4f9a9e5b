// The spreading model and the Newton solve of a stain's impact speed.
#include "drop/ImpactSpeedSolver.h"

#include <osg/Math>

#include <cfloat>
#include <cmath>
#include <limits>

namespace impact {
namespace {

struct Residual {
    double value;      // spread ratio minus measured ratio
    double derivative; // d value / d speed, s/m
};

Residual spreadResidual(double speed, double sinAlpha, double measuredRatio, double diameter, double density,
                        double viscosity, double surfaceTension)
{
    const double reynolds = (density / viscosity) * diameter * speed;
    const double weber = (density / surfaceTension) * diameter * speed * speed;
    const double p = weber / std::pow(reynolds, 0.4);
    const double x = std::pow(sinAlpha, 0.8) * std::sqrt(p);
    const double ratio = std::pow(reynolds * sinAlpha, 0.2) * std::sqrt(p) * std::pow(sinAlpha, 0.8) / (x + kSpreadConstant);
    // ratio grows as speed^0.2 · x / (x + 1.24) with x ∝ speed^0.8.
    const double derivative = (ratio / speed) * (0.2 + 0.8 * kSpreadConstant / (x + kSpreadConstant));
    return {ratio - measuredRatio, derivative};
}

} // namespace

double dropDiameter(double stainVolume, float kappa)
{
    const double fourKappa = static_cast<double>(4.0f * kappa);
    return 2.0 * std::pow((3.0 * stainVolume / std::pow(10, 9)) / (osg::PI * fourKappa), 0.3333333333333333);
}

double fixedDropDiameter()
{
    return 2.0 * std::pow(0.35526 / std::pow(10, 9) / 1.8849556670552816, 0.3333333333333333);
}

double spreadRatio(double speed, double sinAlpha, double diameter, double density, double viscosity,
                   double surfaceTension)
{
    return spreadResidual(speed, sinAlpha, 0.0, diameter, density, viscosity, surfaceTension).value;
}

SpeedSolution solveSpreadEquation(double sinAlpha, double stainWidth, double diameter, double density,
                                  double viscosity, double surfaceTension)
{
    SpeedSolution solution;
    const double measuredRatio = stainWidth / diameter;
    double speed = kStartSpeed;
    while (solution.iterations < kMaxIterations) {
        const Residual f =
            spreadResidual(speed, sinAlpha, measuredRatio, diameter, density, viscosity, surfaceTension);
        const double next = speed - f.value / f.derivative;
        speed = next <= 0.0 ? speed * 0.5 : next;
        ++solution.iterations;
        // Tested on the residual before this update, so the final update always applies.
        // A residual that is not a number ends the iteration too, with a speed that is not a number.
        if (!(std::fabs(f.value) > kTolerance)) break;
    }
    solution.speed = speed;
    solution.converged = solution.iterations < kMaxIterations && std::fabs(speed) <= FLT_MAX;
    return solution;
}

float singlePrecisionSpeed(double speed)
{
    if (speed > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (speed < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(speed);
}

} // namespace impact
