// The shape every protocol unit shares. A unit declares each field of its
// record once, in a table: the key the record uses, the label the analyzer
// shows, the display-filter name, the type and the value names. The event
// summary and the PDU rows read values through that table; the analyzer's
// tree and the display filters will read the same one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/addr.hpp"

namespace velicora::engine {

// One value of an enumerated field; the enum's ordinal indexes the list.
struct ValueName {
  int code;          // the number on the wire (ARP opcode 1, ICMP type 8)
  const char* key;   // the text of the record and the api ("req", "echo")
  const char* name;  // what the user reads ("richiesta", "Echo request")
};

enum class FieldType : uint8_t {
  flag,    // true or false
  num,     // an integer
  ipv4,    // an address, dotted quad when shown
  mac,     // a MAC address
  text,    // a string
  choice,  // an enumerated value with its names
  count,   // the length of a list
};

// A value read from a record; `set` is false when the record lacks it.
struct FieldValue {
  bool set = false;
  int64_t n = 0;  // num, ipv4, flag, choice (the ordinal), count
  Mac mac;
  std::string_view s;

  static FieldValue num(int64_t v) { return {true, v, {}, {}}; }
  static FieldValue ip(Ip v) { return v ? FieldValue{true, int64_t(*v), {}, {}} : FieldValue{}; }
  static FieldValue of(const Mac& m) { return {true, 0, m, {}}; }
  static FieldValue of(const std::optional<Mac>& m) { return m ? of(*m) : FieldValue{}; }
  static FieldValue text(std::string_view v) { return {true, 0, {}, v}; }
  template <class E>
  static FieldValue pick(E e) { return {true, int64_t(e), {}, {}}; }
};

template <class R>
struct WireField {
  const char* key;     // the record's field
  const char* label;   // the analyzer's label, before ": " and the value
  const char* filter;  // the display-filter name; nullptr when none
  FieldType type;
  std::span<const ValueName> names;  // for choices
  FieldValue (*get)(const R&);
};

// What a protocol is called: the event-list label, the filter name that
// is true for its frames, the analyzer's group title.
struct ProtoName {
  const char* label;
  const char* filter;
  const char* title;
};

// The text of a value as the event list and the PDU dialog write it:
// choices by name, addresses as text, "" when the value is absent.
std::string valueText(FieldType t, std::span<const ValueName> names, const FieldValue& v);

template <class R>
std::string show(std::span<const WireField<R>> table, size_t i, const R& r) {
  const WireField<R>& f = table[i];
  return valueText(f.type, f.names, f.get(r));
}

template <class E, size_t N>
constexpr const ValueName& valueOf(const ValueName (&names)[N], E e) {
  return names[size_t(e)];
}
template <class E, size_t N>
constexpr const char* keyOf(const ValueName (&names)[N], E e) {
  return names[size_t(e)].key;
}
template <class E, size_t N>
constexpr const char* nameOf(const ValueName (&names)[N], E e) {
  return names[size_t(e)].name;
}
// The value whose key is `key` (the api and old records write keys).
template <class E, size_t N>
std::optional<E> byKey(const ValueName (&names)[N], std::string_view key) {
  for (size_t i = 0; i < N; ++i)
    if (key == names[i].key) return E(i);
  return std::nullopt;
}

// std::visit over a set of lambdas.
template <class... Fs>
struct Overload : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overload(Fs...) -> Overload<Fs...>;  // clang 14 has no aggregate deduction

// One labelled row of the PDU dialog.
struct PduRow {
  std::string k, v;
};
using PduRows = std::vector<PduRow>;

}  // namespace velicora::engine
