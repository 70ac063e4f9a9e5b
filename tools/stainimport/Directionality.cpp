/*
 * Weighted least squares turns the axis lines of one surface into a point, and each stain's gamma
 * is then set to the sense leading away from it. resolveAxisDirections drives this per surface:
 * axesOnSurface copies out the lines, areaOfConvergence solves for the point and travelAwayFrom
 * picks the sense. Gammas are rewritten in place, but the lines are copies, so a stain already
 * turned does not affect the next.
 */
#include "tools/stainimport/Directionality.h"

#include <osg/Math>

#include <cmath>

namespace stainimport {
namespace {

constexpr double kParallelEigenvalue = 1e-6;  // per unit of weight: sin² of about 0.06°
constexpr double kCloseCosine = 0.5;          // the axis more than 60° off the line to the point

double radians(double degrees) { return degrees / 180.0 * osg::PI; }

osg::Vec2d unitDirection(double angleDegrees)
{
    return osg::Vec2d(std::cos(radians(angleDegrees)), std::sin(radians(angleDegrees)));
}

// An angle folded into (-180, 180] degrees.
double folded(double angleDegrees)
{
    // fmod keeps the sign of its first argument, so one correction is enough: 270 gives -90 and
    // -180 gives 180.
    double angle = std::fmod(angleDegrees, 360.0);
    if (angle > 180.0) angle -= 360.0;
    if (angle <= -180.0) angle += 360.0;
    return angle;
}

// Line k belongs to stain indices[k]; indices is appended to, so it must come in empty.
std::vector<AxisLine> axesOnSurface(const std::vector<MeasuredStain>& stains, int surface, std::vector<size_t>& indices)
{
    std::vector<AxisLine> lines;
    for (size_t k = 0; k < stains.size(); ++k) {
        if (stains[k].surface != surface) continue;
        const double alongSurface = std::cos(radians(stains[k].alphaDegrees));
        lines.push_back(AxisLine{osg::Vec2d(stains[k].x, stains[k].y), stains[k].gammaDegrees, alongSurface});
        indices.push_back(k);
    }
    return lines;
}

} // namespace

Convergence areaOfConvergence(const std::vector<AxisLine>& lines)
{
    // The normal equations: a symmetric 2×2 matrix [a b; b c] and the right side r.
    double a = 0.0, b = 0.0, c = 0.0;
    double totalWeight = 0.0;
    osg::Vec2d r(0.0, 0.0);
    // Example with weights 1: a line at 0° through (0, 2) adds yy = 1 and r = (0, 2), one at 90°
    // through (3, 0) adds xx = 1 and r = (3, 0). Then a = c = 1, b = 0, and the point is (3, 2),
    // where they cross.
    for (const AxisLine& line : lines) {
        const osg::Vec2d d = unitDirection(line.angleDegrees);
        const double xx = line.weight * (1.0 - d.x() * d.x());
        const double xy = line.weight * -d.x() * d.y();
        const double yy = line.weight * (1.0 - d.y() * d.y());
        totalWeight += line.weight;
        a += xx;
        b += xy;
        c += yy;
        r += osg::Vec2d(xx * line.point.x() + xy * line.point.y(), xy * line.point.x() + yy * line.point.y());
    }
    Convergence convergence;
    if (lines.size() < 2) return convergence;
    const double smallerEigenvalue = 0.5 * (a + c - std::sqrt((a - c) * (a - c) + 4.0 * b * b));
    // The negated > also turns away NaN and a total weight of 0. Past it both eigenvalues are
    // above 0, and so is the determinant, their product.
    if (!(smallerEigenvalue > kParallelEigenvalue * totalWeight)) return convergence;
    const double determinant = a * c - b * b;
    convergence.found = true;
    convergence.point.set((c * r.x() - b * r.y()) / determinant, (a * r.y() - b * r.x()) / determinant);
    return convergence;
}

DirectionChoice travelAwayFrom(const AxisLine& axis, const osg::Vec2d& point, double stainLength)
{
    const osg::Vec2d fromPoint = axis.point - point;
    const double along = unitDirection(axis.angleDegrees) * fromPoint;
    DirectionChoice choice;
    // For a stain at (3, 0), the point (0, 0) and an axis of 170°, along is about -2.95, so 350
    // folds to -10.
    choice.gammaDegrees = folded(along >= 0.0 ? axis.angleDegrees : axis.angleDegrees + 180.0);
    const double distance = fromPoint.length();
    choice.close = distance <= stainLength || std::fabs(along) < kCloseCosine * distance;
    return choice;
}

std::vector<SurfaceDirections> resolveAxisDirections(std::vector<MeasuredStain>& stains, int surfaceCount)
{
    std::vector<SurfaceDirections> surfaces;
    for (int surface = 0; surface < surfaceCount; ++surface) {
        SurfaceDirections result;
        result.surface = surface;
        std::vector<size_t> indices;
        const std::vector<AxisLine> lines = axesOnSurface(stains, surface, indices);
        // A surface without stains gets no entry, so a position in the result is not a surface
        // number.
        if (lines.empty()) continue;
        result.stainCount = static_cast<int>(lines.size());
        result.convergence = areaOfConvergence(lines);
        for (size_t k = 0; result.convergence.found && k < lines.size(); ++k) {
            MeasuredStain& stain = stains[indices[k]];
            const DirectionChoice choice = travelAwayFrom(lines[k], result.convergence.point, stain.length);
            stain.gammaDegrees = choice.gammaDegrees;
            if (choice.close) result.closeChoices.push_back(indices[k]);
        }
        surfaces.push_back(result);
    }
    return surfaces;
}

} // namespace stainimport
