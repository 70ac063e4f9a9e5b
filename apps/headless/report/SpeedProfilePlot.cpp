/*
 * Draws how a fitted origin moves with the assumed launch speed, as an SVG chart followed by a
 * table of the same points. speedProfileFigure reads one dataset from the report's JSON document,
 * turns its profile into rows sorted by speed, fits the axes around them and then writes the
 * markup. distanceFromStains supplies the distance of each row and of the fitted origin, and also
 * decides how that distance is named. A dataset without a usable profile yields an empty string.
 */
#include "apps/headless/report/SpeedProfilePlot.h"

#include "apps/headless/TextEncoding.h"
#include "origin/fit/Matrix3.h"

#include <nlohmann/json.hpp>
#include <osg/Vec3d>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace headless {
namespace {

using json = nlohmann::json;

// Compared with the root-mean-square distance of the stains from their best plane: a variance of
// 0.0004 m² is 0.02 m and counts as one plane, 0.0016 m² is 0.04 m and does not.
constexpr double kOnePlaneRms = 0.03; // m: stains this close to one plane lie on one surface

std::string fixed(double value, int decimals)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Reads three coordinates without checking the length, so v must hold at least three.
osg::Vec3d vec(const std::vector<double>& v) { return osg::Vec3d(v[0], v[1], v[2]); }

// One point of the profile as the figure draws it.
struct ProfileRow {
    double speed = 0.0;    // m/s
    osg::Vec3d position;   // m
    double height = 0.0;   // m, z
    double distance = 0.0; // m, from the stains' surface
    // The misfit with the speed held at this value; the table lists it, the chart does not draw
    // it.
    double cost = 0.0;
    double largestSemiAxis = 0.0; // m
};

} // namespace

// Finds the stains' best plane from the spread of their positions. If they lie close enough to it,
// the result is the distance from that plane, else the distance to the nearest stain; fromPlane
// tells which. Without positions it returns 0 and false.
double distanceFromStains(const std::vector<std::vector<double>>& positions, const std::vector<double>& point,
                          bool& fromPlane)
{
    fromPlane = false;
    if (positions.empty()) return 0.0;
    osg::Vec3d mean;
    for (const std::vector<double>& p : positions) mean += vec(p) / static_cast<double>(positions.size());
    originfit::Matrix3 scatter;
    for (const std::vector<double>& p : positions) {
        // Averages the outer products of the offsets from the mean, so the eigenvalues are
        // variances in m² along the matching axes.
        const osg::Vec3d d = vec(p) - mean;
        scatter = scatter + originfit::Matrix3::outer(d, d) * (1.0 / static_cast<double>(positions.size()));
    }
    double values[3];
    osg::Vec3d axes[3];
    originfit::symmetricEigen(scatter, values, axes);
    const osg::Vec3d target = vec(point);
    // values[0] is taken as the smallest variance, with axes[0] as the plane's normal. Two points
    // always share a plane, hence the minimum of three. Rounding can leave a flat set with a
    // slightly negative value, whose square root would be NaN and fail the test, so it is raised
    // to 0.
    if (positions.size() >= 3 && std::sqrt(std::max(0.0, values[0])) < kOnePlaneRms) {
        fromPlane = true;
        // The normal may point to either side, so the sign is dropped. With the mean at (0,0,1)
        // and normal (1,0,0), the point (1.5,0.2,2) is 1.5 m away.
        return std::fabs((target - mean) * axes[0]);
    }
    double nearest = std::numeric_limits<double>::infinity();
    for (const std::vector<double>& p : positions) nearest = std::min(nearest, (target - vec(p)).length());
    return nearest;
}

