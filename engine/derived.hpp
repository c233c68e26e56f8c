// State derived from the whole topology (spanning tree, bundles). A change
// only marks it stale, so a build of a thousand cables recomputes it once;
// every read goes through the wrapper below, which recomputes first when the
// mark is set. No reader can see a stale tree, whichever way it looks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace velicora::engine {

// Recomputes spanning tree and bundles when a change marked them stale
// (defined beside the world, whose mark it reads).
inline void treeFresh();
// Moves on at every topology change.
inline uint64_t topoGen();

template <class T>
class Derived {
 public:
  Derived() = default;
  Derived(T v) : v_(std::move(v)) {}

  T& get() {
    treeFresh();
    return v_;
  }
  const T& get() const {
    treeFresh();
    return v_;
  }
  // As on the optional it wraps: `*stp` is the record, `stp->isRoot` its
  // field (the arrow hands back the optional, whose own arrow follows).
  decltype(auto) operator*() { return *get(); }
  decltype(auto) operator*() const { return *get(); }
  T& operator->() { return get(); }
  const T& operator->() const { return get(); }

  template <class U>
  Derived& operator=(U&& v) {
    get() = std::forward<U>(v);
    return *this;
  }

  // The container and optional members the code reads through.
  explicit operator bool() const { return bool(get()); }
  bool has_value() const { return get().has_value(); }
  void reset() { get().reset(); }
  size_t size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  void clear() { get().clear(); }
  auto begin() { return get().begin(); }
  auto end() { return get().end(); }
  auto begin() const { return get().begin(); }
  auto end() const { return get().end(); }
  template <class K>
  auto find(const K& k) {
    return get().find(k);
  }
  template <class K>
  auto find(const K& k) const {
    return get().find(k);
  }
  template <class K>
  size_t count(const K& k) const {
    return get().count(k);
  }
  template <class K>
  decltype(auto) operator[](K&& k) {
    return get()[std::forward<K>(k)];
  }
  template <class K>
  decltype(auto) at(const K& k) const {
    return get().at(k);
  }

 private:
  T v_{};
};

// A table learned from traffic (MAC addresses) that every topology change
// empties. The change only moves the generation on; each table empties
// itself at its next use, so a change costs nothing per device.
template <class M>
class Learned {
 public:
  using key_type = typename M::key_type;

  M& get() const {
    if (gen_ != topoGen()) {
      m_.clear();
      gen_ = topoGen();
    }
    return m_;
  }
  size_t size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  void clear() { get().clear(); }
  auto begin() const { return get().begin(); }
  auto end() const { return get().end(); }
  auto find(const key_type& k) const { return get().find(k); }
  size_t count(const key_type& k) const { return get().count(k); }
  auto& operator[](const key_type& k) { return get()[k]; }
  size_t erase(const key_type& k) { return get().erase(k); }

 private:
  mutable M m_;
  mutable uint64_t gen_ = 0;
};

}  // namespace velicora::engine
