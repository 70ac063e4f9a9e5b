#include "origin/fit/FitNoise.h"

#include "drop/ImpactSpeedSolver.h"

#include <cmath>

namespace originfit {
namespace {

constexpr double kFrameTolerance = 1e-3; // of the vertical component, for float-built directions
constexpr double kMinSinAlpha = 1e-3;    // grazing stains: cot α stays finite

// The direction a reader builds in the stain's frame, and the frame's normal.
struct FrameDirection {
    osg::Vec3d direction;
    osg::Vec3d normal;
};

FrameDirection wallFrame(double alpha, double beta)
{
    return {osg::Vec3d(std::sin(alpha), -std::sin(beta) * std::cos(alpha), -std::cos(beta) * std::cos(alpha)),
            osg::Vec3d(1.0, 0.0, 0.0)};
}

// The floor frame: α + π/2 in place of α; its part sin α lies along (0, sin β, cos β).
FrameDirection floorFrame(double alpha, double beta)
{
    return {osg::Vec3d(std::cos(alpha), std::sin(beta) * std::sin(alpha), std::cos(beta) * std::sin(alpha)),
            osg::Vec3d(0.0, std::sin(beta), std::cos(beta))};
}

// The frame normal turned about the vertical by the turn that takes the
// frame direction's horizontal part onto d's. False when either has none.
bool turnedNormal(const FrameDirection& frame, const osg::Vec3d& d, osg::Vec3d& normal)
{
    const double c = frame.direction.x() * d.x() + frame.direction.y() * d.y();
    const double s = frame.direction.x() * d.y() - frame.direction.y() * d.x();
    const double length = std::sqrt(c * c + s * s);
    if (!(length > 1e-9)) return false;
    const double cosTurn = c / length;
    const double sinTurn = s / length;
    const osg::Vec3d& m = frame.normal;
    normal.set(cosTurn * m.x() - sinTurn * m.y(), sinTurn * m.x() + cosTurn * m.y(), m.z());
    return true;
}

} // namespace

void directionChangeAxes(const osg::Vec3d& d, osg::Vec3d& up, osg::Vec3d& side)
{
    const double elevation = std::asin(std::fmax(-1.0, std::fmin(1.0, d.z())));
    const double azimuth = std::atan2(d.y(), d.x());
    up.set(-std::sin(elevation) * std::cos(azimuth), -std::sin(elevation) * std::sin(azimuth), std::cos(elevation));
    side.set(-std::sin(azimuth), std::cos(azimuth), 0.0);
}

bool stainSurfaceNormal(const osg::Vec3d& d, double alpha, double beta, osg::Vec3d& normal)
{
    const FrameDirection wall = wallFrame(alpha, beta);
    const FrameDirection floor = floorFrame(alpha, beta);
    const double wallMiss = std::fabs(wall.direction.z() - d.z());
    const double floorMiss = std::fabs(floor.direction.z() - d.z());
    const FrameDirection& frame = wallMiss <= floorMiss ? wall : floor;
    if (!(std::fmin(wallMiss, floorMiss) < kFrameTolerance)) return false;
    return turnedNormal(frame, d, normal);
}

double spreadSaturation(const StainNoiseInput& stain)
{
    const double normalSpeed = stain.impactSpeed * std::sin(stain.impactAngle);
    const double reynolds = stain.density / stain.viscosity * stain.diameter * normalSpeed;
    const double weber = stain.density / stain.surfaceTension * stain.diameter * normalSpeed * normalSpeed;
    const double rootP = std::sqrt(weber / std::pow(reynolds, 0.4));
    const double q = rootP / (rootP + impact::kSpreadConstant);
    return std::isfinite(q) && q >= 0.0 ? q : 0.0;
}

bool hasLaunchSpeedRange(const FitNoise& noise)
{
    return noise.launchSpeedLow > 0.0 && noise.launchSpeedLow <= noise.launchSpeedHigh &&
           std::isfinite(noise.launchSpeedHigh);
}

namespace {

// The variance of ln v at the stain that a start speed without a stain size carries.
double unsizedSpeedVariance(SpeedSource speed)
{
    switch (speed) {
    case SpeedSource::fromFile: return kFileSpeedNoise * kFileSpeedNoise;
    case SpeedSource::sharedLaunch: return kUnmeasuredSpeedSpread * kUnmeasuredSpeedSpread;
    case SpeedSource::measured:
    case SpeedSource::held: break;
    }
    return 0.0;
}

} // namespace

Matrix3 startValueCovariance(const StainNoiseInput& stain, const FitNoise& noise)
{
    const double angleVariance = noise.angle * noise.angle;
    const Matrix3 floors =
        Matrix3::diagonal(kAngleNoiseFloor * kAngleNoiseFloor, kAngleNoiseFloor * kAngleNoiseFloor,
                          kLogSpeedNoiseFloor * kLogSpeedNoiseFloor);
    const double speedVariance = stain.hasStainSize ? 0.0 : unsizedSpeedVariance(stain.speed);
    osg::Vec3d d = stain.direction;
    d.normalize();
    osg::Vec3d normal;
    const bool framed = stain.hasAngles && stainSurfaceNormal(d, stain.impactAngle, stain.directionAngle, normal);
    if (!framed) return Matrix3::diagonal(angleVariance, angleVariance, speedVariance) + floors;

    osg::Vec3d up;
    osg::Vec3d side;
    directionChangeAxes(d, up, side);
    const double sinAlpha = std::fmax(kMinSinAlpha, std::fmin(1.0, d * normal));
    const double cosAlpha = std::sqrt(1.0 - sinAlpha * sinAlpha);
    osg::Vec3d inSurface = d - normal * sinAlpha;
    inSurface.normalize();
    const osg::Vec3d alongAlpha = normal * cosAlpha - inSurface * sinAlpha;
    const osg::Vec3d alongBeta = (normal ^ inSurface) * cosAlpha;

    // Rows: up, side, ln v; columns: α, β, ln W.
    Matrix3 j;
    j.m[0][0] = up * alongAlpha;
    j.m[0][1] = up * alongBeta;
    j.m[1][0] = side * alongAlpha;
    j.m[1][1] = side * alongBeta;
    if (stain.hasStainSize) {
        j.m[2][0] = -cosAlpha / sinAlpha;
        j.m[2][2] = 1.0 / (1.0 - 0.8 * spreadSaturation(stain));
    }
    const Matrix3 measured = Matrix3::diagonal(angleVariance, angleVariance, noise.width * noise.width);
    return j * measured * transpose(j) + Matrix3::diagonal(0.0, 0.0, speedVariance) + floors;
}

} // namespace originfit
