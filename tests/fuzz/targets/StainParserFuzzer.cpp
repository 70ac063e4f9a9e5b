// libFuzzer entry point of one stain file parser on its own: the bytes are
// parsed into records, with no plug-in behind them; the format is chosen at
// build time (GORIX_FUZZ_FORMAT names a stain::Format).
#include "tests/fuzz/StainFileDriver.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::parseStainBytes(stain::Format::GORIX_FUZZ_FORMAT, data, size);
    return 0;
}
