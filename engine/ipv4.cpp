/*
 * Moves IPv4 packets through a simulated device, from a received frame to local delivery or to the
 * next hop. A frame enters at l3Rx, which settles the interface and hands it to arpRx or ipRx;
 * ipRx filters and translates, then calls deliver or forwards through ipOut, which a device's own
 * packets reach through originate. ipOut picks the route, wraps tunnel traffic by calling itself,
 * and either sends through l2send or parks the packet in d.pend until arpLearn learns the
 * neighbour's MAC. Packets are shared between holders, so a step that changes one works on a copy.
 * Ping and traceroute sit on top: they register in d.waiters under an id, and icmpRx calls them
 * back.
 */
#include "engine/ipv4.hpp"

#include <algorithm>
#include <cmath>

#include "engine/dhcp.hpp"
#include "engine/physical.hpp"
#include "engine/filtering.hpp"
#include "engine/routing.hpp"
#include "engine/switching.hpp"
#include "engine/transport.hpp"

namespace velicora::engine {

// ---- hook points of the subjects built on top of this layer ----
// Each does nothing until its owner fills it in; the IP code calls them at
// their fixed places.
namespace {

// VPNs: site-to-site selection and remote-access peers before routing;
// true when the VPN took the packet.
bool hookVpnOut(Device&, const PktPtr&, int /*depth*/) {
  return false;  // filled by the VPN unit (vpnMatch/vpnSend, raPeerFor/raSend)
}
// VPNs: an IPsec tunnel interface chosen by the route; true when handled
// (sent or dropped with its reason).
bool hookVpnIf(Device&, const std::string& /*ifn*/, const PktPtr&, int /*depth*/) {
  return false;  // filled by the VPN unit (vpnSend through a VPN interface)
}
// VPNs: the client tunnel carries this own packet.
bool hookVpncOut(Device&, const PktPtr&) {
  return false;  // filled by the VPN unit (vpncFor/vpncSend)
}
// VPNs: the address of an active client tunnel.
bool hookVpncLocal(const Device&, uint32_t) {
  return false;  // filled by the VPN unit
}
// Name service.
void hookDnsRx(Device&, const PktPtr&) {
  // filled by the name services (dnsRx)
}
}  // namespace

// ---- addresses and routes ----

bool routing(const Device& d) {
  if (d.kind == "router") return true;
  return d.kind == "switch" && d.cfg.l3.value_or(false) && canL3(d);
}

// A second address stored without a length counts as a /24; a record without an address counts as
// no second address.
std::optional<Cidr> secOf(const InterfaceConfig& ic) {
  if (!ic.sec || !ic.sec->ip) return std::nullopt;
  return Cidr{*ic.sec->ip, ic.sec->len.value_or(24)};
}

std::optional<std::string> ifAddrWhy(uint32_t ip, int len) {
  if (len > 30) return std::nullopt;
  uint32_t net = netOf(ip, len), bcast = net | ~len2mask(len);
  if (ip != bcast) return std::nullopt;
  auto cidr = I(net) + "/" + std::to_string(len);
  return I(ip) + " è l'indirizzo di broadcast della rete " + cidr + ": nessun dispositivo può averlo. Scegli un indirizzo da " +
         I(net + 1) + " a " + I(bcast - 1) + ".";
}

std::optional<std::string> gwOutsideWarn(uint32_t ip, int len, uint32_t gw) {
  if (netOf(gw, len) == netOf(ip, len)) return std::nullopt;
  return "Attenzione: il gateway " + I(gw) + " è fuori dalla rete " + I(netOf(ip, len)) + "/" + std::to_string(len) +
         ", quindi non viene usato: il dispositivo raggiunge solo la sua rete.";
}

bool isLocalIp(const Device& d, uint32_t ip) {
  if (hookVpncLocal(d, ip)) return true;
  for (auto& [name, ic] : d.cfg.ifs) {
    bool mine = ic.ip == ip;
    if (!mine)
      if (auto s = secOf(ic)) mine = s->ip == ip;
    // An address on an interface that is down is not local. The search goes on after such a match,
    // because another interface that is up may hold the same address.
    if (mine && ifUp(d, name)) return true;
  }
  return false;
}

// A subinterface has no MAC of its own and borrows its parent port's; any other interface is
// looked up under its own name.
std::optional<Mac> ifMac(const Device& d, const std::string& ifn) {
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  if (!ic) return std::nullopt;
  const std::string& port = ic->parent ? *ic->parent : ifn;
  if (auto* m = d.macs.find(port)) return *m;
  return std::nullopt;
}

namespace {

// The first connected network that holds an address: its interface.
const RouteEntry* connectedFor(const std::vector<RouteEntry>& conn, uint32_t ip) {
  for (auto& r : conn)
    if (netOf(ip, r.len) == r.net) return &r;
  return nullptr;
}

// A gateway is usable only when a connected network holds it, and that network supplies the
// outgoing interface; otherwise no route is added. The network is masked before it is stored
// because lookup compares it with a masked destination.
void addVia(std::vector<RouteEntry>& out, const std::vector<RouteEntry>& conn, uint32_t net, int len, uint32_t gw) {
  if (const RouteEntry* c = connectedFor(conn, gw))
    out.push_back(RouteEntry{netOf(net, len), len, gw, c->ifn, "S", std::nullopt});
}

}  // namespace

// The order of insertion is the order of preference: connected, then static and default, then
// OSPF, then RIP. For two routes of equal length lookup keeps the earlier one, so moving a block
// changes which source wins.
std::vector<RouteEntry> routes(const Device& d) {
  std::vector<RouteEntry> out;
  for (auto& [name, ic] : d.cfg.ifs) {
    if (!ic.ip || !ifUp(d, name)) continue;
    // Clamping keeps an out-of-range length from the configuration away from the mask arithmetic.
    int len = std::clamp(ic.plen(), 0, 32);
    out.push_back(RouteEntry{netOf(*ic.ip, len), len, std::nullopt, name, "C", std::nullopt});
    if (auto s = secOf(ic)) {
      int sl = std::clamp(s->len, 0, 32);
      out.push_back(RouteEntry{netOf(s->ip, sl), sl, std::nullopt, name, "C", std::nullopt});
    }
  }
  // A snapshot of the connected networks alone: gateways are resolved against it, so a static
  // route can't lean on another static route.
  const std::vector<RouteEntry> conn = out;
  if (routing(d)) {
    if (d.cfg.routes)
      for (auto& r : *d.cfg.routes) {
        if (!r.net) continue;
        int len = std::clamp(r.len, 0, 32);
        // The gateway takes precedence when a route names both; a route with only an interface
        // needs that interface to exist and be up.
        if (r.gw) addVia(out, conn, *r.net, len, *r.gw);
        else if (r.dev && d.cfg.ifs.has(*r.dev) && ifUp(d, *r.dev))
          out.push_back(RouteEntry{netOf(*r.net, len), len, std::nullopt, *r.dev, "S", std::nullopt});
      }
  } else if (d.kind == "switch") {
    // Network 0 with length 0 matches every destination, so this default route is used only when
    // nothing longer matches.
    if (d.cfg.mgw) addVia(out, conn, 0, 0, *d.cfg.mgw);
  } else if (d.kind == "host") {
    if (d.cfg.gw) addVia(out, conn, 0, 0, *d.cfg.gw);
    // Radio interfaces may bring their own gateway. It is added after the host's general one and
    // has the same length 0, so it counts only when that one is unset or unreachable.
    for (auto& [name, ic] : d.cfg.ifs)
      if (ic.radio && ic.gw && d.kind == "host") addVia(out, conn, 0, 0, *ic.gw);
  }
  // Learned routes go to routers alone, not to layer 3 switches. Those through an interface that
  // is down are left out even if the protocol still lists them.
  if (d.kind == "router") {
    for (auto& r : d.ospf.routes)
      if (ifUp(d, r.ifn)) out.push_back(RouteEntry{r.net, r.len, r.gw, r.ifn, "O", r.metric});
    for (auto& [k, r] : d.rip)
      if (ifUp(d, r.ifn)) out.push_back(RouteEntry{r.net, r.len, r.gw, r.ifn, "R", r.metric});
  }
  return out;
}

std::optional<RouteEntry> lookup(const Device& d, uint32_t dst) {
  // Outside a run the configuration may just have been edited by hand: the
  // table is built afresh.
  std::vector<RouteEntry> now;
  const std::vector<RouteEntry>* rs = &now;
  if (W.inRun) {
    // Within a run the table is reused until W.netGen changes, so whatever alters addresses, links
    // or learned routes during a run must change that number or packets keep following the old
    // table.
    if (!d.rt || d.rt->gen != W.netGen) d.rt = std::make_shared<const RouteTable>(RouteTable{W.netGen, routes(d)});
    rs = &d.rt->rs;
  } else {
    now = routes(d);
  }
  const RouteEntry* best = nullptr;
  for (auto& r : *rs)
    if (netOf(dst, r.len) == r.net && (!best || r.len > best->len)) best = &r;
  return best ? std::optional<RouteEntry>(*best) : std::nullopt;
}

// ---- sending ----

Frame ipFrame(PktPtr pkt) {
  Frame f;
  f.type = FrameType::ip;
  f.ip = std::move(pkt);
  return f;
}

PktPtr udpPacket(uint32_t src, uint32_t dst, int ttl, int sport, int dport, UdpPayload msg) {
  auto u = std::make_shared<Udp>();
  u->sport = sport;
  u->dport = dport;
  u->msg = std::move(msg);
  auto p = std::make_shared<IpPacket>();
  p->src = src;
  p->dst = dst;
  p->ttl = ttl;
  p->proto = IpProto::udp;
  p->udp = std::move(u);
  return p;
}

// The kind of interface decides the way out: an SVI goes into its VLAN untagged, a subinterface
// leaves by its parent port with its VLAN tag, and a plain port sends untagged. The frame is taken
// by value, so these edits don't reach the caller's copy.
bool l2send(Device& d, const std::string& ifn, const Mac& dmac, Frame fr) {
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  if (!ic) return false;
  fr.dst = dmac;
  fr.hops.reset();
  fr.capNo = 0;
  if (ic->svi) {
    if (auto* m = d.macs.find(ifn)) fr.src = *m;
    fr.vlan.reset();
    return sviXmit(d, *ic->svi, fr);
  }
  const std::string& port = ic->parent ? *ic->parent : ifn;
  if (auto* m = d.macs.find(port)) fr.src = *m;
  if (ic->parent) fr.vlan = ic->vid;
  else fr.vlan.reset();
  return xmit(d, port, fr);
}

namespace {

// 01:00:5e is the standard prefix of Ethernet addresses that carry IPv4 multicast.
bool isV4Multicast(const Mac& m) { return m.b[0] == 0x01 && m.b[1] == 0x00 && m.b[2] == 0x5e; }

void sendArp(Device& d, const std::string& ifn, const Mac& dmac, ArpPayload a) {
  Frame f;
  f.type = FrameType::arp;
  f.arp = std::make_shared<const ArpPayload>(std::move(a));
  l2send(d, ifn, dmac, std::move(f));
}

// The subinterface of a port for a VLAN tag.
const std::string* subifFor(const Device& d, const std::string& port, int vid) {
  for (auto& [name, ic] : d.cfg.ifs)
    if (ic.parent && *ic.parent == port && ic.vid && *ic.vid == vid) return &name;
  return nullptr;
}

// Multicast is taken only for OSPF and RIP, and only where protoArea finds that protocol on the
// interface. l3Rx ignores the rest without logging it.
bool takesMulticast(const Device& d, const std::string& ifn, const Frame& fr) {
  if (fr.type != FrameType::ip || !fr.ip) return false;
  if (fr.ip->proto == IpProto::ospf) return protoArea(d, "ospf", ifn).has_value();
  if (fr.ip->proto == IpProto::udp && fr.ip->udp && fr.ip->udp->rip()) return protoArea(d, "rip", ifn).has_value();
  return false;
}

void arpRx(Device& d, const std::string& ifn, const InterfaceConfig& ic, const Frame& fr, Device* from) {
  if (!ic.ip || !fr.arp) return;
  const ArpPayload& a = *fr.arp;
  auto sec = secOf(ic);
  // The device also answers for addresses that NAT owns on this interface, so that neighbours can
  // send it packets for the translated addresses.
  bool forMe = a.tip == *ic.ip || (sec && a.tip == sec->ip) ||
               natOwnsOn(d, ifn, a.tip);
  if (!forMe) {
    auto it = d.arp.find(a.sip);
    // Overheard ARP traffic may refresh a known neighbour but never adds one, so the table doesn't
    // fill with every host that broadcasts.
    if (it != d.arp.end()) it->second = ArpEntry{a.smac, ifn};
    return;
  }
  logEv(&d, from, fr, "rx");
  // The sender is learned from requests as well as replies, which also releases packets already
  // waiting for it and spares a request of our own later.
  arpLearn(d, ifn, a.sip, a.smac);
  if (a.op != ArpOp::req) return;
  auto mine = ifMac(d, ifn);
  if (!mine) return;
  // The reply names the address that was asked for, not the interface's main one, so second and
  // NAT addresses resolve too.
  sendArp(d, ifn, a.smac, ArpPayload{ArpOp::rep, a.tip, *mine, a.sip, a.smac});
}

}  // namespace

void l3Rx(Device& d, const std::string& port, const Frame& fr, Device* from) {
  std::string sub;  // a copy: handling the packet may add interfaces
  const std::string* ifp = &port;
  if (fr.vlan) {
    const std::string* s = subifFor(d, port, *fr.vlan);
    if (!s) {
      const Mac* own = d.macs.find(port);
      // A tagged frame with no matching subinterface is logged only if it was broadcast or sent to
      // this port's MAC; others were not meant for this device.
      if (fr.dst.isBroadcast() || (own && fr.dst == *own))
        logEv(&d, from, fr, "drop",
              "nessuna sottointerfaccia per la VLAN " + std::to_string(*fr.vlan) + " su " + port);
      return;
    }
    sub = *s;
    ifp = &sub;
  }
  const std::string& ifn = *ifp;
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  if (!ic || !ifUp(d, ifn)) return;
  const Mac* mine = d.macs.find(ic->parent ? std::string_view(*ic->parent) : std::string_view(ifn));  // as ifMac
  bool multi = isV4Multicast(fr.dst);
  if (!fr.dst.isBroadcast() && !(mine && fr.dst == *mine) && !multi) return;
  if (multi && !takesMulticast(d, ifn, fr)) return;
  if (fr.type == FrameType::arp) return arpRx(d, ifn, *ic, fr, from);
  if (fr.type != FrameType::ip || !fr.ip) return;
  logEv(&d, from, fr, "rx");
  d.io.rx += frameSize(fr);
  // While ipRx runs, d._fr holds the received frame so that dropPkt can log it with its real
  // addresses. The previous value is put back afterwards, in case this call is nested inside the
  // handling of another frame.
  auto prev = std::move(d._fr);
  d._fr = fr;
  ipRx(d, ifn, fr.ip);
  d._fr = std::move(prev);
}

void dropPkt(Device& d, const PktPtr& pkt, const std::string& why) {
  // This compares pointers, not contents: only the very packet that arrived is logged with its
  // received frame. A copy made by NAT or by the TTL step, or a packet of the device's own, gets a
  // new frame marked noAddr.
  if (d._fr && d._fr->ip == pkt) {
    logEv(&d, nullptr, *d._fr, "drop", why);
    return;
  }
  Frame f = ipFrame(pkt);
  f.noAddr = true;
  logEv(&d, nullptr, f, "drop", why);
}

void arpLearn(Device& d, const std::string& ifn, uint32_t ip, const Mac& mac) {
  d.arp[ip] = ArpEntry{mac, ifn};
  auto it = d.pend.find({ifn, ip});
  if (it != d.pend.end()) {
    auto rec = it->second;
    // The record is removed before its packets are sent: a timer still pending in arpAttempt then
    // finds it gone and stops. The local pointer keeps the queue alive during the loop.
    d.pend.erase(it);
    for (auto& p : rec->q) l2send(d, ifn, mac, ipFrame(p.pkt));
  }
  hook("arp", HookArg{&d, nullptr});
}

// ---- handling a packet ----

void ipRx(Device& d, const std::string& ifn, const PktPtr& pkt0) {
  PktPtr pkt = pkt0;
  // The order matters: inbound rules see the addresses as they arrived, while natIn comes next, so
  // the local check, the route and the firewall see the translated ones.
  if (auto why = aclCheck(d, ifn, "in", *pkt)) return dropPkt(d, pkt, *why);
  if (auto why = cgnCheck(d, ifn, *pkt)) return dropPkt(d, pkt, *why);
  std::string why;
  pkt = natIn(d, ifn, pkt, why);
  // A null result means NAT refused the packet, so the original is the one to log.
  if (!pkt) return dropPkt(d, pkt0, why);
  uint32_t dst = pkt->dst;
  if (dst == kBcastIp || (dst >> 28) == 0xe || isLocalIp(d, dst)) return deliver(d, ifn, pkt);
  if (!routing(d)) return;
  std::optional<std::string> outIf;
  // This lookup only tells the firewall the outgoing interface. With no route it stays empty, and
  // ipOut reports the destination as unreachable if the packet gets that far.
  if (auto r = lookup(d, dst)) outIf = r->ifn;
  if (auto w = fwCheck(d, *pkt, ifn, outIf)) return dropPkt(d, pkt, *w);
  // A packet with TTL 1 expires here and its sender is told, which is what traceroute relies on to
  // discover each hop.
  if (pkt->ttl <= 1) return icmpErr(d, ifn, *pkt, IcmpType::ttl);
  auto copy = std::make_shared<IpPacket>(*pkt);
  copy->ttl = pkt->ttl - 1;
  ipOut(d, copy, ifn, 0);
}

namespace {

// A named source interface is followed as its address changes. If it exists but has no address the
// result is empty; t.src is used only when no such interface is found.
Ip tunSrc(const Device& d, const TunCfg& t) {
  if (t.srcIf)
    if (auto* s = d.cfg.ifs.find(*t.srcIf)) return s->ip;
  return t.src;
}

void arpAttempt(const DevicePtr& dp, const std::pair<std::string, uint32_t>& key,
                const std::shared_ptr<PendRes>& rec) {
  Device& d = *dp;
  if (d.dead) return;
  auto it = d.pend.find(key);
  // The record is compared as well as the key: the neighbour may have answered and a new request
  // for the same key started, which this older timer must leave alone.
  if (it == d.pend.end() || it->second != rec) return;
  const InterfaceConfig* ic = d.cfg.ifs.find(key.first);
  // After kArpTries requests and the last wait, the queue is given up. Only forwarded packets
  // cause an error, built from the packet as it was before natOut so that it goes back to the real
  // sender; the device's own packets just vanish, and a ping sees a timeout.
  if (rec->tries >= kArpTries || !ic || !ic->ip) {
    d.pend.erase(it);
    for (auto& p : rec->q)
      if (p.inIf) icmpErr(d, *p.inIf, *p.err, IcmpType::unreach);
    return;
  }
  rec->tries++;
  if (auto mac = ifMac(d, key.first))
    sendArp(d, key.first, BCAST, ArpPayload{ArpOp::req, *ic->ip, *mac, key.second, std::nullopt});
  after(ARP_TO, [dp, key, rec] { arpAttempt(dp, key, rec); });
}

}  // namespace

// True means the packet was sent, queued or taken over, not that it arrived. An empty inIf marks
// the device's own packet, which skips outbound NAT and rules and causes no unreachable error.
bool ipOut(Device& d, const PktPtr& pkt0, const std::optional<std::string>& inIf, int depth) {
  PktPtr pkt = pkt0;
  if (depth < kMaxEncap && hookVpnOut(d, pkt, depth)) return true;
  auto rt = lookup(d, pkt->dst);
  if (!rt) {
    if (inIf) icmpErr(d, *inIf, *pkt, IcmpType::unreach);
    return false;
  }
  const InterfaceConfig* ic = d.cfg.ifs.find(rt->ifn);
  if (!ic) return false;
  if (ic->tun) {
    // Each wrapping raises the depth by one, so a tunnel whose far end is routed back into the
    // tunnel stops here instead of recursing forever.
    if (depth >= kMaxEncap) return false;
    auto outer = std::make_shared<IpPacket>();
    outer->src = tunSrc(d, *ic->tun).value_or(0);
    outer->dst = ic->tun->dst.value_or(0);
    outer->ttl = d.ttl;
    outer->proto = IpProto::gre;
    outer->enc = ic->tun->mode == "ipip" ? Tunnel::ipip : Tunnel::gre;
    outer->inner = pkt;
    // The latency moves to the outer packet, and greRx passes it back to the inner one, so time
    // spent inside the tunnel is counted.
    outer->lat = pkt->lat;
    return ipOut(d, outer, inIf, depth + 1);
  }
  if (hookVpnIf(d, rt->ifn, pkt, depth)) return true;
  if (inIf) {
    std::string why;
    // NAT runs before the outbound rules, which therefore match translated addresses.
    pkt = natOut(d, pkt, *inIf, rt->ifn, why);
    if (!pkt) {
      dropPkt(d, pkt0, why);
      return false;
    }
    if (auto w = aclCheck(d, rt->ifn, "out", *pkt)) {
      dropPkt(d, pkt, *w);
      return false;
    }
  }
  // Without a gateway the destination itself is the neighbour to resolve.
  uint32_t nh = rt->gw.value_or(pkt->dst);
  auto a = d.arp.find(nh);
  // An entry learned on another interface is not used: if the route has moved, the neighbour is
  // asked for again on the new interface.
  if (a != d.arp.end() && a->second.ifn == rt->ifn) return l2send(d, rt->ifn, a->second.mac, ipFrame(pkt));
  std::pair<std::string, uint32_t> key{rt->ifn, nh};
  // Keeps the translated packet for sending and the untranslated one for a possible error.
  PendPkt entry{pkt, inIf, pkt0};
  auto it = d.pend.find(key);
  if (it != d.pend.end()) {
    // A request for this neighbour is already running, so the packet joins its queue instead of
    // starting another. Once the queue holds kPendMax packets, further ones are discarded without
    // a log entry.
    if (it->second->q.size() < kPendMax) it->second->q.push_back(std::move(entry));
    return true;
  }
  auto rec = std::make_shared<PendRes>();
  rec->q.push_back(std::move(entry));
  // The record must be stored before arpAttempt runs, which returns at once when it can't find it.
  d.pend[key] = rec;
  arpAttempt(devPtr(d.id), key, rec);
  return true;
}

bool originate(Device& d, const PktPtr& pkt) {
  if (!powered(d)) return false;
  if (isLocalIp(d, pkt->dst)) {
    std::string ifn;
    for (auto& [name, ic] : d.cfg.ifs)
      if (ic.ip == pkt->dst) ifn = name;
    auto dp = devPtr(d.id);
    if (!dp) return false;
    // Local traffic is delivered through the scheduler and never inside this call, so the caller
    // can finish its own setup first. Death and power are checked again because they may change in
    // between.
    after(1, [dp, ifn, pkt] {
      if (!dp->dead && powered(*dp)) deliver(*dp, ifn, pkt);
    });
    return true;
  }
  if (hookVpncOut(d, pkt)) return true;
  return ipOut(d, pkt, std::nullopt, 0);
}

// ---- ICMP ----

void icmpErr(Device& d, const std::string& inIf, const IpPacket& pkt, IcmpType kind) {
  const InterfaceConfig* ic = d.cfg.ifs.find(inIf);
  // No error is sent for a broadcast, or to a sender without an address, since nobody could
  // receive it.
  if (!ic || !ic->ip || pkt.dst == kBcastIp || pkt.src == 0) return;
  IcmpCause orig;
  orig.proto = pkt.proto;
  orig.dst = pkt.dst;
  if (pkt.proto == IpProto::icmp && pkt.icmp) {
    // Errors about other ICMP errors are suppressed, which keeps two devices from answering each
    // other without end.
    if (pkt.icmp->type != IcmpType::echo && pkt.icmp->type != IcmpType::reply) return;
    orig.id = pkt.icmp->id;
    orig.seq = pkt.icmp->seq;
  } else if (pkt.proto == IpProto::udp && pkt.udp) {
    const DnsMsg* q = pkt.udp->dns();
    if (!q) return;  // DHCP and RIP get no errors
    orig.sport = pkt.udp->sport;
    orig.dport = pkt.udp->dport;
    orig.qid = q->id;
  } else if (pkt.proto == IpProto::tcp && pkt.tcp) {
    orig.sport = pkt.tcp->sport;
    orig.dport = pkt.tcp->dport;
  } else {
    return;
  }
  auto e = std::make_shared<IpPacket>();
  // The error comes from the interface the packet entered by, so traceroute shows each router's
  // near side.
  e->src = *ic->ip;
  e->dst = pkt.src;
  e->ttl = d.ttl;
  e->proto = IpProto::icmp;
  Icmp m;
  m.type = kind;
  m.orig = orig;
  e->icmp = std::move(m);
  e->lat = pkt.lat;
  // Sent as the device's own packet: if the error itself has no route, no second error follows.
  ipOut(d, e, std::nullopt, 0);
}

// ---- local delivery ----

namespace {

void icmpRx(Device& d, const PktPtr& pkt) {
  if (!pkt->icmp) return;
  const Icmp& m = *pkt->icmp;
  if (m.type == IcmpType::echo) {
    auto r = std::make_shared<IpPacket>();
    // The reply comes from the address that was pinged, whichever interface it leaves by.
    r->src = pkt->dst;
    r->dst = pkt->src;
    r->ttl = d.ttl;
    r->proto = IpProto::icmp;
    Icmp rep;
    rep.type = IcmpType::reply;
    rep.id = m.id;
    rep.seq = m.seq;
    r->icmp = std::move(rep);
    r->lat = pkt->lat;
    originate(d, r);
    return;
  }
  int id = m.id;
  if (m.type != IcmpType::reply) {
    if (!m.orig) return;
    // An error quotes the packet that caused it: TCP and UDP causes go to l4Err, while for a ping
    // the quoted id leads to the waiter.
    if (m.orig->proto != IpProto::icmp) return l4Err(d, *m.orig);
    id = m.orig->id;
  }
  auto it = d.waiters.find(id);
  if (it == d.waiters.end()) return;
  auto fn = it->second;  // the waiter may remove itself
  fn(*pkt);
}

void greRx(Device& d, const PktPtr& pkt) {
  if (!pkt->inner) return;
  bool ipip = pkt->enc == Tunnel::ipip;
  for (auto& [name, ic] : d.cfg.ifs) {
    if (!ic.tun) continue;
    bool modeOk = ipip ? ic.tun->mode == "ipip" : ic.tun->mode != "ipip";
    // The ends must mirror each other: our source is the packet's destination and our destination
    // its source. Any mode other than "ipip" counts as GRE. With no match the packet is dropped
    // silently.
    if (tunSrc(d, *ic.tun) == pkt->dst && ic.tun->dst == pkt->src && modeOk && ifUp(d, name)) {
      PktPtr inner = pkt->inner;
      if (pkt->lat && pkt->lat != inner->lat) {
        auto c = std::make_shared<IpPacket>(*inner);
        c->lat = pkt->lat;
        inner = c;
      }
      std::string ifn = name;  // the map may change under the inner packet
      // The inner packet starts over as if it had arrived on the tunnel interface, so rules, NAT
      // and TTL apply to it again.
      ipRx(d, ifn, inner);
      return;
    }
  }
}

}  // namespace

void deliver(Device& d, const std::string& ifn, const PktPtr& pkt) {
  switch (pkt->proto) {
    case IpProto::icmp: return icmpRx(d, pkt);
    case IpProto::gre: return greRx(d, pkt);
    case IpProto::tcp: return tcpRx(d, pkt);
    case IpProto::ospf: return ospfRx(d, ifn, *pkt);
    case IpProto::udp: break;
  }
  if (!pkt->udp) return;
  switch (pkt->udp->kind()) {
    case UdpKind::dhcp: return dhcpRx(d, ifn, pkt);
    case UdpKind::dns: return hookDnsRx(d, pkt);
    case UdpKind::rip: return ripRx(d, ifn, *pkt);
  }
}

// ---- ping and traceroute ----

int pingMs(double elapsed, std::optional<double> lat) {
  // 100 units of clock time show as 1 ms, plus the packet's latency, rounded half up and at least
  // 1. Elapsed 250 with latency 3 gives floor(2.5 + 3 + 0.5) = 6; elapsed 40 alone gives 0, shown
  // as 1.
  double v = std::floor(elapsed / 100 + lat.value_or(0) + 0.5);
  return std::max(1, int(v));
}

namespace {

// One run has at most one probe open: settled is false from sending until its first outcome, and
// over stops everything for good. Scheduled calls and the Cancel function keep the run alive; the
// device is held weakly.
struct PingRun {
  std::weak_ptr<Device> dev;
  uint32_t dst = 0;
  PingOpts o;
  int id = 0, seq = 0, sent = 0, recv = 0;
  bool settled = true, over = false;
  double t0 = 0;
  std::function<void(const PingEvent&)> cb;
};

void pingNext(const std::shared_ptr<PingRun>& run);

void pingSettle(const std::shared_ptr<PingRun>& run, PingEvent ev) {
  // Reply, error and timeout all end here, and the first one wins; later ones for the same probe
  // are ignored.
  if (run->over || run->settled) return;
  run->settled = true;
  if (ev.ok) run->recv++;
  run->cb(ev);
  // The callback may have cancelled the run.
  if (run->over) return;
  after(run->o.gap, [run] { pingNext(run); });
}

void pingIcmp(const std::shared_ptr<PingRun>& run, const IpPacket& pkt) {
  if (run->over || run->settled || !pkt.icmp) return;
  const Icmp& m = *pkt.icmp;
  PingEvent ev;
  ev.seq = run->seq;
  ev.from = pkt.src;
  ev.ms = pingMs(W.t - run->t0, pkt.lat);
  if (m.type == IcmpType::reply) {
    // A late answer is discarded: if probe 1 timed out and its reply comes while probe 2 is open,
    // the numbers differ.
    if (m.seq != run->seq) return;
    ev.ok = true;
    ev.ttl = pkt.ttl;
  } else if (m.type == IcmpType::ttl || m.type == IcmpType::unreach) {
    if (!m.orig || m.orig->proto != IpProto::icmp || m.orig->seq != run->seq) return;
    ev.err = keyOf(kIcmpTypes, m.type);
  } else {
    return;
  }
  pingSettle(run, ev);
}

// Ends the run without calling the callback, so a cancelled ping gives no final event; only
// pingNext sends that.
void pingEnd(const std::shared_ptr<PingRun>& run) {
  run->over = true;
  if (auto d = run->dev.lock()) {
    auto it = d->waiters.find(run->id);
    if (it != d->waiters.end()) d->waiters.erase(it);
  }
}

void pingNext(const std::shared_ptr<PingRun>& run) {
  if (run->over) return;
  auto dp = run->dev.lock();
  // A count of 0 gets here on the first call, so the final event then arrives before pingStart
  // returns.
  if (run->seq >= run->o.count || !dp || dp->dead) {
    pingEnd(run);
    PingEvent ev;
    ev.done = true;
    ev.sent = run->sent;
    ev.recv = run->recv;
    run->cb(ev);
    return;
  }
  Device& d = *dp;
  int seq = ++run->seq;
  run->settled = false;
  run->t0 = W.t;
  bool local = isLocalIp(d, run->dst);
  auto rt = local ? std::nullopt : lookup(d, run->dst);
  // An echo with no route counts as sent: the terminals report (0/5).
  run->sent++;
  if (!local && !rt) {
    PingEvent ev;
    ev.seq = seq;
    ev.err = "noroute";
    // Even an immediate answer comes a little later.
    after(1, [run, ev] { pingSettle(run, ev); });
    return;
  }
  // The waiter holds the run weakly, so an entry left in the device's table can't keep a finished
  // run alive.
  std::weak_ptr<PingRun> weak = run;
  d.waiters[run->id] = [weak](const IpPacket& p) {
    if (auto r = weak.lock()) pingIcmp(r, p);
  };
  auto e = std::make_shared<IpPacket>();
  if (local) e->src = run->dst;
  else if (auto* ic = d.cfg.ifs.find(rt->ifn); ic && ic->ip) e->src = *ic->ip;
  e->dst = run->dst;
  e->ttl = run->o.ttl.value_or(d.ttl);
  e->proto = IpProto::icmp;
  Icmp m;
  m.type = IcmpType::echo;
  m.id = run->id;
  m.seq = seq;
  e->icmp = std::move(m);
  originate(d, e);
  after(run->o.timeout, [run, seq] {
    // The timer belongs to one probe and does nothing once a later one has started.
    if (run->seq != seq) return;
    PingEvent ev;
    ev.seq = seq;
    ev.err = "timeout";
    pingSettle(run, ev);
  });
}

std::shared_ptr<PingRun> pingStart(Device& d, uint32_t dst, PingOpts o, std::function<void(const PingEvent&)> cb) {
  auto run = std::make_shared<PingRun>();
  run->dev = devPtr(d.id);
  run->dst = dst;
  run->o = o;
  run->o.count = std::max(0, o.count);
  // A fresh id for each run keeps simultaneous pings from one device apart in d.waiters.
  run->id = ++W.pid;
  run->cb = std::move(cb);
  pingNext(run);
  return run;
}

}  // namespace

Cancel ping(Device& d, uint32_t dst, PingOpts o, std::function<void(const PingEvent&)> cb) {
  auto run = pingStart(d, dst, o, std::move(cb));
  return [run] { pingEnd(run); };
}

namespace {

constexpr int kTraceMaxHops = 16;
constexpr int kTraceFails = 3;

struct TraceRun {
  std::weak_ptr<Device> dev;
  uint32_t dst = 0;
  int hop = 0, fails = 0;
  bool over = false;
  std::weak_ptr<PingRun> cur;  // the probe under way; it holds this run
  std::function<void(const TraceEvent&)> cb;
};

void traceEnd(const std::shared_ptr<TraceRun>& run, bool reached) {
  run->over = true;
  TraceEvent ev;
  ev.done = true;
  ev.reached = reached;
  run->cb(ev);
}

// Each hop is a single ping whose TTL equals the hop number. With two routers on the way, TTL 1
// expires at the first, TTL 2 at the second, and TTL 3 brings the reply that ends the trace as
// reached.
void traceHop(const std::shared_ptr<TraceRun>& run) {
  if (run->over) return;
  auto dp = run->dev.lock();
  if (!dp || dp->dead || run->hop >= kTraceMaxHops) return traceEnd(run, false);
  int hop = ++run->hop;
  PingOpts o;
  o.count = 1;
  o.gap = 0;
  o.timeout = 4500;
  o.ttl = hop;
  run->cur = pingStart(*dp, run->dst, o, [run, hop](const PingEvent& e) {
    if (run->over || e.done) return;
    TraceEvent ev;
    ev.hop = hop;
    if (e.ok || e.err == "ttl" || e.err == "unreach") {
      ev.from = e.from;
      ev.ms = e.ms;
      ev.unreach = e.err == "unreach";
      run->cb(ev);
      if (e.ok) return traceEnd(run, true);
      if (ev.unreach) return traceEnd(run, false);
      // Only silent hops in a row count: two timeouts followed by an answer start again from zero.
      run->fails = 0;
    } else {
      ev.timeout = true;
      run->cb(ev);
      // A missing route ends the trace at once, as a higher TTL would not help.
      if (e.err == "noroute" || ++run->fails >= kTraceFails) return traceEnd(run, false);
    }
    // The next probe starts once this ping has finished its round.
    after(0, [run] { traceHop(run); });
  });
}

}  // namespace

Cancel traceroute(Device& d, uint32_t dst, std::function<void(const TraceEvent&)> cb) {
  auto run = std::make_shared<TraceRun>();
  run->dev = devPtr(d.id);
  run->dst = dst;
  run->cb = std::move(cb);
  traceHop(run);
  return [run] {
    run->over = true;
    // Ending the probe under way also removes its waiter from the device; no final event is sent.
    if (auto p = run->cur.lock()) pingEnd(p);
  };
}

}  // namespace velicora::engine
