/*
 * Passes a user's action to a control's listener; a new value is stored before the listener is
 * called, so the listener already reads it from the control.
 */
#include "sdk/velmora/UserEvents.h"

namespace velmora {

bool deliverValueChange(mvTUIElement* element, const std::string& valueText)
{
    if (!element || !element->setValueFromText(valueText)) return false;
    if (mvTUIListener* listener = element->getEventListener()) listener->tabletValueEvent(element);
    return true;
}

void deliverPush(mvTUIElement* element)
{
    if (!element) return;
    if (mvTUIListener* listener = element->getEventListener()) listener->tabletPushEvent(element);
}

} // namespace velmora
