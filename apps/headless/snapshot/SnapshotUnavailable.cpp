// The snapshot of a build without the offscreen renderer.
#include "apps/headless/snapshot/Snapshot.h"

namespace headless {

bool writeSnapshot(const std::string&, const SnapshotContent&, std::string& error)
{
    error = "this velmora-headless was built without the snapshot renderer (GORIX_SNAPSHOT=OFF)";
    return false;
}

} // namespace headless
