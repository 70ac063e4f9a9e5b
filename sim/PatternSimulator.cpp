// Forward flight of simulated drops from a known source to the surfaces they
// stain, and the measurements recorded of each stain.
#include "sim/PatternSimulator.h"

#include "drop/FlightPhysics.h"
#include "drop/ImpactSpeedSolver.h"
#include "sim/StainAngles.h"

#include <osg/Math>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>

namespace stainsim {
namespace {

constexpr double kTimeStep = 1e-4;          // s, forward flight step (RK4)
constexpr double kMaxFlightTime = 10.0;     // s, a flight this long hit nothing
constexpr int kAttemptsPerDrop = 1000;      // launches tried before a drop is given up
constexpr double kBreakUpMargin = 0.95;     // flights stay below this share of the break-up speed
constexpr double kMinRecordedAlpha = 1.0;   // degrees; noise keeps α within [1, 90]
constexpr double kMaxRecordedAlpha = 90.0;  // degrees
constexpr double kMinWidthFactor = 0.1;     // width noise never shrinks a stain below a tenth
constexpr double kCubicMillimetresPerCubicMetre = 1e9;

double radians(double degrees) { return degrees / 180.0 * osg::PI; }
double degrees(double radians) { return radians * 180.0 / osg::PI; }

// Uniform and normal numbers from the seed, the same on every platform: the
// engine's output sequence is fixed by the language, the conversions are ours.
class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}

    // Uniform in [0, 1) with 53 random bits.
    double uniform()
    {
        const std::uint64_t high = engine_() >> 5; // 27 bits
        const std::uint64_t low = engine_() >> 6;  // 26 bits
        return (static_cast<double>(high) * 67108864.0 + static_cast<double>(low)) / 9007199254740992.0;
    }
    // Standard normal (Box-Muller, one of the pair); always two uniforms.
    double normal()
    {
        const double u1 = 1.0 - uniform(); // (0, 1]
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * osg::PI * u2);
    }

private:
    std::mt19937 engine_;
};

// Everything random about one launch, drawn in one go so that every attempt
// takes the same count of numbers whatever the pattern's noise settings.
struct LaunchDraw {
    double surfacePick;   // [0, 1)
    double coneCosine;    // [0, 1)
    double coneTurn;      // [0, 1)
    double speed;         // [0, 1)
    double diameter;      // [0, 1)
    double alphaNoise;    // standard normal
    double directionNoise;
    double widthNoise;
};

LaunchDraw drawLaunch(Random& random)
{
    LaunchDraw draw{};
    draw.surfacePick = random.uniform();
    draw.coneCosine = random.uniform();
    draw.coneTurn = random.uniform();
    draw.speed = random.uniform();
    draw.diameter = random.uniform();
    draw.alphaNoise = random.normal();
    draw.directionNoise = random.normal();
    draw.widthNoise = random.normal();
    return draw;
}

bool isFloor(const Surface& surface) { return surface.normal.z() > 0.5; }

[[maybe_unused]] bool hasPlaneKind(const Surface& surface)
{
    const double length = surface.normal.length();
    const bool unit = std::fabs(length - 1.0) < 1e-9;
    const bool vertical = std::fabs(surface.normal.z()) < 1e-9;
    const bool up = std::fabs(surface.normal.z() - 1.0) < 1e-9;
    return unit && (vertical || up);
}

double signedDistance(const Surface& surface, const osg::Vec3d& p) { return (p - surface.point) * surface.normal; }

// The aim of the launch cone at a surface: straight down at a floor; at a wall
// its inward normal reversed, tilted up by `elevation` (radians).
osg::Vec3d aimAt(const Surface& surface, double elevation)
{
    if (isFloor(surface)) return osg::Vec3d(0.0, 0.0, -1.0);
    const osg::Vec3d toWall = -surface.normal;
    return toWall * std::cos(elevation) + osg::Vec3d(0.0, 0.0, std::sin(elevation));
}

