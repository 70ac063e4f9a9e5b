/*
 * Builds the scene graph pieces laid over the host's scene in a snapshot: grids with labels,
 * trajectories, stain dots, region outlines, source crosses, centre marks and caption text. The
 * grid functions share one chain: a step is chosen from the scene's extent, the box is snapped to
 * multiples of it, and lines and labels are then counted off in whole steps, so box and step must
 * belong together. Line work is collected in a segment builder and turned into a single geometry
 * at the end. What covers what is settled by render bin numbers and depth settings, not by the
 * order in which nodes are added, so the bin constants have to be changed together.
 */
#include "apps/headless/snapshot/SnapshotDecorations.h"

#include "apps/headless/PictureColours.h"

#include <osg/Depth>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/Point>
#include <osgDB/FileUtils>
#include <osgText/Text>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

namespace headless {
namespace {

// The longest extent is cut into at most about this many steps; rounding the step up to a round
// number usually leaves fewer.
constexpr double kMostSpacings = 8.0;
constexpr double kSnapTolerance = 0.05;    // share of a step
constexpr float kLabelSize = 15.0f;        // pixels
constexpr double kLabelGap = 6.0;          // pixels between the grid and its labels
constexpr float kGridLineWidth = 1.0f;     // pixels
constexpr float kStainDotSize = 6.0f;      // pixels
constexpr float kSourceLineWidth = 3.0f;   // pixels
constexpr int kRegionRenderBin = 15;       // after the translucent origin spheres
constexpr int kPathRenderBin = 5;          // after the scene's own lines, before its translucent spheres
constexpr float kPathLineWidth = 1.0f;     // pixels, as the scene's own lines
constexpr float kRegionLineWidth = 2.0f;   // pixels
constexpr int kRegionOutlineSegments = 96; // of each ellipse
constexpr int kSourceRenderBin = 30;       // after the centre marks: the reference stays in sight
constexpr float kCentreMarkSize = 9.0f;    // pixels, the coloured square of the first layer
constexpr float kCentreOutlineSize = 13.0f; // pixels, the black square under it
constexpr float kCentreLayerGrowth = 6.0f; // pixels each further layer's squares are larger
constexpr int kCentreRenderBin = 16;       // after the true sources
constexpr int kCentreLayers = 4;           // layers drawn in their own bins; further ones share the last
constexpr int kLabelRenderBin = 20;        // after the scene, so that labels stay readable
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const char* const kAxisNames[3] = {"x (m)", "y (m)", "z (m)"};

// The world axis (0, 1, 2) that the unit axis vector `direction` runs along.
int axisOf(const osg::Vec3d& direction)
{
    // The sign is dropped, so (0, -1, 0) gives 1 just as (0, 1, 0) does. On a tie the lower axis
    // wins, because the comparison is strict.
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(direction[k]) > std::fabs(direction[axis])) axis = k;
    return axis;
}

// Number of grid lines from `low` to `high` (both multiples of `step`).
int lineCount(double low, double high, double step) { return static_cast<int>(std::lround((high - low) / step)) + 1; }

// A state set for unlit lines and points drawn in their own colours.
osg::ref_ptr<osg::StateSet> unlitState()
{
    // The view cameras switch lighting on for everything below them, so it has to be switched off
    // here, or these colours would be shaded. Each call returns a new state set, which callers
    // extend with depth and bin settings without touching other geometry.
    osg::ref_ptr<osg::StateSet> state = new osg::StateSet;
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setMode(GL_BLEND, osg::StateAttribute::OFF);
    return state;
}

// Line segments (pairs of points), each pair in its own colour.
class SegmentBuilder {
public:
    void add(const osg::Vec3d& from, const osg::Vec3d& to, const osg::Vec4f& color)
    {
        // Two vertices and two colours go in together: the colours are bound per vertex, so both
        // arrays must stay equally long.
        vertices_->push_back(from);
        vertices_->push_back(to);
        colors_->push_back(color);
        colors_->push_back(color);
    }

