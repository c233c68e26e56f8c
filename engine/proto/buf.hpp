// The byte builder of the analyzer: the bytes a record would have on the
// wire and the tree of named fields, each knowing the bytes it covers.
// Every protocol writes its layout with it (the <proto>_wire units).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/addr.hpp"

namespace velicora::engine {

// One node of the field tree: a leaf, or a group with its children.
struct FieldNode {
  std::string label;
  int off = 0, len = 0;
  bool grp = false;
  std::vector<FieldNode> kids;
};
// Child indices from the top of a tree down to a node.
using NodePath = std::vector<uint32_t>;

class Buf {
 public:
  std::vector<uint8_t> a;
  std::vector<FieldNode> tree;

  int size() const { return int(a.size()); }
  void u8(uint32_t v) { a.push_back(uint8_t(v)); }
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v);
  }
  void l16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void l32(uint32_t v) {
    l16(v);
    l16(v >> 16);
  }
  void mac(const Mac& m) { a.insert(a.end(), m.b.begin(), m.b.end()); }
  void mac(const std::optional<Mac>& m) { mac(m.value_or(Mac{})); }
  void raw(std::span<const uint8_t> bytes) { a.insert(a.end(), bytes.begin(), bytes.end()); }
  void raw(std::string_view bytes) { a.insert(a.end(), bytes.begin(), bytes.end()); }
  void zero(int n) { a.insert(a.end(), size_t(n > 0 ? n : 0), uint8_t(0)); }

  // A leaf covering what `w` appends.
  template <class Wr>
  NodePath f(std::string label, Wr&& w) {
    int off = size();
    w();
    return add(FieldNode{std::move(label), off, size() - off, false, {}});
  }
  // A node that covers no byte: a remark in the tree.
  NodePath info(std::string label) { return add(FieldNode{std::move(label), size(), 0, false, {}}); }
  // A group whose children are the nodes `w` adds.
  template <class Wr>
  NodePath grp(std::string label, Wr&& w) {
    int off = size();
    NodePath p = add(FieldNode{std::move(label), off, 0, true, {}});
    open_.push_back(p.back());
    w();
    open_.pop_back();
    at(p).len = size() - off;
    return p;
  }
  // Appends another builder's bytes and moves its nodes into the open list.
  void merge(Buf&& sub);
  void put16(int off, uint32_t v) {
    a[size_t(off)] = uint8_t(v >> 8);
    a[size_t(off) + 1] = uint8_t(v);
  }
  FieldNode& at(const NodePath& p);

 private:
  std::vector<FieldNode>& list();
  NodePath add(FieldNode n);
  std::vector<uint32_t> open_;
};

// FNV-1a over the string's UTF-16 code units.
uint32_t fnv(std::string_view s);

// The filler generator: pseudo-random bytes for what the simulation does
// not model; only ever shown.
struct Filler {
  uint32_t x;
  uint8_t next() {
    x = x * 1664525u + 1013904223u;
    return uint8_t(x >> 24);
  }
};

// The Internet checksum of bytes [from, to), starting from `seed`.
uint16_t csum(std::span<const uint8_t> bytes, size_t from, size_t to, uint32_t seed = 0);
// The IPv4 pseudo-header sum of TCP and UDP checksums.
uint32_t pseudo(uint32_t src, uint32_t dst, int proto, int length);
// "0x" and the value in lower-case hexadecimal, n digits at least.
std::string hx(uint64_t v, int n = 4);

// What the reconstruction pass adds to one capture record: the numbers the
// simulation does not carry.
struct WireState {
  std::optional<int> ipid;
  std::optional<uint32_t> seq, ack, isn, risn;
  std::optional<int> len;
  bool eng = false;  // the numbers came from the simulated TCP engine
  std::shared_ptr<WireState> inner;  // the packet inside a tunnel
};

}  // namespace velicora::engine
