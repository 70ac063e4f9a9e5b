// The colours the plug-in draws its fitted region of origin in: a blue of
// its own beside the red sphere of the pair-intersection estimate. RGBA in 0
// to 1; the region translucent, the mark at its centre opaque.
#pragma once

#include <osg/Vec4f>

const osg::Vec4f kFitEllipsoidColor(0.15f, 0.55f, 1.0f, 0.35f);
const osg::Vec4f kFitCentreColor(0.1f, 0.35f, 0.9f, 1.0f);
