/*
 * Picks the format by comparing the end of a file name with the extension table, falling back to
 * DXF.
 */
#include "io/StainFormat.h"

#include <cctype>

namespace stain {
namespace {

// Whether `text` ends in "." followed by `extension`, letters compared
// without regard to case.
bool endsInExtension(const std::string& text, const char* extension)
{
    const std::string ending = std::string(".") + extension;
    if (text.size() < ending.size()) return false;
    const size_t start = text.size() - ending.size();
    for (size_t k = 0; k < ending.size(); ++k) {
        // tolower needs a value in the unsigned char range; a plain char from a non-ASCII name
        // could be negative.
        const auto a = static_cast<unsigned char>(text[start + k]);
        const auto b = static_cast<unsigned char>(ending[k]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

} // namespace

bool formatOfFileName(const std::string& fileName, Format& format)
{
    // A bare ".nfi" has four characters and is refused, with `format` left unchanged.
    if (fileName.size() <= 4) return false;
    for (const FormatExtension& entry : kFormatExtensions) {
        // The dot is compared too, so "a.nfix" cannot match "nfi".
        if (!endsInExtension(fileName, entry.extension)) continue;
        format = entry.format;
        return true;
    }
    format = Format::Dxf;
    return true;
}

} // namespace stain
