// The tablet's control kinds: state, value text and the parsing of user input.
#include "sdk/velmora/VelmoraInterface.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace velmora {
namespace {

// "%g" keeps six significant digits: 0.25 gives "0.25", but 1234567 gives "1.23457e+06". The text
// is for showing and may not parse back to the same float.
std::string formatFloat(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Parses the whole of `text` as one float; false for anything else.
bool parseWholeFloat(const std::string& text, float& value)
{
    if (text.empty()) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const float parsed = std::strtof(begin, &end);
    // strtof stops at the first character it cannot use. Nothing consumed ("abc") or something
    // left over ("3.5m", "2 ") refuses the text, and `value` is written only after this test.
    if (end == begin || *end != '\0') return false;
    value = parsed;
    return true;
}

} // namespace

mvTUITab::mvTUITab(const std::string& text, int parentID) : mvTUIElement(text, parentID) {}

mvTUILabel::mvTUILabel(const std::string& text, int parentID) : mvTUIElement(text, parentID) {}

mvTUIButton::mvTUIButton(const std::string& text, int parentID) : mvTUIElement(text, parentID) {}

mvTUIToggleButton::mvTUIToggleButton(const std::string& text, int parentID, bool state)
    : mvTUIElement(text, parentID), state_(state)
{
}

std::string mvTUIToggleButton::valueText() const { return state_ ? "on" : "off"; }

// Matches the two words exactly, so "On" or "1" is refused and the state stays. No listener is
// called from here; deliverValueChange() does that.
bool mvTUIToggleButton::setValueFromText(const std::string& text)
{
    if (text == "on") {
        state_ = true;
        return true;
    }
    if (text == "off") {
        state_ = false;
        return true;
    }
    return false;
}

mvTUIEditFloatField::mvTUIEditFloatField(const std::string& text, int parentID, float defaultValue)
    : mvTUIElement(text, parentID), value_(defaultValue)
{
}

std::string mvTUIEditFloatField::valueText() const { return formatFloat(value_); }

bool mvTUIEditFloatField::setValueFromText(const std::string& text)
{
    // The member can be passed directly because parseWholeFloat() leaves it alone when the text is
    // refused.
    return parseWholeFloat(text, value_);
}

mvTUIFloatSlider::mvTUIFloatSlider(const std::string& text, int parentID, bool showValue)
    : mvTUIElement(text, parentID), showValue_(showValue)
{
}

std::string mvTUIFloatSlider::valueText() const
{
    // A value of 0.5 in the default range reads "0.5 [0, 1]". Because of the range, this text is
    // not valid input for setValueFromText(), which takes the bare number.
    return formatFloat(value_) + " [" + formatFloat(min_) + ", " + formatFloat(max_) + "]";
}

bool mvTUIFloatSlider::setValueFromText(const std::string& text)
{
    return parseWholeFloat(text, value_);
}

mvTUIColorButton::mvTUIColorButton(const std::string& text, int parentID) : mvTUIElement(text, parentID) {}

void mvTUIColorButton::setColor(float red, float green, float blue, float alpha)
{
    red_ = red;
    green_ = green;
    blue_ = blue;
    alpha_ = alpha;
}

std::string mvTUIColorButton::valueText() const
{
    // Writes the channels in the order and with the commas that setValueFromText() expects.
    return formatFloat(red_) + "," + formatFloat(green_) + "," + formatFloat(blue_) + "," + formatFloat(alpha_);
}

bool mvTUIColorButton::setValueFromText(const std::string& text)
{
    // The channels are collected here first, so a bad fourth number cannot leave the button with
    // three new channels and an old one.
    float channels[4];
    size_t start = 0;
    for (int c = 0; c < 4; ++c) {
        const size_t comma = text.find(',', start);
        const bool last = c == 3;
        // A comma must follow each of the first three parts and none may follow the fourth.
        // "1,0,0" fails at c = 2 for lack of a comma, and "1,0,0,1,0" fails at c = 3 because one
        // is left.
        if (last != (comma == std::string::npos)) return false;
        const std::string part = text.substr(start, last ? std::string::npos : comma - start);
        if (!parseWholeFloat(part, channels[c])) return false;
        start = comma + 1;
    }
    setColor(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

} // namespace velmora
