// Which values the command line may hand to a control: a slider's own range
// (as on the tablet), and for the edit fields the values a person could
// mean: a finite number, a speed at the source a drop survives, an angle
// between two flight directions.
#pragma once

#include "plugin/PluginView.h"
#include "sdk/velmora/VelmoraInterface.h"

#include <optional>
#include <string>

namespace headless {

constexpr double kLargestAngleDegrees = 180.0; // the angle between two directions, at most

// The highest start speed at the source (m/s) a drop of the run survives: the
// break-up speed of the smallest drop loaded, and never below that of the
// fixed 1.15 mm drop NFI and DXF stains are given (about 22.05 m/s), so that
// the field's start value and every speed "minError" tries stay allowed.
// Without `plugin`, the fixed drop's.
double largestOriginSpeed(const std::optional<pluginview::PluginView>& plugin);

// Whether `valueText` may go to `control`. True for text that is no number
// (the delivery refuses it with its own message) and for controls without
// limits. False with `problem` naming the value, the control and the range:
//  - a slider: the value outside its range or not a number, as the tablet
//    refuses it ("'99' is outside the range [0.1, 5] of 'length'"); on an NFIX
//    file's speed slider the message adds that it holds kappa;
//  - an edit field: a value that is not finite; the global "originVelocity"
//    below 0 or at or above largestOriginSpeed; "angleEdit" outside [0, 180].
// The control's value is left as it was.
bool valueFitsControl(velmora::mvTUIElement& control, const std::string& valueText,
                      const std::optional<pluginview::PluginView>& plugin, std::string& problem);

} // namespace headless
