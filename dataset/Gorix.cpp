// A dataset's construction and destruction: its panel, its reader, its side
// split and its origin marker.
#include "dataset/Gorix.h"

#include "dataset/Drop.h"
#include "dataset/PanelLayout.h"
#include "io/StainFormat.h"
#include "plugin/GorixPlugin.h"

#include <osg/Material>
#include <osg/Math>

#include <cmath>
#include <cstdio>

namespace {

// Builds the controls of one panel: each a child of the tab, placed at its
// cell of the panel, owned by the dataset's control set, with the calls of its
// kind in the order the tab is given them.
struct PanelBuilder {
    // A reference, so the const methods below can still hand each new control to the dataset's
    // set, which keeps owning it after the builder is gone.
    ControlSet& controls;
    velmora::mvTUIListener* listener;
    int parent;     // the tab's ID
    int panelIndex; // the block of rows

    int rowOf(panel::Cell cell) const { return panel::rowOf(panelIndex, cell); }

    velmora::mvTUIFloatSlider* slider(const char* name, panel::Cell cell, float value, float minimum,
                                      float maximum) const
    {
        auto* slider = controls.own(new velmora::mvTUIFloatSlider(name, parent, true));
        slider->setEventListener(listener);
        // The value goes in ahead of its limits, so callers pass one that already lies within
        // them, such as 6 for a range of 1 to 22.
        slider->setValue(value);
        slider->setMin(minimum);
        slider->setMax(maximum);
        slider->setPos(cell.column, rowOf(cell));
        return slider;
    }

    // Labels get no listener, as they only show text.
    velmora::mvTUILabel* label(const std::string& name, panel::Cell cell) const
    {
        auto* label = controls.own(new velmora::mvTUILabel(name, parent));
        label->setPos(cell.column, rowOf(cell));
        return label;
    }

    // An edit field made with the default 0, then given its value.
    velmora::mvTUIEditFloatField* edit(const char* name, panel::Cell cell, float value) const
    {
        auto* edit = controls.own(new velmora::mvTUIEditFloatField(name, parent, 0.0f));
        edit->setPos(cell.column, rowOf(cell));
        edit->setValue(value);
        // Attached last, so the field has no listener while it is given its starting value.
        edit->setEventListener(listener);
        return edit;
    }

    velmora::mvTUIColorButton* colorButton(const char* name, panel::Cell cell, const osg::Vec4f& color) const
    {
        auto* button = controls.own(new velmora::mvTUIColorButton(name, parent));
        button->setColor(color.r(), color.g(), color.b(), color.a());
        button->setPos(cell.column, rowOf(cell));
        button->setEventListener(listener);
        return button;
    }

    velmora::mvTUIButton* button(const char* name, panel::Cell cell) const
    {
        auto* button = controls.own(new velmora::mvTUIButton(name, parent));
        button->setPos(cell.column, rowOf(cell));
        button->setEventListener(listener);
        return button;
    }
};

// Azimuth (radians) of a drop's horizontal flight direction.
float azimuthOf(const Drop& drop) { return std::atan2(drop.velocity.y(), drop.velocity.x()); }

// Measured stains with a direction angle from 0 to π (inclusive) form the upper side.
bool directionAngleOnUpperSide(double directionAngle) { return !(directionAngle < 0.0 || directionAngle > osg::PI); }

} // namespace

// The order matters: the drops that the reader creates take their settings from the panel and add
// their geodes to `datasetGroup`, so both exist before readFile(). The sides are split once the
// drops are there, and the marker is built before computeOrigin(), which moves it when an estimate
// succeeds.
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
    // The named control pointers, such as `velocitySlider`, refer to controls of this set, so
    // nothing below may read one.
    panelControls_.deleteAll();

    for (Drop* drop : drops) {
        // Gives up only the drop's own reference; the geode lives on as a child of `datasetGroup`
        // until the group goes.
        drop->geode = nullptr;
        delete drop;
    }
    drops.clear();

    // getParent(0) needs at least one parent, and a parent destroyed earlier has already taken
    // itself off the list. `datasetGroup` still holds a reference here, so removeChild() cannot
    // free the group in the middle of the call.
    if (datasetGroup->getNumParents() > 0) datasetGroup->getParent(0)->removeChild(datasetGroup.get());
    datasetGroup = nullptr;
    upperHalfDrops.clear();
    lowerHalfDrops.clear();
}

