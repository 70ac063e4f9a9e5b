// The results file that "wrteResults" writes.
#pragma once

#include <string>

// "res<N>.csv", N the origin speed (m/s) truncated toward zero to a 32-bit int;
// a NaN or a speed outside the int range gives N = -2147483648.
std::string resultsFileName(float originSpeed);
