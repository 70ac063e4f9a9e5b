// A text file written in one go: every print goes through it, and finish()
// tells whether all of it reached the disk. An unfinished or failed file is
// removed, so no partial file is left behind.
#pragma once

#include <cstdio>
#include <string>

namespace stainsim {

class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    std::FILE* get() const { return file_; }
    // Closes the file; false (and the file removed) when a write or the close failed.
    bool finish();

private:
    std::string path_;
    std::FILE* file_;
};

} // namespace stainsim
