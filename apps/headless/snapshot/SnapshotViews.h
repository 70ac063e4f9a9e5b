// The four views of a snapshot and how each frames the scene: three
// orthographic views along the axes and one perspective view.
//
// Units: metres in the scene, pixels on the picture.
#pragma once

#include <osg/BoundingBox>
#include <osg/Matrixd>
#include <osg/Vec3d>

#include <array>
#include <string>
#include <vector>

namespace headless {

enum class ViewKind { Above, Side, Front, Perspective };

struct ViewLayout {
    ViewKind kind;
    osg::Vec3d look;     // unit direction of sight
    osg::Vec3d up;       // unit direction that points up on the picture
    std::string caption; // what the analyst reads in the corner of the view
    bool orthographic() const { return kind != ViewKind::Perspective; }
    // Unit direction that points right on the picture.
    osg::Vec3d right() const { return look ^ up; }
};

// The views in picture order: top left, top right, bottom left, bottom right.
const std::array<ViewLayout, 4>& snapshotViews();

// Room on the picture kept free of the scene for labels and captions, pixels.
struct ViewMargins {
    double left = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double top = 0.0;
};

struct ViewFrame {
    osg::Matrixd view;         // world to eye
    osg::Matrixd projection;   // eye to clip
    double metresPerPixel = 0; // orthographic views; 0 for the perspective view
};

// The camera of the orthographic view `layout` that shows all of `box` in a
// viewport of `width` × `height` pixels, the box centred in what the margins
// leave free. An invalid or flat box is framed as framedBox() grows it; a
// viewport below the margins is treated as one of the margins' size plus one
// pixel.
ViewFrame frameOrthographicView(const ViewLayout& layout, const osg::BoundingBoxd& box, int width, int height,
                                const ViewMargins& margins);

// The camera of the perspective view `layout`, as near as it can stand, that
// sees every one of `points` (m) inside a field of 30 degrees upward across
// what the margins leave free, their span in its middle. Non-finite points
// are left out; a cube of kMinimumExtent about the middle of the points is
// framed with them, so that no point or a single one still gives a view.
ViewFrame framePerspectiveView(const ViewLayout& layout, const std::vector<osg::Vec3d>& points, int width, int height,
                               const ViewMargins& margins);

// Smallest side of the box a view frames, metres.
constexpr double kMinimumExtent = 0.2;

// `box` grown about its centre so that every side is at least
// kMinimumExtent; a unit box at the world origin when `box` is invalid.
osg::BoundingBoxd framedBox(const osg::BoundingBoxd& box);

} // namespace headless