    // The geometry shares the builder's arrays instead of copying them, and the vertex count is
    // fixed at this moment. Call it after the last add(), since later segments would not be part
    // of the draw call.
    osg::ref_ptr<osg::Geometry> build(float lineWidth) const
    {
        osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
        geometry->setUseDisplayList(false);
        geometry->setVertexArray(vertices_.get());
        geometry->setColorArray(colors_.get(), osg::Array::BIND_PER_VERTEX);
        geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, static_cast<GLsizei>(vertices_->size())));
        osg::ref_ptr<osg::StateSet> state = unlitState();
        state->setAttributeAndModes(new osg::LineWidth(lineWidth), osg::StateAttribute::ON);
        geometry->setStateSet(state.get());
        return geometry;
    }

private:
    osg::ref_ptr<osg::Vec3Array> vertices_ = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec4Array> colors_ = new osg::Vec4Array;
};

const osg::Vec4f& gridColorAt(double value, double step)
{
    // Grid values come from floating-point sums, so zero is rarely exact: -0.3 + 3 * 0.1 gives
    // about 5.6e-17, which still counts as the zero line at a step of 0.1.
    return std::fabs(value) < 1e-6 * step ? snapshotcolors::kGridZero : snapshotcolors::kGrid;
}

// Screen-facing text of constant pixel size at a point of the scene, drawn
// over the scene.
osg::ref_ptr<osgText::Text> label(const std::string& text, const osg::Vec3d& position,
                                  osgText::Text::AlignmentType alignment, osgText::Font* font)
{
    osg::ref_ptr<osgText::Text> label = new osgText::Text;
    if (font) label->setFont(font);
    label->setCharacterSizeMode(osgText::Text::SCREEN_COORDS);
    label->setCharacterSize(kLabelSize);
    label->setAxisAlignment(osgText::Text::SCREEN);
    label->setAlignment(alignment);
    label->setColor(snapshotcolors::kText);
    // An outline in the background colour keeps the digits legible where a label crosses grid
    // lines or the scene.
    label->setBackdropType(osgText::Text::OUTLINE);
    label->setBackdropColor(snapshotcolors::kBackground);
    label->setPosition(position);
    label->setText(text);
    osg::StateSet* state = label->getOrCreateStateSet();
    // The text passes whatever depth is already there and writes none itself, so it neither
    // disappears behind objects nor hides what later bins draw.
    state->setAttributeAndModes(new osg::Depth(osg::Depth::ALWAYS, 0.0, 1.0, false), osg::StateAttribute::ON);
    state->setRenderBinDetails(kLabelRenderBin, "RenderBin");
    return label;
}

// The point of `grid`'s plane at (along `right`, along `up`) with the depth
// coordinate `depth` on `depthAxis`.
osg::Vec3d planePoint(int rightAxis, double right, int upAxis, double up, int depthAxis, double depth)
{
    // The three axis indices must be a permutation of 0, 1 and 2; a repeated index would overwrite
    // one coordinate and leave another at zero.
    osg::Vec3d p;
    p[rightAxis] = right;
    p[upAxis] = up;
    p[depthAxis] = depth;
    return p;
}

} // namespace

double gridStep(double extent)
{
    // The negated comparison also catches NaN, which a plain "extent <= 0" would let through to
    // the logarithm.
    if (!(extent > 0.0) || !std::isfinite(extent)) return 1.0;
    // The step is the first of 1, 2, 5 or 10 times a power of ten that is no smaller than this
    // quotient. An extent of 3 m gives 0.375, hence a decade of 0.1; 0.1 and 0.2 are too small, so
    // the step is 0.5 and 3 m takes six spacings. An extent of 7 m gives 0.875 and ends at 10 *
    // 0.1 = 1.
    const double smallest = extent / kMostSpacings;
    const double decade = std::pow(10.0, std::floor(std::log10(smallest)));
    // The tiny slack accepts a factor that equals the quotient but for rounding, instead of
    // jumping to the next larger step.
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * decade >= smallest * (1.0 - 1e-9)) return factor * decade;
    return 10.0 * decade;
}

