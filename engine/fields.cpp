/*
 * Converts single JSON values to booleans, numbers, strings and addresses, assigning only once a
 * value is accepted. Both integer overloads go through the double one, so clamping comes before
 * rounding.
 */
#include "engine/fields.hpp"

namespace velicora::engine {

bool readValue(const Json& j, bool& out) {
  if (!j.is_boolean()) return false;
  out = j.get<bool>();
  return true;
}

bool readValue(const Json& j, double& out, Clamp c) {
  if (!j.is_number()) return false;
  double v = j.get<double>();
  if (!std::isfinite(v)) return false;
  out = std::min(c.hi, std::max(c.lo, v));
  return true;
}

bool readValue(const Json& j, int& out, Clamp c) {
  double v;
  if (!readValue(j, v, c)) return false;
  // Halves round upwards: 2.5 gives 3 and -2.5 gives -2.
  out = int(std::floor(v + 0.5));
  return true;
}

bool readValue(const Json& j, int64_t& out, Clamp c) {
  double v;
  if (!readValue(j, v, c)) return false;
  out = int64_t(std::floor(v + 0.5));
  return true;
}

bool readValue(const Json& j, std::string& out) {
  if (!j.is_string()) return false;
  out = j.get<std::string>();
  return true;
}

bool readValue(const Json& j, Ip& out) {
  // Null is a valid value here and clears the address.
  if (j.is_null()) {
    out = std::nullopt;
    return true;
  }
  if (j.is_number_integer()) {
    auto v = j.get<int64_t>();
    if (v < 0 || v > 0xffffffffLL) return false;
    out = uint32_t(v);
    return true;
  }
  if (j.is_number_float()) {
    double v = j.get<double>();
    // Whole floats are accepted, fractions are not; the negated range test also rejects NaN.
    if (!(v >= 0 && v <= 4294967295.0) || v != std::floor(v)) return false;
    out = uint32_t(v);
    return true;
  }
  if (j.is_string()) {
    auto v = ip2int(j.get<std::string>());
    if (!v) return false;
    out = v;
    return true;
  }
  return false;
}

}  // namespace velicora::engine
