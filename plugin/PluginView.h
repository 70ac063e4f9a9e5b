// A read-only view of the plug-in's state for the applications that show it:
// its datasets in load order, each dataset's file, drops, origin estimate,
// fit and origins, and the few panel and tab values a report names.
//
// The views are handles: each holds one pointer into the plug-in and reads
// its members on every call, so a view shows the state as it is now and
// copies nothing (a trajectory is its array, not a copy of it). A view is
// valid while the plug-in holds what it points at; an unload ends it.
//
// Nothing here changes the plug-in: loading files, firing control events and
// setting its options go through the host session. The colours the plug-in
// draws its fit in come with the view (plugin/FitColours.h).
#pragma once

#include "origin/fit/FitNoise.h"
#include "origin/fit/OriginFit.h"
#include "origin/fit/OriginMixture.h"
#include "plugin/FitColours.h"
#include "sdk/velmora/VelmoraInterface.h"

#include <osg/Array>
#include <osg/Vec3d>
#include <osg/Vec3f>
#include <osg/Vec4f>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class Drop;
class Gorix;
class GorixPlugin;

namespace pluginview {

// One stain's drop: its stain record as read, its back-traced flight and the
// state the estimate left on it.
class DropView {
public:
    explicit DropView(const Drop& drop) : drop_(&drop) {}

    int fileLine() const;              // line of the stain in its file; 0 for a stain without one
    const osg::Vec3f& position() const; // m, the stain: the trajectory's first point
    const osg::Vec3f& velocity() const; // m/s, back-trace start: toward the source × speed; zero when unset
    bool measured() const;             // read with measured angles (NFI, NFIX), not from a drawing
    bool hasStainSize() const;         // the file gave a width or a volume to solve the speed from
    double impactSpeed() const;        // m/s
    double impactAngle() const;        // α, radians
    double directionAngle() const;     // β, radians
    double diameter() const;           // m
    double surfaceTension() const;     // N/m
    int pairsMet() const;              // trajectory pairs of the estimate this drop took part in

    // The trajectory, stain first (m), and the colour of each point; either
    // is null before the drop's geometry is built.
    const osg::Vec3Array* points() const;
    const osg::Vec4Array* pointColors() const;

private:
    const Drop* drop_;
};

// The drops of a dataset in file order, walked without a copy.
class DropRange {
public:
    class Iterator {
    public:
        explicit Iterator(const Drop* const* at) : at_(at) {}
        DropView operator*() const { return DropView(**at_); }
        Iterator& operator++()
        {
            ++at_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        const Drop* const* at_;
    };

    DropRange(const Drop* const* first, size_t count) : first_(first), count_(count) {}
    Iterator begin() const { return Iterator(first_); }
    Iterator end() const { return Iterator(first_ + count_); }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The drop at `index`; `index` below size().
    DropView operator[](size_t index) const { return DropView(*first_[index]); }
    // The drop at `index`; throws std::out_of_range past the last.
    DropView at(size_t index) const
    {
        if (index >= count_) throw std::out_of_range("no drop at this index");
        return (*this)[index];
    }

private:
    const Drop* const* first_;
    size_t count_;
};

// One loaded file: its panel's name and values, its drops, the origin
// estimate with its marker, the fit and the origins separated from it.
class DatasetView {
public:
    explicit DatasetView(const Gorix& dataset) : dataset_(&dataset) {}

    // The dataset's identity while it is loaded, for a cache keyed by dataset.
    const void* id() const { return dataset_; }

    std::string file() const;        // the file name its panel is named after
    DropRange drops() const;
    const std::string& originLabel() const; // the panel's origin label, as shown

    // The origin estimate: whether one was made, whether it still follows
    // the current settings, its centre (m; zero without an estimate) and the
    // spread of the intersection points about it (m).
    bool hasEstimate() const;
    bool estimateCurrent() const;
    const osg::Vec3f& origin() const;
    double standardDeviation() const;

    // The estimate's marker in the scene: false when it has none; its centre
    // (m), its radius (m) and its colour (the material's diffuse colour and
    // alpha, translucent red without a material).
    bool hasOriginMarker() const;
    osg::Vec3d originMarkerCentre() const;
    double originMarkerRadius() const;
    osg::Vec4f originMarkerColour() const;

    // The last fit (`fitted` false before the first) and the origins the
    // stains were separated into (`fitted` false when not separated).
    const originfit::OriginFitResult& fit() const;
    const originfit::OriginMixtureResult& origins() const;

    // The panel: the first and last of its rows on the tab, its speed slider
    // (m/s, or kappa for NFIX files) and its length slider (m).
    int firstPanelRow() const;
    int lastPanelRow() const;
    const velmora::mvTUIElement* speedSlider() const;
    float speedSliderValue() const;
    bool speedSliderCarriesKappa() const;
    float lengthSliderValue() const;

private:
    const Gorix* dataset_;
};

// The plug-in: its datasets and the values of its tab a report names.
class PluginView {
public:
    // The view of `plugin` when it is this project's plug-in; none for a
    // foreign one or none at all.
    static std::optional<PluginView> of(const velmora::mvVRPlugin* plugin);

    // The datasets in load order.
    std::vector<DatasetView> datasets() const;

    bool originTypeOn() const;    // "Origin Computation Type": estimate again after a change
    bool airResistanceOn() const; // the flights feel drag
    const velmora::mvTUIElement* originVelocityEdit() const; // the global speed at the source, m/s
    const velmora::mvTUIElement* angleEdit() const;          // the pairs' angle limit, degrees
    const originfit::FitNoise& fitNoise() const;
    const std::string& resultsFile() const; // the results file last written; empty before

private:
    explicit PluginView(const GorixPlugin& plugin) : plugin_(&plugin) {}

    const GorixPlugin* plugin_;
};

} // namespace pluginview
