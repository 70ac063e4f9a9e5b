// The host's plug-in loader: a plug-in that leaves a control or a node behind
// when it is deleted is named with what it left.
#include "sdk/velmora/PluginLoader.h"
#include "sdk/velmora/VelmoraInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LeftoverCase {
    const char* name;
    const char* module;
    const char* report;
};

class PluginLoaderLeftoverTest : public ::testing::TestWithParam<LeftoverCase> {
protected:
    // Removes what the plug-in left, so that the next test starts clean.
    void TearDown() override
    {
        for (velmora::mvTUIElement* control : velmora::mvVRTui::instance()->controls()) delete control;
        osg::ClipNode* root = velmora::sylk->getObjectsRoot();
        root->removeChildren(0, root->getNumChildren());
    }
};

TEST_P(PluginLoaderLeftoverTest, ReportsWhatThePluginLeftBehind)
{
    const LeftoverCase& c = GetParam();
    ASSERT_TRUE(velmora::mvVRTui::instance()->controls().empty()) << "an earlier test left controls";
    ASSERT_EQ(velmora::sylk->getObjectsRoot()->getNumChildren(), 0u) << "an earlier test left nodes";
    velmora::PluginLoader loader;
    std::string error;
    ASSERT_TRUE(loader.load(c.module, error)) << error;
    testing::internal::CaptureStderr();
    loader.unload();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, PluginLoaderLeftoverTest,
    ::testing::Values(LeftoverCase{"oneControlNoNode", GORIX_LEFTOVER_CONTROL_MODULE,
                                   "velmora: plug-in Leftover left 1 controls on the tablet and 0 nodes in the scene\n"},
                      LeftoverCase{"oneNodeNoControl", GORIX_LEFTOVER_NODE_MODULE,
                                   "velmora: plug-in Leftover left 0 controls on the tablet and 1 nodes in the scene\n"}),
    [](const ::testing::TestParamInfo<LeftoverCase>& info) { return std::string(info.param.name); });

} // namespace
