// The classic straight-line estimate of a region of origin: the point that
// lies closest, in the least-squares sense, to the straight back-lines of the
// stains (each line through its stain along the drop's back direction), as
// stringing a pattern gives it. It ignores gravity and drag, so it is the
// number a reader compares with tools that draw straight lines.
#pragma once

#include <osg/Vec3d>

#include <vector>

struct StraightBackLine {
    osg::Vec3d point;     // m, the stain
    osg::Vec3d direction; // back toward the source; any length but zero
};

struct StraightLineEstimate {
    bool found = false;   // false: fewer than two usable lines, or all of them (nearly) parallel
    osg::Vec3d position;  // m, the least-squares point; (0, 0, 0) when not found
    int linesUsed = 0;    // lines with a finite point and a finite, non-zero direction
    // m, the distance of each given line from `position`, in the order given;
    // -1 for a line that was not used or when nothing was found.
    std::vector<double> misses;
    double rmsMiss = 0.0; // m, root mean square of the used lines' misses; 0 when not found
};

// The point X minimising the sum over the usable lines of the squared
// distance of X from the line: the solution of
// Σ (I − d dᵀ) X = Σ (I − d dᵀ) p with unit directions d. Lines whose point
// or direction is not finite, or whose direction has length zero, are left
// out. With fewer than two usable lines, or lines so close to parallel that
// the system has no well-defined solution, nothing is found.
StraightLineEstimate estimateStraightLineOrigin(const std::vector<StraightBackLine>& lines);
