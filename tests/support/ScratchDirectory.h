// Scratch files for tests: a temporary directory of a test's own, a working
// directory for a while, and a whole file read back.
#pragma once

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

} // namespace testsupport
