// The plug-in's file handlers are the parsers' table of formats, in its
// order (the host tries them in turn).
#include "io/StainFormat.h"
#include "plugin/GorixPlugin.h"

#include <gtest/gtest.h>

namespace {

TEST(FileHandlers, AreTheParsersTableOfFormatsInItsOrder)
{
    ASSERT_EQ(stain::kFormatCount, 3u);
    for (size_t k = 0; k < stain::kFormatCount; ++k)
        EXPECT_STREQ(GorixPlugin::fileHandlers[k].extension, stain::kFormatExtensions[k].extension);
}

} // namespace
