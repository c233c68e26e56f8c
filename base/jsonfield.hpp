// Reading one member of a JSON object that stays JSON (notes, carried
// blocks, outside text): a member that is absent, null or of another type
// reads as the default, never as an error.
#pragma once

#include <string>
#include <string_view>

#include "base/json.hpp"

namespace velicora::base {

// The member, or nullptr when the object lacks it or it is null.
inline const Json* member(const Json& o, std::string_view key) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  return it == o.end() || it->is_null() ? nullptr : &*it;
}

inline double numField(const Json& o, std::string_view key, double def = 0) {
  auto* v = member(o, key);
  return v && v->is_number() ? v->get<double>() : def;
}

inline std::string textField(const Json& o, std::string_view key, std::string_view def = {}) {
  auto* v = member(o, key);
  return v && v->is_string() ? v->get<std::string>() : std::string(def);
}

inline bool flagField(const Json& o, std::string_view key) {
  auto* v = member(o, key);
  return v && v->is_boolean() && v->get<bool>();
}

// The member is a text equal to `want`.
inline bool textIs(const Json& o, std::string_view key, std::string_view want) {
  auto* v = member(o, key);
  return v && v->is_string() && v->get_ref<const std::string&>() == want;
}

}  // namespace velicora::base
