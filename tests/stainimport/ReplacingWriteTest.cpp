// A stain file appears whole or not at all, also when the user stops the
// import while it is written: the temporary file beside it goes with it.
#include "tools/stainimport/ReplacingWrite.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>

namespace {

size_t entries(const std::string& directory)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
    return count;
}

class ReplacingWriteStopped : public ::testing::TestWithParam<int> {};

TEST_P(ReplacingWriteStopped, LeavesNoTemporaryFileBehind)
{
    // Forked as it stands, so that the child writes into this test's scratch directory.
    GTEST_FLAG_SET(death_test_style, "fast");
    testsupport::ScratchDirectory scratch;
    const std::string path = scratch.pathOf("case.nfix");
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            stainimport::writeReplacing(path, [signal](const std::string& temporary) {
                std::ofstream(temporary) << "0.5 4 60 0 0 0 0.5 1\n";
                ::raise(signal); // the user's Ctrl-C, kill or closed terminal, mid-write
                return true;
            });
            std::exit(0);
        },
        ::testing::KilledBySignal(signal), "");
    EXPECT_EQ(entries(scratch.path()), 0u) << "neither the stain file nor its temporary";
}

INSTANTIATE_TEST_SUITE_P(Signals, ReplacingWriteStopped, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) { return "signal" + std::to_string(info.param); });

TEST(ReplacingWrite, AfterTheWriteTheSignalsAreTheProcesssOwnAgain)
{
    testsupport::ScratchDirectory scratch;
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    ASSERT_TRUE(stainimport::writeReplacing(scratch.pathOf("a.nfi"), [](const std::string& temporary) {
        std::ofstream(temporary) << "5 0 0 0 0 0 1\n";
        return true;
    }));
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(entries(scratch.path()), 1u);
}

} // namespace
