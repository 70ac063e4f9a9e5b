/*
 * Decides whether a value typed as text may go to a control, and words the refusal if not.
 * valueFitsControl picks the check by the control's type: sliders are tested by trying the value
 * on the slider itself, edit fields by parsing the text here. Text that cannot be read as a number
 * passes, because refusing it is left to the delivery. The limit for the origin speed depends on
 * the loaded drops, so it is worked out anew at each check.
 */
#include "apps/headless/ValueLimits.h"

#include "drop/FlightPhysics.h"
#include "drop/ImpactSpeedSolver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace headless {
namespace {

std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The whole of `text` as a number; false for text that is not one.
bool parseWhole(const std::string& text, double& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Both tests are needed: the first fails when no number was read, the second when something
    // follows it, as in "5 m". strtod also accepts "inf" and "nan", which is why fieldFits tests
    // for finite values separately.
    return end != text.c_str() && *end == '\0';
}

// The dataset whose panel holds `slider` as its speed slider, or null.
std::optional<pluginview::DatasetView> speedSliderOwner(const velmora::mvTUIElement& slider,
                                                        const std::optional<pluginview::PluginView>& plugin)
{
    if (!plugin) return std::nullopt;
    // The slider is recognised by its address, not by its name.
    for (const pluginview::DatasetView& dataset : plugin->datasets())
        if (dataset.speedSlider() == &slider) return dataset;
    return std::nullopt;
}

bool sliderFits(velmora::mvTUIFloatSlider& slider, const std::string& valueText,
                const std::optional<pluginview::PluginView>& plugin, std::string& problem)
{
    // The slider does its own reading of the text, so the value judged here is the one it would
    // really take. The old value is put back before the range is judged, so that each way out
    // below leaves the slider unchanged.
    const float before = slider.getValue();
    if (!slider.setValueFromText(valueText)) return true;
    const float value = slider.getValue();
    slider.setValue(before);
    // Written as what is allowed, so that NaN, which fails both comparisons, ends in the refusal.
    if (value >= slider.getMin() && value <= slider.getMax()) return true;
    problem = "'" + valueText + "' is outside the range [" + number(slider.getMin()) + ", " + number(slider.getMax()) +
              "] of '" + slider.getName() + "'";
    const std::optional<pluginview::DatasetView> owner = speedSliderOwner(slider, plugin);
    if (owner && owner->speedSliderCarriesKappa())
        problem += ": on an NFIX file this slider holds kappa (its caption reads \"Kappa\"), the ratio of the stain's "
                   "volume value to the drop's volume, not a speed";
    return false;
}

bool fieldFits(const velmora::mvTUIEditFloatField& field, const std::string& valueText,
               const std::optional<pluginview::PluginView>& plugin, std::string& problem)
{
    double value = 0.0;
    if (!parseWhole(valueText, value)) return true;
    const std::string quoted = "'" + valueText + "'";
    // The second test catches values beyond the range of float: 1e39 is finite as a double but
    // becomes infinite as a float.
    if (!std::isfinite(value) || !std::isfinite(static_cast<float>(value))) {
        problem = quoted + " is not a finite number, which '" + field.getName() + "' needs";
        return false;
    }
    if (plugin && &field == plugin->originVelocityEdit()) {
        const double largest = largestOriginSpeed(plugin);
        // The upper end is excluded, since a drop breaks up at that very speed. The comparison
        // uses the unrounded limit; the two decimals are for the message.
        if (value >= 0.0 && value < largest) return true;
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.2f", largest);
        problem = quoted + " is outside the range [0, " + shown + ") of 'originVelocity' (m/s at the source: a speed " +
                  "of 0 or more, below the " + shown + " m/s at which even the smallest drop breaks up)";
        return false;
    }
    if (plugin && &field == plugin->angleEdit()) {
        // Both ends are allowed here: 0 for equal directions, 180 for opposite ones.
        if (value >= 0.0 && value <= kLargestAngleDegrees) return true;
        problem = quoted + " is outside the range [0, 180] of 'angleEdit' (degrees between two flight directions)";
        return false;
    }
    return true;
}

} // namespace

double largestOriginSpeed(const std::optional<pluginview::PluginView>& plugin)
{
    // Starting from the fixed drop's speed makes it the floor of the result; loaded drops can only
    // raise it.
    double largest = flight::breakUpSpeed(impact::kFixedSurfaceTension, impact::fixedDropDiameter());
    if (!plugin) return largest;
    for (const pluginview::DatasetView& dataset : plugin->datasets()) {
        for (const pluginview::DropView drop : dataset.drops()) {
            const double speed = flight::breakUpSpeed(drop.surfaceTension(), drop.diameter());
            // A speed that is not finite is passed over, since an infinite one would lift the
            // limit altogether.
            if (std::isfinite(speed) && speed > largest) largest = speed;
        }
    }
    return largest;
}

bool valueFitsControl(velmora::mvTUIElement& control, const std::string& valueText,
                      const std::optional<pluginview::PluginView>& plugin, std::string& problem)
{
    // The slider is taken as non-const because sliderFits sets and restores its value.
    if (auto* slider = dynamic_cast<velmora::mvTUIFloatSlider*>(&control))
        return sliderFits(*slider, valueText, plugin, problem);
    if (const auto* field = dynamic_cast<const velmora::mvTUIEditFloatField*>(&control))
        return fieldFits(*field, valueText, plugin, problem);
    return true;
}

} // namespace headless
