// The stain file formats and the one table of their file name extensions,
// read by the plug-in's file handler records and by the dataset that picks a
// reader for a file name.
#pragma once

#include <cstddef>
#include <string>

namespace stain {

enum class Format { Nfi, Nfix, Dxf };

struct FormatExtension {
    const char* extension; // without the dot, lower case
    Format format;
};

// The extensions the plug-in registers a file handler for, in the order it
// registers them.
inline constexpr FormatExtension kFormatExtensions[] = {
    {"nfix", Format::Nfix},
    {"nfi", Format::Nfi},
    {"gorixdxf", Format::Dxf},
};
inline constexpr size_t kFormatCount = sizeof kFormatExtensions / sizeof kFormatExtensions[0];

// The format a file is read in, by the end of its name, letters compared
// without regard to case: ".nfi" and ".nfix" (any case) are NFI and NFIX;
// any other name of more than four characters is read as DXF. False (no
// reader) for a name of four characters or fewer.
bool formatOfFileName(const std::string& fileName, Format& format);

} // namespace stain