osg::BoundingBoxd gridBox(const osg::BoundingBoxd& box, double step)
{
    // Both bounds are divided by the step below, so zero would yield infinities or NaN.
    assert(step > 0.0 && "a grid needs a positive step");
    osg::BoundingBoxd grid;
    for (int axis = 0; axis < 3; ++axis) {
        // The bounds go outward to multiples of the step, except that an overhang of up to 5 % of
        // a step is ignored. At a step of 0.5, a minimum of -0.02 gives floor(-0.04 + 0.05) = 0
        // and a maximum of 2.52 gives ceil(5.04 - 0.05) = 5, so 2.5, while 2.6 goes on to 3.0. The
        // box can therefore stick out of the grid slightly.
        grid._min[axis] = step * std::floor(box._min[axis] / step + kSnapTolerance);
        grid._max[axis] = step * std::ceil(box._max[axis] / step - kSnapTolerance);
        // A box that is flat along an axis, such as 1.0 to 1.0, would snap to a grid without
        // height or width. One step is added, which keeps both bounds multiples of the step, as
        // the line count requires.
        if (grid._max[axis] <= grid._min[axis]) grid._max[axis] = grid._min[axis] + step;
    }
    return grid;
}

std::string gridLabel(double value, double step)
{
    // Just enough decimals to tell neighbouring grid values apart: a step of 0.5 gives ceil(0.301)
    // = 1, 0.05 gives ceil(1.301) = 2, and steps of 1 or more give 0. The subtracted 1e-9 stops a
    // logarithm a hair above a whole number from adding a decimal.
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    // A tiny negative remainder would otherwise be printed as "-0.0".
    const double shown = std::fabs(value) < 1e-6 * step ? 0.0 : value;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, shown);
    return text;
}

osg::ref_ptr<osgText::Font> snapshotFont()
{
    // A missing or unreadable font file is not an error: the pictures then use OSG's built-in
    // font.
    if (osgDB::fileExists(kFontFile)) {
        osg::ref_ptr<osgText::Font> font = osgText::readRefFontFile(kFontFile);
        if (font) return font;
    }
    return osgText::Font::getDefaultFont();
}

osg::ref_ptr<osg::Node> orthographicGrid(const ViewLayout& layout, const osg::BoundingBoxd& grid, double step,
                                         double metresPerPixel, osgText::Font* font)
{
    // The layout's three directions must run along three different world axes; from here on only
    // their indices matter, and the sign is looked at for the depth alone.
    const int r = axisOf(layout.right());
    const int u = axisOf(layout.up);
    const int d = axisOf(layout.look);
    // The grid plane lies behind the scene as this view sees it: for a look of (0, 0, -1) it is
    // the lowest z, the floor.
    const double depth = layout.look[d] > 0.0 ? grid._max[d] : grid._min[d]; // the far side
    // The labels keep a constant size in pixels, so their distance from the grid must be constant
    // in pixels too. At 0.005 m per pixel the gap is 6 * 0.005 = 0.03 m.
    const double gap = kLabelGap * metresPerPixel;                         // m

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    SegmentBuilder lines;
    // Both edges get a line: from 0 to 2.5 at a step of 0.5 there are 5 spacings and 6 lines. The
    // quotient is rounded, not cut off, so 4.9999 does not lose the last line.
    const int across = lineCount(grid._min[r], grid._max[r], step);
    for (int k = 0; k < across; ++k) {
        // Each value is computed afresh from the edge, so rounding errors do not add up from line
        // to line.
        const double value = grid._min[r] + k * step;
        lines.add(planePoint(r, value, u, grid._min[u], d, depth), planePoint(r, value, u, grid._max[u], d, depth),
                  gridColorAt(value, step));
        geode->addDrawable(label(gridLabel(value, step), planePoint(r, value, u, grid._min[u] - gap, d, depth),
                                 osgText::Text::CENTER_TOP, font));
    }
    const int upward = lineCount(grid._min[u], grid._max[u], step);
    for (int k = 0; k < upward; ++k) {
        const double value = grid._min[u] + k * step;
        lines.add(planePoint(r, grid._min[r], u, value, d, depth), planePoint(r, grid._max[r], u, value, d, depth),
                  gridColorAt(value, step));
        geode->addDrawable(label(gridLabel(value, step), planePoint(r, grid._min[r] - gap, u, value, d, depth),
                                 osgText::Text::RIGHT_CENTER, font));
    }
    // Only now, with the lines of both directions collected, is the geometry built.
    geode->addDrawable(lines.build(kGridLineWidth));

    // Axis names: below the middle of the bottom labels, above the left ones.
    const double middle = 0.5 * (grid._min[r] + grid._max[r]);
    // Five gaps are 30 pixels. The values start 6 pixels below the grid and are 15 pixels high, so
    // the name clears them.
    geode->addDrawable(label(kAxisNames[r], planePoint(r, middle, u, grid._min[u] - 5.0 * gap, d, depth),
                             osgText::Text::CENTER_TOP, font));
    // The topmost value is centred on the top line and reaches about half its height above it; two
    // gaps, 12 pixels, lift the name over it.
    geode->addDrawable(label(kAxisNames[u], planePoint(r, grid._min[r] - gap, u, grid._max[u] + 2.0 * gap, d, depth),
                             osgText::Text::RIGHT_BOTTOM, font));
    return geode;
}

