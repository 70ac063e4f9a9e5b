// What a snapshot shows besides the host's scene, and the words of its
// caption strip: a line per file with its estimates, and a legend of only
// what is drawn. The words need no renderer.
#pragma once

#include "apps/headless/PictureColours.h"

#include <osg/Node>
#include <osg/Vec3d>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace headless {


// One estimate of a dataset's origin, named in the caption and marked at its
// centre.
struct SnapshotEstimate {
    std::string text;    // what the caption says of it, e.g. the panel's origin label
    osg::Vec3d centre;   // m, marked by a square of fixed pixel size
    osg::Vec4f colour;   // of the mark
    std::string legend;  // the legend's words for the mark, e.g. "Orange square: centre of the estimate"
};

// A loaded file as the caption names it.
struct SnapshotDataset {
    std::string file;                       // as it was loaded
    std::vector<SnapshotEstimate> estimates; // empty: no estimate succeeded
    std::string truth;                      // e.g. "0.004 m from the true source"; empty without a truth
};

// A fitted region of origin, drawn as the outline of its three principal
// ellipses (the plug-in's translucent ellipsoid alone hides under the centre
// mark at the size of a room).
struct SnapshotRegion {
    osg::Vec3d centre;                 // m
    osg::Vec3d axes[3];                // unit
    double semiAxes[3] = {0.0, 0.0, 0.0}; // m
    osg::Vec4f colour = colours::kFit; // of the outline: the fit's, or an origin's
};

// A polyline in one colour: a trajectory of an origin's stain, drawn over
// the scene's own line.
struct SnapshotPath {
    std::vector<osg::Vec3f> points; // m
    osg::Vec4f colour;
};

struct SnapshotContent {
    osg::ref_ptr<osg::Node> objects;     // the host's objects root; shown, never changed
    std::vector<osg::Vec3f> stains;      // m, drawn as dots
    std::vector<osg::Vec4f> stainColours; // per stain, where some file's stains separated into origins; else empty
    size_t origins = 0;                  // the most origins of a file whose stains separated into several
    std::vector<SnapshotPath> originPaths; // the trajectories of those origins' stains, in their colours
    std::vector<osg::Vec3d> trueSources; // m, drawn as crosses over everything
    std::vector<SnapshotRegion> regions; // the fits' 90 % regions, outlined
    std::vector<SnapshotDataset> datasets; // in load order, one caption line each
};

// The caption lines of the files: per dataset "FILE: ESTIMATE (TRUTH)", or
// "FILE: no origin estimate", then a line "    ESTIMATE" for each further
// estimate (the fit). At most `maxLines` lines; when the files need more, the
// last line says how many files are not shown.
std::vector<std::string> datasetCaptions(const SnapshotContent& content, size_t maxLines);

// The legend's sentences joined into lines of at most `lineLength`
// characters (a longer sentence stands on a line of its own).
std::vector<std::string> legendLines(const SnapshotContent& content, size_t lineLength);

} // namespace headless
