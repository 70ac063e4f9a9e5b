#include "tests/support/HeadlessRun.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {
namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

HeadlessResult runHeadless(const std::vector<std::string>& arguments, const std::string& workingDirectory, int seconds)
{
    char outPattern[] = "/tmp/headless-out-XXXXXX";
    char errPattern[] = "/tmp/headless-err-XXXXXX";
    const int outFd = mkstemp(outPattern);
    const int errFd = mkstemp(errPattern);
    HeadlessResult result;
    const pid_t child = fork();
    if (child == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
        // A hang is a failure, not a stuck test run.
        const rlimit cpu{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds)};
        setrlimit(RLIMIT_CPU, &cpu);
        std::vector<char*> argv;
        static std::string program = GORIX_HEADLESS;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peakMemoryKilobytes = usage.ru_maxrss;
    close(outFd);
    close(errFd);
    result.out = slurp(outPattern);
    result.err = slurp(errPattern);
    unlink(outPattern);
    unlink(errPattern);
    return result;
}

} // namespace testsupport
