// What a dataset shows of its fitted region of origin: the fit itself, a
// label in a free cell of its panel, and a second marker in its group (the
// translucent 90 % ellipsoid and a small opaque mark at its centre).
#pragma once

#include "sdk/velmora/VelmoraInterface.h"
#include "origin/fit/OriginFit.h"
#include "origin/fit/OriginFitText.h"
#include "plugin/ControlSet.h"
#include "plugin/FitColours.h"

#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Vec4f>
#include <osg/ref_ptr>

#include <string>

constexpr float kFitCentreRadius = 0.008f; // m, the centre mark's size whatever the ellipsoid's

struct OriginFitView {
    // The label goes with the control set it was built into, the marker
    // with the dataset's group.
    OriginFitView() = default;
    OriginFitView(const OriginFitView&) = delete;
    OriginFitView& operator=(const OriginFitView&) = delete;

    originfit::OriginFitResult result;          // the last fit; `fitted` false before the first
    velmora::mvTUILabel* label = nullptr;       // "Fit: ..." in the dataset's panel, owned by its control set
    osg::ref_ptr<osg::Group> marker;            // "Gorix_Fit", hidden (node mask 0) without a fit
    osg::MatrixTransform* ellipsoid = nullptr;  // unit sphere scaled and turned onto the 90 % ellipsoid
    osg::MatrixTransform* centre = nullptr;     // the centre mark, moved to the fitted point
};

// Creates the label (name "fit:") at (column, row) of the tab `parent`, owned
// by `controls`, which deletes it, and the marker, which it puts into `group`
// just before `before` (or last when `before` is not a child of it). The
// marker starts hidden.
void buildOriginFitView(OriginFitView& view, ControlSet& controls, int parent, int column, int row, osg::Group& group,
                        osg::Node* before);

// Moves and shapes the marker to the view's result and writes its label.
void showOriginFit(OriginFitView& view);
