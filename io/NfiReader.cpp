// NFI stain files: one stain per line, "speed α β θ x y z", speed in m/s, α and
// β in degrees, θ in radians, the stain position in metres.
#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "drop/ImpactSpeedSolver.h"
#include "io/LineReader.h"
#include "io/StainDirection.h"
#include "io/StainLine.h"

namespace {

constexpr int kNfiNumbers = 7;

struct NfiStain {
    float speed;  // m/s
    float alpha;  // degrees
    float beta;   // degrees
    float theta;  // radians
    float x, y, z; // m
};

// NFI stains carry their speed, not a stain size: they get the fixed drop of
// the DXF stains, so that air drag and the break-up speed are defined.
void giveFixedDrop(Drop& drop)
{
    drop.density = impact::kFixedDensity;
    drop.viscosity = impact::kFixedViscosity;
    drop.surfaceTension = impact::kFixedSurfaceTension;
    drop.kappa = impact::kFixedKappa;
    drop.diameter = impact::fixedDropDiameter();
}

} // namespace

void Gorix::loadNFI(std::string fileName)
{
    floorHeight = 0.0f;
    LineReader reader(fileName);
    if (!reader.isOpen()) {
        reportUnopenableFile(fileName);
        return;
    }
    while (reader.next()) {
        float numbers[kNfiNumbers];
        if (!stain::readNumbers(reader.text(), numbers, kNfiNumbers)) {
            stain::reportSkippedLine(fileName, reader.lineNumber(), kNfiNumbers);
            continue;
        }
        if (!stain::allFinite(numbers, kNfiNumbers)) {
            stain::reportNonFiniteLine(fileName, reader.lineNumber());
            continue;
        }
        const NfiStain line{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5], numbers[6]};

        Drop* drop = new Drop(this);
        drop->position.set(line.x, line.y, line.z);
        const float alpha = stain::degreesToRadians(line.alpha);
        const float beta = stain::degreesToRadians(line.beta);
        const osg::Vec3f direction = stain::turnAboutVertical(stain::inFrameDirection(alpha, beta), line.theta);
        drop->velocity = direction * line.speed;
        drop->lengthLimit = lengthSlider->getValue();
        drop->measured = true;
        drop->impactAngle = alpha;
        drop->directionAngle = beta;
        drop->impactSpeed = line.speed;
        giveFixedDrop(*drop);
        drop->buildGeometry();
    }
}
