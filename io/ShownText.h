// Outside text (file names, table cells) as a message or a document may show
// it: valid UTF-8, and in a message no control byte and no more than a short
// excerpt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace stain {

// `bytes` as valid UTF-8: well-formed sequences kept as they are (overlong
// forms, surrogates and code points above U+10FFFF are not well-formed), each
// other byte written as the four characters "\xHH" (upper-case hex). Valid
// UTF-8 comes back unchanged.
std::string validUtf8(std::string_view bytes);

// `bytes` for a message that quotes it: validUtf8, with every control byte
// (below 32, and 127) also as "\xHH" so that nothing of it moves the cursor
// or clears the terminal, and cut to its first `maxCharacters` characters
// with "..." after when it is longer.
// `word` as a POSIX shell reads it back: as it is when it holds only
// characters no shell treats specially, else in single quotes (a quote in it
// as '\'').
std::string shellWord(const std::string& word);

constexpr size_t kExcerptCharacters = 40;
std::string quotedExcerpt(std::string_view bytes, size_t maxCharacters = kExcerptCharacters);

} // namespace stain