// A unit direction in the cone of half-angle `halfAngle` (radians) about the
// unit `aim`, uniform over the cone's solid angle for uniform draws.
osg::Vec3d coneDirection(const osg::Vec3d& aim, double halfAngle, double cosineDraw, double turnDraw)
{
    const osg::Vec3d helper = std::fabs(aim.z()) < 0.9 ? osg::Vec3d(0.0, 0.0, 1.0) : osg::Vec3d(1.0, 0.0, 0.0);
    osg::Vec3d side = aim ^ helper;
    side.normalize();
    const osg::Vec3d up = aim ^ side;
    const double cosine = 1.0 - cosineDraw * (1.0 - std::cos(halfAngle));
    const double sine = std::sqrt(std::max(0.0, 1.0 - cosine * cosine));
    const double turn = 2.0 * osg::PI * turnDraw;
    return aim * cosine + (side * std::cos(turn) + up * std::sin(turn)) * sine;
}

struct FlightModel {
    double diameter;      // m
    double density;       // kg/m³
    bool airResistance;
};

// Acceleration (m/s²) of a drop flying forward in time at `v` (m/s): gravity
// along -z and, with air resistance, drag against the velocity growing with
// the square of the speed (the back-trace's drag, run forward).
osg::Vec3d acceleration(const osg::Vec3d& v, const FlightModel& model)
{
    const osg::Vec3d gravity(0.0, 0.0, -static_cast<double>(flight::kGravity));
    if (!model.airResistance) return gravity;
    const double dragPerSpeed = v.length() * flight::kDragFactor / flight::dragDivisor(model.diameter, model.density); // 1/s
    return gravity - v * dragPerSpeed;
}

struct FlightState {
    osg::Vec3d position; // m
    osg::Vec3d velocity; // m/s
};

// One classical Runge-Kutta step of `dt` seconds.
FlightState rungeKuttaStep(const FlightState& s, double dt, const FlightModel& model)
{
    const osg::Vec3d k1v = acceleration(s.velocity, model);
    const osg::Vec3d k1p = s.velocity;
    const osg::Vec3d k2v = acceleration(s.velocity + k1v * (dt * 0.5), model);
    const osg::Vec3d k2p = s.velocity + k1v * (dt * 0.5);
    const osg::Vec3d k3v = acceleration(s.velocity + k2v * (dt * 0.5), model);
    const osg::Vec3d k3p = s.velocity + k2v * (dt * 0.5);
    const osg::Vec3d k4v = acceleration(s.velocity + k3v * dt, model);
    const osg::Vec3d k4p = s.velocity + k3v * dt;
    FlightState next;
    next.velocity = s.velocity + (k1v + k2v * 2.0 + k3v * 2.0 + k4v) * (dt / 6.0);
    next.position = s.position + (k1p + k2p * 2.0 + k3p * 2.0 + k4p) * (dt / 6.0);
    return next;
}

// The first surface that the step from `before` to `after` passes from its
// room side to its far side, as the share of the step (0, 1] where it does;
// -1 when the step crosses none.
struct Crossing {
    int surface = -1;
    double share = 2.0;
};

Crossing firstCrossing(const std::vector<Surface>& surfaces, const osg::Vec3d& before, const osg::Vec3d& after)
{
    Crossing first;
    for (size_t k = 0; k < surfaces.size(); ++k) {
        const double dBefore = signedDistance(surfaces[k], before);
        const double dAfter = signedDistance(surfaces[k], after);
        if (!(dBefore > 0.0 && dAfter <= 0.0)) continue;
        const double share = dBefore / (dBefore - dAfter);
        if (share < first.share) first = Crossing{static_cast<int>(k), share};
    }
    return first;
}

struct Impact {
    int surface;
    osg::Vec3d position;  // m, on the surface
    osg::Vec3d velocity;  // m/s
    double pathLength;    // m
};

