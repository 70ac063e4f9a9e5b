// The format readers behind stain::read, each appending the stains and the
// diagnostics of one stream to `file`.
#pragma once

#include "io/LineReader.h"
#include "io/StainFile.h"

#include <string>

namespace stain {

// NFI and NFIX stain lines (io/NfiReader.cpp), from the reader's next line
// to its end.
void readStainLines(LineReader& reader, Format format, const std::string& name, StainFile& file);

// DXF polylines (io/DxfReader.cpp), from the reader's next line to its end.
void readPolylines(LineReader& reader, const std::string& name, StainFile& file);

} // namespace stain
