// Reads a text stream line by line, the way the stain readers take it: a line
// of more than 999 characters is read as several pieces, and each piece knows
// the number of the file line it came from.
#pragma once

#include <cstddef>
#include <istream>

namespace stain {

class LineReader {
public:
    static constexpr size_t kMaxLineLength = 999;

    explicit LineReader(std::istream& in) : in_(in) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Reads the next piece: up to and including the line break, at most 999
    // characters. False at the end of the stream or on a read error.
    bool next();
    // The current piece, zero-terminated (an embedded NUL byte ends it early,
    // as it does for every C string function the readers apply).
    const char* text() const { return buffer_; }
    // 1-based number of the file line the current piece belongs to; 0 before
    // the first piece.
    int lineNumber() const { return lineNumber_; }

private:
    std::istream& in_;
    char buffer_[kMaxLineLength + 1] = {};
    int lineNumber_ = 0;
    bool previousEndedLine_ = true;
};

} // namespace stain
