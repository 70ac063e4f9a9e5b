// What velmora-headless prints at the end of a run.
#pragma once

#include "VelmoraInterface.h"

#include <cstdio>

class GorixPlugin;

namespace headless {

// The plug-in's own object, when the loaded plug-in is this project's
// (named "Gorix"); null otherwise. The runner is built from the same headers
// as the module, so it may read the plug-in's public state through it.
const GorixPlugin* inspectablePlugin(const velmora::mvVRPlugin* plugin);

// One line "FILE: LABEL" per live dataset, in load order.
void printLabelLines(const GorixPlugin& plugin, std::FILE* out);

// The state of every live dataset as one JSON document.
void printJson(const GorixPlugin& plugin, std::FILE* out);

// The plug-in tab as a tablet shows it: one line per live control, by row and
// column: row, column, kind, text, value (tab separated).
void printTab(const velmora::mvTUIElement& tab, std::FILE* out);

} // namespace headless
