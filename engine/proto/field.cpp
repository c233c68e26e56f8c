/*
 * Formats a field value as display text according to its type, giving an empty string when the
 * value is absent.
 */
#include "engine/proto/field.hpp"

namespace velicora::engine {

std::string valueText(FieldType t, std::span<const ValueName> names, const FieldValue& v) {
  if (!v.set) return {};
  switch (t) {
    case FieldType::flag: return v.n ? "sì" : "no";
    case FieldType::num:
    case FieldType::count: return std::to_string(v.n);
    case FieldType::ipv4: return I(uint32_t(v.n));
    case FieldType::mac: return v.mac.str();
    case FieldType::text: return std::string(v.s);
    case FieldType::choice:
      // The ordinal is checked against the list, so an unknown one prints as nothing instead of
      // reading past the end.
      return v.n >= 0 && size_t(v.n) < names.size() ? names[size_t(v.n)].name : std::string();
  }
  return {};
}

}  // namespace velicora::engine
