// OSPF on the wire: the hello and the link-state update with its router
// LSAs.
#pragma once

#include <vector>

#include "engine/proto/field.hpp"

namespace velicora::engine {

enum class OspfType : uint8_t { hello, lsu };
inline constexpr ValueName kOspfTypes[] = {{1, "hello", "Hello"}, {4, "lsu", "Link State Update"}};

struct OspfLink {
  uint32_t rid = 0;
  int cost = 1;
  bool operator==(const OspfLink&) const = default;
};
struct OspfNet {
  uint32_t net = 0;
  int len = 0;
  int cost = 1;
  bool operator==(const OspfNet&) const = default;
};
struct OspfLsa {
  uint32_t rid = 0;
  int64_t seq = 0;
  std::vector<OspfLink> links;
  std::vector<OspfNet> nets;
  bool operator==(const OspfLsa&) const = default;
};

struct OspfMsg {
  OspfType type = OspfType::hello;
  uint32_t rid = 0;
  uint32_t area = 0;
  std::vector<uint32_t> seen;  // hello: router ids heard on the link
  std::vector<OspfLsa> lsas;   // update
  bool operator==(const OspfMsg&) const = default;
};

inline constexpr ProtoName kOspfName{"OSPF", "ospf", "Open Shortest Path First"};
enum class OspfF : uint8_t { type, rid, area, seen, lsas };
std::span<const WireField<OspfMsg>> ospfFields();
constexpr int kOspfSize = 110;

std::string ospfSumm(const OspfMsg& m);
void ospfRows(const OspfMsg& m, PduRows& rows);

}  // namespace velicora::engine
