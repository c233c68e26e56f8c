// Dynamic routing (RIPv2 and OSPF): the configuration of both protocols.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/fields.hpp"

namespace velicora::engine {

// A network a protocol runs on; the OSPF area (RIP writes 0).
struct DynNet {
  Ip net;
  int len = 0;
  int64_t area = 0;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("net", net);
    v("len", len, Clamp{0, 32});
    v("area", area, Clamp{0, 4294967295.0});
  }
};

// The shape both protocols share: on, networks, interfaces with their area;
// passive interfaces and costs as the dialects give them.
struct DynCfg {
  bool on = false;
  std::vector<DynNet> nets;
  OrderedMap<int64_t> ifs;
  std::optional<Json> passive, costs;
  Json extra;
  KeyOrder order;
  template <class V>
  void fields(V& v) {
    v("on", on);
    v("nets", nets);
    v("ifs", ifs);
    v("passive", passive);
    v("costs", costs);
  }
  // Forgets a removed port wherever the block names it.
  void dropPort(const std::string& port);
};

struct RipCfg : DynCfg {};
struct OspfCfg : DynCfg {};

}  // namespace velicora::engine
