#include "tests/support/HeadlessRun.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// Starts `program` in a child with standard output on `outFd` and standard
// error on `errFd`, limited to `seconds` of CPU time and, when `wallSeconds`
// is above 0, to that many seconds of wall-clock time; the child's pid.
pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingDirectory, int seconds, int wallSeconds, int outFd, int errFd)
{
    const pid_t child = fork();
    if (child != 0) return child;
    dup2(outFd, 1);
    dup2(errFd, 2);
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
    // A hang is a failure, not a stuck test run.
    const rlimit cpu{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds)};
    setrlimit(RLIMIT_CPU, &cpu);
    if (wallSeconds > 0) alarm(static_cast<unsigned>(wallSeconds)); // survives the exec
    std::vector<std::string> copies = arguments;
    copies.insert(copies.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Waits for the child and fills the exit status and the resources used.
void waitForHeadless(pid_t child, HeadlessResult& result)
{
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peakMemoryKilobytes = usage.ru_maxrss;
}

// Everything the other side of a terminal receives until the last writer
// closes it (the read then fails with EIO).
std::string readTerminal(int terminalFd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(terminalFd, buffer, sizeof buffer);
        if (count > 0) {
            text.append(buffer, static_cast<size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        return text;
    }
}

} // namespace

HeadlessResult runHeadless(const std::vector<std::string>& arguments, const std::string& workingDirectory, int seconds)
{
    return runProgram(GORIX_HEADLESS, arguments, workingDirectory, seconds, 0);
}

HeadlessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingDirectory, int seconds, int wallSeconds)
{
    char outPattern[] = "/tmp/headless-out-XXXXXX";
    char errPattern[] = "/tmp/headless-err-XXXXXX";
    const int outFd = mkstemp(outPattern);
    const int errFd = mkstemp(errPattern);
    HeadlessResult result;
    waitForHeadless(startProgram(program, arguments, workingDirectory, seconds, wallSeconds, outFd, errFd), result);
    close(outFd);
    close(errFd);
    result.out = slurp(outPattern);
    result.err = slurp(errPattern);
    unlink(outPattern);
    unlink(errPattern);
    return result;
}

HeadlessResult runHeadlessOnTerminal(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                                     int seconds)
{
    HeadlessResult result;
    int terminal = -1;
    int childSide = -1;
    if (openpty(&terminal, &childSide, nullptr, nullptr, nullptr) != 0) {
        result.err = "openpty failed";
        return result;
    }
    // The terminal as it is set up for a user: no echo, output as written
    // (no newline translation), so that the test sees the bytes the host wrote.
    termios mode{};
    tcgetattr(childSide, &mode);
    cfmakeraw(&mode);
    tcsetattr(childSide, TCSANOW, &mode);
    char outPattern[] = "/tmp/headless-out-XXXXXX";
    const int outFd = mkstemp(outPattern);
    const pid_t child = startProgram(GORIX_HEADLESS, arguments, workingDirectory, seconds, 0, outFd, childSide);
    close(childSide);
    result.err = readTerminal(terminal);
    waitForHeadless(child, result);
    close(terminal);
    close(outFd);
    result.out = slurp(outPattern);
    unlink(outPattern);
    return result;
}

} // namespace testsupport
