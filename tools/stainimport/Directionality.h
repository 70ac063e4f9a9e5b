// Directional analysis on one surface: when a table gives only the axis of
// each stain, the drop's direction of travel along it is chosen so that the
// drop travels away from the area of convergence of the axes, the point on
// the surface closest to all axis lines in the least-squares sense.
//
// Units: metres on the surface's frame; angles in degrees, counter-clockwise
// from RIGHT.
#pragma once

#include "tools/stainimport/StainTable.h"

#include <osg/Vec2d>

#include <vector>

namespace stainimport {

struct AxisLine {
    osg::Vec2d point;    // m, a point of the line (the stain)
    double angleDegrees; // of the line's direction; any of the two senses
    double weight = 1.0; // its share in the least-squares point, >= 0
};

struct Convergence {
    bool found = false; // false for fewer than two lines or (nearly) parallel ones
    osg::Vec2d point;   // m, the least-squares point of the lines when found
};

// The point p that minimises the weighted sum of squared distances to the
// lines: Σ wᵢ (I − dᵢ dᵢᵀ) p = Σ wᵢ (I − dᵢ dᵢᵀ) pᵢ. Not found when the smaller
// eigenvalue of Σ wᵢ (I − dᵢ dᵢᵀ) is below 1e-6 times Σ wᵢ (all lines parallel
// within about 0.06°, fewer than two lines of weight above 0).
Convergence areaOfConvergence(const std::vector<AxisLine>& lines);

struct DirectionChoice {
    double gammaDegrees = 0.0; // the line's angle or that angle + 180, in (-180, 180]
    bool close = false;        // the stain lies nearly across its axis from the point, or nearly on it
};

// The sense of the axis that points away from `point`: the direction d with
// d · (stain − point) > 0. The choice is close when the axis is more than 60°
// off the line from the point to the stain, or the stain lies within
// `stainLength` metres of the point.
DirectionChoice travelAwayFrom(const AxisLine& axis, const osg::Vec2d& point, double stainLength);

// The result of the analysis of one surface.
struct SurfaceDirections {
    int surface = 0;
    int stainCount = 0;             // stains of the table on this surface
    Convergence convergence;        // not found: the directions stay as the table gives them
    std::vector<size_t> closeChoices; // indices into the stains whose choice was close
};

// Resolves the direction of travel of every stain (gammaDegrees replaced by
// the chosen sense) surface by surface; one entry per surface that has stains,
// in surface order. Each axis is weighted by cos α, the part of the flight
// along the surface: the axis of a nearly round stain fixes little.
std::vector<SurfaceDirections> resolveAxisDirections(std::vector<MeasuredStain>& stains, int surfaceCount);

} // namespace stainimport
