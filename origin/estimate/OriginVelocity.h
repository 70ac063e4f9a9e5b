// One common speed at the source for every drop: how much speed a drop's
// back-traced flight gains on its way to the estimated origin, the start
// speed that reaches a given speed at the source, and the candidate speeds of
// the search for the one with the smallest spread ("minError").
//
// Units: m/s, metres.
#pragma once

#include <osg/Array>
#include <osg/Vec3f>

namespace origin {

constexpr float kFirstCandidateSpeed = 3.5f; // m/s
constexpr double kCandidateStep = 0.05;      // m/s
constexpr float kCandidateLimit = 21.5f;     // m/s, exclusive
constexpr double kNoDeviation = 100000.0;    // m, worse than any deviation a candidate can win with

// The candidate after `speed`: speed + 0.05 m/s formed in double precision
// and kept in single, as the search steps.
float nextCandidate(float speed);

// Index of the last trajectory point before the distance to `origin` first
// rises; -1 when it never rises again (or point 0 lies 1000000 m or farther
// away).
int pointWhereApproachEnds(const osg::Vec3Array& points, const osg::Vec3f& origin);

// The speed gained (m/s) between the stain (velocity 0) and the point where
// the trajectory stops approaching `origin`. False, `offset` untouched, when
// there is no point, no such point or no recorded velocity for it.
bool measureOriginSpeedOffset(const osg::Vec3Array& points, const osg::Vec3Array& velocities,
                              const osg::Vec3f& origin, float& offset);

// The start speed (m/s) that reaches `originSpeed` at the source after
// gaining `offset`: originSpeed - offset; below zero it becomes about
// 0.01 m/s ((offset + 0.01) in double, kept in single, minus offset).
float startSpeedFor(float originSpeed, float offset);

} // namespace origin
