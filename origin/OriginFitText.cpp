/*
 * Turns a fit result into text in fixed stack buffers; the report line borrows the label's wording
 * only when there is no fit.
 */
#include "origin/OriginFitText.h"

#include <cstdio>

std::string originFitLabelText(const originfit::OriginFitResult& fit)
{
    // snprintf cuts longer text to the buffer, so huge coordinates cannot overrun it.
    char text[256];
    if (!fit.fitted) {
        std::snprintf(text, sizeof text, "Fit: none (%d usable drops)", fit.usableDrops);
        return text;
    }
    std::snprintf(text, sizeof text, "Fit: %.3f %.3f %.3f, per axis \u00b1%.3f %.3f %.3f (90 %%)", fit.position.x(),
                  fit.position.y(), fit.position.z(), fit.axisHalfWidths[0], fit.axisHalfWidths[1],
                  fit.axisHalfWidths[2]);
    return text;
}

std::string originFitReportLine(const originfit::OriginFitResult& fit)
{
    // The label has no line break, so it is added here.
    if (!fit.fitted) return originFitLabelText(fit) + "\n";
    char text[512];
    // %d reads an int from the variable arguments, hence the cast of the size_t count.
    std::snprintf(text, sizeof text,
                  "Fit: %f;%f;%f, perAxis90=%f;%f;%f, drops=%d, downWeighted=%d, iterations=%d, %s\n",
                  fit.position.x(), fit.position.y(), fit.position.z(), fit.axisHalfWidths[0], fit.axisHalfWidths[1],
                  fit.axisHalfWidths[2], fit.dropsUsed, static_cast<int>(fit.downWeighted.size()), fit.iterations,
                  originfit::terminationName(fit.termination));
    return text;
}
