#include "apps/headless/snapshot/Snapshot.h"

#include "apps/headless/snapshot/OffscreenContext.h"
#include "apps/headless/snapshot/SnapshotDecorations.h"
#include "apps/headless/snapshot/SnapshotViews.h"

#include <osg/BlendFunc>
#include <osg/Camera>
#include <osg/ComputeBoundsVisitor>
#include <osg/Image>
#include <osg/LightSource>
#include <osgDB/WriteFile>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cmath>

namespace headless {
namespace {

constexpr int kTileGap = 4;              // pixels between the views
constexpr float kCaptionSize = 18.0f;    // pixels
constexpr float kLegendSize = 15.0f;     // pixels
constexpr int kStripLineHeight = 20;     // pixels per line of the strip below the views
constexpr int kStripPadding = 20;        // pixels, above and below the strip's lines
constexpr size_t kLegendLineLength = 150; // characters a legend line holds at most
constexpr size_t kMaxDatasetCaptions = 8; // file lines the strip holds at most
constexpr float kCaptionInset = 10.0f;   // pixels from the view's corner
constexpr int kCaptionRenderOrder = 100; // after every view
const ViewMargins kOrthographicMargins{70.0, 24.0, 56.0, 64.0};
const ViewMargins kPerspectiveMargins{10.0, 10.0, 10.0, 36.0};

struct Tile {
    int x = 0; // pixels from the left
    int y = 0; // pixels from the bottom
    int width = 0;
    int height = 0;
};

// The view `index` (0 to 3, top left to bottom right) of the picture, above
// a strip of `stripHeight` pixels.
Tile tileOf(int index, int stripHeight)
{
    const int column = index % 2;
    const int rowFromTop = index / 2;
    const int viewsHeight = kSnapshotHeight - stripHeight;
    Tile tile;
    tile.x = column * (kSnapshotWidth / 2) + kTileGap / 2;
    tile.y = stripHeight + (1 - rowFromTop) * (viewsHeight / 2) + kTileGap / 2;
    tile.width = kSnapshotWidth / 2 - kTileGap;
    tile.height = viewsHeight / 2 - kTileGap;
    return tile;
}

bool isFinite(const osg::Vec3d& p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

// The box around everything the views show: the host's scene (when its
// bounds are finite), the stains and the true sources. Invalid when there is
// nothing.
osg::BoundingBoxd contentBounds(const SnapshotContent& content)
{
    osg::BoundingBoxd box;
    if (content.objects) {
        osg::ComputeBoundsVisitor bounds;
        content.objects->accept(bounds);
        const osg::BoundingBox& scene = bounds.getBoundingBox();
        if (scene.valid() && isFinite(scene._min) && isFinite(scene._max)) {
            box.expandBy(osg::Vec3d(scene._min));
            box.expandBy(osg::Vec3d(scene._max));
        }
    }
    for (const osg::Vec3f& stain : content.stains)
        if (isFinite(stain)) box.expandBy(osg::Vec3d(stain));
    for (const osg::Vec3d& source : content.trueSources)
        if (isFinite(source)) box.expandBy(source);
    return box;
}

// Reads the whole picture once the last camera has drawn.
class PictureCapture : public osg::Camera::DrawCallback {
public:
    PictureCapture() : image_(new osg::Image) {}
    void operator()(osg::RenderInfo&) const override
    {
        image_->readPixels(0, 0, kSnapshotWidth, kSnapshotHeight, GL_RGB, GL_UNSIGNED_BYTE);
        captured_ = true;
    }
    bool captured() const { return captured_; }
    osg::Image* image() const { return image_.get(); }

private:
    osg::ref_ptr<osg::Image> image_;
    mutable bool captured_ = false;
};

// A light that shines from the eye, so that the origin sphere is shaded in
// every view alike.
osg::ref_ptr<osg::LightSource> headLight(osg::StateSet& cameraState)
{
    osg::ref_ptr<osg::Light> light = new osg::Light(0);
    light->setPosition(osg::Vec4(0.0f, 0.0f, 1.0f, 0.0f)); // eye space, direction toward the viewer
    light->setAmbient(osg::Vec4(0.3f, 0.3f, 0.3f, 1.0f));
    light->setDiffuse(osg::Vec4(0.9f, 0.9f, 0.9f, 1.0f));
    light->setSpecular(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    osg::ref_ptr<osg::LightSource> source = new osg::LightSource;
    source->setLight(light.get());
    source->setReferenceFrame(osg::LightSource::ABSOLUTE_RF);
    source->setStateSetModes(cameraState, osg::StateAttribute::ON);
    return source;
}

// The camera of one view: its part of the picture, cleared to the
// background, the host's scene and the decorations seen through `frame`.
osg::ref_ptr<osg::Camera> viewCamera(const Tile& tile, const ViewFrame& frame, int order)
{
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    camera->setRenderOrder(osg::Camera::POST_RENDER, order);
    camera->setViewport(tile.x, tile.y, tile.width, tile.height);
    camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera->setClearColor(snapshotcolors::kBackground);
    camera->setViewMatrix(frame.view);
    camera->setProjectionMatrix(frame.projection);
    camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    // Every stain and line counts, however small it appears.
    camera->setCullingMode(camera->getCullingMode() & ~osg::CullSettings::SMALL_FEATURE_CULLING);
    osg::StateSet* state = camera->getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::ON);
    // The translucent origin marker turns blending on and relies on this blend.
    state->setAttribute(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    camera->addChild(headLight(*state).get());
    return camera;
}

// The camera that writes the captions over all views in pixel coordinates
// and reads the finished picture.
osg::ref_ptr<osg::Camera> captionCamera(osg::Camera::DrawCallback* capture)
{
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    camera->setRenderOrder(osg::Camera::POST_RENDER, kCaptionRenderOrder);
    camera->setViewport(0, 0, kSnapshotWidth, kSnapshotHeight);
    camera->setClearMask(0);
    camera->setProjectionMatrix(osg::Matrixd::ortho2D(0.0, kSnapshotWidth, 0.0, kSnapshotHeight));
    camera->setViewMatrix(osg::Matrixd::identity());
    camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    osg::StateSet* state = camera->getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    camera->setFinalDrawCallback(capture);
    return camera;
}

// What the perspective view must show: the corners of the scene's box and
// the floor grid with its labels.
std::vector<osg::Vec3d> perspectiveReach(const ViewLayout& layout, const osg::BoundingBoxd& box,
                                         const osg::BoundingBoxd& grid, double step)
{
    std::vector<osg::Vec3d> points = groundGridReach(layout, grid, step);
    for (unsigned corner = 0; corner < 8; ++corner) points.push_back(box.corner(corner));
    return points;
}

std::string stepCaption(const ViewLayout& layout, double step)
{
    return layout.caption + ", grid " + gridLabel(step, step) + " m";
}

// The whole snapshot scene: four view cameras around the host's scene and
// the caption camera on top.
osg::ref_ptr<osg::Group> snapshotScene(const SnapshotContent& content, osg::Camera::DrawCallback* capture)
{
    const osg::BoundingBoxd box = framedBox(contentBounds(content));
    const double step = gridStep(std::max({box.xMax() - box.xMin(), box.yMax() - box.yMin(), box.zMax() - box.zMin()}));
    const osg::BoundingBoxd grid = gridBox(box, step);

    osg::ref_ptr<osgText::Font> font = snapshotFont();
    osg::ref_ptr<osg::Group> markers = new osg::Group;
    markers->addChild(colouredPaths(content.originPaths).get());
    markers->addChild(stainDots(content.stains, content.stainColours).get());
    markers->addChild(regionOutlines(content.regions).get());
    markers->addChild(sourceCrosses(content.trueSources, 0.2 * step).get());
    for (const SnapshotDataset& dataset : content.datasets)
        for (size_t e = 0; e < dataset.estimates.size(); ++e)
            markers->addChild(centreMarks({dataset.estimates[e].centre}, dataset.estimates[e].colour, static_cast<int>(e)).get());

    // The strip below the views: a line per file, then the legend.
    std::vector<std::string> strip = datasetCaptions(content, kMaxDatasetCaptions);
    for (const std::string& line : legendLines(content, kLegendLineLength)) strip.push_back(line);
    const int stripHeight = kStripPadding + kStripLineHeight * static_cast<int>(std::max<size_t>(strip.size(), 1));

    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Camera> captions = captionCamera(capture);
    for (int k = 0; k < 4; ++k) {
        const ViewLayout& layout = snapshotViews()[k];
        const Tile tile = tileOf(k, stripHeight);
        const ViewFrame frame =
            layout.orthographic()
                ? frameOrthographicView(layout, grid, tile.width, tile.height, kOrthographicMargins)
                : framePerspectiveView(layout, perspectiveReach(layout, box, grid, step), tile.width, tile.height,
                                       kPerspectiveMargins);
        osg::ref_ptr<osg::Camera> camera = viewCamera(tile, frame, k);
        if (content.objects) camera->addChild(content.objects.get());
        camera->addChild(markers.get());
        camera->addChild(layout.orthographic() ? orthographicGrid(layout, grid, step, frame.metresPerPixel, font.get()).get()
                                             : groundGrid(layout, grid, step, font.get()).get());
        root->addChild(camera.get());

        const osg::Vec3f corner(tile.x + kCaptionInset, tile.y + tile.height - kCaptionInset, 0.0f);
        captions->addChild(captionText(stepCaption(layout, step), corner, kCaptionSize, font.get()).get());
    }
    for (size_t k = 0; k < strip.size(); ++k) {
        const float top = static_cast<float>(stripHeight - kStripPadding / 2 - static_cast<int>(k) * kStripLineHeight);
        captions->addChild(captionText(strip[k], osg::Vec3f(kCaptionInset, top, 0.0f), kLegendSize, font.get()).get());
    }
    root->addChild(captions.get());
    return root;
}

} // namespace

bool writeSnapshot(const std::string& path, const SnapshotContent& content, std::string& error)
{
    OffscreenContext context;
    if (!context.create(kSnapshotWidth, kSnapshotHeight, error)) return false;

    osg::ref_ptr<PictureCapture> capture = new PictureCapture;
    {
        // The viewer lets go of its GL objects while the context is current.
        osgViewer::Viewer viewer;
        viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
        viewer.setUpViewerAsEmbeddedInWindow(0, 0, kSnapshotWidth, kSnapshotHeight);
        viewer.setLightingMode(osg::View::NO_LIGHT);
        viewer.getCamera()->setClearColor(snapshotcolors::kFrame);
        viewer.setSceneData(snapshotScene(content, capture.get()).get());
        viewer.realize();
        viewer.frame();
    }
    if (!capture->captured()) {
        error = "the views were not rendered";
        return false;
    }
    if (!osgDB::writeImageFile(*capture->image(), path)) {
        error = "cannot write the picture (a missing directory, or no image writer for its ending)";
        return false;
    }
    return true;
}

} // namespace headless
