// One field list per persisted record. A record lists its keys once in
// `template <class V> void fields(V& v)`; the same list reads JSON (keeping
// defaults for absent or wrong values, clamping numbers), writes JSON in key
// order, and carries keys it does not know in `extra` so that nothing a file
// holds is lost.
#pragma once

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/addr.hpp"

namespace velicora::engine {

using Json = nlohmann::ordered_json;

// A string-keyed map that keeps insertion order (interface lists, MAC indexes).
template <class V>
struct OrderedMap {
  std::vector<std::pair<std::string, V>> items;

  // Keys of one map (port names) mostly differ in their last character, so
  // that is looked at before the whole key.
  static bool same(const std::string& key, std::string_view k) {
    return key.size() == k.size() && (k.empty() || key.back() == k.back()) && key == k;
  }
  V* find(std::string_view k) {
    for (auto& [key, v] : items)
      if (same(key, k)) return &v;
    return nullptr;
  }
  const V* find(std::string_view k) const {
    for (auto& [key, v] : items)
      if (same(key, k)) return &v;
    return nullptr;
  }
  bool has(std::string_view k) const { return find(k) != nullptr; }
  V& operator[](std::string_view k) {
    if (auto* v = find(k)) return *v;
    items.emplace_back(std::string(k), V{});
    return items.back().second;
  }
  void set(std::string_view k, V v) { (*this)[k] = std::move(v); }
  bool erase(std::string_view k) {
    for (auto it = items.begin(); it != items.end(); ++it)
      if (it->first == k) {
        items.erase(it);
        return true;
      }
    return false;
  }
  size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (auto& kv : items) out.push_back(kv.first);
    return out;
  }
  bool operator==(const OrderedMap&) const = default;
};

struct Clamp {
  double lo, hi;
};

// How a value reads and is typed in a form.
enum class TextForm { plain, ip, mask, vlanList };

// What one field declares beside its key: the one definition that loading,
// the `cfg` op, the inspector forms and the configuration checks read.
//   clamp   numbers outside are clamped on load and refused in a form
//   step    a form value must be a multiple of it
//   choices the values allowed (empty: any)
//   text    how the value reads in a form
//   why     the sentence a form shows when the value is refused
//   null    an absent value is written as null: the key is part of the record
struct Field {
  std::optional<Clamp> clamp{};
  int step = 0;
  std::span<const std::string_view> choices{};
  TextForm text = TextForm::plain;
  const char* why = nullptr;
  bool null = false;
};

// The order of a record's keys as the file gave them. Writing follows it,
// so that a round trip keeps the file's text; new keys come after.
using KeyOrder = std::vector<std::string>;
template <class T>
concept HasOrder = requires(T& t) {
  { t.order } -> std::convertible_to<const KeyOrder&>;
};

template <class T>
concept HasFields = requires(T& t) { t.fields(std::declval<struct FieldProbe&>()); };
template <class T>
concept HasExtra = requires(T& t) {
  { t.extra } -> std::convertible_to<Json>;
};

struct FieldProbe {
  template <class T>
  void operator()(std::string_view, T&, const Field& = {}) {}
  template <class T>
  void operator()(std::string_view, T&, Clamp) {}
};

// ---- reading one value; false leaves the target untouched ----

bool readValue(const Json& j, bool& out);
bool readValue(const Json& j, int& out, Clamp c = {-2147483648.0, 2147483647.0});
bool readValue(const Json& j, double& out, Clamp c = {-1e308, 1e308});
bool readValue(const Json& j, int64_t& out, Clamp c = {-9007199254740991.0, 9007199254740991.0});
bool readValue(const Json& j, std::string& out);
bool readValue(const Json& j, Ip& out);
inline bool readValue(const Json& j, Json& out) {
  out = j;
  return true;
}

template <HasFields T>
bool readValue(const Json& j, T& out);

template <class T>
bool readValue(const Json& j, std::vector<T>& out) {
  if (!j.is_array()) return false;
  out.clear();
  for (auto& e : j) {
    T v{};
    if (readValue(e, v)) out.push_back(std::move(v));  // wrong entries are dropped
  }
  return true;
}

template <class T>
bool readValue(const Json& j, OrderedMap<T>& out) {
  if (!j.is_object()) return false;
  out.items.clear();
  for (auto& [k, e] : j.items()) {
    T v{};
    if (readValue(e, v)) out.items.emplace_back(k, std::move(v));
  }
  return true;
}

