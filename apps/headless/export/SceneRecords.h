// The scene of the loaded files as plain records, for writers of 3-D file
// formats that other tools open: each file's trajectories, stains and origin
// marker, in the scene's metres with z up.
#pragma once

#include "plugin/PluginView.h"

#include <osg/Vec3d>
#include <osg/Vec3f>
#include <osg/Vec4f>

#include <optional>
#include <string>
#include <vector>

namespace headless {

// One back-traced flight: its points (m, the stain first) and a colour per point.
struct TrajectoryRecord {
    std::vector<osg::Vec3f> points;
    std::vector<osg::Vec4f> colours; // RGBA in 0 to 1, one per point
};

// An ellipsoid: the origin marker's sphere (three equal semi-axes along x,
// y, z) or a fitted region.
struct EllipsoidRecord {
    osg::Vec3d centre;                 // m
    osg::Vec3d axes[3] = {osg::Vec3d(1, 0, 0), osg::Vec3d(0, 1, 0), osg::Vec3d(0, 0, 1)}; // unit
    double semiAxes[3] = {0.0, 0.0, 0.0}; // m
    osg::Vec4f colour;                 // RGBA, alpha below 1 for a translucent surface
};

struct DatasetRecord {
    std::string name;                          // the file as it was loaded, as valid UTF-8 (TextEncoding.h)
    std::vector<TrajectoryRecord> trajectories; // one per drop, in list order
    std::vector<osg::Vec3f> stains;            // m, one per drop, in list order
    bool hasMarker = false;                    // the origin marker's sphere
    EllipsoidRecord marker;
    bool hasRegion = false;                    // a fitted region of origin
    EllipsoidRecord region;
    // m, the fit's speed profile: the origin at each launch speed held, in
    // order of speed; empty where no speed was fitted.
    std::vector<osg::Vec3d> speedProfile;
    // Where the stains separated into several origins (OriginsReport.h): each
    // origin's 90 % region in its colour, most stains first, and per stain
    // its origin (-1 for none); the trajectories of an origin's stains are
    // coloured as it is. Both empty for one origin.
    std::vector<EllipsoidRecord> originRegions;
    std::vector<int> stainOrigins;
    bool hasStraightLine = false;              // the straight-line estimate of the stains' back-lines
    osg::Vec3d straightLine;                   // m
    bool hasTrueSource = false;                // the source of a simulated pattern
    osg::Vec3d trueSource;                     // m
    double crossHalfSize = 0.05;               // m, the arms of the crosses that mark those points
};

// The records of every live dataset of `plugin`, in load order: every drop's
// trajectory and stain as the scene holds them, the origin marker's sphere
// where the scene draws it (its transform's centre, its radius), when the
// dataset has a fit the fit's 90 % ellipsoid and its speed profile, its straight-line estimate
// when there is one, and its true source when `trueSources` (one entry per
// dataset, in load order; may be shorter) gives one.
std::vector<DatasetRecord> sceneRecords(const pluginview::PluginView& plugin,
                                        const std::vector<std::optional<osg::Vec3d>>& trueSources);

// A point of the scene (metres, z up) in glTF's frame (metres, y up, x
// kept): (x, y, z) becomes (x, z, -y).
inline osg::Vec3d toYUp(const osg::Vec3d& p) { return osg::Vec3d(p.x(), p.z(), -p.y()); }

} // namespace headless
