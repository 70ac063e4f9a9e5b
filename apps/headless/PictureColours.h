// One colour per thing in every picture of a case: the report's 3-D view,
// the snapshot and the glTF and OBJ scenes draw each thing in its colour
// here, and their legends name it so.
//
// RGBA in 0 to 1; alpha below 1 for the translucent regions.
#pragma once

#include "plugin/PluginView.h"

#include <osg/Vec4f>

#include <cstddef>
#include <string>

namespace headless::colours {

// The plug-in's own: the red sphere of the origin estimate, the blue region
// of the fit (plugin/FitColours.h).
const osg::Vec4f kEstimate(1.00f, 0.00f, 0.00f, 1.0f);       // red: the origin estimate's centre
const osg::Vec4f kEstimateSphere(1.00f, 0.00f, 0.00f, 0.3f); // its sphere, radius the deviation
const osg::Vec4f kFit(kFitEllipsoidColor.r(), kFitEllipsoidColor.g(), kFitEllipsoidColor.b(), 1.0f); // blue centre, outline
const osg::Vec4f kFitRegion = kFitEllipsoidColor;            // its 90 % region
const osg::Vec4f kFitCentre = kFitCentreColor;               // the plug-in's mark of the fitted centre
// The host's own marks.
const osg::Vec4f kStain(0.30f, 0.85f, 1.00f, 1.0f);          // cyan dots
const osg::Vec4f kStraightLine(1.00f, 0.35f, 1.00f, 1.0f);  // magenta cross: the straight-line estimate
const osg::Vec4f kTrueSource(0.30f, 1.00f, 0.35f, 1.0f);    // green cross

// The origins of a wall struck by several blows, most stains first: each
// origin's stains, trajectories and 90 % region in its own colour, none of
// them one of the colours above; more origins than colours take them again.
struct OriginColour {
    osg::Vec4f colour; // opaque
    const char* name;  // as the legends name it, capitalised: "Orange"
};
OriginColour originColour(size_t origin);
constexpr float kOriginRegionAlpha = 0.35f; // of an origin's translucent region

// "#rrggbb" of a colour, for the page and its script.
std::string cssHex(const osg::Vec4f& colour);

} // namespace headless::colours