// Flies a drop from the source until it stains a surface. Empty when it
// reaches the break-up speed, flies farther than the path limit, sinks below
// the floor height or flies on for kMaxFlightTime.
std::optional<Impact> flyToSurface(const PatternSettings& pattern, const osg::Vec3d& launchVelocity, const FlightModel& model)
{
    const double breakUpSpeed = flight::breakUpSpeed(pattern.fluid.surfaceTension, model.diameter);
    const double speedLimit = kBreakUpMargin * breakUpSpeed;
    FlightState state{pattern.source, launchVelocity};
    if (!(launchVelocity.length() < speedLimit)) return std::nullopt;
    double travelled = 0.0;
    for (double time = 0.0; time < kMaxFlightTime; time += kTimeStep) {
        const FlightState next = rungeKuttaStep(state, kTimeStep, model);
        const double stepLength = (next.position - state.position).length();
        const Crossing crossing = firstCrossing(pattern.surfaces, state.position, next.position);
        if (crossing.surface >= 0) {
            const Surface& surface = pattern.surfaces[crossing.surface];
            osg::Vec3d hit = state.position + (next.position - state.position) * crossing.share;
            hit -= surface.normal * signedDistance(surface, hit); // exactly on the plane
            const osg::Vec3d velocity = state.velocity + (next.velocity - state.velocity) * crossing.share;
            const double pathLength = travelled + stepLength * crossing.share;
            if (pathLength > pattern.maxPathLength) return std::nullopt;
            return Impact{crossing.surface, hit, velocity, pathLength};
        }
        travelled += stepLength;
        const bool tooFar = travelled > pattern.maxPathLength;
        const bool belowFloor = next.position.z() < pattern.floorHeight;
        const bool breaksUp = !(next.velocity.length() < speedLimit);
        if (tooFar || belowFloor || breaksUp) return std::nullopt;
        state = next;
    }
    return std::nullopt;
}

// Records the stain of an impact: true angles and width, then the measuring
// noise of the draw.
Stain measureStain(const PatternSettings& pattern, const Impact& impact, double diameter, const LaunchDraw& draw)
{
    const Surface& surface = pattern.surfaces[impact.surface];
    Stain stain;
    stain.position = impact.position;
    stain.impactVelocity = impact.velocity;
    stain.impactSpeed = impact.velocity.length();
    stain.diameter = diameter;
    stain.surface = impact.surface;
    stain.onFloor = isFloor(surface);
    stain.pathLength = impact.pathLength;

    const osg::Vec3d back = -impact.velocity / stain.impactSpeed;
    const StainAngles angles = stain.onFloor ? floorAngles(back) : wallAngles(back, surface.normal);
    const double sinAlpha = back * surface.normal;
    const Fluid& fluid = pattern.fluid;
    const double spread = impact::spreadRatio(stain.impactSpeed, sinAlpha, diameter, fluid.density, fluid.viscosity,
                                              fluid.surfaceTension);

    const double noise = pattern.angleNoiseDegrees;
    stain.alphaDegrees =
        std::clamp(degrees(angles.alpha) + noise * draw.alphaNoise, kMinRecordedAlpha, kMaxRecordedAlpha);
    stain.betaDegrees = degrees(angles.beta) + (stain.onFloor ? 0.0 : noise * draw.directionNoise);
    stain.thetaDegrees = degrees(angles.theta) + (stain.onFloor ? noise * draw.directionNoise : 0.0);
    const double widthFactor = std::max(kMinWidthFactor, 1.0 + pattern.widthNoisePercent / 100.0 * draw.widthNoise);
    stain.widthMillimetres = spread * diameter * 1000.0 * widthFactor;
    const double dropVolume = osg::PI * diameter * diameter * diameter / 6.0; // m³
    stain.volumeValue = static_cast<double>(fluid.kappa) * dropVolume * kCubicMillimetresPerCubicMetre;
    return stain;
}