namespace {

// Where the floor grid of the perspective view puts its labels and its post:
// the labels go along the two edges nearest to the eye, the post on the far
// corner.
struct GroundLayout {
    double floor = 0.0;    // m
    double nearX = 0.0;    // m, the edge x = nearX carries the y values
    double nearY = 0.0;    // m, the edge y = nearY carries the x values
    double farX = 0.0;     // m, the post
    double farY = 0.0;     // m
    double outwardX = 1.0; // sign of the way from the grid to the labels of its x edge
    double outwardY = 1.0;
    double offset = 0.0;   // m from an edge to its labels

    // Shared by the grid and by the points it must be framed with, so that both place the labels
    // alike.
    GroundLayout(const ViewLayout& layout, const osg::BoundingBoxd& grid, double step)
    {
        // A view that looks toward lower x has its eye on the high x side. For a look of (-1, -1,
        // -1) the near edges are the maxima, the post stands at the minima, and both outward signs
        // are +1. A zero component counts as an eye on the low side.
        const bool eyeAtHighX = layout.look.x() < 0.0;
        const bool eyeAtHighY = layout.look.y() < 0.0;
        floor = grid._min.z();
        nearX = eyeAtHighX ? grid._max.x() : grid._min.x();
        nearY = eyeAtHighY ? grid._max.y() : grid._min.y();
        farX = eyeAtHighX ? grid._min.x() : grid._max.x();
        farY = eyeAtHighY ? grid._min.y() : grid._max.y();
        outwardX = eyeAtHighX ? 1.0 : -1.0;
        outwardY = eyeAtHighY ? 1.0 : -1.0;
        // Distances here scale with the step instead of the pixel: at a step of 0.5 m the values
        // stand 0.15 m off the edge and, by the factor 2.2 below, the axis names 0.33 m.
        offset = 0.3 * step;
    }
    double axisNameOffset() const { return 2.2 * offset; }
};

} // namespace

