// libFuzzer entry point of one stain file reader; the format is chosen at
// build time (GORIX_FUZZ_FORMAT names a stain::Format).
#include "tests/fuzz/StainFileDriver.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::driveStainFile(fuzzing::StainFormat::GORIX_FUZZ_FORMAT, data, size);
    return 0;
}
