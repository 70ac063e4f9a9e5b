#include "io/ShownText.h"

#include <cstdio>

namespace stain {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0
// when it does not start with one (RFC 3629; Unicode's table of well-formed
// byte sequences).
size_t sequenceLength(std::string_view bytes)
{
    const auto byte = [&bytes](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // no overlong forms
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;  // no overlong forms
        if (lead == 0xF4) high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    return length;
}

void appendHex(std::string& text, char byte)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(byte));
    text += escaped;
}

bool isControl(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return value < 32 || value == 127;
}

// The text of `bytes` with stray bytes (and with `controls`, control bytes)
// as "\xHH", at most `maxCharacters` characters of it; whether it was cut.
std::string shown(std::string_view bytes, bool controls, size_t maxCharacters, bool& cut)
{
    std::string text;
    text.reserve(bytes.size());
    size_t characters = 0;
    cut = false;
    while (!bytes.empty()) {
        if (characters == maxCharacters) {
            cut = true;
            break;
        }
        const size_t length = sequenceLength(bytes);
        if (length > 0 && !(controls && isControl(bytes.front()))) text.append(bytes.substr(0, length));
        else appendHex(text, bytes.front());
        bytes.remove_prefix(length > 0 ? length : 1);
        ++characters;
    }
    return text;
}

} // namespace

std::string shellWord(const std::string& word)
{
    const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                                "0123456789_@%+=:,./-") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string validUtf8(std::string_view bytes)
{
    bool cut = false;
    return shown(bytes, false, bytes.size(), cut);
}

std::string quotedExcerpt(std::string_view bytes, size_t maxCharacters)
{
    bool cut = false;
    std::string text = shown(bytes, true, maxCharacters, cut);
    if (cut) text += "...";
    return text;
}

} // namespace stain
