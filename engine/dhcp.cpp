/*
 * Plays out DHCP between the devices: a client that broadcasts for an address, two servers that
 * hand addresses out, and a relay between networks. dhcpRx offers each received message to the
 * router pools, the relay, the range server and last the client, and stops at the first that
 * returns true. The client's progress is the state string of a DhState, which clientAttempt moves
 * on by timer and clientRx by reply. Both servers record the address under the client's MAC in
 * d.leases as they offer it. Replies are broadcast on the interface, or sent by unicast to the
 * relay when giaddr is set.
 */
#include "engine/dhcp.hpp"

#include <algorithm>
#include <set>

namespace velicora::engine {

// ---- state ----

DhState* dhOf(Device& d, const std::string& ifn) {
  if (ifn == "eth0") return d.dh.get();
  auto it = d.dhw.find(ifn);
  return it == d.dhw.end() ? nullptr : it->second.get();
}

const DhState* dhOf(const Device& d, const std::string& ifn) { return dhOf(const_cast<Device&>(d), ifn); }

// eth0 follows the device-wide setting, off unless set. Another card must have a radio, and
// without its own setting only a "wifi" radio asks by default.
bool dhcpWants(const Device& d, const std::string& ifn) {
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  if (!ic) return false;
  if (ifn == "eth0") return d.cfg.dhcp.value_or(false);
  if (!ic->radio) return false;
  return ic->dhcp.value_or(*ic->radio == "wifi");
}

std::string dhcpdIf(const Device& d) {
  const auto& cpu = d.typ().cpu;
  return cpu.empty() ? "eth0" : cpu;
}

namespace {

// Unlike dhOf, this creates an empty slot for a radio not seen before, so callers must expect a
// null pointer inside.
std::shared_ptr<DhState>& dhSlot(Device& d, const std::string& ifn) {
  return ifn == "eth0" ? d.dh : d.dhw[ifn];
}

// Addresses leased to anybody.
std::set<uint32_t> leased(const Device& d) {
  std::set<uint32_t> s;
  for (auto& [m, ip] : d.leases) s.insert(ip);
  return s;
}

bool ownAddress(const Device& d, uint32_t ip) {
  for (auto& [name, ic] : d.cfg.ifs) {
    if (ic.ip == ip) return true;
    if (auto s = secOf(ic); s && s->ip == ip) return true;
  }
  return false;
}

// The answer of a server: OFFER or ACK with the fields of the range.
DhcpMsg answer(DhcpOp op, const Mac& mac, uint32_t yip, int len, Ip gw, Ip dns, uint32_t server, Ip giaddr) {
  return DhcpMsg{op, mac, yip, len, gw, dns, server, giaddr};
}

// A server answers a relay with a unicast from its interface, 67 -> 67.
void toRelay(Device& d, uint32_t src, uint32_t relay, const DhcpMsg& msg) {
  originate(d, udpPacket(src, relay, d.ttl, 67, 67, msg));
}

// The first free address of a run from `start`.
std::optional<uint32_t> firstFree(const Device& d, uint32_t start, int count, uint32_t skip) {
  auto used = leased(d);
  for (int i = 0; i < count; ++i) {
    uint64_t a = uint64_t(start) + uint64_t(i);
    if (a > 0xffffffffu) break;
    if (uint32_t(a) == skip || used.count(uint32_t(a))) continue;
    return uint32_t(a);
  }
  return std::nullopt;
}

// ---- the client ----

void clientAttempt(const DevicePtr& dp, const std::string& ifn, const std::shared_ptr<DhState>& st) {
  Device& d = *dp;
  if (d.dead) return;
  auto& cur = dhSlot(d, ifn);
  // A timer keeps the state object it was started with. dhcpStart, dhcpRelease and dhcpOnPower
  // replace or drop the one in the slot, so timers of an earlier run no longer match and end here.
  if (cur != st || st->state == "bound" || !dhcpWants(d, ifn)) return;
  // An offer moves the deadline past the timer already running. With an offer at 10, dl is 3010:
  // the timer due at 3000 waits 10 more, and if no ACK has come by then a new discovery starts.
  if (st->state == "req" && W.t < st->dl) {
    after(st->dl - W.t, [dp, ifn, st] { clientAttempt(dp, ifn, st); });
    return;
  }
  // With no offer at all, discoveries go out at 0, 3000 and 6000, and the fourth call, at 9000,
  // gives up.
  if (st->tries >= kDhcpTries) {
    st->state = "fail";
    hook("change");
    return;
  }
  st->tries++;
  st->state = "disc";
  // A card without a MAC sends nothing, but the try still counts and the timer still runs, so it
  // ends in "fail" as well.
  if (auto* mac = d.macs.find(ifn)) {
    DhcpMsg disc;
    disc.op = DhcpOp::DISCOVER;
    disc.mac = *mac;
    dhcpSend(d, ifn, BCAST, 0, disc);
  }
  after(kDhcpRetry, [dp, ifn, st] { clientAttempt(dp, ifn, st); });
}

void clientRx(Device& d, const std::string& ifn, const IpPacket& pkt, const DhcpMsg& m) {
  if (pkt.udp->dport != 68 || !dhcpWants(d, ifn)) return;
  const Mac* mine = d.macs.find(ifn);
  // Servers broadcast their replies, so every client on the LAN hears them; the MAC in the message
  // tells whose it is.
  if (!mine || m.mac != *mine) return;
  auto& st = dhSlot(d, ifn);
  if (!st) return;
  Ip yip = m.yip;
  // The first offer wins: it moves the state to "req", and later offers match neither this test
  // nor the ACK test below.
  if (m.op == DhcpOp::OFFER && st->state == "disc" && yip) {
    st->state = "req";
    st->dl = W.t + kDhcpRetry;
    DhcpMsg req;
    req.op = DhcpOp::REQUEST;
    req.mac = *mine;
    req.yip = yip;
    // Naming the chosen server lets the others, which hear the same broadcast, see that the
    // request is not for them.
    req.server = m.server;
    dhcpSend(d, ifn, BCAST, 0, req);
    return;
  }
  if (m.op != DhcpOp::ACK || st->state != "req" || !yip) return;
  InterfaceConfig* ic = d.ifc(ifn);
  if (!ic) return;
  st->state = "bound";
  ic->ip = *yip;
  ic->len = std::clamp(m.len.value_or(24), 0, 32);
  Ip gw = m.gw, dns = m.dns;
  // eth0 writes the device-wide gateway and DNS, a radio its own. An ACK without DNS leaves the
  // device's DNS as it was, while the gateway is overwritten even by an empty one. dhDns remembers
  // what DHCP supplied, for dhcpRelease.
  if (ifn == "eth0") {
    d.cfg.gw = gw;
    if (dns) {
      d.cfg.dns = dns;
      d.dhDns = dns;
    }
  } else {
    ic->gw = gw;
    ic->dns = dns;
  }
  d.arp.clear();
  hook("change");
}

// ---- the server service ----

// The range of `dhcpd.pools` for a relayed network.
const DhcpdPool* relayRange(const DhcpdCfg& s, uint32_t giaddr) {
  if (!s.pools) return nullptr;
  for (auto& p : *s.pools)
    if (p.start && netOf(giaddr, p.len) == netOf(*p.start, p.len)) return &p;
  return nullptr;
}

// True means the message is used up, even when no reply goes out, as with a full range or a
// request naming another server. False lets dhcpRx try the client.
bool dhcpdRx(Device& d, const std::string& ifn, const IpPacket& pkt, const DhcpMsg& m) {
  if (!d.cfg.dhcpd || !d.cfg.dhcpd->on || pkt.udp->dport != 67) return false;
  const DhcpdCfg& s = *d.cfg.dhcpd;
  if (!toServer(m.op)) return false;
  std::string main = dhcpdIf(d);
  const InterfaceConfig* mic = d.cfg.ifs.find(main);
  if (!mic || !mic->ip) return false;
  const Mac* mac = &m.mac;
  uint32_t me = *mic->ip;
  Ip giaddr = m.giaddr;
  if (giaddr) {
    const DhcpdPool* r = relayRange(s, *giaddr);
    if (!r) {
      note(d, "DHCP: richiesta inoltrata da " + I(*giaddr) + ", ma nessun gruppo di indirizzi è definito per quella rete.");
      return true;
    }
    Ip gw = r->gw ? r->gw : giaddr;
    Ip dns = r->dns ? r->dns : s.dns;
    if (m.op == DhcpOp::DISCOVER) {
      std::optional<uint32_t> yip;
      auto it = d.leases.find(*mac);
      // A client that moved to another network holds a lease that is no use there, so it gets a
      // new address, which replaces the old lease below.
      if (it != d.leases.end() && netOf(it->second, r->len) == netOf(*r->start, r->len)) yip = it->second;
      else yip = firstFree(d, *r->start, r->count.value_or(kDhcpdCount), *giaddr);
      if (!yip) return true;
      // Recording the lease at the offer keeps the address from being offered to another client
      // before the first one requests it.
      d.leases[*mac] = *yip;
      toRelay(d, me, *giaddr, answer(DhcpOp::OFFER, *mac, *yip, r->len, gw, dns, me, giaddr));
    } else if (m.server == me) {
      if (m.yip) toRelay(d, me, *giaddr, answer(DhcpOp::ACK, *mac, *m.yip, r->len, gw, dns, me, giaddr));
    }
    return true;
  }
  if (!s.start || ifn != main) return true;
  int len = mic->plen();
  if (m.op == DhcpOp::DISCOVER) {
    std::optional<uint32_t> yip;
    auto it = d.leases.find(*mac);
    if (it != d.leases.end()) yip = it->second;
    else yip = firstFree(d, *s.start, s.count, me);
    if (!yip) return true;
    d.leases[*mac] = *yip;
    dhcpSend(d, main, BCAST, me, answer(DhcpOp::OFFER, *mac, *yip, len, s.gw, s.dns, me, std::nullopt));
  } else if (m.server == me) {
    if (m.yip) dhcpSend(d, main, BCAST, me, answer(DhcpOp::ACK, *mac, *m.yip, len, s.gw, s.dns, me, std::nullopt));
  }
  return true;
}

// ---- relays ----

bool relayRx(Device& d, const std::string& ifn, const IpPacket& pkt, const DhcpMsg& m) {
  if (!routing(d) || pkt.udp->dport != 67) return false;
  Ip giaddr = m.giaddr;
  if (toServer(m.op)) {
    const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
    // Only a fresh client broadcast is forwarded. One that already carries giaddr is declined
    // here, so a server on this same device can still answer it.
    if (pkt.dst != kBcastIp || !ic || !ic->ip || !ic->helper || giaddr) return false;
    DhcpMsg fwd = m;
    // giaddr does two jobs: the server picks the range by it, and sends its answer back to it.
    fwd.giaddr = *ic->ip;
    originate(d, udpPacket(*ic->ip, *ic->helper, d.ttl, 67, 67, fwd));
    return true;
  }
  // On the way back, the interface that owns giaddr is the one the client's broadcast came in on,
  // so the reply is broadcast there.
  if (giaddr) {
    for (auto& [name, ic] : d.cfg.ifs)
      if (ic.ip == giaddr) {
        std::string out = name;
        dhcpSend(d, out, BCAST, *giaddr, m);
        return true;
      }
  }
  return false;
}

}  // namespace

// ---- reception ----

void dhcpRx(Device& d, const std::string& ifn, const PktPtr& pkt) {
  const DhcpMsg* msg = pkt->udp ? pkt->udp->dhcp() : nullptr;
  if (!msg) return;
  const DhcpMsg& m = *msg;
  // The router pools come before the relay; with no pool for the network they decline, and a
  // helper address can still forward the request.
  if (d.cfg.dhcps && dhcpsRx(d, ifn, pkt)) return;
  if (relayRx(d, ifn, *pkt, m)) return;
  if (dhcpdRx(d, ifn, *pkt, m)) return;
  clientRx(d, ifn, *pkt, m);
}

bool dhcpsRx(Device& d, const std::string& ifn, const PktPtr& pkt) {
  if (!d.cfg.dhcps || !dhcpsCan(d)) return false;
  const DhcpsCfg& s = *d.cfg.dhcps;
  const DhcpMsg* msg = pkt->udp ? pkt->udp->dhcp() : nullptr;
  if (!msg) return false;
  const DhcpMsg& m = *msg;
  if (!s.on || s.pools.empty() || pkt->udp->dport != 67 || !toServer(m.op)) return false;
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  if (!ic || !ic->ip) return false;
  Ip giaddr = m.giaddr;
  const DhcpsPool* q = dhcpsPool(d, giaddr ? *giaddr : *ic->ip);
  if (!q) return false;
  const Mac* mac = &m.mac;
  uint32_t me = *ic->ip;
  // The gateway falls back from the pool's own to the relay, which sits in the client's network,
  // and then to this interface.
  Ip gw = q->gw ? q->gw : giaddr ? giaddr : Ip(me);
  int len = q->len.value_or(24);
  std::string out = ifn;
  auto send = [&](const DhcpMsg& msg) {
    if (giaddr) originate(d, udpPacket(me, *giaddr, d.ttl, 67, 67, msg));
    else dhcpSend(d, out, BCAST, me, msg);
  };
  if (m.op == DhcpOp::DISCOVER) {
    auto yip = dhcpsPick(d, *q, *mac, giaddr);
    if (!yip) {
      note(d, "DHCP: il gruppo " + q->name.value_or("") + " non ha più indirizzi liberi.");
      return true;
    }
    d.leases[*mac] = *yip;
    send(answer(DhcpOp::OFFER, *mac, *yip, len, gw, q->dns, me, giaddr));
    return true;
  }
  if (m.server == me) {
    if (m.yip) send(answer(DhcpOp::ACK, *mac, *m.yip, len, gw, q->dns, me, giaddr));
  } else if (!giaddr) {
    d.leases.erase(*mac);  // the client took another server's offer
  }
  return true;
}

// ---- client timers and starts ----

void dhcpStart(Device& d, const std::string& ifn) {
  InterfaceConfig* ic = d.ifc(ifn);
  auto dp = devPtr(d.id);
  if (!ic || !dp) return;
  ic->ip.reset();
  if (ifn == "eth0") {
    d.cfg.gw.reset();
  } else {
    ic->gw.reset();
    ic->dns.reset();
  }
  d.arp.clear();
  auto st = std::make_shared<DhState>();
  // The new state must be in the slot before clientAttempt runs, since that compares the slot with
  // the pointer it is given.
  dhSlot(d, ifn) = st;
  hook("change");
  clientAttempt(dp, ifn, st);
}

void dhcpOnCable(Device& d, const std::string& port) {
  if (d.kind != "host" || !powered(d) || !d.cfg.dhcp.value_or(false)) return;
  // A cable in a port other than eth0 matters only on a device with brg set.
  if (port != "eth0" && !d.brg) return;
  const InterfaceConfig* e = d.cfg.ifs.find("eth0");
  if (!e || e->ip) return;
  dhcpStart(d, "eth0");
}

void dhcpOnPower(Device& d, bool on) {
  if (d.kind != "host") return;
  d.dh.reset();
  d.dhw.clear();
  if (on && d.cfg.dhcp.value_or(false)) dhcpStart(d, "eth0");
}

void dhcpAll() {
  auto devs = W.devs;  // starts raise notifications; keep the list steady
  for (auto& d : devs)
    if (!d->dead && d->kind == "host" && powered(*d) && d->cfg.dhcp.value_or(false) && d->cfg.ifs.has("eth0"))
      dhcpStart(*d, "eth0");
}

void dhcpRelease(Device& d) {
  if (auto* e = d.ifc("eth0")) e->ip.reset();
  d.cfg.gw.reset();
  // The DNS is cleared only while it is still the one DHCP supplied; one entered since then stays.
  if (d.dhDns && d.cfg.dns == d.dhDns) d.cfg.dns.reset();
  d.dhDns.reset();
  // No timer is started for this state, and clientRx acts only in "disc" or "req", so the card
  // stays released until the next dhcpStart.
  auto st = std::make_shared<DhState>();
  st->state = "rel";
  d.dh = st;
  d.arp.clear();
  hook("change");
}

// ---- senders ----

bool dhcpSend(Device& d, const std::string& ifn, const Mac& dmac, uint32_t src, const DhcpMsg& msg) {
  // Client messages go from port 68 to 67, server replies from 67 to 68; clientRx relies on the
  // 68.
  bool up = toServer(msg.op);
  auto pkt = udpPacket(src, kBcastIp, 64, up ? 68 : 67, up ? 67 : 68, msg);
  return l2send(d, ifn, dmac, ipFrame(pkt));
}

// ---- router server ----

bool dhcpsCan(const Device& d) {
  const auto& t = d.typ();
  return routing(d) && t.gw.empty() && !t.server;
}

DhcpsCfg& dhcpsOf(Device& d) {
  if (!d.cfg.dhcps) d.cfg.dhcps = DhcpsCfg{};
  return *d.cfg.dhcps;
}

const DhcpsPool* dhcpsPool(const Device& d, uint32_t addr) {
  if (!d.cfg.dhcps) return nullptr;
  for (auto& p : d.cfg.dhcps->pools) {
    // A pool without an on setting counts as enabled, one without a network is passed over, and a
    // missing length means 24.
    if (p.on && !*p.on) continue;
    if (!p.net) continue;
    int len = p.len.value_or(24);
    if (netOf(addr, len) == netOf(*p.net, len)) return &p;
  }
  return nullptr;
}

namespace {

// The excluded ranges, each [first, last]; entries of other shapes are skipped.
std::vector<std::pair<uint32_t, uint32_t>> exclusions(const DhcpsCfg& s) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  if (!s.excl.is_array()) return out;
  for (auto& e : s.excl) {
    if (!e.is_array() || e.size() < 2) continue;
    Ip a, b;
    if (!readValue(e[0], a) || !readValue(e[1], b) || !a || !b) continue;
    // Sorting the two ends makes a range entered backwards work the same.
    out.emplace_back(std::min(*a, *b), std::max(*a, *b));
  }
  return out;
}

}  // namespace

