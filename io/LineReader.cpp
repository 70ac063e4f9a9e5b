/*
 * Reads lines into a fixed buffer, returning an overlong line in pieces that share one line number
 * while the column moves on. next() reports such pieces to noteSplit, which keeps one entry per
 * line.
 */
#include "io/LineReader.h"

#include <streambuf>
#include <string>

namespace stain {

void LineReader::noteSplit(size_t lastColumn)
{
    if (splitLines_.empty() || splitLines_.back().line != lineNumber_)
        splitLines_.push_back({lineNumber_, column_, lastColumn, 0});
    splitLines_.back().lastColumn = lastColumn;
    ++splitLines_.back().pieces;
}

bool LineReader::next()
{
    std::streambuf* buffer = in_.rdbuf();
    if (!buffer || !in_.good()) return false;
    using Traits = std::char_traits<char>;
    size_t length = 0;
    while (length < kMaxLineLength) {
        // A read error of the buffer ends the text as its end does.
        const Traits::int_type c = buffer->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            // Reading the stream buffer directly leaves the stream's state alone, so the end is
            // recorded by hand; a last line without a line break is still returned.
            in_.setstate(std::ios::eofbit);
            break;
        }
        buffer_[length++] = Traits::to_char_type(c);
        if (c < 32 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') sawBinary_ = true;
        if (buffer_[length - 1] == '\n') break;
    }
    buffer_[length] = '\0';
    bytesRead_ += length;
    if (length == 0) return false;
    if (previousEndedLine_) {
        ++lineNumber_;
        column_ = 1;
    } else {
        column_ += kMaxLineLength;
        // A line that exactly fills the buffer leaves only its line break, which is no split.
        const bool lineBreakOnly = length == 1 && buffer_[0] == '\n';
        if (!lineBreakOnly) noteSplit(column_ + length - 1 - (buffer_[length - 1] == '\n' ? 1 : 0));
    }
    previousEndedLine_ = buffer_[length - 1] == '\n';
    return true;
}

} // namespace stain
