// Reads a text stream line by line, the way the stain readers take it: a line
// of more than 999 characters is read as several pieces, and each piece knows
// the number of the file line it came from.
#pragma once

#include <cstddef>
#include <istream>
#include <vector>

namespace stain {

// A file line longer than the reader's line: its 1-based number, the 1-based
// columns of the first and last character read after its first piece, and
// how many pieces those were.
struct SplitLine {
    int line = 0;
    size_t firstColumn = 0;
    size_t lastColumn = 0;
    size_t pieces = 0;
};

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
    // Every line read so far in more than one piece, in file order.
    const std::vector<SplitLine>& splitLines() const { return splitLines_; }
    // Bytes read so far, and whether any of them was a NUL or another
    // control byte that no text line holds (anything below 32 but tab, line
    // feed, vertical tab, form feed and carriage return).
    size_t bytesRead() const { return bytesRead_; }
    bool sawBinary() const { return sawBinary_; }

private:
    // Notes the current piece, a later one of its line, ending at `lastColumn`.
    void noteSplit(size_t lastColumn);

    std::istream& in_;
    char buffer_[kMaxLineLength + 1] = {};
    int lineNumber_ = 0;
    bool previousEndedLine_ = true;
    size_t column_ = 1; // where the current piece starts in its line
    std::vector<SplitLine> splitLines_;
    size_t bytesRead_ = 0;
    bool sawBinary_ = false;
};

} // namespace stain
