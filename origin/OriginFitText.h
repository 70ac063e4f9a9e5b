// The fitted region of origin in words: the panel's label and the line on
// standard error.
#pragma once

#include "origin/OriginFit.h"

#include <string>

// "Fit: X Y Z ±a b c (90 %)" with the point and the 90 % half-widths along
// x, y and z (m, three decimals), or "Fit: none (N usable drops)".
std::string originFitLabelText(const originfit::OriginFitResult& fit);

// The line written to standard error after every fit:
// "Fit: X;Y;Z, halfWidths90=a;b;c, drops=N, downWeighted=K, iterations=I, converged"
// ("not converged" when the iteration limit ended it), or
// "Fit: none (N usable drops)", each with a line break.
std::string originFitReportLine(const originfit::OriginFitResult& fit);
