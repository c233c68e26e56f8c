/*
 * Carries frames between devices over cables, satellite links, hubs and embedded bridges in
 * simulated time, and answers whether a port is up or a cable fits. A frame enters at xmit, which
 * hands it to the radio, the bridge or the cable; on a cable, xmitLink records a capture, adds a
 * flight to W.flights and schedules land. On arrival land checks the path again, draws the
 * simulated loss and calls receive, which passes the frame to the bridge, the switch or layer 3.
 * Clock, flights, options and random generator live in the shared world W, so calls must come from
 * within the simulation's own events.
 */
#include "engine/physical.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "engine/ipv4.hpp"
#include "engine/radio.hpp"
#include "engine/switching.hpp"
#include "base/jsontext.hpp"

namespace velicora::engine {

using base::commaNum;
using base::jsRound;

namespace {

// Uplinks of the generic switches that take fibre.
struct FibGenRow {
  const char* type;
  const char* ports[2];
};
// medOf returns as soon as a type matches here, so these rows replace its rule that the last two
// ports are combo: a port of a listed type that is not in the row is copper.
constexpr FibGenRow FIBGEN[] = {
    {"s-cisco", {"GigabitEthernet0/1", "GigabitEthernet0/2"}},
    {"s-poe", {"uplink1", "uplink2"}},
};

// Sky above a satellite's ground end, as the drop note tells it.
struct SkyRow {
  const char* key;
  const char* text;
};
constexpr SkyRow SATSKY[] = {
    {"sereno", "cielo libero"},
    {"ostacoli", "alberi o edifici che coprono una parte del cielo"},
    {"pioggia", "pioggia forte"},
};

// `scale` is the number of steps per unit: 10 keeps one decimal, 1000 three. With x = 1.26 and
// scale 10, 12.6 rounds to 13 and gives 1.3.
double roundTo(double x, double scale) { return jsRound(x * scale) / scale; }


bool contains(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Precondition: dev and port name one end of this link, since whatever is not end a is taken for
// end b. The port is compared too, so a cable between two ports of one device still yields the
// opposite end.
const LinkEnd& farEnd(const Link& l, int dev, std::string_view port) {
  return l.a.dev == dev && l.a.port == port ? l.b : l.a;
}

// Matches the IPv4 (01:00:5e) and IPv6 (33:33) multicast prefixes. Broadcast does not match, so
// callers test it separately.
bool isMulticastDst(const Mac& m) {
  return (m.b[0] == 0x01 && m.b[1] == 0x00 && m.b[2] == 0x5e) || (m.b[0] == 0x33 && m.b[1] == 0x33);
}

bool blockedPort(const Device& d, const std::string& port) {
  if (d.blocked.empty()) return false;
  auto it = d.blocked.find(port);
  return it != d.blocked.end() && it->second;
}

// The counters of a port. A name that is an element of the port list itself
// (switches sending on their ports) is known by its address, with no name
// compared or hashed.
std::pair<int64_t, int64_t>& pioOf(Device& d, const std::string& port) {
  // std::less orders unrelated pointers too, where a plain < between a foreign string and this
  // array would have no defined result.
  const std::string* first = d.ports.data();
  const std::string* end = first + d.ports.size();
  std::less<const std::string*> before;
  if (!before(&port, first) && before(&port, end)) {
    // A port list of another size makes the cached slots meaningless, so they are dropped and
    // refilled on demand. The slots point into d.pio, so its entries must keep their addresses
    // while they are cached.
    if (d.pioAt.size() != d.ports.size()) d.pioAt.assign(d.ports.size(), nullptr);
    auto*& slot = d.pioAt[size_t(&port - first)];
    if (!slot) slot = &d.pio[port];
    return *slot;
  }
  return d.pio[port];
}

// Keeps the device totals and the port's pair in step: `first` holds received bytes, `second` sent
// ones.
void ioAdd(Device& d, const std::string& port, bool rx, int size) {
  auto& p = pioOf(d, port);
  if (rx) {
    d.io.rxw += size;
    p.first += size;
  } else {
    d.io.txw += size;
    p.second += size;
  }
}

// Administratively up, with the port's configuration already found.
bool adminUpIf(const Device& d, std::string_view port, const InterfaceConfig* pc) {
  if (!powered(d) || !pc || !pc->up) return false;
  if (!d.errdis.empty()) {
    auto it = d.errdis.find(std::string(port));
    if (it != d.errdis.end() && it->second) return false;
  }
  return true;
}

// The configuration of a link end's port: the interfaces mostly keep the
// order of the port list, so the end's position is tried first.
const InterfaceConfig* ifOfEnd(const Device& d, const LinkEnd& e) {
  // The position is a hint checked against the name, so an outdated one costs a search and does
  // not pick the wrong port.
  const auto& items = d.cfg.ifs.items;
  if (e.at >= 0 && size_t(e.at) < items.size() && items[size_t(e.at)].first == e.port)
    return &items[size_t(e.at)].second;
  return d.cfg.ifs.find(e.port);
}

// The state of a cabled port once its link is known: both ends
// administratively up and the cable rule holding.
// The same with the far end and its device already found (o may be null).
bool cableUpTo(const Device& d, std::string_view port, const InterfaceConfig* pc, const Link& l,
               const LinkEnd& far, const Device* o) {
  // Both ends must pass, whichever one asks. cableWhy gives a reason when the cable is of the
  // wrong kind, hence the negation.
  if (!o || !powered(d) || !pc || !pc->up) return false;
  if (!d.errdis.empty() && d.errdis.count(std::string(port))) return false;
  return adminUpIf(*o, far.port, ifOfEnd(*o, far)) && !cableWhy(l);
}

bool cableUp(const Device& d, std::string_view port, const InterfaceConfig* pc, const Link& l) {
  const LinkEnd& far = farEnd(l, d.id, port);
  return cableUpTo(d, port, pc, l, far, dev(far.dev));
}

// ---- landing ----

void land(int64_t id) {
  // Flights are found by id, not by position, because positions shift as other flights land. An id
  // that is gone means there is nothing to deliver.
  size_t i = 0;
  while (i < W.flights.size() && W.flights[i].id != id) ++i;
  if (i == W.flights.size()) return;
  // What the landing needs, out of the ring before the receiver sends more.
  Flight& f = W.flights[i];
  const int from = f.from, to = f.to;
  const std::optional<int> link = f.link;
  Frame copy = std::move(f.fr);
  // The moved-from slot holds nothing shared, and a new flight resets it.
  if (i == 0) W.flights.pop_front(false);
  else W.flights.erase(i);

  // The path may have gone during the hop: then the frame just vanishes.
  Link* l = link ? linkById(*link) : nullptr;
  Device* s = dev(from);
  Device* r = dev(to);
  if (!l || !s || !r) return;
  // The sender's end is looked up again in the link as it is now. A link that has since been moved
  // to another device fails here or at the comparison of re.dev with `to`, and the frame is lost
  // without a log entry.
  const LinkEnd* se = l->a.dev == from ? &l->a : l->b.dev == from ? &l->b : nullptr;
  if (!se) return;
  const LinkEnd& re = se == &l->a ? l->b : l->a;
  if (re.dev != to || !cableUpTo(*s, se->port, ifOfEnd(*s, *se), *l, re, r)) return;

  std::optional<SatHopInfo> sat;
  // A satellite link has its own draw because the sky causes loss even when the general loss
  // option is off; satLossPct adds the link's own figure when it is on. Other media are drawn only
  // with the option on.
  if (l->media && *l->media == "sat") {
    sat = satHop(*l);
    if (sat) {
      double pct = satLossPct(*l, *sat);
      if (lossHit(pct)) {
        W.lost = W.lost.value_or(0) + 1;
        logEv(r, s, copy, "drop", satLossNote(*sat, pct));
        return;
      }
    }
  } else if (lossOn() && lossHit(linkLoss(*l))) {
    W.lost = W.lost.value_or(0) + 1;
    logEv(r, s, copy, "drop", lossNote(*l));
    return;
  }

  // Cleared after the loss checks, so a drop logged above still carries the capture number of this
  // hop. `hops` counts links crossed and is what hubRx compares with kMaxHops.
  copy.capNo = 0;
  copy.hops = copy.hops.value_or(0) + 1;
  // The packet is shared, and const, between the copies of a flooded frame. Adding the delay
  // therefore takes a new packet, or copies that went another way would gain it too. Two satellite
  // links in a row add up.
  if (sat && sat->lat > 0 && copy.type == FrameType::ip && copy.ip) {
    auto p = std::make_shared<IpPacket>(*copy.ip);
    p->lat = p->lat.value_or(0) + sat->lat;
    copy.ip = std::move(p);
  }
  // The receiver may change the links, not its port list: its own name of
  // the port outlives the landing and lets the counters skip the lookup.
  if (re.at >= 0 && size_t(re.at) < r->ports.size() && r->ports[size_t(re.at)] == re.port)
    return receive(*r, r->ports[size_t(re.at)], copy, s);
  // The name is copied because `re` lives inside the link, which the receiver may change while it
  // is still using the port name.
  std::string port = re.port;
  receive(*r, port, copy, s);
}

// The frame a collided sender sends again: as it left the sender.
Frame cleanCopy(const Frame& fr) {
  // land has already added one hop for the trip to the hub, so it is taken back: a frame that
  // arrived with hops 1 is sent again with 0. The collision token and sender record go as well,
  // since the new attempt gets its own at the hub.
  Frame c = fr;
  c.ctok.reset();
  c.cds.reset();
  c.catt = 0;
  c.capNo = 0;
  c.hops = std::max(0, fr.hops.value_or(0) - 1);
  return c;
}

}  // namespace

// ---- device and port state ----

bool adminUp(const Device& d, std::string_view port) {
  return powered(d) && adminUpIf(d, port, d.cfg.ifs.find(port));
}

namespace {
// physUp with the port's configuration already found.
bool physUpAt(const Device& d, std::string_view port, const InterfaceConfig* pc) {
  if (pc && pc->radio) return radioUp(d, port);
  // The bridge's internal port has no cable of its own: it is up as soon as one of the bridged
  // ports is.
  if (d.brg && port == d.typ().cpu) {
    if (!adminUp(d, port)) return false;
    for (auto& p : brPorts(d))
      if (physUp(d, p)) return true;
    return false;
  }
  // A name from the port list itself (a landing's port) is known by its
  // address: the link comes by position, with no name searched.
  Link* l = nullptr;
  // Comparing data pointers finds the port without reading names. The length is compared too,
  // because a view of just the start of a name shares its pointer.
  size_t i = 0;
  while (i < d.ports.size() && d.ports[i].data() != port.data()) ++i;
  if (i < d.ports.size() && d.ports[i].size() == port.size()) l = linkAt(d, i);
  else l = linkOf(d, port);
  return l && cableUp(d, port, pc, *l);
}
}  // namespace

bool physUp(const Device& d, std::string_view port) { return physUpAt(d, port, d.cfg.ifs.find(port)); }

bool ifUp(const Device& d, std::string_view ifn) {
  const InterfaceConfig* pc = d.cfg.ifs.find(ifn);
  if (!pc || !pc->up || !powered(d)) return false;
  // A subinterface needs a VLAN id and a parent that is physically up.
  if (pc->parent) return pc->vid.has_value() && physUp(d, *pc->parent);
  // A tunnel is up when it has a destination and its source address sits on a working interface.
  // The source is the configured address, else the one held by srcIf.
  if (pc->tun) {
    if (!pc->tun->dst) return false;
    Ip src = pc->tun->src;
    if (!src && pc->tun->srcIf)
      if (auto* s = d.cfg.ifs.find(*pc->tun->srcIf)) src = s->ip;
    // Without this test an empty source would equal the empty address of an unconfigured interface
    // below, and the tunnel could come up on it. Tunnels are skipped in that loop, so one tunnel
    // does not rest on another or on itself.
    if (!src) return false;
    for (auto& [name, c] : d.cfg.ifs)
      if (!c.tun && c.ip == src && ifUp(d, name)) return true;
    return false;
  }
  if (pc->svi) return sviUp(d, *pc);
  // VPN interfaces follow their VPN once that unit exists; until then they
  // have no cable and stay down.
  return physUpAt(d, ifn, pc);
}

// ---- transmitting ----

bool xmit(Device& d, const std::string& port, const Frame& fr) {
  // True means that at least one copy was put on its way, not that it arrives: loss and link
  // changes are decided at landing.
  const InterfaceConfig* pc = d.cfg.ifs.find(port);
  if (pc && pc->radio) return radioXmit(d, port, fr);
  if (d.brg && port == d.typ().cpu) return brOut(d, fr, {});
  Link* l = linkOf(d, port);
  return l && xmitLink(d, port, pc, *l, fr);
}

bool xmitLink(Device& d, const std::string& port, const InterfaceConfig* pc, Link& l, const Frame& fr) {
  // The cap on flights keeps a forwarding loop from filling memory; beyond it new frames are
  // refused, and the caller sees false.
  if (l.noNet() || W.flights.size() > kMaxFlights) return false;
  const LinkEnd& far = farEnd(l, d.id, port);
  if (!cableUpTo(d, port, pc, l, far, dev(far.dev))) return false;

  int size = frameSize(fr);
  // Counted after the last refusal, so a frame that did not leave adds nothing. One lost on the
  // way stays counted as sent.
  d.io.tx += size;
  ioAdd(d, port, false, size);

  double hop = HOP;
  CaptureRecord& rec = capNext();
  if (!l.media) {
    rec.media = "wire";
  } else if (*l.media == "sat") {
    if (auto s = satHop(l)) {
      hop = s->hop;
      // A round trip crosses a satellite link four times, up and down in both directions, so one
      // crossing is a quarter: an rtt of 600 is recorded as 150.
      rec.sat = SatHop{s->orbit, roundTo(s->rtt / 4, 10), s->rtt};
    }
    rec.media = "sat";
  } else if (*l.media == "fiber") {
    hop = HOP_FIBER;
    rec.media = "fiber";
  } else {
    rec.media = "wire";
  }

  rec.link = l.id;
  rec.a = d.id;
  rec.ap = port;
  rec.b = far.dev;
  rec.bp = far.port;
  rec.fr = fr;
  // The stored frame carries no number, while the flying copy gets the record's number, which ties
  // later log entries to this capture.
  rec.fr->capNo = 0;
  int64_t capNo = rec.no;

  Flight& f = W.flights.emplace_back();
  f.id = ++W.seq;
  f.link = l.id;
  f.from = d.id;
  f.to = far.dev;
  f.fr = fr;
  f.fr.capNo = capNo;
  f.t0 = W.t;
  f.t1 = W.t + hop;
  int64_t id = f.id;
  // The callback holds just the id. A reference to the flight would go stale when the ring changes
  // before the landing.
  after(hop, [id] { land(id); }, true);
  return true;
}

// ---- receiving ----

void receive(Device& d, const std::string& port, const Frame& fr, Device* from) {
  // Counted before any check, so ruined and ignored frames also show in the port's received bytes.
  ioCount(d, port, true, fr);
  // The token is shared by the copies a hub sent out. Marking it bad at the hub therefore ruins
  // copies already in flight, and this is where they end. A hub discards them too, but without a
  // log entry.
  if (fr.ctok && fr.ctok->bad) {
    if (!d.typ().hub) logEv(&d, from, fr, "drop", "frame rovinato da una collisione: la stazione lo scarta");
    return;
  }
  // The bridge test comes first and covers bridged ports alone. The "wan" port of a bridging
  // device that is no recorder falls through to the tests below.
  if (d.brg && isBrPort(d, port)) return brRx(d, port, fr, from);
  if (d.kind == "switch") return swRx(d, port, fr, from);
  if (!d.typ().acam.empty()) return;  // analogue cameras only send video
  l3Rx(d, port, fr, from);
}

// ---- hubs ----

void hubRx(Device& hub, const std::string& port, const Frame& in, Device* from) {
  if (blockedPort(hub, port)) return;
  // A hub keeps no addresses and repeats everything, so in a ring of hubs this limit is what ends
  // a circulating frame.
  if (in.hops.value_or(0) > kMaxHops) {
    logEv(&hub, from, in, "drop", "troppi salti: possibile loop");
    return;
  }
  Frame fr = in;
  if (W.opts.coll && from) {
    if (!hub.cd) hub.cd = CollState{};
    CollState& cd = *hub.cd;
    // A frame that already crossed a hub brings its sender record along, so a retry starts at the
    // original station and not at the hub in between. Otherwise the neighbour on this port is the
    // sender; if its port is not found, the name stays empty and collRetry gives up.
    std::shared_ptr<CollSender> src = in.cds;
    if (!src) {
      src = std::make_shared<CollSender>();
      src->dev = from->id;
      if (auto peer = peerOf(hub, port)) src->port = peer->port;
      src->fr = cleanCopy(in);
      src->att = in.catt;
    }
    // Three outcomes follow. A newcomer on another port waits if the current frame started at
    // least CWIN ago, and collides if it started later than that. On an idle medium, or from the
    // same port with nothing spoiled, the frame is repeated.
    bool busy = W.t < cd.until;
    bool spoiled = cd.tok && cd.tok->bad;
    if (busy && port != cd.port && !spoiled && W.t - cd.t0 >= CWIN) {
      // Carrier sense: the newcomer hears the medium busy and waits.
      auto hp = devPtr(hub.id);
      int fromId = from->id;
      // One millisecond past the end of the occupation: with the medium taken until 500 and the
      // clock at 460, the new try comes at 501. It goes to swRx and not to receive, so the bytes
      // are not counted twice. Power and link are checked again, as both may change during the
      // wait.
      after(cd.until - W.t + 1, [hp, port, in, fromId] {
        if (!hp || hp->dead || !powered(*hp) || !linkOf(*hp, port)) return;
        swRx(*hp, port, in, dev(fromId));
      });
      return;
    }
    // Once the medium is spoiled, a further frame collides whatever its port.
    if (busy && (port != cd.port || spoiled)) {
      cd.n++;
      W.coll++;
      // The first sender is put down for a retry once, at the moment the medium is spoiled. Later
      // arrivals schedule just their own, or the first station would send several copies.
      if (!spoiled) {
        if (cd.tok) cd.tok->bad = true;
        if (cd.src) collRetry(hub, cd.src);
      }
      collRetry(hub, src);
      cd.until = W.t + HOP;
      hook("change");
      logEv(&hub, from, in, "drop",
            "collisione su " + hub.cfg.hostname +
                ": due stazioni hanno trasmesso insieme sullo stesso mezzo. I due frame sono rovinati; ciascuna "
                "stazione attende un tempo casuale e ritrasmette (CSMA/CD)");
      return;
    }
    // Starts a new occupation with a fresh token. The copies sent below share it, so one later
    // collision reaches them together.
    cd.until = W.t + HOP;
    cd.t0 = W.t;
    cd.port = port;
    cd.tok = std::make_shared<CollToken>();
    cd.src = src;
    fr.ctok = cd.tok;
    fr.cds = src;
  }
  logEv(&hub, from, fr, "fwd", "hub: ripetuto su tutte le altre porte, senza guardare gli indirizzi");
  for (auto& p : hub.ports) {
    if (p == port || blockedPort(hub, p)) continue;
    if (Link* l = linkOf(hub, p)) xmitLink(hub, p, hub.cfg.ifs.find(p), *l, fr);
  }
}

// Runs once per sender and collision. The wait is drawn at random so that two stations that
// collided are unlikely to meet again.
void collRetry(Device& hub, const std::shared_ptr<CollSender>& rec) {
  Device* s = dev(rec->dev);
  if (!s || rec->port.empty() || !s->hasPort(rec->port)) return;
  int n = rec->att + 1;
  s->collN++;
  if (n > kMaxRetries) {
    logEv(s, &hub, rec->fr, "drop", "troppe collisioni di seguito (16 tentativi): il frame viene abbandonato");
    return;
  }
  // The range doubles with each attempt up to kBackoffCap: attempt 1 draws k from 0 to 1, attempt
  // 3 from 0 to 7 if the cap allows it. The delay is HOP plus k slots.
  uint64_t slots = (uint64_t(1) << std::min(n, kBackoffCap)) - 1;
  uint64_t k = std::uniform_int_distribution<uint64_t>(0, slots)(W.rng);
  Frame f = rec->fr;
  // The attempt number travels on the frame: hubRx reads it back into the next sender record,
  // which is how the count reaches kMaxRetries.
  f.catt = n;
  auto sp = devPtr(s->id);
  std::string port = rec->port;
  after(HOP + double(k) * kSlot, [sp, port, f] {
    if (!sp || sp->dead || !powered(*sp)) return;
    xmit(*sp, port, f);
  });
}

// ---- embedded bridge ----

std::vector<std::string> brPorts(const Device& d) {
  // isBrPort states the same membership without building the list; a change to one must be made in
  // the other.
  if (d.typ().nvr) return d.ports;
  std::vector<std::string> out;
  for (auto& p : d.ports)
    if (p != "wan") out.push_back(p);
  if (d.cfg.ifs.has("radio")) out.push_back("radio");
  return out;
}

bool isBrPort(const Device& d, std::string_view port) {
  if (d.typ().nvr) return d.hasPort(port);
  if (port == "wan") return false;
  return d.hasPort(port) || (port == "radio" && d.cfg.ifs.has("radio"));
}

// `except` is the port the frame came in on, or empty for frames the device sends itself.
bool brOut(Device& d, const Frame& fr, std::string_view except) {
  bool flood = fr.dst.isBroadcast() || isMulticastDst(fr.dst);
  if (!flood) {
    auto it = d.bmac.find(fr.dst);
    if (it != d.bmac.end()) {
      // The destination sits on the side the frame came from, so sending it back would only
      // duplicate it.
      if (it->second == except) return false;
      return xmit(d, it->second, fr);
    }
  }
  bool any = false;
  // xmit stands before `any` on purpose: the other way round, the first success would skip the
  // remaining ports.
  for (auto& p : brPorts(d))
    if (p != except) any = xmit(d, p, fr) || any;
  return any;
}

void brRx(Device& d, const std::string& port, const Frame& fr, Device* from) {
  if (!powered(d)) return;
  // Learned from each frame before it is forwarded, and overwritten, so a station that moves to
  // another port is followed from its next frame.
  d.bmac[fr.src] = port;
  const std::string& cpu = d.typ().cpu;
  const Mac* own = d.macs.find(cpu);
  if (own && fr.dst == *own) {
    l3Rx(d, cpu, fr, from);
    return;
  }
  // Group frames go both to the other ports and to the device's own layer 3, which sees them as
  // arriving on the internal port. The flood comes first, ahead of any answer the device gives.
  if (fr.dst.isBroadcast() || isMulticastDst(fr.dst)) {
    brOut(d, fr, port);
    l3Rx(d, cpu, fr, from);
    return;
  }
  auto it = d.bmac.find(fr.dst);
  if (it != d.bmac.end()) {
    if (it->second != port) xmit(d, it->second, fr);
    return;
  }
  // Unknown unicast is flooded but not handed to layer 3, since the own address was ruled out
  // above.
  brOut(d, fr, port);
}

// ---- sockets ----

std::string medOf(std::string_view type, const ModelRecord* model, std::string_view port) {
  // Gives "c" for copper, "o" for fibre only and "x" for a combo socket that takes either. The
  // special types come first, then the model's own lists, then the rules by type; an unknown type
  // counts as copper.
  const DeviceType* t = typeOf(type);
  if (!t) return "c";
  if (t->ont) return port == "pon" ? "o" : "c";
  if (t->sat == "gs") return port == "rete" ? "x" : "c";
  if (model) {
    if (contains(model->fib, port)) return "o";
    if (contains(model->sfp, port)) return "x";
    return "c";
  }
  if (type.starts_with("r-") || t->fw) return "x";
  if (!type.starts_with("s-")) return "c";
  for (auto& row : FIBGEN)
    if (type == row.type) return port == row.ports[0] || port == row.ports[1] ? "x" : "c";
  // Other switches have their last two ports as combo: with 24 ports these are indices 22 and 23.
  // With a single port the loop starts at 0, so the subtraction does not wrap.
  size_t n = t->ports.size();
  for (size_t i = n >= 2 ? n - 2 : 0; i < n; ++i)
    if (t->ports[i] == port) return "x";
  return "c";
}

// Empty for sockets of another class, which portMedWhy takes as no objection.
std::string portMed(const Device& d, std::string_view port) {
  if (portCls(d, port) != "rj") return "";
  return medOf(d.type, d.model, port);
}

std::vector<std::string> fibPorts(const Device& d) {
  std::vector<std::string> out;
  for (auto& p : d.ports) {
    auto m = portMed(d, p);
    if (m == "o" || m == "x") out.push_back(p);
  }
  return out;
}

// Gives the reason a medium does not fit, or nothing when it does. Combo sockets match neither
// refusal. For a copper socket the text points to the device's fibre ports if it has some.
std::optional<std::string> portMedWhy(const Device& d, const std::string& port, const std::string& media) {
  auto m = portMed(d, port);
  if (m.empty()) return std::nullopt;
  const std::string& h = d.cfg.hostname;
  std::string ps = portSpan({port});
  if (media == "fiber" && m == "c") {
    auto fp = fibPorts(d);
    if (!fp.empty())
      return h + " " + ps + " è una presa RJ45 in rame. Su " + h + " la fibra ottica entra solo in " + portSpan(fp);
    if (d.kind == "host") {
      auto rj = std::count_if(d.ports.begin(), d.ports.end(), [&](auto& p) { return portCls(d, p) == "rj"; });
      return h + " non ha porte per la fibra ottica, ma solo " + (rj > 1 ? "prese" : "una presa") +
             " RJ45 in rame. La fibra si collega alle porte SFP o combo di switch, router e firewall";
    }
    std::string named = d.cfg.model ? h + " (" + *d.cfg.model + ")" : h;
    return named + " " + ps + " è una presa RJ45 in rame";
  }
  if (media != "fiber" && m == "o") {
    if (d.typ().ont) return "la presa PON dell'ONT accetta solo la fibra ottica";
    return h + " " + ps + " è un alloggiamento per moduli SFP: nel simulatore accetta solo la fibra ottica";
  }
  return std::nullopt;
}

std::optional<std::string> mediaWhy(const Link& l, const std::string& media) {
  Device* a = dev(l.a.dev);
  Device* b = dev(l.b.dev);
  if (!a || !b) return std::nullopt;
  // Has to be tested here, because portMedWhy raises no objection for a socket that is not "rj".
  if (media == "fiber" && (portCls(*a, l.a.port) != "rj" || portCls(*b, l.b.port) != "rj"))
    return "questo collegamento non si fa in fibra";
  if (auto w = portMedWhy(*a, l.a.port, media)) return w;
  return portMedWhy(*b, l.b.port, media);
}

std::string fibText(std::string_view type, const ModelRecord* model, const std::vector<std::string>& ports) {
  const DeviceType* t = typeOf(type);
  if (t && t->ont) return "";
  std::vector<std::string> o, x;
  for (auto& p : ports) {
    auto m = medOf(type, model, p);
    if (m == "o") o.push_back(p);
    else if (m == "x") x.push_back(p);
  }
  if (o.empty() && x.empty()) return "";
  std::vector<std::string> parts;
  // The wording for all ports also serves a device with one fibre-only port. For combo sockets it
  // takes more than one, so a single combo port is named.
  if (!o.empty())
    parts.push_back(o.size() == ports.size() ? "tutte le porte sono alloggiamenti per moduli ottici, solo fibra"
                                             : portSpan(o) + " (SFP, solo fibra)");
  if (!x.empty())
    parts.push_back(x.size() == ports.size() && ports.size() > 1 ? "tutte le porte sono combo, rame oppure fibra"
                                                                 : portSpan(x) + " (combo, rame oppure fibra)");
  std::string s = "Fibra ottica: " + parts[0];
  for (size_t i = 1; i < parts.size(); ++i) s += " · " + parts[i];
  return s;
}

// Shortens names and joins consecutive numbers: GigabitEthernet0/1, 0/2, 0/3 and 0/5 become
// "Gi0/1–3, Gi0/5". Ports are taken in the order given, so an unsorted list yields more runs.
std::string portSpan(const std::vector<std::string>& ports) {
  auto shortName = [](std::string s) {
    for (auto [longN, shortN] : {std::pair{"GigabitEthernet", "Gi"}, std::pair{"FastEthernet", "Fa"}})
      if (s.starts_with(longN)) return shortN + s.substr(std::string_view(longN).size());
    return s;
  };
  struct Run {
    std::string prefix, first, last;
    long long lastNum = -1;
    bool numbered = false;
  };
  std::vector<Run> runs;
  for (auto& raw : ports) {
    std::string name = shortName(raw);
    size_t cut = name.size();
    while (cut > 0 && std::isdigit(static_cast<unsigned char>(name[cut - 1]))) --cut;
    std::string digits = name.substr(cut);
    // More than nine digits are treated as part of a plain name, which keeps stoll within range.
    if (digits.empty() || digits.size() > 9) {
      runs.push_back(Run{name, "", "", -1, false});
      continue;
    }
    std::string prefix = name.substr(0, cut);
    long long num = std::stoll(digits);
    if (!runs.empty() && runs.back().numbered && runs.back().prefix == prefix && runs.back().lastNum + 1 == num) {
      runs.back().last = digits;
      runs.back().lastNum = num;
      continue;
    }
    // The digits are kept as text next to the number, so leading zeros survive in the output.
    runs.push_back(Run{prefix, digits, digits, num, true});
  }
  std::string out;
  for (auto& r : runs) {
    if (!out.empty()) out += ", ";
    out += r.prefix;
    if (!r.numbered) continue;
    out += r.first;
    if (r.last != r.first) out += "–" + r.last;
  }
  return out;
}

// ---- cables ----

std::optional<char> mdiOf(const Device& d, std::string_view port) {
  // 'x' stands for a port wired as on a switch, 'i' for one wired as on a station. No value
  // exempts the port, and with it the whole link, from the cable rule.
  const auto& t = d.typ();
  if (!t.poebox.empty() || t.modem || portCls(d, port) != "rj") return std::nullopt;
  if (!t.gw.empty()) return port.starts_with("lan") ? 'x' : 'i';
  if (d.brg && port != t.cpu) return 'x';
  if (d.kind == "switch" && t.radio.empty()) return 'x';
  return 'i';
}

std::optional<std::string> cableWhy(const Link& l) {
  if (!W.opts.cable || l.media) return std::nullopt;
  Device* a = dev(l.a.dev);
  Device* b = dev(l.b.dev);
  if (!a || !b) return std::nullopt;
  auto ta = mdiOf(*a, l.a.port), tb = mdiOf(*b, l.b.port);
  if (!ta || !tb) return std::nullopt;
  // Equal types need a crossed cable: two switch ports, 'x' and 'x', do, while 'i' to 'x' takes a
  // straight one. A link that does not say which it is counts as straight.
  bool needCross = *ta == *tb;
  if (needCross == l.cross.value_or(false)) return std::nullopt;
  return "tra " + a->cfg.hostname + " e " + b->cfg.hostname + " serve un cavo " +
         (needCross ? "incrociato (cross): le due porte sono dello stesso tipo"
                    : "dritto: le due porte sono di tipo diverso");
}

// ---- satellites ----

std::optional<std::string> satLinkWhy(const Device& a, const std::string& pa, const Device& b,
                                      const std::string& pb) {
  bool sa = a.typ().sat == "orbit", sb = b.typ().sat == "orbit";
  if (sa && sb)
    return "due satelliti non si collegano tra loro in questo simulatore: i collegamenti laser fra satelliti di una "
           "costellazione sono già compresi nel ritardo dell'orbita";
  if (!sa && !sb) return "due antenne a terra non si parlano direttamente: in mezzo serve un satellite";
  // The two refusals above leave exactly one satellite, so the other device is the ground end,
  // whatever its type.
  const Device& s = sa ? a : b;
  const Device& g = sa ? b : a;
  const std::string& sp = sa ? pa : pb;
  if (g.typ().sat == "gs" && sp != "terra")
    return "la stazione di terra si collega alla porta «terra» di " + s.cfg.hostname +
           ": le porte «utente» sono per i terminali";
  if (g.typ().sat != "gs" && sp == "terra")
    return "i terminali si collegano a una porta «utente» di " + s.cfg.hostname +
           ": la porta «terra» è per la stazione di terra";
  return std::nullopt;
}

std::optional<SatHopInfo> satHop(const Link& l) {
  Device* a = dev(l.a.dev);
  Device* b = dev(l.b.dev);
  if (!a || !b) return std::nullopt;
  SatHopInfo s;
  if (a->typ().sat == "orbit") {
    s.sat = a;
    s.ground = b;
  } else if (b->typ().sat == "orbit") {
    s.sat = b;
    s.ground = a;
  } else {
    return std::nullopt;
  }
  s.orbit = "LEO";
  s.band = "Ku";
  // A setting replaces the default only if it has the expected JSON type; others are ignored one
  // by one.
  if (const Json* sp = s.sat->cfg.block("sat"); sp && sp->is_object()) {
    if (auto it = sp->find("rtt"); it != sp->end() && it->is_number()) s.rtt = it->get<double>();
    if (auto it = sp->find("orbit"); it != sp->end() && it->is_string()) s.orbit = it->get<std::string>();
    if (auto it = sp->find("band"); it != sp->end() && it->is_string()) s.band = it->get<std::string>();
  }
  // Written as a negation so that a NaN also ends up at 5.
  if (!(s.rtt >= 5)) s.rtt = 5;
  if (const Json* sky = s.ground->cfg.block("sky"); sky && sky->is_string()) s.sky = sky->get<std::string>();
  // An rtt of 600 gives a hop of 120 + 114 = 234. The latency is a quarter of the rtt less hop /
  // 100, so 150 - 2.34 = 147.66. At an rtt of 5 the hop is raised to 150 and the latency, which
  // would be below zero, becomes 0.
  s.hop = std::clamp(jsRound(120 + 0.19 * s.rtt), 150.0, 250.0);
  s.lat = roundTo(std::max(0.0, s.rtt / 4 - s.hop / 100), 100);
  return s;
}

double satLossPct(Link& l, const SatHopInfo& s) {
  double sky = 0;
  if (s.sky == "ostacoli") sky = 12;
  else if (s.sky == "pioggia") sky = s.band == "Ka" ? 20 : s.band == "Ku" ? 8 : 0.5;
  // The link's own figure comes on top only with simulated loss on.
  double own = lossOn() ? linkLoss(l) : 0;
  // Heavy rain on Ku with an own loss of 0.25 gives 8.25 percent.
  return roundTo(sky + own, 1000);
}

std::string satLossNote(const SatHopInfo& s, double pct) {
  // An unknown key reads as clear sky, in line with satLossPct, which adds nothing for it.
  std::string sky = "cielo libero";
  for (auto& row : SATSKY)
    if (s.sky == row.key) sky = row.text;
  return "perso sul collegamento satellitare (" + sky + ", banda " + s.band + ": perdita simulata " + commaNum(pct) +
         " %)";
}

// ---- loss ----

double linkLoss(Link& l) {
  if (l.noNet()) return 0;
  // A forced value wins over the estimate and is not held to the range of the medium.
  if (l.lossU) return *l.lossU;
  // Drawn once and then kept on the link, so its figure stays the same between frames and in the
  // notes. The clamp follows the rounding, which could otherwise step just outside the range.
  if (!l.lossE) {
    LossRange r = !l.media ? kLossCopper : *l.media == "fiber" ? kLossFiber : kLossSat;
    double v = std::uniform_real_distribution<double>(r.lo, r.hi)(W.rng);
    l.lossE = std::clamp(roundTo(v, 1000), r.lo, r.hi);
  }
  return *l.lossE;
}

bool lossOn() { return W.opts.loss; }

bool lossHit(double pct) {
  // Zero, negative and NaN percentages return before a number is drawn, so they leave the random
  // sequence untouched. At 100 the frame is lost for certain, as the draw stays below 100.
  if (!(pct > 0)) return false;
  return std::uniform_real_distribution<double>(0, 100)(W.rng) < pct;
}

std::string lossNote(Link& l) {
  return "perso lungo il collegamento, prima di arrivare (perdita simulata: " + commaNum(linkLoss(l)) + " %" +
         (l.lossU ? ", valore forzato" : ", stima") + ")";
}

// ---- counters ----

void ioCount(Device& d, const std::string& port, bool rx, const Frame& fr) { ioAdd(d, port, rx, frameSize(fr)); }

}  // namespace velicora::engine
