/*
 * Takes characters straight from the stream's buffer into pieces that end at a line break, at 999
 * characters or at the end of the stream.
 */
#include "io/LineReader.h"

#include <streambuf>
#include <string>

namespace stain {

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
            in_.setstate(std::ios::eofbit);
            break;
        }
        buffer_[length++] = Traits::to_char_type(c);
        if (buffer_[length - 1] == '\n') break;
    }
    buffer_[length] = '\0';
    if (length == 0) return false;
    // A line of 1500 characters comes as two pieces, and the second keeps the first's number.
    if (previousEndedLine_) ++lineNumber_;
    previousEndedLine_ = buffer_[length - 1] == '\n';
    return true;
}

} // namespace stain
