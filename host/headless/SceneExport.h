// Writes the host's scene to a file that a scene viewer opens.
#pragma once

#include <string>

namespace headless {

// Writes the objects root (with every dataset's group) through osgDB; false
// when the file cannot be written.
bool writeScene(const std::string& path);

} // namespace headless