std::optional<uint32_t> dhcpsPick(const Device& d, const DhcpsPool& pool, const Mac& mac, Ip avoid) {
  if (!pool.net) return std::nullopt;
  int len = std::clamp(pool.len.value_or(24), 0, 32);
  uint32_t net = netOf(*pool.net, len);
  uint64_t bcast = uint64_t(net) | uint64_t(~len2mask(len));
  auto it = d.leases.find(mac);
  // A client keeps its address while it lies in this pool's network; the bounds and exclusions
  // below are not checked again for it.
  if (it != d.leases.end() && netOf(it->second, len) == net) return it->second;
  uint64_t lo = pool.lo ? uint64_t(*pool.lo) : uint64_t(net) + 1;
  uint64_t hi = pool.hi ? uint64_t(*pool.hi) : bcast - 1;
  auto used = leased(d);
  auto excl = d.cfg.dhcps ? exclusions(*d.cfg.dhcps) : std::vector<std::pair<uint32_t, uint32_t>>{};
  int scanned = 0;
  // The scan limit counts the addresses skipped as well, so a large pool may report none free
  // before its end is reached.
  for (uint64_t a = lo; a <= hi && a <= 0xffffffffu && scanned < kPickScan; ++a, ++scanned) {
    uint32_t ip = uint32_t(a);
    if (used.count(ip) || ownAddress(d, ip) || pool.gw == ip || avoid == ip) continue;
    bool ex = std::any_of(excl.begin(), excl.end(), [&](auto& r) { return ip >= r.first && ip <= r.second; });
    if (!ex) return ip;
  }
  return std::nullopt;
}

// ---- texts ----

std::string dhcpText(const Device& d) {
  const DhState* st = d.dh.get();
  if (!st || st->state == "bound") return "Indirizzo ottenuto da un server DHCP.";
  if (st->state == "fail")
    return "Nessun server DHCP ha risposto. Controlla che un Server con il servizio attivo sia nella stessa LAN.";
  if (st->state == "rel")
    return "Indirizzo rilasciato con ipconfig /release. Per chiederne uno nuovo: ipconfig /renew nel Terminale, oppure "
           "Applica.";
  return "In attesa di un server DHCP…";
}

}  // namespace velicora::engine