// A map of numbers with a limit: each value clamped, wrong ones dropped.
template <class T>
  requires requires(const Json& j, T& v, Clamp c) { readValue(j, v, c); }
bool readValue(const Json& j, OrderedMap<T>& out, Clamp c) {
  if (!j.is_object()) return false;
  out.items.clear();
  for (auto& [k, e] : j.items()) {
    T v{};
    if (readValue(e, v, c)) out.items.emplace_back(k, std::move(v));
  }
  return true;
}

template <class T>
bool readValue(const Json& j, std::optional<T>& out) {
  if constexpr (std::is_same_v<T, uint32_t>) {
    return readValue(j, static_cast<Ip&>(out));
  } else {
    T v{};
    if (!readValue(j, v)) return false;
    out = std::move(v);
    return true;
  }
}

template <class T>
  requires requires(const Json& j, T& v, Clamp c) { readValue(j, v, c); }
bool readValue(const Json& j, std::optional<T>& out, Clamp c) {
  T v{};
  if (!readValue(j, v, c)) return false;
  out = std::move(v);
  return true;
}

// ---- writing one value; absent optionals are skipped by the writer ----

inline Json writeValue(bool v) { return v; }
inline Json writeValue(int v) { return v; }
inline Json writeValue(int64_t v) { return v; }
inline Json writeValue(double v) { return v; }
inline Json writeValue(const std::string& v) { return v; }
inline Json writeValue(const Json& v) { return v; }
template <HasFields T>
Json writeValue(const T& v);
template <class T>
Json writeValue(const std::vector<T>& v) {
  Json a = Json::array();
  for (auto& e : v) a.push_back(writeValue(e));
  return a;
}
template <class T>
Json writeValue(const OrderedMap<T>& m) {
  Json o = Json::object();
  for (auto& [k, e] : m) o[k] = writeValue(e);
  return o;
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
bool inChoices(const T& v, const Field& f) {
  if (f.choices.empty()) return true;
  if constexpr (std::is_same_v<T, std::string>) {
    return std::find(f.choices.begin(), f.choices.end(), v) != f.choices.end();
  } else if constexpr (IsOptional<T>::value) {
    return !v || inChoices(*v, f);
  } else {
    return true;
  }
}

class FieldReader {
 public:
  explicit FieldReader(const Json& j) : j_(j) {}
  template <class T>
  void operator()(std::string_view key, T& m, const Field& f = {}) {
    seen_.insert(std::string(key));
    auto it = j_.find(std::string(key));
    if (it == j_.end()) return;
    if constexpr (requires { readValue(*it, m, Clamp{}); }) {
      if (f.clamp) {
        if (!it->is_null()) readValue(*it, m, *f.clamp);
        return;
      }
    }
    if (it->is_null() && IsOptional<T>::value) return;
    if constexpr (std::is_copy_assignable_v<T>) {
      if (!f.choices.empty()) {
        // A value outside the choices keeps the default.
        T v = m;
        if (readValue(*it, v) && inChoices(v, f)) m = std::move(v);
        return;
      }
    }
    readValue(*it, m);
  }
  template <class T>
  void operator()(std::string_view key, T& m, Clamp c) {
    (*this)(key, m, Field{.clamp = c});
  }
  // Members that no field named, in their order.
  Json rest() const {
    Json o = Json::object();
    for (auto& [k, v] : j_.items())
      if (!seen_.count(k)) o[k] = v;
    return o;
  }

 private:
  const Json& j_;
  std::set<std::string> seen_;
};

class FieldWriter {
 public:
  explicit FieldWriter(Json& j) : j_(j) {}
  template <class T>
  void operator()(std::string_view key, const T& m, const Field& f = {}) {
    if constexpr (IsOptional<T>::value) {
      if (m) j_[std::string(key)] = writeOne(*m);
      else if (f.null) j_[std::string(key)] = nullptr;
    } else if constexpr (requires { m.absent(); }) {
      if (!m.absent()) j_[std::string(key)] = writeValue(m);
    } else {
      j_[std::string(key)] = writeOne(m);
    }
  }
  template <class T>
  void operator()(std::string_view key, const T& m, Clamp) {
    (*this)(key, m, Field{});
  }

 private:
  // Addresses are written as the integers they are inside, as the project
  // file has always held them; readers also accept dotted quads.
  template <class T>
  static Json writeOne(const T& v) {
    if constexpr (std::is_same_v<T, uint32_t>) return Json(v);
    else return writeValue(v);
  }
  Json& j_;
};

template <HasFields T>
bool readValue(const Json& j, T& out) {
  if (!j.is_object()) return false;
  FieldReader r(j);
  out.fields(r);
  if constexpr (HasExtra<T>) out.extra = r.rest();
  if constexpr (HasOrder<T>) {
    out.order.clear();
    for (auto& [k, e] : j.items()) out.order.push_back(k);
  }
  return true;
}

template <HasFields T>
Json writeValue(const T& v) {
  Json o = Json::object();
  FieldWriter w(o);
  const_cast<T&>(v).fields(w);
  if constexpr (HasExtra<T>) {
    if (v.extra.is_object())
      for (auto& [k, e] : v.extra.items()) o[k] = e;
  }
  if constexpr (HasOrder<T>) {
    if (!v.order.empty()) {
      Json ordered = Json::object();
      for (auto& k : v.order)
        if (auto it = o.find(k); it != o.end()) ordered[k] = std::move(*it);
      for (auto& [k, e] : o.items())
        if (!ordered.contains(k)) ordered[k] = std::move(e);
      return ordered;
    }
  }
  return o;
}

// ---- forms: one field read from, and shown as, the text a user types ----

// The value of a form text by the field's definition, or the refusal
// sentence. An empty text is "no address" for an address field.
template <class T>
std::optional<std::string> parseText(std::string_view text, T& out, const Field& f) {
  std::string why = f.why ? f.why : "Valore non valido.";
  if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::optional<int>>) {
    bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits) return why;
    int n = std::stoi(std::string(text));
    if (f.clamp && (n < f.clamp->lo || n > f.clamp->hi)) return why;
    if (f.step && n % f.step != 0) return why;
    out = n;
  } else if constexpr (std::is_same_v<T, Ip>) {
    if (text.empty()) {
      out = std::nullopt;
      return std::nullopt;
    }
    auto ip = ip2int(text);
    if (!ip) return why;
    out = ip;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>) {
    std::string v(text);
    if (!inChoices(v, f)) return why;
    out = v;
  } else {
    return why;
  }
  return std::nullopt;
}

