// Writes the origin of every dataset and the spread of its drops' speeds at the
// wall as one semicolon-separated file in the current directory.
#include "plugin/ResultsFile.h"

#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "plugin/GorixPlugin.h"

#include <climits>
#include <cmath>
#include <cstdio>

// For example, 19.7 gives "res19.csv" and -0.5 gives "res0.csv".
std::string resultsFileName(float originSpeed)
{
    const double truncated = std::trunc(static_cast<double>(originSpeed));
    // Compared as double, which holds both int limits exactly; as a float INT_MAX would round up
    // to 2147483648 and let that value through to the cast. A NaN fails both comparisons and so
    // takes the INT_MIN branch.
    const bool fitsInt = truncated >= static_cast<double>(INT_MIN) && truncated <= static_cast<double>(INT_MAX);
    const int number = fitsInt ? static_cast<int>(truncated) : INT_MIN;
    // The longest name, "res-2147483648.csv", takes 18 characters and the terminator.
    char name[32];
    std::snprintf(name, sizeof name, "res%d.csv", number);
    return name;
}

namespace {

// Speed at the wall, m/s: the length of the drop's start velocity.
float wallSpeed(const Drop& drop) { return drop.velocity.length(); }

void writeOriginLine(std::FILE* file, const Gorix& dataset)
{
    std::fprintf(file, "%s;%f;%f;%f;%f\n", dataset.fileNameLabel->getName().c_str(),
                 static_cast<double>(dataset.originVelocitySlider->getValue()), static_cast<double>(dataset.origin.x()),
                 static_cast<double>(dataset.origin.y()), static_cast<double>(dataset.origin.z()));
}

void writeWallSpeedLine(std::FILE* file, const Gorix& dataset)
{
    std::fprintf(file, "%s", dataset.fileNameLabel->getName().c_str());
    // Start values outside the expected speeds, so that the first drop replaces both. With no
    // drops they are written unchanged.
    float minimum = 1000000.0f;
    float maximum = -1000000.0f;
    float sum = 0.0f;
    for (const Drop* drop : dataset.drops) {
        const float speed = wallSpeed(*drop);
        sum += speed;
        if (speed > maximum) maximum = speed;
        if (speed < minimum) minimum = speed;
    }
    // No drops: 0/0, a NaN, written as such.
    const float average = sum / static_cast<float>(dataset.drops.size());
    std::fprintf(file, ";%f;%f;%f", static_cast<double>(minimum), static_cast<double>(maximum),
                 static_cast<double>(average));
    // A second pass, because minimum, maximum and average come before the single values in the
    // line.
    for (const Drop* drop : dataset.drops) std::fprintf(file, ";%f", static_cast<double>(wallSpeed(*drop)));
    std::fprintf(file, "\n");
}

} // namespace

void GorixPlugin::writeResults()
{
    const std::string name = resultsFileName(originVelocityEdit->getValue());
    // Mode "w" replaces an existing file, so origin speeds of 19.2 and 19.8 m/s write to the same
    // res19.csv and the later one remains.
    std::FILE* file = std::fopen(name.c_str(), "w");
    resultsFile = file ? name : std::string();
    if (!file) {
        std::fprintf(stderr, "could not open results.csv in current directory\n");
        return;
    }
    std::fprintf(file, "Origin positions and origin velocity\n");
    // Both sections walk the list, so their lines follow the load order and the n-th line of each
    // belongs to the same dataset.
    for (const Gorix* dataset : datasets) writeOriginLine(file, *dataset);
    std::fprintf(file, "wall impact velocities\n");
    std::fprintf(file, "file name;min Velocity;max Velocity;average Velocity;values\n");
    for (const Gorix* dataset : datasets) writeWallSpeedLine(file, *dataset);
    std::fclose(file);
}
