// Reads a text file line by line, the way the stain readers take it: a line of
// more than 999 characters is read as several, and each piece knows the number
// of the file line it came from.
#pragma once

#include <cstdio>
#include <string>

class LineReader {
public:
    static constexpr size_t kMaxLineLength = 999;

    explicit LineReader(const std::string& fileName);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // Reads the next piece: up to and including the line break, at most 999
    // characters. False at the end of the file or on a read error.
    bool next();
    // The current piece, zero-terminated (an embedded NUL byte ends it early,
    // as it does for every C string function the readers apply).
    const char* text() const { return buffer_; }
    // 1-based number of the file line the current piece belongs to.
    int lineNumber() const { return lineNumber_; }

private:
    std::FILE* file_ = nullptr;
    char buffer_[kMaxLineLength + 1] = {};
    int lineNumber_ = 0;
    bool previousEndedLine_ = true;
};

// Writes "<file>: cannot open\n" to standard error.
void reportUnopenableFile(const std::string& fileName);
