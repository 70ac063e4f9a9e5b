#include "io/LineReader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

LineReader::LineReader(const std::string& fileName) : file_(std::fopen(fileName.c_str(), "r"))
{
    // A directory opens for reading but holds no lines; treat it as unopenable.
    struct stat status;
    if (file_ && fstat(fileno(file_), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file_);
        file_ = nullptr;
        errno = EISDIR;
    }
}

LineReader::~LineReader()
{
    if (file_) std::fclose(file_);
}

bool LineReader::next()
{
    if (!file_) return false;
    size_t length = 0;
    int c = 0;
    while (length < kMaxLineLength && (c = std::getc(file_)) != EOF) {
        buffer_[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer_[length] = '\0';
    if (length == 0) return false;
    if (previousEndedLine_) ++lineNumber_;
    previousEndedLine_ = buffer_[length - 1] == '\n';
    return true;
}

void reportUnopenableFile(const std::string& fileName)
{
    std::fprintf(stderr, "%s: cannot open: %s\n", fileName.c_str(), std::strerror(errno));
}
