// The fit in words: the per-axis half-widths are named as such, apart from
// the joint 90 % region, on the panel's label and on standard error.
#include "origin/OriginFitText.h"

#include <gtest/gtest.h>

namespace {

// The half-widths 0.026 to 0.029 and the semi-axes 0.041 to 0.043 share no value, so a text that
// printed the joint region's axes in place of the per-axis ones would fail the comparison.
originfit::OriginFitResult someFit()
{
    originfit::OriginFitResult fit;
    fit.fitted = true;
    fit.usableDrops = 20;
    fit.dropsUsed = 19;
    fit.position = osg::Vec3d(0.998, 0.203, 1.196);
    fit.axisHalfWidths[0] = 0.026;
    fit.axisHalfWidths[1] = 0.027;
    fit.axisHalfWidths[2] = 0.029;
    fit.semiAxes[0] = 0.041;
    fit.semiAxes[1] = 0.042;
    fit.semiAxes[2] = 0.043;
    fit.downWeighted = {4};
    fit.iterations = 12;
    fit.converged = true;
    return fit;
}

TEST(OriginFitText, TheLabelNamesTheHalfWidthsPerAxis)
{
    EXPECT_EQ(originFitLabelText(someFit()), "Fit: 0.998 0.203 1.196, per axis \u00b10.026 0.027 0.029 (90 %)");
    // Nothing sets fitted here, so the label falls back to "none" with the usable drop count.
    originfit::OriginFitResult none;
    none.usableDrops = 2;
    EXPECT_EQ(originFitLabelText(none), "Fit: none (2 usable drops)");
}

TEST(OriginFitText, TheReportLineNamesTheHalfWidthsPerAxis)
{
    originfit::OriginFitResult fit = someFit();
    // downWeighted=1 is the length of the list {4}, not the entry in it; drops=19 comes from
    // dropsUsed, not usableDrops.
    EXPECT_EQ(originFitReportLine(fit), "Fit: 0.998000;0.203000;1.196000, perAxis90=0.026000;0.027000;0.029000, "
                                        "drops=19, downWeighted=1, iterations=12, converged\n");
    fit.converged = false;
    EXPECT_NE(originFitReportLine(fit).find(", not converged\n"), std::string::npos);
}

} // namespace
