// The stain file formats the benchmarks load their patterns as.
#pragma once

#include <string>

namespace bench {

// Benchmark argument 0: NFIX (measured stains, speeds solved from their
// widths); 1: DXF (lead lines, every drop at the velocity slider's speed).
inline std::string patternExtension(long format) { return format == 0 ? ".nfix" : ".gorixdxf"; }

} // namespace bench
