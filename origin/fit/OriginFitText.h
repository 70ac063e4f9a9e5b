// The fitted region of origin in words: the panel's label and the line on
// standard error.
#pragma once

#include "origin/fit/OriginFit.h"
#include "origin/fit/OriginMixture.h"

#include <string>

// "Fit: X Y Z, per axis ±a b c (90 %), speeds S" with the point and the
// half-widths along x, y and z that hold each coordinate alone nine times in
// ten (1.645 σ, m, three decimals; not the joint 90 % region, whose
// semi-axes are wider), and S what the drops' speeds rest on: "measured"
// (solved from the stains' sizes), "from file ±30 %", "fitted" (a common
// launch speed estimated, then ", launch V m/s"), several joined by " and ";
// ", stopped: iteration limit" when that ended it. Without a fit
// "Fit: none (N usable drops)".
std::string originFitLabelText(const originfit::OriginFitResult& fit);

// What the fit's speeds rest on, as its label words it: "measured",
// "from file ±30 %", "fitted, launch V m/s" (several sources joined by
// " and "); empty without a fit.
std::string fitSpeedWords(const originfit::OriginFitResult& fit);

// The line written to standard error after every fit:
// "Fit: X;Y;Z, perAxis90=a;b;c, drops=N, downWeighted=K, iterations=I, T, speeds=S"
// with T why it stopped ("converged", "iteration limit") and S the speed
// sources of the drops used ("measured", "file", "fitted", "held", joined by
// "+"), then ", launchSpeed=V;LOW;HIGH" (m/s, the 90 % interval) where a
// common launch speed was fitted; or "Fit: none (N usable drops)"; each with
// a line break.
std::string originFitReportLine(const originfit::OriginFitResult& fit);

// The fit's label once the stains are separated into origins: with more than
// one, "Fit: K origins — X Y Z (N stains); X Y Z (N stains)…" (each origin's
// point, m, three decimals, most stains first), then ", M outliers" where
// some stain fits no origin and ", not cleanly separated" where many fit two
// alike; with one origin (or no mixture) the single fit's own label.
std::string originMixtureLabelText(const originfit::OriginMixtureResult& mixture,
                                   const originfit::OriginFitResult& single);
