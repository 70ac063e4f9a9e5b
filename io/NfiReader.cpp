// NFI and NFIX stain files, one stain per line:
//   NFI   "speed α β θ x y z": speed in m/s, α and β in degrees, θ in radians;
//   NFIX  "volume width α β θ x y z": the width in millimetres, the angles in
//         degrees; a "#" line is a comment, and a comment holding "flat" puts
//         the stains after it on a floor.
// The position is in metres. A line that does not give all its numbers, or
// gives one that is not finite, is skipped with a diagnostic; so is an NFIX
// stain whose width or volume is zero or negative, which no drop can have made.
#include "io/StainFileReaders.h"

#include "io/LineReader.h"
#include "io/StainDirection.h"
#include "io/StainLine.h"

#include <cstring>

namespace stain {
namespace {

constexpr int kNfiNumbers = 7;
constexpr int kNfixNumbers = 8;

bool isComment(const char* line) { return line[0] == '#'; }

// "speed α β θ x y z": the direction of the angles, turned by θ as read.
StainRecord nfiRecord(const float (&n)[kNfixNumbers])
{
    StainRecord record;
    record.speed = n[0];
    record.impactAngle = degreesToRadians(n[1]);
    record.directionAngle = degreesToRadians(n[2]);
    record.direction = turnAboutVertical(inFrameDirection(record.impactAngle, record.directionAngle), n[3]);
    record.position.set(n[4], n[5], n[6]);
    return record;
}

// "volume width α β θ x y z": the normalised direction of the angles, in the
// floor's frame when `flat`.
StainRecord nfixRecord(const float (&n)[kNfixNumbers], bool flat)
{
    StainRecord record;
    record.volume = n[0];
    record.width = static_cast<double>(n[1]) / 1000.0;
    record.impactAngle = degreesToRadians(n[2]);
    record.directionAngle = degreesToRadians(n[3]);
    const float theta = degreesToRadians(n[4]);
    const osg::Vec3f inFrame = flat ? inFrameDirectionFlat(record.impactAngle, record.directionAngle)
                                    : inFrameDirection(record.impactAngle, record.directionAngle);
    record.direction = turnAboutVertical(inFrame, theta);
    record.direction.normalize();
    record.flat = flat;
    record.position.set(n[5], n[6], n[7]);
    return record;
}

// The stain size a drop can have made: a width and a volume above zero.
bool hasPositiveSize(const float (&n)[kNfixNumbers]) { return n[0] > 0.0f && n[1] > 0.0f; }

} // namespace

void readStainLines(LineReader& reader, Format format, const std::string& name, StainFile& file)
{
    const bool nfix = format == Format::Nfix;
    const int count = nfix ? kNfixNumbers : kNfiNumbers;
    bool flat = false;
    while (reader.next()) {
        const int line = reader.lineNumber();
        if (nfix && isComment(reader.text())) {
            if (std::strstr(reader.text(), "flat")) flat = true;
            continue;
        }
        float numbers[kNfixNumbers] = {};
        if (!readNumbers(reader.text(), numbers, count)) {
            file.diagnostics.push_back(
                {name, line, "stain line skipped: expected " + std::to_string(count) + " numbers"});
            continue;
        }
        if (!allFinite(numbers, count)) {
            file.diagnostics.push_back({name, line, "stain line skipped: numbers must be finite"});
            continue;
        }
        if (nfix && !hasPositiveSize(numbers)) {
            file.diagnostics.push_back({name, line, "stain line skipped: width and volume must be positive"});
            continue;
        }
        StainRecord record = nfix ? nfixRecord(numbers, flat) : nfiRecord(numbers);
        record.line = line;
        file.stains.push_back(record);
    }
}

} // namespace stain
