// Names from outside (file names, command-line words) as text that JSON,
// HTML and glTF can hold: valid UTF-8, with every byte that is not part of a
// valid UTF-8 sequence shown as "\xHH".
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace headless {

// `bytes` as valid UTF-8, each stray byte as "\xHH" (stain::validUtf8 of
// io/ShownText.h).
std::string validUtf8(std::string_view bytes);

// Every string of `document`, keys included, made validUtf8, so that
// dumping it cannot fail.
void makeTextValid(nlohmann::json& document);

// `text` for the body or an attribute of an HTML page: validUtf8, with
// & < > " ' as character references.
std::string htmlText(std::string_view text);

} // namespace headless
