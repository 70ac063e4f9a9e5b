// The base of every tablet control and the listener's default slots.
#include "sdk/velmora/VelmoraInterface.h"

namespace velmora {

// Empty bodies let a listener override just the events it handles.
void mvTUIListener::tabletValueEvent(mvTUIElement*) {}
void mvTUIListener::tabletPushEvent(mvTUIElement*) {}
void mvTUIListener::tabletSelectEvent(mvTUIElement*) {}
void mvTUIListener::tabletChangeModeEvent(mvTUIElement*) {}
void mvTUIListener::tabletFindEvent(mvTUIElement*) {}
void mvTUIListener::tabletLoadFilesEvent(const char*) {}
void mvTUIListener::tabletReleaseEvent(mvTUIElement*) {}
void mvTUIListener::tabletCurrentEvent(mvTUIElement*) {}
void mvTUIListener::tabletDataEvent(mvTUIElement*, int, int, const void*) {}

mvTUIElement::mvTUIElement(const std::string& text, int parentID)
    : name_(text), label_(text), parentID_(parentID)
{
    // The ID is the control's index in the tablet's list. The tablet gets the pointer while the
    // derived part is not yet constructed, so registration must not call getKind() or other
    // virtual methods.
    id_ = mvVRTui::instance()->registerElement(this);
}

mvTUIElement::~mvTUIElement()
{
    // Clears the slot but keeps its place in the list, so the IDs of other controls stay valid and
    // this one is not given out again.
    mvVRTui::instance()->unregisterElement(id_);
}

void mvTUIElement::setEventListener(mvTUIListener* listener) { listener_ = listener; }

void mvTUIElement::setPos(int column, int row)
{
    column_ = column;
    row_ = row;
}

// Null becomes an empty label, since constructing a std::string from a null pointer is undefined.
void mvTUIElement::setLabel(const char* text) { label_ = text ? text : ""; }

std::string mvTUIElement::valueText() const { return ""; }

// A control without a value refuses any text, which makes deliverValueChange() return false
// without an event.
bool mvTUIElement::setValueFromText(const std::string&) { return false; }

} // namespace velmora
