// A drop's construction, its line geometry and its material.
#include "dataset/Drop.h"

#include "dataset/Gorix.h"

#include <osg/LineWidth>

namespace {

osg::Vec4f lineColorOf(const Gorix& dataset)
{
    const velmora::mvTUIColorButton& button = *dataset.lineColorButton;
    return osg::Vec4f(button.getRed(), button.getGreen(), button.getBlue(), button.getAlpha());
}

} // namespace

Drop::Drop(Gorix* owner)
{
    position.set(0.0f, 0.0f, 0.0f);
    velocity.set(0.0f, 0.0f, 0.0f);
    offsetPending = true;
    dataset = owner;
    recordVelocities = true;

    geode = new osg::Geode;
    dataset->datasetGroup->addChild(geode.get());
    dataset->drops.push_back(this);

    measured = false;
    diameter = 0.0;
    stainWidth = 0.0;

    materialRef_ = new osg::Material;
    material = materialRef_.get();
    material->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
    const osg::Vec4f grey(0.9f, 0.9f, 0.9f, 1.0f);
    material->setAmbient(osg::Material::FRONT_AND_BACK, grey);
    material->setDiffuse(osg::Material::FRONT_AND_BACK, grey);
    material->setSpecular(osg::Material::FRONT_AND_BACK, grey);
    material->setEmission(osg::Material::FRONT_AND_BACK, osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
    const osg::Vec4f lineColor = lineColorOf(*dataset);
    material->setDiffuse(osg::Material::FRONT_AND_BACK, lineColor);
    material->setEmission(osg::Material::FRONT_AND_BACK, lineColor);
    material->setShininess(osg::Material::FRONT_AND_BACK, 16.0f);

    osg::ref_ptr<osg::LineWidth> lineWidth = new osg::LineWidth(1.0f);
    lineWidth->setWidth(2.0f);

    stateSetRef_ = new osg::StateSet;
    stateSet = stateSetRef_.get();
    stateSet->setAttributeAndModes(material, osg::StateAttribute::ON);
    stateSet->setAttributeAndModes(lineWidth.get(), osg::StateAttribute::ON);
    stateSet->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    stateSet->setMode(GL_BLEND, osg::StateAttribute::OFF);
    stateSet->setRenderingHint(osg::StateSet::OPAQUE_BIN);
    stateSet->setNestRenderBins(false);
}

Drop::~Drop()
{
    geode = nullptr;
}

void Drop::buildGeometry()
{
    geometryRef_ = new osg::Geometry;
    geometry = geometryRef_.get();
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(false);

    pointsRef_ = new osg::Vec3Array;
    points = pointsRef_.get();
    pointVelocitiesRef_ = new osg::Vec3Array;
    pointVelocities = pointVelocitiesRef_.get();
    pointColorsRef_ = new osg::Vec4Array;
    pointColors = pointColorsRef_.get();
    drawArraysRef_ = new osg::DrawArrays(GL_LINE_STRIP, 0, 2);
    drawArrays = drawArraysRef_.get();

    updateTrajectory();

    geometry->addPrimitiveSet(drawArrays);
    geometry->setStateSet(stateSet);
    if (geode->getNumDrawables() > 0) geode->removeDrawables(0, 1);
    geode->addDrawable(geometry);
}

void Drop::attachArrays()
{
    geometry->setVertexArray(points);
    geometry->setColorArray(pointColors, osg::Array::BIND_UNDEFINED);
    geometry->setColorBinding(osg::Geometry::BIND_PER_VERTEX);
}
