// The long session of scripts/long-session.sh: under valgrind's memcheck in a
// normal build, under its own sanitizers in a sanitized build.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

bool valgrindIsInstalled() { return std::system("valgrind --version >/dev/null 2>&1") == 0; }

// Runs a shell command; its exit status, with everything it printed in `output`.
int runCommand(const std::string& command, std::string& output)
{
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, read);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(LongSession, LeavesNoLeakNoInvalidAccessAndNoControlOrNode)
{
    const std::filesystem::path script =
        std::filesystem::path(GORIX_EXAMPLES).parent_path() / "scripts" / "long-session.sh";
    std::string command = "'" + script.string() + "' '" + GORIX_HEADLESS + "'";
    if (!kSanitizedBuild) {
        if (!valgrindIsInstalled()) GTEST_SKIP() << "valgrind is not installed";
        command += " --valgrind";
    }
    std::string output;
    EXPECT_EQ(runCommand(command, output), 0) << output;
}

} // namespace
