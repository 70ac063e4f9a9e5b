#include "dataset/OriginFitView.h"

#include <osg/CullFace>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/Material>
#include <osg/ShapeDrawable>

#include <algorithm>

namespace {

constexpr int kFitEllipsoidRenderBin = 11; // after the transparent bin (10) of the origin sphere

osg::ref_ptr<osg::Geode> sphereGeode(float radius, const osg::Vec4f& color, bool translucent)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(new osg::ShapeDrawable(new osg::Sphere(osg::Vec3f(0.0f, 0.0f, 0.0f), radius)));
    osg::StateSet* state = geode->getOrCreateStateSet();
    osg::ref_ptr<osg::Material> material = new osg::Material;
    material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4f(color.r(), color.g(), color.b(), 1.0f));
    material->setAmbient(osg::Material::FRONT_AND_BACK, osg::Vec4f(color.r(), color.g(), color.b(), 1.0f) * 0.4f);
    material->setAlpha(osg::Material::FRONT_AND_BACK, color.a());
    state->setAttributeAndModes(material.get(), osg::StateAttribute::OVERRIDE);
    // The ellipsoid is a scaled unit sphere: its normals need rescaling.
    state->setMode(GL_NORMALIZE, osg::StateAttribute::ON);
    state->setNestRenderBins(false);
    if (translucent) {
        state->setMode(GL_BLEND, osg::StateAttribute::ON);
        state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
        // Drawn after the translucent origin sphere, which it mostly lies
        // within, without the depth test (and writing no depth) so that the
        // sphere does not hide it; its front faces only, blended once.
        state->setRenderBinDetails(kFitEllipsoidRenderBin, "DepthSortedBin");
        state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
        state->setAttributeAndModes(new osg::Depth(osg::Depth::LESS, 0.0, 1.0, false));
        state->setAttributeAndModes(new osg::CullFace(osg::CullFace::BACK));
    } else {
        state->setRenderingHint(osg::StateSet::OPAQUE_BIN);
    }
    return geode;
}

// The placement of a unit sphere on the ellipsoid: scaled by the semi-axes,
// turned onto the axes, moved to the point (row vectors, as the scene graph
// multiplies them).
osg::Matrixd ellipsoidMatrix(const originfit::OriginFitResult& fit)
{
    osg::Matrixd turn;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) turn(i, j) = fit.axes[i][j];
        turn(i, 3) = 0.0;
        turn(3, i) = 0.0;
    }
    turn(3, 3) = 1.0;
    // A region too thin to scale by keeps a trace of a micrometre.
    const auto axis = [&](int k) { return std::max(fit.semiAxes[k], 1e-6); };
    return osg::Matrixd::scale(axis(0), axis(1), axis(2)) * turn * osg::Matrixd::translate(fit.position);
}

} // namespace

void buildOriginFitView(OriginFitView& view, ControlSet& controls, int parent, int column, int row, osg::Group& group,
                        osg::Node* before)
{
    view.label = controls.own(new velmora::mvTUILabel("fit:", parent));
    view.label->setPos(column, row);

    view.marker = new osg::Group;
    view.marker->setName("Gorix_Fit");
    view.ellipsoid = new osg::MatrixTransform;
    view.ellipsoid->addChild(sphereGeode(1.0f, kFitEllipsoidColor, true).get());
    view.centre = new osg::MatrixTransform;
    view.centre->addChild(sphereGeode(kFitCentreRadius, kFitCentreColor, false).get());
    view.marker->addChild(view.ellipsoid);
    view.marker->addChild(view.centre);
    view.marker->setNodeMask(0);

    const unsigned index = before ? group.getChildIndex(before) : group.getNumChildren();
    if (index < group.getNumChildren())
        group.insertChild(index, view.marker.get());
    else
        group.addChild(view.marker.get());
}

void showOriginFit(OriginFitView& view)
{
    const originfit::OriginFitResult& fit = view.result;
    if (view.label) view.label->setLabel(originFitLabelText(fit).c_str());
    if (!view.marker) return;
    if (!fit.fitted) {
        view.marker->setNodeMask(0);
        return;
    }
    view.ellipsoid->setMatrix(ellipsoidMatrix(fit));
    view.centre->setMatrix(osg::Matrixd::translate(fit.position));
    view.marker->setNodeMask(~0u);
    view.marker->dirtyBound();
}
