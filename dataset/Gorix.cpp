// A dataset's construction and destruction: its panel, its reader, its side
// split and its origin marker.
#include "dataset/Gorix.h"

#include "dataset/Drop.h"
#include "io/StainFormat.h"
#include "plugin/GorixPlugin.h"

#include <osg/Material>
#include <osg/Math>

#include <cmath>
#include <cstdio>

namespace {

velmora::mvTUIFloatSlider* makeSlider(const char* name, int parent, velmora::mvTUIListener* listener, float value,
                                      float minimum, float maximum, int column, int row)
{
    auto* slider = new velmora::mvTUIFloatSlider(name, parent, true);
    slider->setEventListener(listener);
    slider->setValue(value);
    slider->setMin(minimum);
    slider->setMax(maximum);
    slider->setPos(column, row);
    return slider;
}

velmora::mvTUILabel* makeLabel(const std::string& name, int parent, int column, int row)
{
    auto* label = new velmora::mvTUILabel(name, parent);
    label->setPos(column, row);
    return label;
}

velmora::mvTUIEditFloatField* makeEdit(const char* name, int parent, velmora::mvTUIListener* listener, float value,
                                       int column, int row)
{
    auto* edit = new velmora::mvTUIEditFloatField(name, parent, 0.0f);
    edit->setPos(column, row);
    edit->setValue(value);
    edit->setEventListener(listener);
    return edit;
}

// Azimuth (radians) of a drop's horizontal flight direction.
float azimuthOf(const Drop& drop) { return std::atan2(drop.velocity.y(), drop.velocity.x()); }

// Measured stains with a direction angle from 0 to π (inclusive) form the upper side.
bool directionAngleOnUpperSide(double directionAngle) { return !(directionAngle < 0.0 || directionAngle > osg::PI); }

} // namespace

Gorix::Gorix(std::string fileName, osg::Group* parent) : velmora::mvTUIListener()
{
    origin.set(0.0f, 0.0f, 0.0f);
    floorHeight = 0.0f;
    std::fprintf(stderr, "Gorix::Gorix\n");

    createPanel(fileName);
    datasetGroup = new osg::Group;
    datasetGroup->setName("Gorix_Trajectories");
    readFile(fileName);

    osg::Group* attachTo = parent ? parent : velmora::sylk->getObjectsRoot();
    attachTo->addChild(datasetGroup.get());

    splitSides();
    buildOriginMarker();
    computeOrigin();
    fitOrigin();
}

Gorix::~Gorix()
{
    delete velocitySlider;
    delete velocityLabel;
    delete originVelocityLabel;
    delete originVelocitySlider;
    delete rhoLabel;
    delete rhoEdit;
    delete viscosityLabel;
    delete viscosityEdit;
    delete surfaceTensionLabel;
    delete surfaceTensionEdit;
    delete lengthSlider;
    delete lengthLabel;
    delete lineColorLabel;
    delete lineColorButton;
    delete originLabel;
    delete fileNameLabel;
    delete minErrorButton;

    for (Drop* drop : drops) {
        drop->geode = nullptr;
        delete drop;
    }
    drops.clear();

    if (datasetGroup->getNumParents() > 0) datasetGroup->getParent(0)->removeChild(datasetGroup.get());
    datasetGroup = nullptr;
    upperHalfDrops.clear();
    lowerHalfDrops.clear();
}

