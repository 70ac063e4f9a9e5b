// A fresh host, plug-in and scratch directory for every test.
#pragma once

#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "plugin/GorixPlugin.h"
#include "sdk/velmora/VelmoraInterface.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Number of live tablet controls, the host's top folder not counted.
size_t liveControlCount();

// Creates the plug-in as the host does (constructor, then init) and deletes it
// at the end, checking that it took every control and node with it.
class PluginFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a file through the host's file manager with a null parent; the
    // dataset registered under that name, or null.
    Gorix* open(const std::string& path);
    // Writes a file into the scratch directory and opens it.
    Gorix* openText(const std::string& name, const std::string& content);
    // Delivers a user's change of a control: set, then the listener's event.
    void userSets(velmora::mvTUIElement* control, const std::string& value);
    void userPresses(velmora::mvTUIElement* control);

    GorixPlugin* plugin = nullptr;
    ScratchDirectory scratch;
};

} // namespace testsupport
