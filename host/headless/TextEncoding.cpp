/*
 * Makes text of unknown encoding fit for JSON and HTML. sequenceLength judges the start of the
 * text, and validUtf8 uses it to copy well-formed sequences and spell out other bytes as visible
 * escapes. The JSON and HTML functions both build on validUtf8, so they treat bad bytes alike.
 */
#include "host/headless/TextEncoding.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace headless {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0
// when it does not start with one (RFC 3629, table 3-7 of Unicode).
size_t sequenceLength(std::string_view bytes)
{
    // `bytes` must not be empty, as the lead byte is read unchecked.
    const auto byte = [&bytes](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // These limits hold for the second byte only; later ones may span 80 to BF. So E0 80 80 fails,
    // since E0 raises the lower limit to A0.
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

void makeStringValid(std::string& text)
{
    std::string valid = validUtf8(text);
    if (valid != text) text = std::move(valid);
}

} // namespace

std::string validUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const size_t length = sequenceLength(bytes);
        if (length > 0) {
            text.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
            continue;
        }
        // Dropping just one byte lets a valid character right after it survive: C3 followed by "("
        // gives the four characters \xC3 and then "(".
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(bytes.front()));
        text += escaped;
        bytes.remove_prefix(1);
    }
    return text;
}

void makeTextValid(nlohmann::json& document)
{
    if (document.is_string()) {
        makeStringValid(document.get_ref<std::string&>());
        return;
    }
    if (document.is_array()) {
        for (nlohmann::json& item : document) makeTextValid(item);
        return;
    }
    if (!document.is_object()) return;
    // Keys cannot be changed in place, so the object is rebuilt. If two keys become equal, the
    // later one's value stays.
    nlohmann::json valid = nlohmann::json::object();
    for (auto& item : document.items()) {
        makeTextValid(item.value());
        valid[validUtf8(item.key())] = std::move(item.value());
    }
    document = std::move(valid);
}

std::string htmlText(std::string_view text)
{
    const std::string valid = validUtf8(text);
    std::string html;
    html.reserve(valid.size());
    // Going byte by byte cannot split a character, because the bytes of multi-byte UTF-8 sequences
    // are all 0x80 or above.
    for (const char c : valid) {
        switch (c) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += "&quot;"; break;
        case '\'': html += "&#39;"; break;
        default: html += c;
        }
    }
    return html;
}

} // namespace headless
