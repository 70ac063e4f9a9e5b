// The tablet controls of one owner (the plug-in's tab, a dataset's panel):
// each one made with `new` and handed to the set as it is built, and all of
// them deleted together, in the order they were made, which takes them off
// the tab.
#pragma once

#include "sdk/velmora/VelmoraInterface.h"

#include <vector>

class ControlSet {
public:
    ControlSet() = default;
    // Deletes what is left (deleteAll).
    ~ControlSet();
    ControlSet(const ControlSet&) = delete;
    ControlSet& operator=(const ControlSet&) = delete;

    // Takes `control` (made with `new`, not null) into the set; returns it.
    template <class Control>
    Control* own(Control* control)
    {
        controls_.push_back(control);
        return control;
    }

    // Deletes every control of the set, in the order they were added, and
    // empties it. An empty set does nothing.
    void deleteAll();

    size_t size() const { return controls_.size(); }

private:
    std::vector<velmora::mvTUIElement*> controls_;
};
