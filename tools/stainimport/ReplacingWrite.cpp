#include "tools/stainimport/ReplacingWrite.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

namespace stainimport {
namespace {

constexpr int kNameAttempts = 100; // temporary names tried before giving up

// Creates a new empty file "PATH.tmp.PID.N" with the permissions a new file
// gets; its name, or "" when none could be made.
std::string createTemporaryBeside(const std::string& path)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) return "";
    }
    return "";
}

// The signals a user sends to stop a run (Ctrl-C, Ctrl-\\, kill, a closed
// terminal).
constexpr int kStopSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The temporary file of the write in progress, for the signal handler; null
// between writes.
char* volatile gTemporary = nullptr;

// Removes the temporary file, then ends the process as the signal would have.
void removeTemporaryAndStop(int signal)
{
    if (char* temporary = gTemporary) ::unlink(temporary);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// While it lives, a stop signal removes `temporary` before the process ends.
class RemovedOnStop {
public:
    explicit RemovedOnStop(const std::string& temporary)
    {
        gTemporary = ::strdup(temporary.c_str());
        struct sigaction action {};
        action.sa_handler = removeTemporaryAndStop;
        sigemptyset(&action.sa_mask);
        for (size_t k = 0; k < std::size(kStopSignals); ++k) ::sigaction(kStopSignals[k], &action, &previous_[k]);
    }
    ~RemovedOnStop()
    {
        for (size_t k = 0; k < std::size(kStopSignals); ++k) ::sigaction(kStopSignals[k], &previous_[k], nullptr);
        char* temporary = gTemporary;
        gTemporary = nullptr;
        std::free(temporary);
    }
    RemovedOnStop(const RemovedOnStop&) = delete;
    RemovedOnStop& operator=(const RemovedOnStop&) = delete;

private:
    struct sigaction previous_[std::size(kStopSignals)] {};
};

bool isReplaceable(const std::string& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    return !error && status.type() == std::filesystem::file_type::regular;
}

} // namespace

bool writeReplacing(const std::string& path, const std::function<bool(const std::string&)>& write)
{
    if (path.empty() || !isReplaceable(path)) return false;
    const std::string temporary = createTemporaryBeside(path);
    if (temporary.empty()) return false;
    const RemovedOnStop removedOnStop(temporary);
    if (write(temporary) && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

} // namespace stainimport
