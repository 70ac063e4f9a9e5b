// Replays saved fuzz inputs through the same drivers as the fuzz targets, the
// parser alone first, then the whole plug-in:
//   stain_file_replay FORMAT PATH...
// FORMAT is nfi, nfix or dxf; each PATH is an input file or a directory whose
// regular files (in name order) are inputs. A directory that does not exist
// holds no inputs. Exits 0 after replaying at least one input; a fault in the
// plug-in aborts the run inside the input that shows it, named on stderr.
#include "tests/fuzz/StainFileDriver.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The inputs a path names, absolute, so that the driver's change of the
// current directory does not lose them. Directories contribute their regular
// files, sorted by name.
std::vector<fs::path> inputsOf(const fs::path& path)
{
    std::error_code error;
    if (fs::is_regular_file(path, error)) return {fs::absolute(path)};
    std::vector<fs::path> inputs;
    if (!fs::is_directory(path, error)) return inputs;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
        if (entry.is_regular_file(error)) inputs.push_back(fs::absolute(entry.path()));
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

} // namespace

int main(int argc, char** argv)
{
    fuzzing::StainFormat format;
    if (argc < 3 || !fuzzing::formatNamed(argv[1], format)) {
        std::fprintf(stderr, "usage: %s nfi|nfix|dxf PATH...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int k = 2; k < argc; ++k) {
        const std::vector<fs::path> found = inputsOf(argv[k]);
        inputs.insert(inputs.end(), found.begin(), found.end());
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "%s: no inputs to replay\n", argv[0]);
        return 1;
    }
    for (const fs::path& input : inputs) {
        std::fprintf(stderr, "replaying %s\n", input.c_str());
        const std::vector<uint8_t> bytes = readBytes(input);
        fuzzing::parseStainBytes(format, bytes.data(), bytes.size());
        fuzzing::driveStainFile(format, bytes.data(), bytes.size());
    }
    std::printf("%zu passed, 0 failed\n", inputs.size());
    return 0;
}