osg::ref_ptr<osg::Node> groundGrid(const ViewLayout& layout, const osg::BoundingBoxd& grid, double step,
                                   osgText::Font* font)
{
    const GroundLayout at(layout, grid, step);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    SegmentBuilder lines;
    const int alongX = lineCount(grid._min.x(), grid._max.x(), step);
    for (int k = 0; k < alongX; ++k) {
        const double x = grid._min.x() + k * step;
        lines.add({x, grid._min.y(), at.floor}, {x, grid._max.y(), at.floor}, gridColorAt(x, step));
        // The x values run along the near y edge, pushed outward from it, so they stand in front
        // of the grid and not on its lines.
        geode->addDrawable(label(gridLabel(x, step), {x, at.nearY + at.outwardY * at.offset, at.floor},
                                 osgText::Text::CENTER_CENTER, font));
    }
    const int alongY = lineCount(grid._min.y(), grid._max.y(), step);
    for (int k = 0; k < alongY; ++k) {
        const double y = grid._min.y() + k * step;
        lines.add({grid._min.x(), y, at.floor}, {grid._max.x(), y, at.floor}, gridColorAt(y, step));
        geode->addDrawable(label(gridLabel(y, step), {at.nearX + at.outwardX * at.offset, y, at.floor},
                                 osgText::Text::CENTER_CENTER, font));
    }
    const double middleX = 0.5 * (grid._min.x() + grid._max.x());
    const double middleY = 0.5 * (grid._min.y() + grid._max.y());
    geode->addDrawable(label(kAxisNames[0], {middleX, at.nearY + at.outwardY * at.axisNameOffset(), at.floor},
                             osgText::Text::CENTER_CENTER, font));
    geode->addDrawable(label(kAxisNames[1], {at.nearX + at.outwardX * at.axisNameOffset(), middleY, at.floor},
                             osgText::Text::CENTER_CENTER, font));

    // The height post with a tick and a label every step.
    lines.add({at.farX, at.farY, at.floor}, {at.farX, at.farY, grid._max.z()}, snapshotcolors::kGridZero);
    // Heights are counted from the floor, so the foot of the post is labelled as well as its top.
    const int heights = lineCount(at.floor, grid._max.z(), step);
    for (int k = 0; k < heights; ++k) {
        const double z = at.floor + k * step;
        // The tick points from the far corner toward the near x side, over the grid. Its label
        // goes the other way in y, 0.09 of a step beyond the grid, and ends there because it is
        // anchored at its right.
        lines.add({at.farX, at.farY, z}, {at.farX + at.outwardX * at.offset, at.farY, z}, snapshotcolors::kGridZero);
        geode->addDrawable(label(gridLabel(z, step), {at.farX, at.farY - at.outwardY * 0.3 * at.offset, z},
                                 osgText::Text::RIGHT_CENTER, font));
    }
    geode->addDrawable(label(kAxisNames[2], {at.farX, at.farY, grid._max.z() + at.offset}, osgText::Text::CENTER_BOTTOM,
                             font));
    // The post and its ticks went into the same builder as the floor lines, so this has to follow
    // the loop above.
    geode->addDrawable(lines.build(kGridLineWidth));
    return geode;
}

std::vector<osg::Vec3d> groundGridReach(const ViewLayout& layout, const osg::BoundingBoxd& grid, double step)
{
    // Four floor corners and one point over the post stand for the whole labelled grid. The near
    // sides are moved out to the axis names, 0.66 of a step, and the top point lies 0.6 of a step
    // above the post, twice as high as the anchor of the z name. These are positions in the scene;
    // the room that text takes in pixels is left to the framing's margins.
    const GroundLayout at(layout, grid, step);
    const double labelledX = at.nearX + at.outwardX * at.axisNameOffset();
    const double labelledY = at.nearY + at.outwardY * at.axisNameOffset();
    return {
        {at.farX, at.farY, at.floor},
        {labelledX, at.farY, at.floor},
        {at.farX, labelledY, at.floor},
        {labelledX, labelledY, at.floor},
        {at.farX, at.farY, grid._max.z() + 2.0 * at.offset},
    };
}

osg::ref_ptr<osg::Node> colouredPaths(const std::vector<SnapshotPath>& paths)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    // No paths give an empty node, which a caller can add to the scene like any other.
    if (paths.empty()) return geode;
    SegmentBuilder lines;
    // A path of n points gives n - 1 segments. Writing the bound as k + 1 avoids the unsigned wrap
    // of size() - 1 for an empty path; a single point draws nothing.
    for (const SnapshotPath& path : paths)
        for (size_t k = 0; k + 1 < path.points.size(); ++k)
            lines.add(osg::Vec3d(path.points[k]), osg::Vec3d(path.points[k + 1]), path.colour);
    osg::ref_ptr<osg::Geometry> geometry = lines.build(kPathLineWidth);
    // These lines can retrace ones the scene has already drawn at the same depth. "Less or equal"
    // lets them replace those, where OpenGL's default "less" would reject them; nearer objects
    // still cover them.
    geometry->getOrCreateStateSet()->setAttributeAndModes(new osg::Depth(osg::Depth::LEQUAL, 0.0, 1.0, true),
                                                          osg::StateAttribute::ON);
    geometry->getOrCreateStateSet()->setRenderBinDetails(kPathRenderBin, "RenderBin");
    geode->addDrawable(geometry.get());
    return geode;
}

