// Built into the applications that read the plug-in, not into the module:
// the plug-in's objects live in the module, and the view reads only their
// public members, so nothing of the module's code is linked twice.
#include "plugin/PluginView.h"

#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "dataset/PanelLayout.h"
#include "plugin/GorixPlugin.h"

#include <osg/Material>

namespace pluginview {

// Each accessor reads the drop's member at call time, so calling again after a new estimate gives
// the new value. The vectors are returned by reference; copy one to keep the value of a moment.
int DropView::fileLine() const { return drop_->fileLine; }
const osg::Vec3f& DropView::position() const { return drop_->position; }
const osg::Vec3f& DropView::velocity() const { return drop_->velocity; }
bool DropView::measured() const { return drop_->measured; }
bool DropView::hasStainSize() const { return drop_->hasStainSize(); }
double DropView::impactSpeed() const { return drop_->impactSpeed; }
double DropView::impactAngle() const { return drop_->impactAngle; }
double DropView::directionAngle() const { return drop_->directionAngle; }
double DropView::diameter() const { return drop_->diameter; }
double DropView::surfaceTension() const { return drop_->surfaceTension; }
int DropView::pairsMet() const { return drop_->pairsMet; }
// Both arrays come back as raw pointers that take no reference count, so they last only as long as
// something else holds them. Check for null before walking them.
const osg::Vec3Array* DropView::points() const { return drop_->points; }
const osg::Vec4Array* DropView::pointColors() const { return drop_->pointColors; }

// getName() gives the text the label was constructed with, which setLabel() never changes, while
// originLabel() below reads the shown text and so follows each setLabel().
std::string DatasetView::file() const { return dataset_->fileNameLabel->getName(); }
// The range keeps the list's address and length as they are now. If the dataset's list grows or is
// refilled, take a new range, because the old one may point at released storage.
DropRange DatasetView::drops() const { return DropRange(dataset_->drops.data(), dataset_->drops.size()); }
const std::string& DatasetView::originLabel() const { return dataset_->originLabel->getLabel(); }

bool DatasetView::hasEstimate() const { return dataset_->hasEstimate; }
bool DatasetView::estimateCurrent() const { return dataset_->estimateCurrent; }
const osg::Vec3f& DatasetView::origin() const { return dataset_->origin; }
double DatasetView::standardDeviation() const { return dataset_->standardDeviation; }

bool DatasetView::hasOriginMarker() const { return dataset_->originTransform && dataset_->originSphere; }
// Centre and radius dereference the marker's nodes without a check, so call them only after
// hasOriginMarker() returned true.
osg::Vec3d DatasetView::originMarkerCentre() const { return dataset_->originTransform->getMatrix().getTrans(); }
double DatasetView::originMarkerRadius() const { return dataset_->originSphere->getRadius(); }

// Looks the colour up step by step, from geode to state set to material, and a gap at any step
// leads to the fallback colour instead of a null dereference.
osg::Vec4f DatasetView::originMarkerColour() const
{
    const osg::StateSet* state = dataset_->originGeode ? dataset_->originGeode->getStateSet() : nullptr;
    const auto* material =
        state ? dynamic_cast<const osg::Material*>(state->getAttribute(osg::StateAttribute::MATERIAL)) : nullptr;
    return material ? material->getDiffuse(osg::Material::FRONT) : osg::Vec4f(1.0f, 0.0f, 0.0f, 0.3f);
}

const originfit::OriginFitResult& DatasetView::fit() const { return dataset_->fit.result; }
const originfit::OriginMixtureResult& DatasetView::origins() const { return dataset_->origins; }

int DatasetView::firstPanelRow() const { return panel::firstRow(dataset_->panelIndex); }
int DatasetView::lastPanelRow() const { return panel::lastRow(dataset_->panelIndex); }
const velmora::mvTUIElement* DatasetView::speedSlider() const { return dataset_->velocitySlider; }
// The slider does not clamp user input, so this value can lie outside its minimum and maximum. Ask
// speedSliderCarriesKappa() before giving it a unit.
float DatasetView::speedSliderValue() const { return dataset_->velocitySlider->getValue(); }
bool DatasetView::speedSliderCarriesKappa() const { return dataset_->velocitySliderCarriesKappa; }
float DatasetView::lengthSliderValue() const { return dataset_->lengthSlider->getValue(); }

std::optional<PluginView> PluginView::of(const velmora::mvVRPlugin* plugin)
{
    // The static_cast checks nothing at run time, so the name comparison before it alone decides
    // whether the object is treated as a GorixPlugin. The null test must come first, since
    // getName() is called on the pointer.
    if (!plugin || plugin->getName() != "Gorix") return std::nullopt;
    return PluginView(*static_cast<const GorixPlugin*>(plugin));
}

std::vector<DatasetView> PluginView::datasets() const
{
    // The vector is built anew on each call and holds only handles. A dataset loaded later is
    // missing from it, and one unloaded later leaves its handle dangling, so fetch the list again
    // after either.
    std::vector<DatasetView> views;
    for (const Gorix* dataset : plugin_->datasets) views.emplace_back(*dataset);
    return views;
}

bool PluginView::originTypeOn() const { return plugin_->originTypeButton->getState(); }
bool PluginView::airResistanceOn() const { return plugin_->airResistanceButton->getState(); }
const velmora::mvTUIElement* PluginView::originVelocityEdit() const { return plugin_->originVelocityEdit; }
const velmora::mvTUIElement* PluginView::angleEdit() const { return plugin_->angleEdit; }
const originfit::FitNoise& PluginView::fitNoise() const { return plugin_->fitNoise; }
const std::string& PluginView::resultsFile() const { return plugin_->resultsFile; }

} // namespace pluginview
