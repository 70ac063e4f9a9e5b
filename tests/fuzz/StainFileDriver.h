// Drives one stain file through the plug-in the way the host does, for the
// fuzz targets and for the replay of their corpus.
#pragma once

#include "io/StainFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

using StainFormat = stain::Format;

// The extension the host's file manager hands to the format's reader: "nfi",
// "nfix" or "gorixdxf".
const char* extensionOf(StainFormat format);

// The format whose extension is `name` ("nfi", "nfix", "dxf" or "gorixdxf");
// false for any other name.
bool formatNamed(const std::string& name, StainFormat& format);

// Parses one input with the format's parser alone (stain::read, no plug-in)
// and aborts with a message on stderr when the records break what the
// parser promises: stains and diagnostics in file order, every diagnostic
// naming the file, every stain at a finite position with a finite direction,
// NFIX stains with a width and a volume above zero.
void parseStainBytes(StainFormat format, const uint8_t* data, size_t size);

// Runs one input as a user session would:
//  1. enters the scratch directory (made once per process, removed at exit);
//  2. writes the bytes to "stains.<extension>" there;
//  3. creates a fresh plug-in (constructor, init) and opens the file through
//     the host's file manager with a null parent;
//  4. moves the dataset's length slider to 1.5 m (one panel event, which
//     re-solves the speeds, retraces the drops and re-estimates the origin);
//  5. runs one more origin estimate and presses "wrteResults";
//  6. closes the file and deletes the plug-in.
// Aborts with a message on stderr when the plug-in breaks an invariant the
// host relies on: the file not registered as a dataset, a results file
// without its header, a control left on the tablet, a node left in the scene
// or a file handler left registered. An empty input is an empty file.
void driveStainFile(StainFormat format, const uint8_t* data, size_t size);

} // namespace fuzzing
