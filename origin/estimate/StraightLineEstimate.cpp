#include "origin/estimate/StraightLineEstimate.h"

#include <cmath>

namespace {

// Below this ratio of the normal matrix's determinant to the cube of its
// mean eigenvalue the lines count as parallel: the least-squares point then
// slides along their common direction.
constexpr double kParallelRatio = 1e-10;

bool isFinite(const osg::Vec3d& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// The unit direction of a usable line; false when the line is not usable.
bool usableDirection(const StraightBackLine& line, osg::Vec3d& unit)
{
    if (!isFinite(line.point) || !isFinite(line.direction)) return false;
    const double length = line.direction.length();
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    unit = line.direction / length;
    return true;
}

// The component of `v` across the unit direction `d`: (I − d dᵀ) v.
osg::Vec3d across(const osg::Vec3d& v, const osg::Vec3d& d) { return v - d * (v * d); }

struct NormalEquations {
    double a[3][3] = {}; // Σ (I − d dᵀ), symmetric
    osg::Vec3d b;        // Σ (I − d dᵀ) p
};

void addLine(NormalEquations& system, const osg::Vec3d& point, const osg::Vec3d& d)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) system.a[r][c] += (r == c ? 1.0 : 0.0) - d[r] * d[c];
    system.b += across(point, d);
}

double determinant(const double m[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Solves the 3 × 3 system by Cramer's rule; false when it is (nearly)
// singular relative to its own scale.
bool solve(const NormalEquations& system, osg::Vec3d& x)
{
    const double det = determinant(system.a);
    const double meanEigenvalue = (system.a[0][0] + system.a[1][1] + system.a[2][2]) / 3.0;
    if (!(meanEigenvalue > 0.0) || !(det > kParallelRatio * meanEigenvalue * meanEigenvalue * meanEigenvalue))
        return false;
    for (int column = 0; column < 3; ++column) {
        double m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m[r][c] = c == column ? system.b[r] : system.a[r][c];
        x[column] = determinant(m) / det;
    }
    return isFinite(x);
}

} // namespace

StraightLineEstimate estimateStraightLineOrigin(const std::vector<StraightBackLine>& lines)
{
    StraightLineEstimate estimate;
    estimate.misses.assign(lines.size(), -1.0);
    NormalEquations system;
    std::vector<osg::Vec3d> units(lines.size());
    std::vector<bool> used(lines.size(), false);
    for (size_t k = 0; k < lines.size(); ++k) {
        if (!usableDirection(lines[k], units[k])) continue;
        used[k] = true;
        addLine(system, lines[k].point, units[k]);
        ++estimate.linesUsed;
    }
    osg::Vec3d x;
    if (estimate.linesUsed < 2 || !solve(system, x)) return estimate;

    estimate.found = true;
    estimate.position = x;
    double sumOfSquares = 0.0;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (!used[k]) continue;
        const double miss = across(x - lines[k].point, units[k]).length();
        estimate.misses[k] = miss;
        sumOfSquares += miss * miss;
    }
    estimate.rmsMiss = std::sqrt(sumOfSquares / estimate.linesUsed);
    return estimate;
}