osg::ref_ptr<osg::Node> stainDots(const std::vector<osg::Vec3f>& stains, const std::vector<osg::Vec4f>& stainColours)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    if (stains.empty()) return geode;
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array(stains.begin(), stains.end());
    // Colours count only when there is exactly one per stain. With an empty or differently sized
    // list all dots share one colour, so the per-vertex binding never reads past the array.
    const bool perStain = stainColours.size() == stains.size();
    osg::ref_ptr<osg::Vec4Array> colors = perStain ? new osg::Vec4Array(stainColours.begin(), stainColours.end())
                                                   : new osg::Vec4Array(1, &colours::kStain);
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setUseDisplayList(false);
    geometry->setVertexArray(points.get());
    geometry->setColorArray(colors.get(), perStain ? osg::Array::BIND_PER_VERTEX : osg::Array::BIND_OVERALL);
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points->size())));
    // No depth setting or bin is added, so the dots follow the depth test of the scene around
    // them.
    osg::ref_ptr<osg::StateSet> state = unlitState();
    state->setAttributeAndModes(new osg::Point(kStainDotSize), osg::StateAttribute::ON);
    geometry->setStateSet(state.get());
    geode->addDrawable(geometry.get());
    return geode;
}

osg::ref_ptr<osg::Node> sourceCrosses(const std::vector<osg::Vec3d>& sources, double halfSize)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    if (sources.empty()) return geode;
    SegmentBuilder lines;
    for (const osg::Vec3d& source : sources) {
        for (int axis = 0; axis < 3; ++axis) {
            // A new vector is zero, so setting one component gives an arm along that axis. Each
            // bar runs halfSize both ways: with the caller's 0.2 of a step and a step of 0.5 m, it
            // is 0.2 m long.
            osg::Vec3d arm;
            arm[axis] = halfSize;
            lines.add(source - arm, source + arm, colours::kTrueSource);
        }
    }
    osg::ref_ptr<osg::Geometry> crosses = lines.build(kSourceLineWidth);
    // The reference the estimate is judged by stays in full colour, also
    // inside or behind an origin sphere.
    osg::StateSet* state = crosses->getOrCreateStateSet();
    state->setAttributeAndModes(new osg::Depth(osg::Depth::ALWAYS, 0.0, 1.0, false), osg::StateAttribute::ON);
    // This is the highest bin number used here, above the labels at 20 and the centre marks at 16
    // to 23, so the crosses are drawn after both.
    state->setRenderBinDetails(kSourceRenderBin, "RenderBin");
    geode->addDrawable(crosses.get());
    return geode;
}

osg::ref_ptr<osg::Node> regionOutlines(const std::vector<SnapshotRegion>& regions)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    if (regions.empty()) return geode;
    SegmentBuilder lines;
    for (const SnapshotRegion& region : regions) {
        for (int a = 0; a < 3; ++a) {
            // The wrap-around pairs the axes as 0-1, 1-2 and 2-0, one ellipse for each principal
            // plane.
            const int b = (a + 1) % 3;
            // The ellipse is centre + u cos t + v sin t. With semi-axes of 0.3 and 0.1 m, it
            // starts 0.3 m out along the first axis and, a quarter turn later at k = 24, is 0.1 m
            // out along the second. A semi-axis of zero flattens it to a line.
            const osg::Vec3d u = region.axes[a] * region.semiAxes[a];
            const osg::Vec3d v = region.axes[b] * region.semiAxes[b];
            for (int k = 0; k < kRegionOutlineSegments; ++k) {
                const double t0 = 2.0 * osg::PI * k / kRegionOutlineSegments;
                // The last segment ends at a full turn, which closes the curve without a special
                // case.
                const double t1 = 2.0 * osg::PI * (k + 1) / kRegionOutlineSegments;
                lines.add(region.centre + u * std::cos(t0) + v * std::sin(t0),
                          region.centre + u * std::cos(t1) + v * std::sin(t1), region.colour);
            }
        }
    }
    osg::ref_ptr<osg::Geometry> outlines = lines.build(kRegionLineWidth);
    osg::StateSet* state = outlines->getOrCreateStateSet();
    state->setAttributeAndModes(new osg::Depth(osg::Depth::ALWAYS, 0.0, 1.0, false), osg::StateAttribute::ON);
    // OSG puts transparent objects in bin 10 by default; 15 comes after those and before the first
    // centre mark bin, 16.
    state->setRenderBinDetails(kRegionRenderBin, "RenderBin");
    geode->addDrawable(outlines.get());
    return geode;
}

