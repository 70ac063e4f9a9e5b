// One measured stain and the drop of fluid that made it: its back-traced
// trajectory, the scene nodes that draw it and the impact-speed solver.
//
// Units: metres, seconds, m/s, kg/m³, Pa·s, N/m, radians. z points up.
#pragma once

#include "drop/Flight.h"
#include "origin/pairs/ClosestApproach.h"
#include "origin/pairs/SegmentTable.h"

#include <osg/Array>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Material>
#include <osg/PrimitiveSet>
#include <osg/StateSet>
#include <osg/Vec3f>
#include <osg/ref_ptr>

#include <vector>

class Gorix;

class Drop {
public:
    // Creates the drop's geode and material and appends the drop to the
    // dataset's `drops`, its geode to the dataset's group. The drop is usable
    // once its reader has filled it and called buildGeometry().
    explicit Drop(Gorix* dataset);
    // Releases the drop's nodes; the geode stays in the dataset's group until
    // the dataset removes the whole group.
    ~Drop();
    Drop(const Drop&) = delete;
    Drop& operator=(const Drop&) = delete;

    // Creates the line geometry and runs the first trajectory update.
    void buildGeometry();
    // Recomputes `points`, `pointColors` (and `pointVelocities` while
    // `recordVelocities` is set) by stepping the flight back from the stain.
    void updateTrajectory();

    // What a trajectory update reads from the plug-in's toggles and the
    // dataset's panel.
    struct TrajectoryControls {
        bool ignoreUpward = false;
        bool airResistance = true;
        osg::Vec4f lineColor;
        float floorHeight = 0.0f; // m
    };
    // The controls as they stand; read on the host's thread.
    TrajectoryControls trajectoryControls() const;
    // updateTrajectory() in two halves. The first fills the drop's own arrays
    // from `controls` and calls nothing of the host or the scene, so that the
    // drops of a dataset can be traced side by side; the second hands the
    // arrays to the line geometry, on the host's thread.
    void traceTrajectory(const TrajectoryControls& controls);
    void showTrajectory(const TrajectoryControls& controls);
    // What a trace of this drop starts from when it leaves the stain with
    // `startVelocity` (its own velocity for a trajectory update, a trial
    // speed's for the "minError" search), under `controls`.
    flight::TraceStart traceStart(const osg::Vec3f& startVelocity, const TrajectoryControls& controls) const;
    // Solves `diameter` and `impactSpeed` from the stain's width, volume and
    // impact angle and the dataset's fluid controls. Does not touch `velocity`.
    void solveImpactSpeed();

    // Squared distance (m²) between the line through segment i of this
    // trajectory and the line through segment j of the other's; 100000 when
    // either index names no segment.
    float segmentDistanceSquared(const Drop& other, int i, int j) const;
    // Closest approach of the two trajectories, found by a local descent from
    // the segments that the seed `point` selects. On success returns the
    // distance (m, >= 0) and sets `point` to the midpoint of the closest
    // approach; -1 and `point` unchanged when either trajectory has fewer than
    // two points or no segment pair near the start is below 100000 m².
    float trajectoryIntersection(const Drop& other, osg::Vec3f& point) const;
    // Gives the drop the start speed that reaches `originSpeed` (m/s) at the
    // source, measuring `originSpeedOffset` first while it is pending.
    // Expects a unit `velocity`.
    void applyOriginVelocity(Gorix* dataset, float originSpeed);

    // The trajectory as the closest-approach search reads it; valid until the
    // next trajectory update.
    approach::TrajectoryView trajectoryView() const;

    // Whether the stain has a measured size (width or volume) to solve the
    // impact speed from. NFI stains give the speed instead.
    bool hasStainSize() const { return stainWidth != 0.0 || stainVolume != 0.0; }

    osg::Vec3f position;                 // stain, m; first trajectory point
    osg::Vec3f velocity;                 // back-trace start velocity, m/s: unit direction toward the source × speed
    osg::Material* material = nullptr;   // line material
    osg::StateSet* stateSet = nullptr;   // line state set
    float lengthLimit = 0.0f;            // maximum path length, m
    bool measured = false;               // read with measured angles (NFI, NFIX)
    double directionAngle = 0.0;         // β, radians
    double diameter = 0.0;               // drop diameter, m
    double stainWidth = 0.0;             // m
    double impactAngle = 0.0;            // α, radians
    double density = 0.0;                // kg/m³
    double viscosity = 0.0;              // Pa·s
    double surfaceTension = 0.0;         // N/m
    double impactSpeed = 0.0;            // m/s
    double stainVolume = 0.0;            // volume value as read (mm³ × kappa)
    float kappa = 0.0f;                  // stain volume / drop volume
    bool recordVelocities = true;        // next update refills pointVelocities
    float originSpeedOffset = 0.0f;      // m/s, speed where the approach to the origin ends minus speed at the stain
    osg::Geometry* geometry = nullptr;
    osg::Vec3Array* points = nullptr;          // m, stain first
    osg::Vec3Array* pointVelocities = nullptr; // m/s, one per point of the last recording update
    osg::Vec4Array* pointColors = nullptr;     // RGBA per point
    osg::DrawArrays* drawArrays = nullptr;
    osg::ref_ptr<osg::Geode> geode;
    Gorix* dataset = nullptr;
    bool offsetPending = true;           // originSpeedOffset must be measured again
    // 1-based line of the dataset's file that gave the stain, for the
    // diagnostics about it; 0 for a drop not read from a file.
    int fileLine = 0;
    // How many of the pairs that made the dataset's last successful origin
    // estimate this drop was one of; 0 before the first.
    int pairsMet = 0;

    // Running path lengths along `points` (m): entry k - 1 is the sum of the
    // lengths of segments 0 to k - 1, summed in that order in single
    // precision. Filled by every trajectory update; the closest-approach
    // search looks its start segments up here.
    std::vector<float> cumulativeLengths;
    // Index into cumulativeLengths of the first entry that is not a number
    // (its size when there is none).
    size_t firstNotANumber = 0;
    // The segments of `points` in columns, as the pair searches read them:
    // made by the dataset's trajectory update on the lane that traced the
    // drop, or by the estimate (Gorix::computeOrigin), which knows whether
    // they are those of the points as they stand.
    approach::SegmentTable segments;

private:
    void attachArrays();
    // Tells the geometry that the arrays changed, attaching them first when
    // they are not yet its arrays.
    void showArrays();
    // An upward flight while "Ignore upward" is on: no trajectory at all.
    bool leftWithoutTrajectory(const TrajectoryControls& controls) const;

    // Counted references to what the drop points at; pointVelocities in
    // particular is held by nothing in the scene graph.
    osg::ref_ptr<osg::Material> materialRef_;
    osg::ref_ptr<osg::StateSet> stateSetRef_;
    osg::ref_ptr<osg::Geometry> geometryRef_;
    osg::ref_ptr<osg::Vec3Array> pointsRef_;
    osg::ref_ptr<osg::Vec3Array> pointVelocitiesRef_;
    osg::ref_ptr<osg::Vec4Array> pointColorsRef_;
    osg::ref_ptr<osg::DrawArrays> drawArraysRef_;
};
