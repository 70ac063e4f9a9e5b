/*
 * Ties temporary files and the current directory to object lifetimes, so a test that returns early
 * still has them undone by the destructors.
 */
#include "tests/support/ScratchDirectory.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace testsupport {

ScratchDirectory::ScratchDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "gorix-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable buffer, and `made` points into
    // `pattern`.
    char* made = mkdtemp(pattern.data());
    path_ = made ? made : std::filesystem::temp_directory_path().string();
}

ScratchDirectory::~ScratchDirectory()
{
    // With an error code the removal reports failure without throwing, which in a destructor would
    // end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::write(const std::string& name, const std::string& content) const
{
    const std::string full = pathOf(name);
    std::ofstream out(full, std::ios::binary);
    out << content;
    // `out` is flushed and closed on return, so the caller can open the file at once.
    return full;
}

WorkingDirectory::WorkingDirectory(const std::string& path) : previous_(std::filesystem::current_path().string())
{
    std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace testsupport
