// Delivers a user's action on a tablet control the way the tablet does.
#pragma once

#include "sdk/velmora/VelmoraInterface.h"

#include <string>

namespace velmora {

// Sets the control's value from `valueText`, then calls its listener's
// tabletValueEvent. False (and no event) when the text does not fit the control.
bool deliverValueChange(mvTUIElement* element, const std::string& valueText);

// Calls the listener's tabletPushEvent of a push button.
void deliverPush(mvTUIElement* element);

} // namespace velmora
