/*
 * Gives each test a plug-in of its own on a host that outlives it. The host's objects are shared
 * by the whole process, so controls and nodes are counted before the plug-in is made and again
 * after it is deleted, which ties a leftover to the test that caused it.
 */
#include "tests/support/PluginFixture.h"

#include "sdk/velmora/UserEvents.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace testsupport {

size_t liveControlCount() { return velmora::mvVRTui::instance()->controls().size(); }

void PluginFixture::SetUp()
{
    // A failed ASSERT leaves SetUp before the plug-in exists; the test body is then skipped, but
    // TearDown still runs, with `plugin` null.
    ASSERT_EQ(liveControlCount(), 0u) << "an earlier test left controls on the tablet";
    ASSERT_EQ(velmora::sylk->getObjectsRoot()->getNumChildren(), 0u) << "an earlier test left nodes in the scene";
    plugin = new GorixPlugin;
    plugin->init();
}

void PluginFixture::TearDown()
{
    // Deleted before the counts below, which look for what the destructor left behind.
    delete plugin;
    plugin = nullptr;
    EXPECT_EQ(liveControlCount(), 0u) << "the plug-in left controls on the tablet";
    EXPECT_EQ(velmora::sylk->getObjectsRoot()->getNumChildren(), 0u) << "the plug-in left nodes in the scene";
    EXPECT_TRUE(velmora::mvVRFileManager::instance()->handlers().empty()) << "file handlers left registered";
}

Gorix* PluginFixture::open(const std::string& path)
{
    velmora::mvVRFileManager::instance()->loadFile(path.c_str(), nullptr);
    // Looked up with find, as operator[] would insert a null entry for a file that gave no
    // dataset.
    const auto entry = plugin->datasetsByName.find(path);
    return entry == plugin->datasetsByName.end() ? nullptr : entry->second;
}

Gorix* PluginFixture::openText(const std::string& name, const std::string& content)
{
    return open(scratch.write(name, content));
}

void PluginFixture::userSets(velmora::mvTUIElement* control, const std::string& value)
{
    ASSERT_TRUE(velmora::deliverValueChange(control, value)) << "'" << value << "' does not fit " << control->getName();
}

void PluginFixture::userPresses(velmora::mvTUIElement* control) { velmora::deliverPush(control); }

} // namespace testsupport
