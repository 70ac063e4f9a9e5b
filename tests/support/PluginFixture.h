// A fresh host, plug-in and scratch directory for every test.
#pragma once

#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "plugin/GorixPlugin.h"
#include "sdk/velmora/VelmoraInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// A directory of its own under the system's temporary directory, removed
// with everything in it at the end.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    // Writes `content` to a file of that name in the directory; its full path.
    std::string write(const std::string& name, const std::string& content) const;
    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Makes a directory the current one for its lifetime, then goes back.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::string previous_;
};

// Reads a whole file; empty when it does not open.
std::string readFile(const std::string& path);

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
