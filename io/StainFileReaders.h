// The format readers behind stain::read, each appending the stains and the
// diagnostics of one stream to `file`.
#pragma once

#include "io/StainFile.h"

#include <istream>
#include <string>

namespace stain {

// NFI and NFIX stain lines (io/NfiReader.cpp).
void readStainLines(std::istream& in, Format format, const std::string& name, StainFile& file);

// DXF polylines (io/DxfReader.cpp).
void readPolylines(std::istream& in, const std::string& name, StainFile& file);

} // namespace stain