std::string speedProfileFigure(const json& document, size_t k)
{
    const json& dataset = document["state"]["datasets"][k];
    const json& fit = dataset["fit"];
    // The object test must come first, as the others look inside fit. launchSpeed has to exist as
    // a key even when it holds no object, because [] on a const json object does not handle a
    // missing key.
    if (!fit.is_object() || !fit.contains("speedProfile") || !fit["launchSpeed"].is_object()) return std::string();
    std::vector<std::vector<double>> stains;
    // Drops whose position is not an array are left out and so have no part in the distances.
    for (const json& drop : dataset["drops"])
        if (drop["position"].is_array()) stains.push_back(drop["position"].get<std::vector<double>>());
    // Every call below sets this anew, but it depends on the stains alone, so all rows agree and
    // the last value can name the whole column.
    bool fromPlane = false;
    std::vector<ProfileRow> rows;
    for (const json& point : fit["speedProfile"]) {
        // A speed without an origin gets neither a mark in the chart nor a row in the table.
        if (!point["position"].is_array()) continue;
        ProfileRow row;
        row.speed = point["speed"].get<double>();
        const std::vector<double> p = point["position"].get<std::vector<double>>();
        row.position = vec(p);
        row.height = p[2];
        row.distance = distanceFromStains(stains, p, fromPlane);
        row.cost = point["cost"].get<double>();
        row.largestSemiAxis = point["largestSemiAxis"].get<double>();
        rows.push_back(row);
    }
    if (rows.empty()) return std::string();
    // The curves join the rows in this order, and the axis takes its ends from the first and last
    // row, so both rely on the sort.
    std::sort(rows.begin(), rows.end(), [](const ProfileRow& a, const ProfileRow& b) { return a.speed < b.speed; });
    const json& launch = fit["launchSpeed"];
    const double fitted = launch["value"].get<double>();
    const double low = launch["low"].get<double>();
    const double high = launch["high"].get<double>();
    // Needed only to make the call; the same stains give the same answer as for the rows.
    bool fitFromPlane = false;
    const double fitDistance = distanceFromStains(stains, fit["position"].get<std::vector<double>>(), fitFromPlane);
    const std::string distanceName = fromPlane ? "distance from the wall" : "distance to the nearest stain";

    // Axes: the launch speed on a logarithmic scale; heights and distances on one scale in metres.
    const double slowest = std::min(rows.front().speed, low);
    // Both ends of the axis stretch to take in the 90 % interval, so that the shaded band stays
    // inside the plot even where it reaches past the profile's speeds.
    const double fastest = std::max(rows.back().speed, high);
    double largest = std::max(fit["position"][2].get<double>(), fitDistance);
    for (const ProfileRow& row : rows) largest = std::max({largest, row.height, row.distance});
    // Starts at 0, so the axis goes down to the floor at least, and lower only for an origin with
    // negative height.
    double smallest = 0.0;
    for (const ProfileRow& row : rows) smallest = std::min(smallest, row.height);
    // Rounds outward to half metres, the step of the labels: a top of 1.3 becomes 1.5 and a bottom
    // of -0.2 becomes -0.5.
    largest = std::ceil(largest * 2.0) / 2.0;
    smallest = std::floor(smallest * 2.0) / 2.0;
    // When all values are 0 the span would be 0 and y would divide by it, so the axis gets 1 m.
    // The negated test also catches NaN.
    if (!(largest > smallest)) largest = smallest + 1.0;
    const double width = 900, height = 300, left = 56, right = 16, top = 28, bottom = 48;
    const double innerWidth = width - left - right, innerHeight = height - top - bottom;
    // Equal ratios of speed take equal widths: on an axis from 2 to 8 m/s, 4 m/s falls in the
    // middle, at 56 + 828 / 2 = 470. The speeds must be above 0 and the two ends must differ.
    const auto x = [&](double speed) {
        return left + innerWidth * (std::log(speed) - std::log(slowest)) / (std::log(fastest) - std::log(slowest));
    };
    // SVG counts y downward, so the largest value lands at the top edge, 28, and the smallest at
    // 252.
    const auto y = [&](double metres) { return top + innerHeight * (largest - metres) / (largest - smallest); };

    // The viewBox repeats the width and height set above, so they have to change together. The
    // index k in the id keeps the profiles of several files apart on one page.
    std::string svg = "<svg class=\"profile\" id=\"profile-" + std::to_string(k) + "\" viewBox=\"0 0 900 300\" "
                      "role=\"img\" aria-label=\"speed profile of " + htmlText(dataset["file"].get<std::string>()) + "\">";
    // Written first because SVG paints in document order, which leaves the axes and curves on top.
    // A very narrow interval is still drawn 1 unit wide.
    svg += "<rect class=\"interval\" x=\"" + fixed(x(low), 1) + "\" y=\"" + fixed(top, 1) + "\" width=\"" +
           fixed(std::max(1.0, x(high) - x(low)), 1) + "\" height=\"" + fixed(innerHeight, 1) + "\"/>";
    svg += "<line class=\"axis\" x1=\"" + fixed(left, 1) + "\" y1=\"" + fixed(y(smallest), 1) + "\" x2=\"" +
           fixed(width - right, 1) + "\" y2=\"" + fixed(y(smallest), 1) + "\"/>";
    svg += "<line class=\"axis\" x1=\"" + fixed(left, 1) + "\" y1=\"" + fixed(top, 1) + "\" x2=\"" + fixed(left, 1) +
           "\" y2=\"" + fixed(y(smallest), 1) + "\"/>";
    for (double metres = smallest; metres <= largest + 1e-9; metres += 0.5) {
        svg += "<text x=\"" + fixed(left - 6, 1) + "\" y=\"" + fixed(y(metres) + 4, 1) + "\" text-anchor=\"end\">" +
               fixed(metres, 1) + "</text>";
    }
    // Only the speeds within the axis get a label. 1.5 keeps its decimal, since rounded to a whole
    // number it would read 2, like its neighbour.
    for (double speed : {1.5, 2.0, 3.0, 5.0, 7.0, 10.0, 15.0, 20.0}) {
        if (speed < slowest - 1e-9 || speed > fastest + 1e-9) continue;
        svg += "<text x=\"" + fixed(x(speed), 1) + "\" y=\"" + fixed(height - 28, 1) + "\" text-anchor=\"middle\">" +
               fixed(speed, speed < 2.0 ? 1 : 0) + "</text>";
    }
    // The member pointer picks the field to draw, so both curves share the same code. The first
    // row moves the pen and the rest draw lines; a single row leaves no line, but its circle still
    // shows.
    const auto series = [&](const char* cls, double ProfileRow::*value) {
        std::string path;
        for (const ProfileRow& row : rows) path += (path.empty() ? "M" : " L") + fixed(x(row.speed), 1) + " " + fixed(y(row.*value), 1);
        std::string marks = "<path class=\"" + std::string(cls) + "\" d=\"" + path + "\"/>";
        for (const ProfileRow& row : rows)
            marks += "<circle class=\"" + std::string(cls) + "\" cx=\"" + fixed(x(row.speed), 1) + "\" cy=\"" +
                     fixed(y(row.*value), 1) + "\" r=\"3\"><title>" + fixed(row.speed, 2) + " m/s: " +
                     fixed(row.*value, 3) + " m</title></circle>";
        return marks;
    };
    svg += series("height", &ProfileRow::height);
    svg += series("distance", &ProfileRow::distance);
    // Stays within the plot as long as the fitted speed lies between low and high, which the axis
    // covers.
    svg += "<line class=\"fitted\" x1=\"" + fixed(x(fitted), 1) + "\" y1=\"" + fixed(top, 1) + "\" x2=\"" +
           fixed(x(fitted), 1) + "\" y2=\"" + fixed(y(smallest), 1) + "\"/>";
    svg += "<text x=\"" + fixed(x(fitted) + 4, 1) + "\" y=\"" + fixed(top + 12, 1) + "\">fitted " + fixed(fitted, 1) +
           " m/s</text>";
    svg += "<text x=\"" + fixed(left + innerWidth / 2, 1) + "\" y=\"" + fixed(height - 8, 1) +
           "\" text-anchor=\"middle\">launch speed assumed (m/s, logarithmic)</text>";
    svg += "<text x=\"" + fixed(left + 4, 1) + "\" y=\"" + fixed(top - 10, 1) +
           "\">metres: <tspan class=\"height\">\u25cf height</tspan> <tspan class=\"distance\">\u25cf " +
           distanceName + "</tspan>; shaded: the fitted speed's 90 % interval</text>";
    svg += "</svg>";

    std::string table = "<table class=\"profile\"><thead><tr><th>launch speed (m/s)</th><th>origin x y z (m)</th>"
                        "<th>height (m)</th><th>" + distanceName + " (m)</th><th>misfit</th>"
                        "<th>largest semi-axis of its 90 % region (m)</th></tr></thead><tbody>";
    // Uses the same sorted rows as the curves, so chart and table cannot differ in which speeds
    // they show. The height column repeats the origin's z.
    for (const ProfileRow& row : rows) {
        table += "<tr><td class=\"n\">" + fixed(row.speed, 2) + "</td><td class=\"n\">" + fixed(row.position.x(), 3) +
                 " " + fixed(row.position.y(), 3) + " " + fixed(row.position.z(), 3) + "</td><td class=\"n\">" +
                 fixed(row.height, 3) + "</td><td class=\"n\">" + fixed(row.distance, 3) + "</td><td class=\"n\">" +
                 fixed(row.cost, 1) + "</td><td class=\"n\">" + fixed(row.largestSemiAxis, 3) + "</td></tr>";
    }
    table += "</tbody></table>";

    return "<section class=\"part keep-together\"><h3>Speed profile</h3><p>The speeds of this file's drops were "
           "not measured, so the fit estimated their launch speed: " + fixed(fitted, 1) + " m/s (90 %: " +
           fixed(low, 1) + " to " + fixed(high, 1) + " m/s). How the origin depends on it: the fit with the launch "
           "speed held at each speed below (the misfit without the speed's prior; lower fits better). Where the "
           "launch speed is known from elsewhere, read the origin at that speed.</p>" +
           svg + table + "</section>";
}

} // namespace headless
