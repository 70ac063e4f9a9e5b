#include "apps/headless/snapshot/SnapshotViews.h"

#include <osg/Math>

#include <algorithm>
#include <cmath>
#include <vector>

namespace headless {
namespace {

constexpr double kPerspectiveFieldOfView = 30.0; // degrees, vertical

// Largest distance of the box's corners from `centre` along `axis` (unit).
double halfExtentAlong(const osg::BoundingBoxd& box, const osg::Vec3d& centre, const osg::Vec3d& axis)
{
    double half = 0.0;
    for (unsigned corner = 0; corner < 8; ++corner) half = std::max(half, std::fabs((box.corner(corner) - centre) * axis));
    return half;
}

double atLeastOnePixelBeyond(double size, double margins) { return std::max(size, margins + 1.0); }

ViewFrame orthographicFrame(const ViewLayout& layout, const osg::BoundingBoxd& box, double width, double height,
                            const ViewMargins& margins)
{
    const osg::Vec3d centre = box.center();
    const double halfWidth = halfExtentAlong(box, centre, layout.right());   // m
    const double halfHeight = halfExtentAlong(box, centre, layout.up);       // m
    const double halfDepth = halfExtentAlong(box, centre, layout.look);      // m
    const double freeWidth = width - margins.left - margins.right;         // pixels
    const double freeHeight = height - margins.bottom - margins.top;       // pixels
    const double scale = std::max(2.0 * halfWidth / freeWidth, 2.0 * halfHeight / freeHeight); // m per pixel

    // The box sits in the middle of the free part of the viewport.
    const double left = -halfWidth - margins.left * scale - 0.5 * (freeWidth * scale - 2.0 * halfWidth);
    const double bottom = -halfHeight - margins.bottom * scale - 0.5 * (freeHeight * scale - 2.0 * halfHeight);
    const double standOff = halfDepth + 1.0; // m from the eye to the centre
    const osg::Vec3d eye = centre - layout.look * standOff;

    ViewFrame frame;
    frame.view = osg::Matrixd::lookAt(eye, centre, layout.up);
    frame.projection = osg::Matrixd::ortho(left, left + width * scale, bottom, bottom + height * scale, 0.5,
                                           standOff + halfDepth + 0.5);
    frame.metresPerPixel = scale;
    return frame;
}

// Where `points` appear from an eye `distance` metres before `centre`: the
// range of their tangents across and up the view.
struct TangentSpan {
    double left = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double top = 0.0;
    double width() const { return right - left; }
    double height() const { return top - bottom; }
};

TangentSpan pointSpan(const ViewLayout& layout, const std::vector<osg::Vec3d>& points, const osg::Vec3d& centre,
                      double distance)
{
    TangentSpan span{1e300, -1e300, 1e300, -1e300};
    for (const osg::Vec3d& point : points) {
        const osg::Vec3d offset = point - centre;
        const double depth = distance + offset * layout.look; // m before the eye
        const double across = (offset * layout.right()) / depth;
        const double upward = (offset * layout.up) / depth;
        span.left = std::min(span.left, across);
        span.right = std::max(span.right, across);
        span.bottom = std::min(span.bottom, upward);
        span.top = std::max(span.top, upward);
    }
    return span;
}

ViewFrame perspectiveFrame(const ViewLayout& layout, const std::vector<osg::Vec3d>& points, double width, double height,
                           const ViewMargins& margins)
{
    osg::BoundingBoxd box;
    for (const osg::Vec3d& point : points) box.expandBy(point);
    const osg::Vec3d centre = box.center();
    const double freeWidth = width - margins.left - margins.right;    // pixels
    const double freeHeight = height - margins.bottom - margins.top;  // pixels
    // The free part of the viewport spans the field of view upward.
    const double tanUp = std::tan(0.5 * kPerspectiveFieldOfView * osg::PI / 180.0);
    const double tanRight = tanUp * freeWidth / freeHeight;
    const double tanPerPixel = 2.0 * tanUp / freeHeight;
    const auto fits = [&](double distance) {
        const TangentSpan span = pointSpan(layout, points, centre, distance);
        return span.width() <= 2.0 * tanRight && span.height() <= 2.0 * tanUp;
    };

    // The nearest eye, beyond every point, from which the points fit into
    // the free part; they draw toward the middle as the eye backs away.
    double reach = 0.0; // m, largest reach of the points toward the eye
    for (const osg::Vec3d& point : points) reach = std::max(reach, -((point - centre) * layout.look));
    double nearDistance = 1.1 * reach + 0.01; // m
    double farDistance = 2.0 * nearDistance;
    for (int doubling = 0; doubling < 60 && !fits(farDistance); ++doubling) farDistance *= 2.0;
    if (fits(nearDistance)) farDistance = nearDistance;
    for (int halving = 0; halving < 50; ++halving) {
        const double middle = 0.5 * (nearDistance + farDistance);
        (fits(middle) ? farDistance : nearDistance) = middle;
    }
    const double distance = farDistance; // m from the eye to the centre

    // The frustum puts the points' span in the middle of the free part.
    const TangentSpan span = pointSpan(layout, points, centre, distance);
    const double middleAcross = 0.5 * (span.left + span.right);
    const double middleUp = 0.5 * (span.bottom + span.top);
    const double zNear = std::max(0.5 * (distance - reach), 0.001 * distance); // m
    const double zFar = 2.0 * distance + 2.0 * reach;                          // m

    ViewFrame frame;
    frame.view = osg::Matrixd::lookAt(centre - layout.look * distance, centre, layout.up);
    frame.projection = osg::Matrixd::frustum((middleAcross - tanRight - margins.left * tanPerPixel) * zNear,
                                             (middleAcross + tanRight + margins.right * tanPerPixel) * zNear,
                                             (middleUp - tanUp - margins.bottom * tanPerPixel) * zNear,
                                             (middleUp + tanUp + margins.top * tanPerPixel) * zNear, zNear, zFar);
    return frame;
}

} // namespace

const std::array<ViewLayout, 4>& snapshotViews()
{
    // The perspective eye stands in the room, above and in front of the walls
    // x = 0 and y = 0, looking into their corner.
    static const osg::Vec3d perspectiveLook = [] {
        osg::Vec3d look(-1.0, -0.7, -0.45);
        look.normalize();
        return look;
    }();
    static const osg::Vec3d perspectiveUp = [] {
        const osg::Vec3d right = perspectiveLook ^ osg::Vec3d(0.0, 0.0, 1.0);
        osg::Vec3d up = right ^ perspectiveLook;
        up.normalize();
        return up;
    }();
    static const std::array<ViewLayout, 4> views = {{
        {ViewKind::Above, {0.0, 0.0, -1.0}, {0.0, 1.0, 0.0}, "From above (x to the right, y up)"},
        {ViewKind::Side, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, "From the side (x to the right, z up)"},
        {ViewKind::Front, {-1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, "From the front (y to the right, z up)"},
        {ViewKind::Perspective, perspectiveLook, perspectiveUp, "Perspective"},
    }};
    return views;
}

osg::BoundingBoxd framedBox(const osg::BoundingBoxd& box)
{
    if (!box.valid()) return osg::BoundingBoxd(0.0, 0.0, 0.0, 1.0, 1.0, 1.0);
    osg::BoundingBoxd grown = box;
    for (int axis = 0; axis < 3; ++axis) {
        const double missing = kMinimumExtent - (box._max[axis] - box._min[axis]);
        if (missing <= 0.0) continue;
        grown._min[axis] -= 0.5 * missing;
        grown._max[axis] += 0.5 * missing;
    }
    return grown;
}

ViewFrame frameOrthographicView(const ViewLayout& layout, const osg::BoundingBoxd& box, int width, int height,
                                const ViewMargins& margins)
{
    const double w = atLeastOnePixelBeyond(width, margins.left + margins.right);
    const double h = atLeastOnePixelBeyond(height, margins.bottom + margins.top);
    return orthographicFrame(layout, framedBox(box), w, h, margins);
}

ViewFrame framePerspectiveView(const ViewLayout& layout, const std::vector<osg::Vec3d>& points, int width, int height,
                               const ViewMargins& margins)
{
    const double w = atLeastOnePixelBeyond(width, margins.left + margins.right);
    const double h = atLeastOnePixelBeyond(height, margins.bottom + margins.top);
    std::vector<osg::Vec3d> framed;
    for (const osg::Vec3d& point : points)
        if (std::isfinite(point.x()) && std::isfinite(point.y()) && std::isfinite(point.z())) framed.push_back(point);
    // The smallest box a view frames, about the middle of the points, so that
    // no point or a single one still spans a view.
    osg::BoundingBoxd box;
    for (const osg::Vec3d& point : framed) box.expandBy(point);
    const osg::Vec3d middle = framedBox(box).center();
    const osg::Vec3d half(0.5 * kMinimumExtent, 0.5 * kMinimumExtent, 0.5 * kMinimumExtent);
    const osg::BoundingBoxd least(middle - half, middle + half);
    for (unsigned corner = 0; corner < 8; ++corner) framed.push_back(least.corner(corner));
    return perspectiveFrame(layout, framed, w, h, margins);
}

} // namespace headless
