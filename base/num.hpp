// Numbers as the browser writes them: the shortest text that reads back,
// toFixed, Math.round, and the decimal comma of the Italian texts.
#pragma once

#include <string>

namespace velicora::base {

// The shortest decimal that reads back to the same double, laid out as
// JavaScript's String(x) does: 1e+21, 1.5e-7, 100000000000000000000;
// -0 gives "0", NaN and the infinities "NaN", "Infinity", "-Infinity".
std::string jsNum(double x);

// JavaScript's x.toFixed(n): the exact value rounded half up.
std::string toFixed(double x, int decimals);

// Math.round: half up (-2.5 gives -2), -0 kept for -0.5 up to -0.
double jsRound(double x);

// The decimal point of a number's text becomes a comma ("1.5" -> "1,5").
std::string decimalComma(std::string s);
// jsNum with a decimal comma.
std::string commaNum(double x);

}  // namespace velicora::base
