/*
 * Deletes the owned controls and then forgets them, so that a later call or the destructor finds
 * nothing to delete twice.
 */
#include "plugin/ControlSet.h"

ControlSet::~ControlSet() { deleteAll(); }

void ControlSet::deleteAll()
{
    for (velmora::mvTUIElement* control : controls_) delete control;
    controls_.clear();
}
