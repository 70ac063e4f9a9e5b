// NFIX stain files: one stain per line, "volume width α β θ x y z", the width in
// millimetres, the angles in degrees, the position in metres. A "#" line is a
// comment; a comment holding "flat" puts the stains after it on a floor.
#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "plugin/GorixPlugin.h"
#include "io/LineReader.h"
#include "io/StainDirection.h"
#include "io/StainLine.h"

#include <cstring>

namespace {

constexpr int kNfixNumbers = 8;

struct NfixStain {
    float volume;  // volume value
    float width;   // mm
    float alpha;   // degrees
    float beta;    // degrees
    float theta;   // degrees
    float x, y, z; // m
};

bool isComment(const char* line) { return line[0] == '#'; }

} // namespace

void Gorix::loadNFIX(std::string fileName)
{
    floorHeight = 0.0f;
    GorixPlugin::plugin->originTypeButton->setState(true);
    velocityLabel->setLabel("Kappa");
    velocitySlider->setMin(0.05f);
    velocitySlider->setMax(0.3f);
    velocitySlider->setValue(0.15f);
    velocitySliderCarriesKappa = true;

    LineReader reader(fileName);
    if (!reader.isOpen()) {
        reportUnopenableFile(fileName);
        return;
    }
    bool flat = false;
    while (reader.next()) {
        if (isComment(reader.text())) {
            if (std::strstr(reader.text(), "flat")) flat = true;
            continue;
        }
        float numbers[kNfixNumbers];
        if (!stain::readNumbers(reader.text(), numbers, kNfixNumbers)) {
            stain::reportSkippedLine(fileName, reader.lineNumber(), kNfixNumbers);
            continue;
        }
        if (!stain::allFinite(numbers, kNfixNumbers)) {
            stain::reportNonFiniteLine(fileName, reader.lineNumber());
            continue;
        }
        const NfixStain line{numbers[0], numbers[1], numbers[2], numbers[3],
                             numbers[4], numbers[5], numbers[6], numbers[7]};

        Drop* drop = new Drop(this);
        drop->position.set(line.x, line.y, line.z);
        const float alpha = stain::degreesToRadians(line.alpha);
        const float beta = stain::degreesToRadians(line.beta);
        const float theta = stain::degreesToRadians(line.theta);
        const osg::Vec3f inFrame = flat ? stain::inFrameDirectionFlat(alpha, beta) : stain::inFrameDirection(alpha, beta);
        osg::Vec3f direction = stain::turnAboutVertical(inFrame, theta);
        direction.normalize();

        drop->impactAngle = alpha;
        drop->directionAngle = beta;
        drop->stainWidth = static_cast<double>(line.width) / 1000.0;
        drop->stainVolume = line.volume;
        drop->measured = true;
        drop->solveImpactSpeed();
        drop->velocity = direction * static_cast<float>(drop->impactSpeed);
        drop->lengthLimit = lengthSlider->getValue();
        drop->buildGeometry();
    }
}