// One launch: its stain, or empty when the flight is discarded.
std::optional<Stain> launchDrop(const PatternSettings& pattern, const LaunchDraw& draw)
{
    const int surfaceCount = static_cast<int>(pattern.surfaces.size());
    const int target = std::min(static_cast<int>(draw.surfacePick * surfaceCount), surfaceCount - 1);
    const osg::Vec3d aim = aimAt(pattern.surfaces[target], radians(pattern.aimElevationDegrees));
    const osg::Vec3d direction = coneDirection(aim, radians(pattern.spreadDegrees), draw.coneCosine, draw.coneTurn);
    const double speed = pattern.minSpeed + (pattern.maxSpeed - pattern.minSpeed) * draw.speed;
    const double diameter = pattern.fixedDiameter > 0.0
                                ? pattern.fixedDiameter
                                : pattern.minDiameter + (pattern.maxDiameter - pattern.minDiameter) * draw.diameter;
    const FlightModel model{diameter, pattern.fluid.density, pattern.airResistance};

    const std::optional<Impact> impact = flyToSurface(pattern, direction * speed, model);
    if (!impact) return std::nullopt;
    const osg::Vec3d back = -impact->velocity / impact->velocity.length();
    const double sinAlpha = back * pattern.surfaces[impact->surface].normal;
    if (sinAlpha < std::sin(radians(pattern.minImpactAngleDegrees))) return std::nullopt;
    return measureStain(pattern, *impact, diameter, draw);
}

PatternSettings roomPattern(int dropCount, unsigned seed, const osg::Vec3d& source, std::vector<Surface> surfaces)
{
    PatternSettings pattern;
    pattern.dropCount = dropCount;
    pattern.seed = seed;
    pattern.source = source;
    pattern.surfaces = std::move(surfaces);
    return pattern;
}

const Surface kWallX0{osg::Vec3d(0.0, 0.0, 0.0), osg::Vec3d(1.0, 0.0, 0.0)};
const Surface kWallY0{osg::Vec3d(0.0, 0.0, 0.0), osg::Vec3d(0.0, 1.0, 0.0)};
const Surface kFloorZ0{osg::Vec3d(0.0, 0.0, 0.0), osg::Vec3d(0.0, 0.0, 1.0)};

} // namespace

std::vector<Stain> simulatePattern(const PatternSettings& pattern)
{
    std::vector<Stain> stains;
    if (pattern.dropCount <= 0 || pattern.surfaces.empty()) return stains;
    assert(std::all_of(pattern.surfaces.begin(), pattern.surfaces.end(), hasPlaneKind) &&
           "surfaces are vertical walls or floors with unit normals");

    Random random(pattern.seed);
    stains.reserve(static_cast<size_t>(pattern.dropCount));
    for (int drop = 0; drop < pattern.dropCount; ++drop) {
        for (int attempt = 0; attempt < kAttemptsPerDrop; ++attempt) {
            const std::optional<Stain> stain = launchDrop(pattern, drawLaunch(random));
            if (!stain) continue;
            stains.push_back(*stain);
            break;
        }
    }
    std::stable_partition(stains.begin(), stains.end(), [](const Stain& s) { return !s.onFloor; });
    return stains;
}

osg::Vec3d backFlightDirection(const Stain& stain)
{
    const double alpha = radians(stain.alphaDegrees);
    const double beta = radians(stain.betaDegrees);
    const osg::Vec3d inFrame = stain.onFloor ? inFrameDirection(alpha + osg::PI / 2.0, beta) : inFrameDirection(alpha, beta);
    return turnAboutVertical(inFrame, radians(stain.thetaDegrees));
}

PatternSettings oneWallPattern(int dropCount, unsigned seed)
{
    return roomPattern(dropCount, seed, osg::Vec3d(1.0, 0.2, 1.2), {kWallX0});
}

PatternSettings twoWallPattern(int dropCount, unsigned seed)
{
    return roomPattern(dropCount, seed, osg::Vec3d(0.9, 0.8, 1.1), {kWallX0, kWallY0});
}

PatternSettings wallAndFloorPattern(int dropCount, unsigned seed)
{
    return roomPattern(dropCount, seed, osg::Vec3d(0.8, 0.3, 0.9), {kWallX0, kFloorZ0});
}

} // namespace stainsim
