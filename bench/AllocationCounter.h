// Counts what the process takes from the global operator new: the number of
// allocations and the bytes alive, with their peak. The benchmark executable
// replaces operator new and delete to feed it. The counts are atomic, as
// worker threads allocate too; a peak is of the bytes alive in all threads.
#pragma once

#include <cstddef>

namespace allocation {

// Allocations made through operator new since the program started.
size_t count();
// Bytes (as malloc_usable_size reports them) alive now.
size_t liveBytes();
// Largest liveBytes() since the last resetPeak() (or the program start).
size_t peakBytes();
// Starts a new peak measurement from the bytes alive now.
void resetPeak();

} // namespace allocation
