// A picture of the host's scene for the analyst: four views side by side,
// rendered offscreen without a window or an X server.
#pragma once

#include "apps/headless/snapshot/SnapshotContent.h"

#include <string>

namespace headless {

// The picture's size, pixels: two rows of two views of 800 × 600 over a
// strip with the legend.
constexpr int kSnapshotWidth = 1600;
constexpr int kSnapshotHeight = 1240;

// Renders `content` from above, from the side, from the front and in
// perspective, each view framing all of it, and writes the picture to
// `path` (format by its ending, e.g. ".png"). False with `error` when no
// offscreen OpenGL context can be had (no EGL display), or the picture
// cannot be rendered or written. An empty scene gives a picture of the empty
// grid.
bool writeSnapshot(const std::string& path, const SnapshotContent& content, std::string& error);

} // namespace headless
