/*
 * Opens stain files and hands their streams to the reader of the given format, which appends
 * stains and diagnostics to one result; diagnostics become text only on request.
 */
#include "io/StainFile.h"

#include "io/StainFileReaders.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace stain {

std::string formatDiagnostic(const Diagnostic& diagnostic)
{
    if (!diagnostic.located) return diagnostic.text + "\n";
    if (diagnostic.line <= 0) return diagnostic.file + ": " + diagnostic.text + "\n";
    return diagnostic.file + ":" + std::to_string(diagnostic.line) + ": " + diagnostic.text + "\n";
}

StainFile read(std::istream& in, Format format, const std::string& name)
{
    StainFile file;
    file.format = format;
    if (format == Format::Dxf) readPolylines(in, name, file);
    else readStainLines(in, format, name, file);
    return file;
}

bool openStainFile(const std::string& fileName, std::ifstream& in, Diagnostic& failure)
{
    errno = 0;
    in.open(fileName, std::ios::in | std::ios::binary);
    // Saved at once, because the calls below may change errno before strerror needs the reason.
    int error = errno;
    std::error_code ignored;
    // With an error code the query does not throw; if it fails it gives false and the file stays
    // open.
    if (in.is_open() && std::filesystem::is_directory(fileName, ignored)) {
        in.close();
        error = EISDIR;
    }
    if (in.is_open()) return true;
    failure = {fileName, 0, std::string("cannot open: ") + std::strerror(error)};
    return false;
}

} // namespace stain
