/*
 * Builds packet bytes alongside a tree of fields describing them, with the checksum and hash
 * helpers. `open_` holds the indexes of the groups being filled, and new nodes land in the
 * innermost one.
 */
#include "engine/proto/buf.hpp"

#include <fmt/format.h>

#include "base/utf16.hpp"

namespace velicora::engine {

namespace {
void shift(FieldNode& n, int by) {
  n.off += by;
  for (auto& k : n.kids) shift(k, by);
}
}  // namespace

std::vector<FieldNode>& Buf::list() {
  std::vector<FieldNode>* l = &tree;
  for (uint32_t i : open_) l = &(*l)[i].kids;
  return *l;
}

NodePath Buf::add(FieldNode n) {
  auto& l = list();
  l.push_back(std::move(n));
  NodePath p(open_.begin(), open_.end());
  p.push_back(uint32_t(l.size() - 1));
  return p;
}

// The path must not be empty, or a null pointer is dereferenced. Paths survive vector growth,
// which references do not.
FieldNode& Buf::at(const NodePath& p) {
  std::vector<FieldNode>* l = &tree;
  FieldNode* n = nullptr;
  for (uint32_t i : p) {
    n = &(*l)[i];
    l = &n->kids;
  }
  return *n;
}

// The offset is taken before the bytes are appended, so `sub`'s fields point at their new place.
void Buf::merge(Buf&& sub) {
  int by = size();
  a.insert(a.end(), sub.a.begin(), sub.a.end());
  auto& l = list();
  for (auto& n : sub.tree) {
    shift(n, by);
    l.push_back(std::move(n));
  }
}

uint32_t fnv(std::string_view s) {
  uint32_t h = 0x811c9dc5u;
  bool ascii = true;
  for (unsigned char c : s) ascii = ascii && c < 0x80;
  if (ascii) {
    for (unsigned char c : s) h = (h ^ c) * 0x01000193u;
    return h;
  }
  // Non-ASCII text is hashed by UTF-16 unit; for ASCII both loops agree.
  for (char16_t c : base::toU16(s)) h = (h ^ uint32_t(c)) * 0x01000193u;
  return h;
}

uint16_t csum(std::span<const uint8_t> b, size_t from, size_t to, uint32_t seed) {
  uint64_t s = seed;
  size_t i = from;
  for (; i + 1 < to; i += 2) s += uint32_t(b[i]) << 8 | b[i + 1];
  // An odd last byte is the high half of a word: 01 02 03 sums to 0x0402, giving 0xfbfd.
  if (i < to) s += uint32_t(b[i]) << 8;
  while (s >> 16) s = (s & 0xffff) + (s >> 16);
  return uint16_t(~s & 0xffff);
}

// Left unfolded, as a seed for csum.
uint32_t pseudo(uint32_t src, uint32_t dst, int proto, int length) {
  return (src >> 16) + (src & 0xffff) + (dst >> 16) + (dst & 0xffff) + uint32_t(proto) + uint32_t(length);
}

std::string hx(uint64_t v, int n) { return fmt::format("0x{:0{}x}", v, n); }

}  // namespace velicora::engine