void Gorix::createPanel(const std::string& fileName)
{
    GorixPlugin& plugin = *GorixPlugin::plugin;
    panelIndex = plugin.lowestFreePanelIndex();
    const int parent = plugin.tab->getID();
    const int speedRow = 5 * panelIndex + 1;
    const int lengthRow = speedRow + 1;
    const int fluidRow = speedRow + 2;
    const int colorRow = speedRow + 3;
    const int buttonRow = speedRow + 4;

    velocitySlider = makeSlider("velocity", parent, this, 6.0f, 1.0f, 22.0f, 1, speedRow);
    velocityLabel = makeLabel("velocity", parent, 0, speedRow);
    originVelocityLabel = makeLabel("originVelocity", parent, 3, speedRow);
    originVelocitySlider = makeSlider("originVelocity", parent, this, 6.0f, 1.0f, 20.0f, 4, speedRow);
    rhoLabel = makeLabel("rho", parent, 0, fluidRow);
    rhoEdit = makeEdit("rhoEdit", parent, this, 1055.0f, 1, fluidRow);
    viscosityLabel = makeLabel("viscosity", parent, 2, fluidRow);
    viscosityEdit = makeEdit("viscosityEdit", parent, this, 0.005f, 3, fluidRow);
    surfaceTensionLabel = makeLabel("surface tension", parent, 4, fluidRow);
    surfaceTensionEdit = makeEdit("surfaceTensionEdit", parent, this, 0.06f, 5, fluidRow);
    lengthSlider = makeSlider("length", parent, this, 2.0f, 0.1f, 5.0f, 1, lengthRow);
    lengthLabel = makeLabel("length:", parent, 0, lengthRow);
    lineColorLabel = makeLabel("line color", parent, 0, colorRow);

    lineColorButton = new velmora::mvTUIColorButton("lineColor", parent);
    lineColorButton->setColor(1.0f, 0.9f, 1.0f, 1.0f);
    lineColorButton->setPos(1, colorRow);
    lineColorButton->setEventListener(this);

    originLabel = makeLabel("origin:", parent, 2, colorRow);
    fileNameLabel = makeLabel(fileName, parent, 3, lengthRow);

    minErrorButton = new velmora::mvTUIButton("minError", parent);
    minErrorButton->setPos(0, buttonRow);
    minErrorButton->setEventListener(this);
}

void Gorix::readFile(const std::string& fileName)
{
    stain::Format format;
    if (!stain::formatOfFileName(fileName, format)) return;
    switch (format) {
    case stain::Format::Nfi: loadNFI(fileName); return;
    case stain::Format::Nfix: loadNFIX(fileName); return;
    case stain::Format::Dxf: loadDXF(fileName); return;
    }
}

void Gorix::splitSides()
{
    float smallest = 1000.0f;
    float largest = -1000.0f;
    for (const Drop* drop : drops) {
        if (drop->measured) continue;
        const float azimuth = azimuthOf(*drop);
        if (azimuth < smallest) smallest = azimuth;
        if (azimuth > largest) largest = azimuth;
    }
    const float middle =
        static_cast<float>(static_cast<double>(largest - smallest) * 0.5 + static_cast<double>(smallest));

    for (Drop* drop : drops) {
        const bool upper = drop->measured ? directionAngleOnUpperSide(drop->directionAngle) : !(middle > azimuthOf(*drop));
        (upper ? upperHalfDrops : lowerHalfDrops).push_back(drop);
    }
}

void Gorix::buildOriginMarker()
{
    originSphere = new osg::Sphere(osg::Vec3f(0.0f, 0.0f, 0.0f), 0.1f);
    originDrawable = new osg::ShapeDrawable(originSphere);
    originGeode = new osg::Geode;
    originGeode->addDrawable(originDrawable);

    osg::StateSet* markerState = originGeode->getOrCreateStateSet();
    osg::ref_ptr<osg::Material> markerMaterial = new osg::Material;
    markerMaterial->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4f(1.0f, 0.0f, 0.0f, 1.0f));
    markerMaterial->setAlpha(osg::Material::FRONT_AND_BACK, 0.3f);
    markerState->setAttributeAndModes(markerMaterial.get(), osg::StateAttribute::OVERRIDE);
    markerState->setMode(GL_BLEND, osg::StateAttribute::ON);
    markerState->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    markerState->setNestRenderBins(false);

    originTransform = new osg::MatrixTransform;
    originTransform->addChild(originGeode);
    datasetGroup->addChild(originTransform);
}
