/*
 * Makes text from outside fit for JSON and HTML output, with stain::validUtf8 doing the work on
 * the bytes. makeTextValid walks a JSON document recursively and changes it in place. htmlText
 * makes a single string valid and then escapes it.
 */
#include "apps/headless/TextEncoding.h"

#include "io/ShownText.h"

#include <nlohmann/json.hpp>

namespace headless {
namespace {

void makeStringValid(std::string& text)
{
    std::string valid = validUtf8(text);
    if (valid != text) text = std::move(valid);
}

} // namespace

std::string validUtf8(std::string_view bytes) { return stain::validUtf8(bytes); }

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
    // A key cannot be changed in place, so the object is rebuilt: each value is made valid first,
    // then moved under its valid key.
    nlohmann::json valid = nlohmann::json::object();
    for (auto& item : document.items()) {
        makeTextValid(item.value());
        valid[validUtf8(item.key())] = std::move(item.value());
    }
    document = std::move(valid);
}

std::string htmlText(std::string_view text)
{
    // Validity comes first. The five escaped characters are ASCII and never occur inside a
    // multi-byte UTF-8 sequence, so the loop can go byte by byte.
    const std::string valid = validUtf8(text);
    std::string html;
    html.reserve(valid.size());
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
