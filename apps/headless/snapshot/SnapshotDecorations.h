// What a snapshot draws around the host's scene so that an analyst can read
// it: grids with metre labels, the stains as dots, the true sources as
// crosses, and captions. None of it goes into the host's scene.
//
// Units: metres in the scene, pixels on the picture.
#pragma once

#include "apps/headless/snapshot/SnapshotContent.h"
#include "apps/headless/snapshot/SnapshotViews.h"

#include <osg/BoundingBox>
#include <osg/Node>
#include <osg/Vec3d>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osg/ref_ptr>
#include <osgText/Font>

#include <string>
#include <vector>

namespace headless {

namespace snapshotcolors {
const osg::Vec4f kBackground(0.10f, 0.11f, 0.13f, 1.0f); // the views' own, beside the things' (PictureColours.h)
const osg::Vec4f kFrame(0.30f, 0.31f, 0.33f, 1.0f);
const osg::Vec4f kGrid(0.28f, 0.31f, 0.36f, 1.0f);
const osg::Vec4f kGridZero(0.45f, 0.49f, 0.56f, 1.0f); // the grid lines through 0 m
const osg::Vec4f kText(0.92f, 0.86f, 0.60f, 1.0f);
const osg::Vec4f kMarkOutline(0.0f, 0.0f, 0.0f, 1.0f);
} // namespace snapshotcolors

// Spacing of grid lines, metres: 1, 2 or 5 × 10^k, the smallest of them that
// gives at most eight spacings across `extent` (m). 1 m for an extent that is
// not a positive finite number.
double gridStep(double extent);

// `box` grown outward to multiples of `step` on every axis; a side that lies
// within 5 % of a step beyond a multiple snaps back to that multiple, so that
// trajectories ending a few millimetres below the floor keep the grid on it.
osg::BoundingBoxd gridBox(const osg::BoundingBoxd& box, double step);

// The label of a grid line at `value` metres, with as many decimals as the
// step needs ("0.2", "-0.05", "1"); never "-0".
std::string gridLabel(double value, double step);

// The font of all snapshot text: DejaVu Sans when installed, else the
// built-in font of the text library.
osg::ref_ptr<osgText::Font> snapshotFont();

// The grid of an orthographic view: lines every `step` metres over `grid` in
// the plane of the view, on the far side of `grid`, with the values along
// its bottom and left edges and the axis names beside them.
// `metresPerPixel` places the labels a few pixels off the grid.
osg::ref_ptr<osg::Node> orthographicGrid(const ViewLayout& layout, const osg::BoundingBoxd& grid, double step,
                                         double metresPerPixel, osgText::Font* font);

// The floor grid of the perspective view at the bottom of `grid`, labelled
// along its two edges nearest to the eye, with a height scale on the far
// corner post.
osg::ref_ptr<osg::Node> groundGrid(const ViewLayout& layout, const osg::BoundingBoxd& grid, double step,
                                   osgText::Font* font);

// The points (m) that the floor grid's lines, labels and post reach, for
// framing the perspective view.
std::vector<osg::Vec3d> groundGridReach(const ViewLayout& layout, const osg::BoundingBoxd& grid, double step);

// The paths as lines in their colours, drawn where they lie level with the
// scene's own lines (over them); an empty node for no paths.
osg::ref_ptr<osg::Node> colouredPaths(const std::vector<SnapshotPath>& paths);

// A dot for every stain, in its colour where `stainColours` gives one per
// stain, else in the stains' colour; an empty node for no stains.
osg::ref_ptr<osg::Node> stainDots(const std::vector<osg::Vec3f>& stains, const std::vector<osg::Vec4f>& stainColours);

// A cross of three axis lines, `halfSize` metres each way, at every source,
// drawn over everything else of the scene.
osg::ref_ptr<osg::Node> sourceCrosses(const std::vector<osg::Vec3d>& sources, double halfSize);

// The outline of every region: its three principal ellipses (the ellipses
// of two of its semi-axes each), in the fit's colour, drawn over the scene
// below the centre marks; an empty node for no regions.
osg::ref_ptr<osg::Node> regionOutlines(const std::vector<SnapshotRegion>& regions);

// A square mark of a fixed size in pixels at every point, in `colour` on a
// black outline, drawn over everything else of the scene (also inside a
// translucent sphere of any size); an empty node for no points. Each further
// `layer` (0, 1, ...) is larger and drawn below the ones before, so marks of
// two estimates at one place stay both in sight.
osg::ref_ptr<osg::Node> centreMarks(const std::vector<osg::Vec3d>& points, const osg::Vec4f& colour, int layer);

// Text in a picture's pixel coordinates: the top left corner of its first
// line at `topLeft`, lines separated by '\n', `size` pixels high.
osg::ref_ptr<osg::Node> captionText(const std::string& text, const osg::Vec3f& topLeft, float size, osgText::Font* font);

} // namespace headless
