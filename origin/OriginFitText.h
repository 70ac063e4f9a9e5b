// The fitted region of origin in words: the panel's label and the line on
// standard error.
#pragma once

#include "origin/OriginFit.h"

#include <string>

// "Fit: X Y Z, per axis ±a b c (90 %)" with the point and the half-widths
// along x, y and z that hold each coordinate alone nine times in ten (1.645 σ,
// m, three decimals; not the joint 90 % region, whose semi-axes are wider),
// or "Fit: none (N usable drops)".
std::string originFitLabelText(const originfit::OriginFitResult& fit);

// The line written to standard error after every fit:
// "Fit: X;Y;Z, perAxis90=a;b;c, drops=N, downWeighted=K, iterations=I, converged"
// ("not converged" when the iteration limit ended it), or
// "Fit: none (N usable drops)", each with a line break.
std::string originFitReportLine(const originfit::OriginFitResult& fit);
