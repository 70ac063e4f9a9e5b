// The readers of a dataset (Gorix::loadNFI, loadNFIX and loadDXF): the file
// parsed into stain records (io/StainFile.h), the panel and the plug-in's
// toggles set as the format asks, one drop made of every record, and the
// diagnostics of the reading printed in file order between the drops.
#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "dataset/PhaseReport.h"
#include "drop/ImpactSpeedSolver.h"
#include "io/StainFile.h"
#include "plugin/GorixPlugin.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr float kDxfFloorHeight = -2.0f; // m

void printDiagnostic(const stain::Diagnostic& diagnostic)
{
    std::fputs(stain::formatDiagnostic(diagnostic).c_str(), stderr);
}

// Opens and parses the file; false, with the reason printed, when it cannot
// be opened.
bool readStainFile(const std::string& fileName, stain::Format format, stain::StainFile& file)
{
    std::ifstream in;
    stain::Diagnostic failure;
    if (!stain::openStainFile(fileName, in, failure)) {
        printDiagnostic(failure);
        return false;
    }
    file = stain::read(in, format, fileName);
    return true;
}

// Makes one drop of every stain of the file in file order: the drop joins
// `dataset` with its file line, its position and the length slider's limit,
// `describeDrop` gives it what its format records (velocity, angles, fluid),
// and it then builds its geometry and first trajectory. Each diagnostic is
// printed before the first stain of a later line, so that the reading's
// lines and those of the drops (the solver's) stand in the order of the file.
// A large file's drops report their progress.
template <typename DescribeDrop>
void makeDrops(Gorix& dataset, const stain::StainFile& file, DescribeDrop describeDrop)
{
    PhaseReport progress(dataset, "reading", "stains", file.stains.size());
    size_t next = 0;
    size_t made = 0;
    for (const stain::StainRecord& stain : file.stains) {
        for (; next < file.diagnostics.size() && file.diagnostics[next].line <= stain.line; ++next)
            printDiagnostic(file.diagnostics[next]);
        Drop* drop = new Drop(&dataset);
        drop->fileLine = stain.line;
        drop->position = stain.position;
        drop->lengthLimit = dataset.lengthSlider->getValue();
        describeDrop(stain, *drop);
        drop->buildGeometry();
        progress.step(++made);
    }
    for (; next < file.diagnostics.size(); ++next) printDiagnostic(file.diagnostics[next]);
}

// Reads the file as `format` and makes its drops (makeDrops); nothing when
// it cannot be opened.
template <typename DescribeDrop>
void readDrops(Gorix& dataset, const std::string& fileName, stain::Format format, DescribeDrop describeDrop)
{
    stain::StainFile file;
    if (!readStainFile(fileName, format, file)) return;
    makeDrops(dataset, file, describeDrop);
}

// The fixed drop of the stains that carry no measured size (NFI, DXF): its
// fluid and diameter, so that air drag and the break-up speed are defined.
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
    readDrops(*this, fileName, stain::Format::Nfi, [](const stain::StainRecord& stain, Drop& drop) {
        drop.velocity = stain.direction * stain.speed;
        drop.measured = true;
        drop.impactAngle = stain.impactAngle;
        drop.directionAngle = stain.directionAngle;
        drop.impactSpeed = stain.speed;
        giveFixedDrop(drop);
    });
}

void Gorix::loadNFIX(std::string fileName)
{
    floorHeight = 0.0f;
    GorixPlugin::plugin->originTypeButton->setState(true);
    velocityLabel->setLabel("Kappa");
    velocitySlider->setMin(0.05f);
    velocitySlider->setMax(0.3f);
    velocitySlider->setValue(0.15f);
    velocitySliderCarriesKappa = true;

    readDrops(*this, fileName, stain::Format::Nfix, [](const stain::StainRecord& stain, Drop& drop) {
        drop.impactAngle = stain.impactAngle;
        drop.directionAngle = stain.directionAngle;
        drop.stainWidth = stain.width;
        drop.stainVolume = stain.volume;
        drop.measured = true;
        drop.solveImpactSpeed();
        drop.velocity = stain.direction * impact::singlePrecisionSpeed(drop.impactSpeed);
    });
}

void Gorix::loadDXF(std::string fileName)
{
    floorHeight = kDxfFloorHeight;
    GorixPlugin::plugin->airResistanceButton->setState(true);
    readDrops(*this, fileName, stain::Format::Dxf, [this](const stain::StainRecord& stain, Drop& drop) {
        drop.velocity = stain.direction * velocitySlider->getValue();
        giveFixedDrop(drop);
        drop.stainWidth = impact::kFixedStainWidth;
        drop.stainVolume = impact::kFixedStainVolume;
        drop.impactAngle = 0.0;
        drop.directionAngle = 0.0;
    });
}