namespace {

// `points` as squares of `size` pixels in `colour`, drawn in `bin` whatever
// lies in front.
osg::ref_ptr<osg::Geometry> pixelSquares(const osg::Vec3Array& points, const osg::Vec4f& colour, float size, int bin)
{
    osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array;
    colors->push_back(colour);
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setUseDisplayList(false);
    // The points are copied, so the two geometries made from the same list in centreMarks() do not
    // depend on each other. Their size is in pixels, so distance from the eye does not shrink
    // them.
    geometry->setVertexArray(new osg::Vec3Array(points.begin(), points.end()));
    geometry->setColorArray(colors.get(), osg::Array::BIND_OVERALL);
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points.size())));
    osg::ref_ptr<osg::StateSet> state = unlitState();
    state->setAttributeAndModes(new osg::Point(size), osg::StateAttribute::ON);
    state->setAttributeAndModes(new osg::Depth(osg::Depth::ALWAYS, 0.0, 1.0, false), osg::StateAttribute::ON);
    state->setRenderBinDetails(bin, "RenderBin");
    geometry->setStateSet(state.get());
    return geometry;
}

} // namespace

osg::ref_ptr<osg::Node> centreMarks(const std::vector<osg::Vec3d>& points, const osg::Vec4f& colour, int layer)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    if (points.empty()) return geode;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    for (const osg::Vec3d& point : points) vertices->push_back(osg::Vec3f(point));
    // Layers outside the range are clamped, not rejected: -1 is treated as 0, and 7 as 3, sharing
    // its size and bins.
    const int depth = std::min(std::max(layer, 0), kCentreLayers - 1);
    // Layer 0 is a 9 pixel square on a 13 pixel outline, layer 1 a 15 on a 19, layer 3 a 27 on a
    // 31. The colour of layer 1 thus still shows 1 pixel all round the outline of layer 0 when
    // both mark the same place.
    const float growth = kCentreLayerGrowth * static_cast<float>(depth);
    // Layer 0 is drawn last, so that a mark of a later layer at the same
    // place frames it instead of hiding it.
    const int bin = kCentreRenderBin + 2 * (kCentreLayers - 1 - depth);
    geode->addDrawable(pixelSquares(*vertices, snapshotcolors::kMarkOutline, kCentreOutlineSize + growth, bin).get());
    geode->addDrawable(pixelSquares(*vertices, colour, kCentreMarkSize + growth, bin + 1).get());
    return geode;
}

osg::ref_ptr<osg::Node> captionText(const std::string& text, const osg::Vec3f& topLeft, float size, osgText::Font* font)
{
    osg::ref_ptr<osgText::Text> caption = new osgText::Text;
    if (font) caption->setFont(font);
    // The size is in the units of the scene, which are pixels only under the caption camera's
    // projection. That camera also turns lighting and the depth test off, so no state is set here.
    caption->setCharacterSizeMode(osgText::Text::OBJECT_COORDS);
    caption->setCharacterSize(size);
    caption->setAlignment(osgText::Text::LEFT_TOP);
    caption->setColor(snapshotcolors::kText);
    caption->setPosition(topLeft);
    // Captions contain file names, and the encoding must be named for characters beyond ASCII to
    // be decoded as UTF-8.
    caption->setText(text, osgText::String::ENCODING_UTF8);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(caption.get());
    return geode;
}

} // namespace headless
