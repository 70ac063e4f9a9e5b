// A stain file parsed into plain records: the stains it describes and the
// diagnostics its reading gave, nothing printed and nothing of the scene.
//
// Units: metres, m/s, radians; the stain width in metres, the volume value as
// the file gives it.
#pragma once

#include "io/StainFormat.h"

#include <osg/Vec3f>

#include <fstream>
#include <istream>
#include <string>
#include <vector>

namespace stain {

// One stain of a file, as its format gives it.
struct StainRecord {
    int line = 0;                 // 1-based file line: the stain line (NFI, NFIX) or the polyline's "SEQEND"
    osg::Vec3f position;          // m, the stain
    // Back along the drop's flight, from the stain toward the source: NFI the
    // turned direction of the angles as formed (not normalised again); NFIX
    // and DXF normalised, a zero direction left zero.
    osg::Vec3f direction;
    float speed = 0.0f;           // m/s at the stain (NFI); 0 for the other formats
    float impactAngle = 0.0f;     // α, radians (NFI, NFIX; without the quarter turn of flat mode)
    float directionAngle = 0.0f;  // β, radians (NFI, NFIX)
    double width = 0.0;           // m (NFIX), > 0
    double volume = 0.0;          // volume value as read (NFIX), > 0
    bool flat = false;            // NFIX: read after a "#" comment holding "flat"
    osg::Vec3f vertices[2];       // m, DXF: the polyline's first vertex (back along the flight) and second (the stain)
    char label = ' ';             // DXF: first character of the latest "TEXT" label, a space before any
};

// A line of the reading's diagnostics.
struct Diagnostic {
    std::string file;
    int line = 0;         // 1-based; 0 when it concerns the whole file
    std::string text;     // without file, line or line break
    bool located = true;  // shown after "FILE:LINE: " (or "FILE: " for line 0); false: the text alone
};

// The diagnostic as a line of text, with its line break: "FILE:LINE: TEXT",
// "FILE: TEXT" for line 0, or "TEXT" when it is not located.
std::string formatDiagnostic(const Diagnostic& diagnostic);

struct StainFile {
    Format format = Format::Nfi;
    std::vector<StainRecord> stains;      // file order
    std::vector<Diagnostic> diagnostics;  // file order (their lines never decrease), then the file's own (line 0)
};

// Parses the text of a stain file of `format`; `name` is the file name the
// diagnostics carry. Reads to the end of the stream or its first read error.
// A line longer than LineReader's is read in pieces, each noted before the
// line's other diagnostics ("line longer than 999 characters: characters
// 1000-1021 are read as a line of their own"). A file that gives no stain
// ends with a diagnostic of line 0 that says so and why ("no stain read: the
// file is empty", or it holds bytes no text has, or no stain line). What each
// format accepts and skips is described in io/NfiReader.cpp and
// io/DxfReader.cpp.
StainFile read(std::istream& in, Format format, const std::string& name);

// Opens `fileName` for reading. A directory opens on some systems but holds
// no lines: it counts as unopenable. False, with `failure` set to
// "FILE: cannot open: REASON", when the file cannot be opened.
bool openStainFile(const std::string& fileName, std::ifstream& in, Diagnostic& failure);

} // namespace stain