template <class T>
std::string showText(const T& v, const Field& f) {
  if constexpr (IsOptional<T>::value && !std::is_same_v<T, Ip>) {
    return v ? showText(*v, f) : std::string();
  } else if constexpr (std::is_same_v<T, Ip>) {
    return I(v);
  } else if constexpr (std::is_same_v<T, int>) {
    return f.text == TextForm::mask ? I(len2mask(v)) : std::to_string(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v;
  } else {
    return std::string();
  }
}

class FormSetter {
 public:
  FormSetter(std::string_view key, std::string_view text) : key_(key), text_(text) {}
  template <class T>
  void operator()(std::string_view key, T& m, const Field& f = {}) {
    if (key != key_) return;
    found_ = true;
    T v = m;
    why_ = parseText(text_, v, f);
    if (!why_) m = std::move(v);
  }
  template <class T>
  void operator()(std::string_view key, T& m, Clamp c) {
    (*this)(key, m, Field{.clamp = c});
  }
  bool found_ = false;
  std::optional<std::string> why_;

 private:
  std::string_view key_, text_;
};

class FormReader {
 public:
  explicit FormReader(std::string_view key) : key_(key) {}
  template <class T>
  void operator()(std::string_view key, T& m, const Field& f = {}) {
    if (key == key_) text_ = showText(m, f);
  }
  template <class T>
  void operator()(std::string_view key, T& m, Clamp) {
    (*this)(key, m, Field{});
  }
  std::string text_;

 private:
  std::string_view key_;
};

// Sets one field of a record from a form's text; the refusal sentence of
// the field when the text does not fit, and the record unchanged.
template <HasFields T>
std::optional<std::string> setFromText(T& rec, std::string_view key, std::string_view text) {
  FormSetter s(key, text);
  rec.fields(s);
  if (!s.found_) return "Valore non valido.";
  return s.why_;
}

// One field as a form shows it (dotted addresses, masks).
template <HasFields T>
std::string textOf(const T& rec, std::string_view key) {
  FormReader r(key);
  const_cast<T&>(rec).fields(r);
  return r.text_;
}

template <HasFields T>
T fromJson(const Json& j) {
  T v{};
  readValue(j, v);
  return v;
}

}  // namespace velicora::engine