void Gorix::createPanel(const std::string& fileName)
{
    GorixPlugin& plugin = *GorixPlugin::plugin;
    // Set before the builder is made, because the builder copies the index and derives every
    // control's row from it.
    panelIndex = plugin.lowestFreePanelIndex();
    const PanelBuilder build{panelControls_, this, plugin.tab->getID(), panelIndex};

    velocitySlider = build.slider("velocity", panel::kVelocitySlider, 6.0f, 1.0f, 22.0f);
    velocityLabel = build.label("velocity", panel::kVelocityLabel);
    originVelocityLabel = build.label("originVelocity", panel::kOriginVelocityLabel);
    // This range is only a start: updateOriginVelocityRange() derives a new one from
    // `velocitySlider` and the drops' offsets.
    originVelocitySlider = build.slider("originVelocity", panel::kOriginVelocitySlider, 6.0f, 1.0f, 20.0f);
    rhoLabel = build.label("rho", panel::kRhoLabel);
    rhoEdit = build.edit("rhoEdit", panel::kRhoEdit, 1055.0f);
    viscosityLabel = build.label("viscosity", panel::kViscosityLabel);
    viscosityEdit = build.edit("viscosityEdit", panel::kViscosityEdit, 0.005f);
    surfaceTensionLabel = build.label("surface tension", panel::kSurfaceTensionLabel);
    surfaceTensionEdit = build.edit("surfaceTensionEdit", panel::kSurfaceTensionEdit, 0.06f);
    lengthSlider = build.slider("length", panel::kLengthSlider, 2.0f, 0.1f, 5.0f);
    lengthLabel = build.label("length:", panel::kLengthLabel);
    lineColorLabel = build.label("line color", panel::kLineColorLabel);
    lineColorButton = build.colorButton("lineColor", panel::kLineColorButton, osg::Vec4f(1.0f, 0.9f, 1.0f, 1.0f));
    originLabel = build.label("origin:", panel::kOriginLabel);
    fileNameLabel = build.label(fileName, panel::kFileNameLabel);
    minErrorButton = build.button("minError", panel::kMinErrorButton);
}

void Gorix::readFile(const std::string& fileName)
{
    stain::Format format;
    // `format` has no value when the name is not recognised, so it must not be read then. The
    // dataset stays without drops and construction goes on.
    if (!stain::formatOfFileName(fileName, format)) return;
    switch (format) {
    case stain::Format::Nfi: loadNFI(fileName); return;
    case stain::Format::Nfix: loadNFIX(fileName); return;
    case stain::Format::Dxf: loadDXF(fileName); return;
    }
}

// Measured drops are sorted by direction angle, the others by whether their azimuth reaches the
// middle of the range those others span. Azimuths of 0.2, 0.6 and 1.4 give a middle of 0.8, so
// only the last goes to the upper side. A single unmeasured drop equals its own middle and goes to
// the upper side too.
void Gorix::splitSides()
{
    // Both seeds lie far outside the range of atan2 (-π to π), so the first azimuth replaces them.
    // With no unmeasured drop they stay and give a middle of 0, which is then never compared.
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
        // The negated test puts a drop exactly on the middle, or one whose azimuth is not a
        // number, on the upper side, so every drop lands on exactly one side.
        const bool upper = drop->measured ? directionAngleOnUpperSide(drop->directionAngle) : !(middle > azimuthOf(*drop));
        (upper ? upperHalfDrops : lowerHalfDrops).push_back(drop);
    }
}

void Gorix::buildOriginMarker()
{
    // The sphere stays centred on zero in its own coordinates; `originTransform` above it is what
    // places the marker. The plain pointers kept here stay valid through the chain of references
    // from `datasetGroup` down to the shape.
    originSphere = new osg::Sphere(osg::Vec3f(0.0f, 0.0f, 0.0f), 0.1f);
    originDrawable = new osg::ShapeDrawable(originSphere);
    originGeode = new osg::Geode;
    originGeode->addDrawable(originDrawable);

    osg::StateSet* markerState = originGeode->getOrCreateStateSet();
    osg::ref_ptr<osg::Material> markerMaterial = new osg::Material;
    markerMaterial->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4f(1.0f, 0.0f, 0.0f, 1.0f));
    // Must follow setDiffuse(), whose alpha of 1 would otherwise replace the 0.3 and make the
    // marker opaque.
    markerMaterial->setAlpha(osg::Material::FRONT_AND_BACK, 0.3f);
    markerState->setAttributeAndModes(markerMaterial.get(), osg::StateAttribute::OVERRIDE);
    markerState->setMode(GL_BLEND, osg::StateAttribute::ON);
    // Drawn after the opaque geometry, so that the trajectories inside the sphere show through it
    // when it is blended.
    markerState->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    markerState->setNestRenderBins(false);

    originTransform = new osg::MatrixTransform;
    originTransform->addChild(originGeode);
    // As a child of the dataset's group, the marker leaves the scene together with the
    // trajectories.
    datasetGroup->addChild(originTransform);
}
