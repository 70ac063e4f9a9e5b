// The tablet interface: the registry of live controls by ID.
#include "sdk/velmora/VelmoraInterface.h"

#include <algorithm>
#include <cassert>

namespace velmora {

mvVRTui* mvVRTui::instance()
{
    static mvVRTui tablet;
    // The folder that holds the plug-in tabs; it is the host's own and lives
    // as long as the tablet. Made once the tablet exists, since it registers
    // with it.
    static bool folderStarted = false;
    if (!folderStarted) {
        folderStarted = true;
        tablet.topFolder = new mvTUITab("Plugins", -1);
    }
    return &tablet;
}

mvVRTui::mvVRTui() = default;

mvVRTui::~mvVRTui()
{
    delete topFolder;
    topFolder = nullptr;
}

int mvVRTui::registerElement(mvTUIElement* element)
{
    elements_.push_back(element);
    return static_cast<int>(elements_.size()) - 1;
}

void mvVRTui::unregisterElement(int id)
{
    assert(find(id) != nullptr && "control removed twice or never registered");
    if (id >= 0 && id < static_cast<int>(elements_.size())) elements_[id] = nullptr;
}

mvTUIElement* mvVRTui::find(int id) const
{
    if (id < 0 || id >= static_cast<int>(elements_.size())) return nullptr;
    return elements_[id];
}

std::vector<mvTUIElement*> mvVRTui::controls() const
{
    std::vector<mvTUIElement*> live;
    for (mvTUIElement* element : elements_)
        if (element && element != topFolder) live.push_back(element);
    return live;
}

std::vector<mvTUIElement*> mvVRTui::childrenOf(int parentID) const
{
    std::vector<mvTUIElement*> children;
    for (mvTUIElement* element : elements_)
        if (element && element->getParentID() == parentID) children.push_back(element);
    std::stable_sort(children.begin(), children.end(), [](const mvTUIElement* a, const mvTUIElement* b) {
        if (a->getRow() != b->getRow()) return a->getRow() < b->getRow();
        return a->getColumn() < b->getColumn();
    });
    return children;
}

} // namespace velmora
