#include "sim/OutputFile.h"

#include <filesystem>

namespace stainsim {
namespace {

// Removes a partly written file; anything that is not a regular file (a
// device, a pipe) is left alone.
void removePartialFile(const std::string& path)
{
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
}

} // namespace

OutputFile::OutputFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "w")) {}

OutputFile::~OutputFile()
{
    if (!file_) return;
    std::fclose(file_);
    removePartialFile(path_);
}

bool OutputFile::finish()
{
    if (!file_) return false;
    const bool written = std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (written && closed) return true;
    removePartialFile(path_);
    return false;
}

} // namespace stainsim
