// Small topologies for timeline tests: add devices, lay cables, put frames on
// ports at given times, run the clock, and read back events and captures.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/physical.hpp"
#include "engine/switching.hpp"
#include "engine/world.hpp"

namespace l2test {

using namespace velicora::engine;

// One line of the event log, as the tests compare it.
struct Ev {
  double t;
  std::string at, status, note;
  bool operator==(const Ev&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{" << e.t << ", " << e.at << ", " << e.status << ", \"" << e.note << "\"}";
}

// One transmission on a cable: time, sender and port, receiver and port.
struct Tx {
  double t;
  std::string from, port, to;
  bool operator==(const Tx&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Tx& x) {
  return os << "{" << x.t << ", " << x.from << " " << x.port << " -> " << x.to << "}";
}

struct Topo {
  Topo() {
    resetWorld();
    W.opts = Options{};  // options outlive a reset
  }

  Device& add(const std::string& type, const ModelRecord* model = nullptr) {
    Device* d = addDevice(type, 0, 0, nullptr, model);
    EXPECT_NE(d, nullptr) << type;
    return *d;
  }
  // A host with an address on eth0.
  Device& host(const char* ip, const std::string& type = "pc") {
    Device& d = add(type);
    d.cfg.ifs["eth0"].ip = ip2int(ip);
    return d;
  }
  Link& wire(Device& a, const std::string& pa, Device& b, const std::string& pb, const std::string& media = "") {
    Link* l = connect(a, pa, b, pb, media);
    EXPECT_NE(l, nullptr) << a.cfg.hostname << " " << pa << " - " << b.cfg.hostname << " " << pb << ": "
                          << connectWhy(a, pa, b, pb, media).value_or("");
    return *l;
  }
  InterfaceConfig& port(Device& d, const std::string& p) { return *d.ifc(p); }

  static Mac mac(const Device& d, const std::string& ifn = "eth0") {
    const Mac* m = d.macs.find(ifn);
    return m ? *m : Mac{};
  }

  static uint32_t ipOf(const Device& d) {
    const InterfaceConfig* e = d.cfg.ifs.find("eth0");
    return e ? e->ip.value_or(0) : 0;
  }
  // An echo reply from one host to another: received, never answered.
  static Frame reply(const Device& from, const Device& to, std::optional<Mac> dst = std::nullopt) {
    Frame f;
    f.type = FrameType::ip;
    f.src = mac(from);
    f.dst = dst ? *dst : mac(to);
    auto p = std::make_shared<IpPacket>();
    p->src = ipOf(from);
    p->dst = ipOf(to);
    p->proto = IpProto::icmp;
    Icmp ic;
    ic.type = IcmpType::reply;
    ic.id = 7;
    p->icmp = ic;
    f.ip = p;
    return f;
  }
  // The same to everybody.
  static Frame bcast(const Device& from) {
    Frame f = reply(from, from, BCAST);
    auto p = std::make_shared<IpPacket>(*f.ip);
    p->dst = 0xffffffffu;
    f.ip = p;
    return f;
  }
  static Frame withSrc(Frame f, const char* src) {
    f.src = *Mac::parse(src);
    return f;
  }

  // Runs fn at simulated time t (now or later).
  void at(double t, std::function<void()> fn) { after(t - W.t, std::move(fn)); }
  void inject(double t, Device& d, const std::string& p, Frame fr) {
    auto dp = devPtr(d.id);
    at(t, [dp, p, fr] { xmit(*dp, p, fr); });
  }
  void run(double t) { advanceTo(t); }

  static std::vector<Ev> events(double since = -1) {
    std::vector<Ev> out;
    for (auto& e : W.events)
      if (e.t > since) out.push_back(Ev{e.t, e.at, e.status, e.note});
    return out;
  }
  static std::vector<Ev> eventsAt(const Device& d) {
    std::vector<Ev> out;
    for (auto& e : W.events)
      if (e.at == d.cfg.hostname) out.push_back(Ev{e.t, e.at, e.status, e.note});
    return out;
  }
  static Tx txOf(const CaptureRecord& c) {
    Device* a = dev(c.a);
    Device* b = c.b ? dev(*c.b) : nullptr;
    return Tx{c.t, a ? a->cfg.hostname : "?", c.ap, b ? b->cfg.hostname : "?"};
  }
  static std::vector<Tx> txs(double since = -1) {
    std::vector<Tx> out;
    for (auto& c : W.cap)
      if (c.t > since) out.push_back(txOf(c));
    return out;
  }
  static std::vector<Tx> txsFrom(const Device& d, double since = -1) {
    std::vector<Tx> out;
    for (auto& x : txs(since))
      if (x.from == d.cfg.hostname) out.push_back(x);
    return out;
  }
  static std::vector<std::string> blocked(const Device& d) {
    std::vector<std::string> out;
    for (auto& [p, on] : d.blocked)
      if (on) out.push_back(p);
    return out;
  }
};

}  // namespace l2test
