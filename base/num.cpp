#include "base/num.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <fmt/format.h>

namespace velicora::base {

std::string jsNum(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (x == 0) return "0";

  // {fmt} gives the shortest round-trip digits in a layout of its own
  // ("1e+21", "1.5e-07", "0.001"); take the digits and the exponent from it.
  const std::string f = fmt::format("{}", x);
  bool neg = false;
  std::string digits;
  long point = -1;  // digits before the decimal point
  long exp10 = 0;
  std::size_t i = 0;
  if (f[0] == '-') {
    neg = true;
    i = 1;
  }
  for (; i < f.size(); ++i) {
    const char c = f[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '.') {
      point = static_cast<long>(digits.size());
    } else if (c == 'e' || c == 'E') {
      std::size_t j = i + 1;
      bool eneg = false;
      if (j < f.size() && (f[j] == '+' || f[j] == '-')) eneg = f[j++] == '-';
      for (; j < f.size(); ++j) exp10 = exp10 * 10 + (f[j] - '0');
      if (eneg) exp10 = -exp10;
      break;
    }
  }
  if (point < 0) point = static_cast<long>(digits.size());
  const std::size_t lead = digits.find_first_not_of('0');
  digits.erase(0, lead);
  point -= static_cast<long>(lead);
  digits.erase(digits.find_last_not_of('0') + 1);

  // x = 0.d1d2...dk * 10^n
  const long k = static_cast<long>(digits.size());
  const long n = point + exp10;
  std::string out = neg ? "-" : "";
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    const long e = n - 1;
    out += e < 0 ? "e-" : "e+";
    out += std::to_string(e < 0 ? -e : e);
  }
  return out;
}

std::string toFixed(double x, int decimals) {
  if (!std::isfinite(x)) return base::jsNum(x);
  bool neg = x < 0;
  // Enough digits to hold the exact binary value of the sizes and rates we
  // show, so that a tie is seen as one and rounded up as JavaScript does.
  auto s = fmt::format("{:.{}f}", std::fabs(x), decimals + 60);
  auto dot = s.find('.');
  std::string whole = s.substr(0, dot), frac = s.substr(dot + 1);
  bool up = frac[decimals] >= '5';
  std::string digitsStr = whole + frac.substr(0, decimals);
  if (up) {
    int k = int(digitsStr.size()) - 1;
    while (k >= 0) {
      if (digitsStr[k] == '9') {
        digitsStr[k] = '0';
        --k;
      } else {
        ++digitsStr[k];
        break;
      }
    }
    if (k < 0) digitsStr.insert(digitsStr.begin(), '1');
  }
  std::string out = decimals > 0 ? digitsStr.substr(0, digitsStr.size() - decimals) + "." +
                                       digitsStr.substr(digitsStr.size() - decimals)
                                 : digitsStr;
  bool zero = std::all_of(out.begin(), out.end(), [](char c) { return c == '0' || c == '.'; });
  return (neg && !zero ? "-" : "") + out;
}

double jsRound(double x) {
  if (!std::isfinite(x)) return x;
  double r = std::floor(x);
  // x - r is exact, so 0.49999999999999994 stays below the half.
  if (x - r >= 0.5) r += 1;
  return r == 0 && std::signbit(x) ? -0.0 : r;
}

std::string decimalComma(std::string s) {
  if (auto dot = s.find('.'); dot != std::string::npos) s[dot] = ',';
  return s;
}

std::string commaNum(double x) { return decimalComma(jsNum(x)); }

}  // namespace velicora::base
