/*
 * Compares two results field by field and gathers a word for each difference, so that a failing
 * test can print where they part. Floating-point numbers go through sameBits, flags and counts
 * through plain comparison. Differing list lengths end either comparison early, because the
 * per-drop loops index both sides by the first one's size.
 */
#include "tests/support/FitDifferences.h"

#include "origin/fit/OriginFitText.h"
#include "tests/support/SameBits.h"

namespace testsupport {

std::string fitDifferences(const originfit::OriginFitResult& a, const originfit::OriginFitResult& b)
{
    std::string found;
    if (a.fitted != b.fitted) found += " fitted";
    if (a.usableDrops != b.usableDrops || a.dropsUsed != b.dropsUsed) found += " drops";
    if (!sameBits(a.position, b.position)) found += " position";
    for (int r = 0; r < 3; ++r) {
        // The word is added once per differing entry, so it can appear up to nine times.
        for (int c = 0; c < 3; ++c)
            if (!sameBits(a.covariance.m[r][c], b.covariance.m[r][c])) found += " covariance";
        if (!sameBits(a.semiAxes[r], b.semiAxes[r]) || !sameBits(a.axes[r], b.axes[r])) found += " axes";
        if (!sameBits(a.axisHalfWidths[r], b.axisHalfWidths[r])) found += " halfWidths";
    }
    if (a.downWeighted != b.downWeighted) found += " downWeighted";
    if (a.iterations != b.iterations || a.converged != b.converged) found += " iterations";
    if (!sameBits(a.residualScale, b.residualScale) || !sameBits(a.cost, b.cost)) found += " cost";
    // Differences found so far are kept, but the drops and the report line are then not compared.
    if (a.residuals.size() != b.residuals.size() || a.changes.size() != b.changes.size()) return found + " sizes";
    for (size_t i = 0; i < a.residuals.size(); ++i)
        if (!sameBits(a.residuals[i], b.residuals[i]) || !sameBits(a.changes[i], b.changes[i]))
            found += " drop " + std::to_string(i);
    if (originFitReportLine(a) != originFitReportLine(b)) found += " report";
    return found;
}

std::string lengthLimitDifferences(const originfit::FitBasis& a, const originfit::FitBasis& b)
{
    if (a.lengthLimits.size() != b.lengthLimits.size()) return " sizes";
    std::string found;
    for (size_t i = 0; i < a.lengthLimits.size(); ++i)
        if (!sameBits(a.lengthLimits[i].above, b.lengthLimits[i].above) ||
            !sameBits(a.lengthLimits[i].below, b.lengthLimits[i].below))
            found += " drop " + std::to_string(i);
    return found;
}

} // namespace testsupport
