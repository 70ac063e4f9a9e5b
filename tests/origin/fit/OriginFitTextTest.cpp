// The fit in words: the per-axis half-widths are named as such, apart from
// the joint 90 % region, on the panel's label and on standard error.
#include "origin/fit/OriginFitText.h"

#include <gtest/gtest.h>

namespace {

// Fills fit results by hand and compares the text made from them with the expected wording, so no
// fit is run. someFit gives a converged result with measured speeds, and the tests change the
// fields whose wording they check. The label prints positions with three decimals and the report
// line with six. The mixture label stays that of the single fit until there are two origins.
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
    // These differ from the half-widths above, so a text that printed the semi-axes in their place
    // would not match.
    fit.semiAxes[0] = 0.041;
    fit.semiAxes[1] = 0.042;
    fit.semiAxes[2] = 0.043;
    // The report line prints how many drops are listed, so this one entry reads downWeighted=1 and
    // the index 4 does not appear.
    fit.downWeighted = {4};
    fit.iterations = 12;
    fit.converged = true;
    fit.termination = originfit::FitTermination::converged;
    fit.speedSources.measured = 19;
    return fit;
}

TEST(OriginFitText, TheLabelNamesTheHalfWidthsPerAxis)
{
    EXPECT_EQ(originFitLabelText(someFit()),
              "Fit: 0.998 0.203 1.196, per axis \u00b10.026 0.027 0.029 (90 %), speeds measured");
    // A default result counts as not fitted, and its label gives the usable drops in place of a
    // position.
    originfit::OriginFitResult none;
    none.usableDrops = 2;
    EXPECT_EQ(originFitLabelText(none), "Fit: none (2 usable drops)");
}

TEST(OriginFitText, TheReportLineNamesTheHalfWidthsPerAxis)
{
    originfit::OriginFitResult fit = someFit();
    EXPECT_EQ(originFitReportLine(fit), "Fit: 0.998000;0.203000;1.196000, perAxis90=0.026000;0.027000;0.029000, "
                                        "drops=19, downWeighted=1, iterations=12, converged, speeds=measured\n");
    fit.converged = false;
    fit.termination = originfit::FitTermination::iterationLimit;
    EXPECT_NE(originFitReportLine(fit).find(", iteration limit, speeds=measured\n"), std::string::npos);
}

// What each fit rests on, in the label and the report line: the speeds'
// source, the fitted launch speed, and a fit that did not settle.
TEST(OriginFitText, TheLabelSaysWhatTheSpeedsRestOnAndWhyAFitStopped)
{
    originfit::OriginFitResult file = someFit();
    // Clears the 19 measured drops from someFit, leaving the file as the only source.
    file.speedSources = originfit::SpeedSourceCounts();
    file.speedSources.fromFile = 19;
    EXPECT_EQ(originFitLabelText(file),
              "Fit: 0.998 0.203 1.196, per axis \u00b10.026 0.027 0.029 (90 %), speeds from file \u00b130 %");

    originfit::OriginFitResult fitted = someFit();
    fitted.speedSources = originfit::SpeedSourceCounts();
    fitted.speedSources.sharedLaunch = 19;
    fitted.launch.fitted = true;
    // The label shortens 6.24 to 6.2 and leaves out the range; the report line gives speed, low
    // and high with six decimals.
    fitted.launch.speed = 6.24;
    fitted.launch.low = 5.5;
    fitted.launch.high = 7.125;
    // The converged flag is still true from someFit, so the wording expected below follows the
    // termination.
    fitted.termination = originfit::FitTermination::iterationLimit;
    EXPECT_EQ(originFitLabelText(fitted), "Fit: 0.998 0.203 1.196, per axis \u00b10.026 0.027 0.029 (90 %), speeds "
                                          "fitted, launch 6.2 m/s, stopped: iteration limit");
    EXPECT_NE(originFitReportLine(fitted).find(", iteration limit, speeds=fitted, "
                                               "launchSpeed=6.240000;5.500000;7.125000\n"),
              std::string::npos);
}

TEST(OriginFitText, TheLabelCountsTheOriginsWhereThereIsMoreThanOne)
{
    const originfit::OriginFitResult single = someFit();
    originfit::OriginMixtureResult mixture;
    EXPECT_EQ(originMixtureLabelText(mixture, single), originFitLabelText(single)) << "no mixture";
    mixture.fitted = true;
    mixture.origins.push_back(originfit::MixtureOrigin{single, {0, 1, 2}});
    EXPECT_EQ(originMixtureLabelText(mixture, single), originFitLabelText(single)) << "one origin";

    originfit::OriginFitResult second = single;
    second.position = osg::Vec3d(1.1, -0.7, 1.3);
    // The label counts the stains in these lists, 3 and 2, and not dropsUsed, which is 19 in both
    // fits.
    mixture.origins.push_back(originfit::MixtureOrigin{second, {3, 4}});
    EXPECT_EQ(originMixtureLabelText(mixture, single),
              "Fit: 2 origins \u2014 0.998 0.203 1.196 (3 stains); 1.100 -0.700 1.300 (2 stains)");
    mixture.outliers = {5};
    mixture.separation = originfit::Separation::unclear;
    EXPECT_EQ(originMixtureLabelText(mixture, single),
              "Fit: 2 origins \u2014 0.998 0.203 1.196 (3 stains); 1.100 -0.700 1.300 (2 stains), 1 outlier, "
              "not cleanly separated");
}

} // namespace
