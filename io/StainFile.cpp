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

namespace {

// "line longer than 999 characters: characters 1000-1021 are read as a line
// of their own".
std::string splitLineNote(const SplitLine& split)
{
    return "line longer than " + std::to_string(LineReader::kMaxLineLength) + " characters: characters " +
           std::to_string(split.firstColumn) + "-" + std::to_string(split.lastColumn) + " are read as " +
           (split.pieces == 1 ? std::string("a line of their own") : std::to_string(split.pieces) + " lines of their own");
}

// The diagnostics of the reading with a note before the others of each line
// that was read in pieces: which of its characters were read as lines of
// their own (a comment's tail, for one, can so become a stain).
void noteSplitLines(const std::vector<SplitLine>& splits, const std::string& name, StainFile& file)
{
    if (splits.empty()) return;
    std::vector<Diagnostic> merged;
    merged.reserve(file.diagnostics.size() + splits.size());
    size_t next = 0;
    for (const SplitLine& split : splits) {
        for (; next < file.diagnostics.size() && file.diagnostics[next].line < split.line; ++next)
            merged.push_back(file.diagnostics[next]);
        merged.push_back({name, split.line, splitLineNote(split)});
    }
    merged.insert(merged.end(), file.diagnostics.begin() + static_cast<std::ptrdiff_t>(next), file.diagnostics.end());
    file.diagnostics = std::move(merged);
}

// Why a file gave no stain: nothing in it, bytes that are no text, or no
// line (no polyline) that makes one.
std::string noStainReason(const LineReader& reader, Format format)
{
    if (reader.bytesRead() == 0) return "no stain read: the file is empty";
    if (reader.sawBinary()) return "no stain read: the file holds bytes that no text has (is it a stain file?)";
    if (format == Format::Dxf) return "no stain read: no selected polyline closed by SEQEND";
    return "no stain read: no line of the file is a stain line";
}

} // namespace

StainFile read(std::istream& in, Format format, const std::string& name)
{
    StainFile file;
    file.format = format;
    LineReader reader(in);
    if (format == Format::Dxf) readPolylines(reader, name, file);
    else readStainLines(reader, format, name, file);
    noteSplitLines(reader.splitLines(), name, file);
    if (file.stains.empty()) file.diagnostics.push_back({name, 0, noStainReason(reader, format)});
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
