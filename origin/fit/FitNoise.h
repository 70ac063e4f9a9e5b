// How the measuring noise of a stain (its angles and its width, or the speed
// its file gives) reaches the three start values of its back-traced flight
// that the origin fit changes: the direction along its two unit change axes
// and the log start speed; and what the fit assumes of a launch speed that
// nothing measured.
//
// Units: radians, m, m/s, kg/m³, Pa·s, N/m.
#pragma once

#include "origin/fit/Matrix3.h"

#include <osg/Math>
#include <osg/Vec3d>

namespace originfit {

const double kDefaultAngleNoise = 3.0 * osg::PI / 180.0; // radians, σ of the measured angles
constexpr double kDefaultWidthNoise = 0.07;              // σ of the measured width, relative
constexpr double kDefaultSystematicFloor = 0.015;        // m, what the model does not hold
const double kAngleNoiseFloor = 0.3 * osg::PI / 180.0;   // radians, added to every direction change
constexpr double kLogSpeedNoiseFloor = 0.02;             // added to every log-speed change
constexpr double kFileSpeedNoise = 0.30;          // relative σ of a speed the stain file gives (NFI)
constexpr double kUnmeasuredSpeedSpread = 0.7;    // σ of ln v at the stain of a drop whose speed nothing measured
constexpr double kDefaultLaunchScatter = 0.25;    // σ_L: of a tied drop's ln speed at the source about the common L
constexpr double kLaunchPriorSpread = 0.7;        // σ_Λ: of L about its centre when no range is given

// What measured a drop's start speed, and so how the fit treats it.
enum class SpeedSource {
    measured,     // solved from the stain's size (NFIX): δᵢ with the prior of its width noise in Cᵢ
    fromFile,     // given by the file (NFI): δᵢ with the file speed's prior in Cᵢ
    sharedLaunch, // measured by nothing (DXF): δᵢ with a wide prior, the speed at the source tied to L
    held,         // kept as it is: δᵢ = 0
};

// The measuring noise the fit assumes, and what it assumes of a common
// launch speed.
struct FitNoise {
    double angle = kDefaultAngleNoise;               // radians, σ of α and β
    double width = kDefaultWidthNoise;               // relative σ of the stain width
    double systematicFloor = kDefaultSystematicFloor; // m, σ added on every axis of the region
    // The range (m/s) that holds the common launch speed at 90 %, where an
    // analyst knows it from elsewhere; both 0 for none: the prior is then
    // centred on the tied drops' start speeds (their geometric mean) with
    // σ_Λ = kLaunchPriorSpread.
    double launchSpeedLow = 0.0;
    double launchSpeedHigh = 0.0;
    double launchScatter = kDefaultLaunchScatter;    // σ_L
};

// Whether a launch-speed range is given: 0 < low ≤ high, both finite.
bool hasLaunchSpeedRange(const FitNoise& noise);

// What the noise of one stain depends on.
struct StainNoiseInput {
    osg::Vec3d direction;          // unit back-flight direction at the stain
    bool hasAngles = false;        // impact and direction angle were measured (NFI, NFIX)
    double impactAngle = 0.0;      // α, radians
    double directionAngle = 0.0;   // β, radians
    bool hasStainSize = false;     // the start speed is solved from the stain width (NFIX)
    SpeedSource speed = SpeedSource::held; // when it has no stain size: what the speed entries carry
    double impactSpeed = 0.0;      // m/s
    double diameter = 0.0;         // m
    double density = 0.0;          // kg/m³
    double viscosity = 0.0;        // Pa·s
    double surfaceTension = 0.0;   // N/m
};

// The two unit axes along which the fit turns a start direction `d` (unit):
// `up` in the vertical plane through d toward +z (the elevation change) and
// `side` horizontal, (-sin ψ, cos ψ, 0) for the azimuth ψ (the azimuth change
// times cos φ). A vertical d takes the azimuth 0.
void directionChangeAxes(const osg::Vec3d& d, osg::Vec3d& up, osg::Vec3d& side);

// The normal (unit, into the room) of the surface a stain lies on, found from
// its back direction `d` and its recorded α and β: the readers build d from
// them in a wall frame or, for floor ("flat") stains, in a tilted frame, then
// turn it about the vertical. False when neither frame matches d.
bool stainSurfaceNormal(const osg::Vec3d& d, double alpha, double beta, osg::Vec3d& normal);

// q = √P / (√P + 1.24) of the spreading model at the normal part of the
// impact speed, P = We / Re^0.4; the slope of the log spread over the log
// normal speed is 1 - 0.8 q. 0 when the inputs give no finite value.
double spreadSaturation(const StainNoiseInput& stain);

// The covariance Cᵢ of the start values (up, side, ln v) from the noise of
// α, β (σ `noise.angle` each) and of the width (relative σ `noise.width`),
// plus the floors (0.3°)² on the angles and 0.02² on ln v. Without measured
// angles, or when the surface cannot be found, the direction noise is taken
// the same in every direction. Without a stain size the speed entries carry
// kFileSpeedNoise² for a speed from the file, kUnmeasuredSpeedSpread² for a
// speed nothing measured, and for a held one only the floor.
Matrix3 startValueCovariance(const StainNoiseInput& stain, const FitNoise& noise);

} // namespace originfit
