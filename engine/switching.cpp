/*
 * Forwards frames through switches and computes the state that forwarding reads. recalcSTP
 * rebuilds the blocked ports and roles, and runs recalcChan first because a bundle of links counts
 * as one edge of the tree. For each frame swRx finds the VLAN, applies port security, learns the
 * source, hands routed traffic up and sends the rest to one port or to many. sviXmit is the way
 * down from a routed interface and follows the same membership rules, carries and egressTag.
 */
#include "engine/switching.hpp"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <limits>
#include <unordered_map>

#include "engine/ipv4.hpp"
#include "engine/physical.hpp"
#include "engine/radio_stub.hpp"

namespace velicora::engine {

namespace {

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

bool isBlocked(const Device& d, const std::string& port) {
  if (d.blocked.empty()) return false;
  auto it = d.blocked.find(port);
  return it != d.blocked.end() && it->second;
}

bool vlanExists(const Device& d, int vid) {
  if (!d.cfg.vlans) return false;
  // The VLAN table is keyed by decimal text. Twelve characters hold the longest int, and writing
  // on the stack spares a string for each frame. Without a table no VLAN exists, not even 1.
  char buf[12];
  auto r = std::to_chars(buf, buf + sizeof buf, vid);
  return d.cfg.vlans->has(std::string_view(buf, size_t(r.ptr - buf)));
}

// Port names of one device mostly differ in their last character.
bool samePort(const std::string& a, std::string_view b) {
  return a.size() == b.size() && (b.empty() || a.back() == b.back()) && a == b;
}

bool isRadioPort(const InterfaceConfig& pc) { return pc.radio.has_value(); }

// The port mode test of every hop, without building a string.
bool trunk(const InterfaceConfig& pc) {
  static constexpr std::string_view kTrunk = "trunk";
  return pc.mode && std::string_view(*pc.mode) == kTrunk;
}

void drop(Device& d, Device* from, const Frame& fr, std::string note) { logEv(&d, from, fr, "drop", note); }

bool startsNoCase(std::string_view s, std::string_view p) {
  if (s.size() < p.size()) return false;
  for (size_t i = 0; i < p.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(p[i]))) return false;
  return true;
}

// Counts from 1, and 0 means the port isn't in the list. Spanning tree uses the number to break
// ties.
int portNumber(const Device& d, const std::string& port) {
  auto it = std::find(d.ports.begin(), d.ports.end(), port);
  return it == d.ports.end() ? 0 : int(it - d.ports.begin()) + 1;
}

}  // namespace

// ---- VLAN membership ----

std::string vlanDefName(int vid) { return fmt::format("VLAN{:04d}", vid); }

// Returns true only when the VLAN was added; one already present keeps its name. A new VLAN 7 is
// called "VLAN0007".
bool vlanEnsure(DeviceConfig& cfg, int vid) {
  if (!cfg.vlans) cfg.vlans = OrderedMap<VlanCfg>{};
  auto key = std::to_string(vid);
  if (cfg.vlans->has(key)) return false;
  (*cfg.vlans)[key].name = vlanDefName(vid);
  return true;
}

// With an `untag` list, `allowed` alone decides and mode and pvid are ignored. Otherwise a trunk
// carries its native VLAN plus the allowed ones, and an access port just its pvid: a trunk with
// pvid 1 and allowed 10 carries 1 and 10.
bool carries(const InterfaceConfig& pc, int vid) {
  if (pc.untag) return pc.allowed && pc.allowed->has(vid);
  if (trunk(pc)) return vid == pc.pvid.value_or(1) || (pc.allowed && pc.allowed->has(vid));
  return vid == pc.pvid.value_or(1);
}

// Says how a VLAN leaves, not whether it may, so callers test carries as well. On a trunk with
// pvid 1, VLAN 10 goes out tagged and VLAN 1 untagged.
bool egressTag(const InterfaceConfig& pc, int vid) {
  if (pc.untag) return std::find(pc.untag->begin(), pc.untag->end(), vid) == pc.untag->end();
  if (trunk(pc)) return vid != pc.pvid.value_or(1);
  return false;
}

// ---- forwarding ----

void swRx(Device& d, const std::string& port, const Frame& fr, Device* from) {
  if (d.typ().hub) return hubRx(d, port, fr, from);
  if (isBlocked(d, port)) return;
  const InterfaceConfig* pc = d.ifc(port);
  if (!pc) return;
  bool radioPort = isRadioPort(*pc);

  // Ingress VLAN.
  int vid;
  if (!fr.vlan) {
    // An untagged frame belongs to the port's native VLAN, except at a radio port with several
    // networks, where it depends on the sending station.
    vid = radioPort && apMulti(d) ? staVid(d, from) : pc->pvid.value_or(1);
  } else {
    if (!pc->isTrunk())
      return drop(d, from, fr, fmt::format("frame con tag 802.1Q (VLAN {}) su porta access {}", *fr.vlan, port));
    vid = *fr.vlan;
  }
  // The VLAN must exist on the switch and also be carried by the port. A pvid of 0 is how a trunk
  // without a native VLAN gets here, hence the message of its own.
  if (!vlanExists(d, vid) || !carries(*pc, vid)) {
    if (vid == 0) return drop(d, from, fr, fmt::format("frame senza tag su trunk {} privo di VLAN nativa", port));
    return drop(d, from, fr, fmt::format("VLAN {} non ammessa sulla porta {}", vid, port));
  }
  // Loops.
  if (fr.hops.value_or(0) > kMaxHops) return drop(d, from, fr, "troppi salti: possibile loop");
  // Port security, on access ports only.
  if (!pc->isTrunk() && !radioPort && pc->psec && pc->psec->on)
    if (auto why = psecCheck(d, port, fr.src)) return drop(d, from, fr, *why);

  // Learn, on the bundle's lead port for bundle members.
  auto arrivalBundle = d.chan.find(port);
  // If each member learned for itself, an address would jump between ports of one bundle, and the
  // comparison with `lead` below would fail to see that a frame is already on the right side.
  const std::string& lead = arrivalBundle != d.chan.end() ? arrivalBundle->second.lead : port;
  // The key includes the VLAN, so one address can sit on different ports in different VLANs. A
  // group address is never a real sender and isn't learned.
  if (!fr.src.isMulticast()) d.mac[{vid, fr.src}] = lead;

  // Routed VLAN interfaces.
  if (d.cfg.svis.value_or(false)) {
    if (auto svi = sviName(d, vid)) {
      const InterfaceConfig* sc = d.ifc(*svi);
      // sviMac gives a default address for a device without ports, so the port list is tested
      // before the comparison.
      bool toMe = !d.ports.empty() && fr.dst == sviMac(d);
      // A frame to the switch's own address ends here once it is handed up. A broadcast goes up
      // and is flooded too, as the other hosts of the VLAN must also hear it.
      if ((toMe || fr.dst.isBroadcast()) && sc && sc->ip) {
        Frame up = fr;
        up.vlan.reset();
        l3Rx(d, *svi, up, from);
        if (toMe) return;
      }
    }
  }

  // Where to.
  // Nothing below changes the table: the entry stays in place.
  const std::string* known = nullptr;
  if (!fr.dst.isBroadcast()) {
    auto it = d.mac.find({vid, fr.dst});
    if (it != d.mac.end()) known = &it->second;
  }
  // Target ports; those from the port list keep their position there.
  struct Target {
    const std::string* port;
    // Position in d.ports, valid in `links` as well; -1 means the port has to be looked up by
    // name.
    int index;
  };
  std::vector<Target> targets;
  std::vector<Link*> links;  // on the port list, for a flood
  if (known) {
    // A destination learned on the arrival side already has the frame, so `targets` stays empty,
    // except between two stations of the same radio port.
    if (*known != lead) targets.push_back({known, -1});
    else if (radioPort && !d.typ().radio.empty()) targets.push_back({&port, -1});  // station to station
  } else {
    const auto& l2 = d.l2 ? *d.l2 : d.ports;
    // Filled only when the flood walks d.ports itself; positions in a separate l2 list wouldn't
    // match `links`.
    if (!d.l2) linksOf(d, links);
    targets.reserve(l2.size());
    for (size_t i = 0; i < l2.size(); ++i) {
      const std::string& p = l2[i];
      // A flood never returns to the wired port it came from, but does return to a radio port,
      // where other stations may be waiting for it.
      if (!radioPort && samePort(p, port)) continue;
      bool bundled = false;
      if (!d.chan.empty()) {
        auto b = d.chan.find(p);
        // A bundle gets one copy, through its lead port, and the bundle the frame arrived on gets
        // none. With Gi1 and Gi2 bundled under Gi1, a frame arriving on Gi2 leaves by neither.
        if (b != d.chan.end() && b->second.lead != p) continue;
        if (arrivalBundle != d.chan.end() && contains(arrivalBundle->second.ports, p)) continue;
        bundled = b != d.chan.end();
      }
      // Most ports of a big switch have nothing plugged in.
      if (!d.l2 && !links[i] && !bundled && !samePort(p, "radio")) continue;
      targets.push_back({&p, d.l2 ? -1 : int(i)});
    }
  }

  // Log, then send. The note is written into one buffer that keeps its
  // capacity from hop to hop.
  static std::string why;
  why.assign("VLAN ");
  why += std::to_string(vid);
  if (known) {
    why += " → porta ";
    why += *known;
  } else {
    why += " → inoltro su tutte le porte (flood)";
  }
  // Last use of the static buffer: a swRx started by the sending below may overwrite it.
  logEv(&d, from, fr, "fwd", why);
  // The configuration of a port from the port list: mostly at the same
  // position among the interfaces.
  auto ifOf = [&](const Target& tg) -> const InterfaceConfig* {
    // The position is only a guess, so the name is compared before it is used, and a mismatch
    // falls back to the lookup.
    const auto& items = d.cfg.ifs.items;
    if (tg.index >= 0 && size_t(tg.index) < items.size() && samePort(items[size_t(tg.index)].first, *tg.port))
      return &items[size_t(tg.index)].second;
    return d.ifc(*tg.port);
  };
  for (const Target& tg : targets) {
    const std::string& t = *tg.port;
    auto b = d.chan.find(t);
    Link* l = nullptr;
    // Most ports of a big switch have nothing plugged in: skip them first.
    if (b == d.chan.end() && !(l = tg.index >= 0 ? links[size_t(tg.index)] : linkOf(d, t)) &&
        !samePort(t, "radio"))
      continue;
    // Blocking and VLAN membership are judged on the target port, which for a bundle is the lead;
    // the member that transmits is chosen afterwards.
    if (isBlocked(d, t)) continue;
    const InterfaceConfig* tc = ifOf(tg);
    if (!tc || !carries(*tc, vid)) continue;
    bool radio = isRadioPort(*tc);
    std::string picked;
    const std::string* out = &t;
    const InterfaceConfig* oc = tc;
    if (b != d.chan.end()) {
      // The choice depends on the two addresses, so one conversation keeps to one cable while the
      // same members are up. Link and configuration must then be those of the chosen member.
      picked = chanPick(d, b->second, fr);
      out = &picked;
      l = linkOf(d, picked);
      oc = d.ifc(picked);
    }
    // A radio port with several networks carries the VLAN in `wv` instead of a tag; on other ports
    // `wv` is left empty.
    std::optional<int> vlan, wv;
    if (radio && apMulti(d)) wv = vid;
    else if (egressTag(*tc, vid)) vlan = vid;
    // Most frames leave as they came: no copy for them.
    std::optional<Frame> changed;
    // A frame tagged 10 that leaves by another trunk tagged 10 is sent as it is; towards an access
    // port of VLAN 10 a copy loses the tag.
    if (fr.vlan != vlan || fr.wv != wv) {
      changed = fr;
      changed->vlan = vlan;
      changed->wv = wv;
    }
    const Frame& c = changed ? *changed : fr;
    if (radio) xmit(d, *out, c);
    else if (l && oc) xmitLink(d, *out, oc, *l, c);
  }
}

// ---- routed VLAN interfaces ----

std::optional<std::string> sviName(const Device& d, int vid) {
  for (auto& [name, c] : d.cfg.ifs)
    if (c.svi && *c.svi == vid) return name;
  return std::nullopt;
}

// The VLAN interfaces all share the address of the first port.
Mac sviMac(const Device& d) {
  if (d.ports.empty()) return Mac{};
  const Mac* m = d.macs.find(d.ports.front());
  return m ? *m : Mac{};
}

// A routed interface is up while its VLAN exists and at least one port carries it, isn't blocked
// and has a working link. Losing the last such port takes the interface down.
bool sviUp(const Device& d, const InterfaceConfig& svi) {
  if (!svi.svi || !vlanExists(d, *svi.svi)) return false;
  for (auto& p : d.ports) {
    const InterfaceConfig* pc = d.cfg.ifs.find(p);
    if (pc && carries(*pc, *svi.svi) && !isBlocked(d, p) && physUp(d, p)) return true;
  }
  return false;
}

// Sends to the learned port, or floods the VLAN when the address is unknown or broadcast. The
// result is true when at least one transmission succeeded.
bool sviXmit(Device& d, int vid, const Frame& fr) {
  auto send = [&](const std::string& port) {
    const InterfaceConfig* pc = d.ifc(port);
    if (!pc || !carries(*pc, vid) || isBlocked(d, port)) return false;
    std::string out = port;
    if (auto b = d.chan.find(port); b != d.chan.end()) out = chanPick(d, b->second, fr);
    Frame f = fr;
    // Each port gets a fresh copy, since whether the tag is needed differs from port to port.
    if (egressTag(*pc, vid)) f.vlan = vid;
    else f.vlan.reset();
    return xmit(d, out, f);
  };
  if (!fr.dst.isBroadcast()) {
    auto it = d.mac.find({vid, fr.dst});
    // A learned port that can't send gives false; there is no fallback to flooding.
    if (it != d.mac.end()) return send(it->second);
  }
  bool any = false;
  const auto& l2 = d.l2 ? *d.l2 : d.ports;
  for (auto& p : l2) {
    if (!d.chan.empty())
      if (auto b = d.chan.find(p); b != d.chan.end() && b->second.lead != p) continue;
    if (!linkOf(d, p) && d.chan.find(p) == d.chan.end()) continue;
    // send stands on the left of || so that it runs for each port; the other way round the flood
    // would stop at the first success.
    any = send(p) || any;
  }
  return any;
}

// ---- spanning tree ----

bool stpCan(const Device& d) { return d.kind == "switch" && (d.vendor != "none" || d.typ().bridge); }

// A device that doesn't speak spanning tree gets a fixed priority, whatever its configuration
// holds.
int stpPrio(const Device& d) {
  if (!stpCan(d)) return kStpSilentPrio;
  return d.cfg.stp ? d.cfg.stp->prio : kStpDefaultPrio;
}

std::string stpMac(const Device& d) {
  if (d.ports.empty()) return "";
  const Mac* m = d.macs.find(d.ports.front());
  return m ? m->str() : "";
}

// The padding makes text order agree with numeric order: "04096/" sorts before "32768/", while a
// plain "4096" would sort after it. Equal priorities are decided by the address.
std::string stpBid(const Device& d) { return fmt::format("{:05}/{}", stpPrio(d), stpMac(d)); }

// A configured cost wins and isn't reduced for bundles. Otherwise the port name gives 19, 4 or 2,
// and a bundle of two or more links lowers these to 12, 3 or 1.
int stpCost(const Device& d, const std::string& port, int n) {
  if (const InterfaceConfig* pc = d.cfg.ifs.find(port); pc && pc->stpCost) return *pc->stpCost;
  int c = 4;
  if (port.starts_with("Fa")) c = 19;
  else if (startsNoCase(port, "Te") || startsNoCase(port, "xe-") || startsNoCase(port, "XG") ||
           startsNoCase(port, "sfp-sfpplus"))
    c = 2;
  if (n > 1) c = c == 19 ? 12 : c == 4 ? 3 : 1;
  return c;
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Ranks the ways to the root: lowest cost, then the neighbour's bridge id, the neighbour's port
// number and last the own port number. Two parallel cables with equal costs are thus always
// decided the same way.
struct StpKey {
  double cost;
  // Points into a StpNode, so the vector of nodes must not grow or be reordered once keys exist.
  const std::string* bid;
  int otNum, meNum;
  bool operator<(const StpKey& o) const {
    if (cost != o.cost) return cost < o.cost;
    if (int c = bid->compare(*o.bid)) return c < 0;
    if (otNum != o.otNum) return otNum < o.otNum;
    return meNum < o.meNum;
  }
};

struct StpNode {
  Device* d = nullptr;
  std::string bid;
  bool can = false;
  double cost = kInf;
  std::optional<StpKey> best;
  // Index of the edge towards the root; -1 for the root itself and until a path is found.
  int rootEdge = -1;
  std::optional<std::string> rp;
  int island = -1;
  std::vector<int> edges;
};

// One side of an edge. A bundle lists its member ports in `ports`, while `lead` alone supplies the
// number and the cost used to compare paths.
struct StpEnd {
  int node;
  std::vector<std::string> ports;
  std::string lead;
  int num = 0;
  int cost = 0;
};

struct StpEdge {
  StpEnd a, b;
  int n = 1;  // links in the edge
};

// Applies one role to the members of an edge end, so a bundle blocks or forwards as a whole. It
// writes through d->stp, which recalcSTP must have set beforehand.
void setRoles(StpNode& node, const StpEnd& end, const char* role, int n, bool block) {
  for (auto& p : end.ports) {
    node.d->stp->roles[p] = role;
    node.d->stp->cost[p] = stpCost(*node.d, p, n);
    if (block) node.d->blocked[p] = true;
  }
}

}  // namespace

// Starts from cleared state, so a port blocked under the former topology is open unless this run
// blocks it again. Each connected island of switches gets its own root.
void recalcSTP() {
  W.treeStale = false;
  for (auto& d : W.devs)
    if (d->kind == "switch") {
      d->blocked.clear();
      d->stp.reset();
    }
  // Must come before the graph is built, which reads W.BUND to merge links into edges.
  recalcChan();

  std::vector<StpNode> nodes;
  for (auto& d : W.devs)
    if (d->kind == "switch") {
      StpNode n;
      n.d = d.get();
      n.bid = stpBid(*d);
      n.can = stpCan(*d);
      nodes.push_back(std::move(n));
    }
  // Sorting by id makes the outcome independent of the order of W.devs, and has to happen before
  // `at` records positions.
  std::sort(nodes.begin(), nodes.end(), [](const StpNode& x, const StpNode& y) { return x.d->id < y.d->id; });
  std::unordered_map<int, int> at;
  for (int i = 0; i < int(nodes.size()); ++i) at[nodes[i].d->id] = i;

  // The graph: one edge per usable link, one per bundle.
  std::vector<StpEdge> edges;
  std::unordered_map<std::string, int> bundleEdge;
  for (auto& lp : W.links) {
    const Link& l = *lp;
    auto ia = at.find(l.a.dev), ib = at.find(l.b.dev);
    if (ia == at.end() || ib == at.end()) continue;
    if (!adminUp(*nodes[ia->second].d, l.a.port) || !adminUp(*nodes[ib->second].d, l.b.port)) continue;
    if (auto bk = W.BUND.find(l.id); bk != W.BUND.end()) {
      // The first link of a bundle reserves the index of the edge pushed below; later links of
      // that bundle only add their ports to it.
      auto [it, fresh] = bundleEdge.try_emplace(bk->second, int(edges.size()));
      if (!fresh) {
        StpEdge& e = edges[it->second];
        // Cables of one bundle may be stored in opposite directions: if the first runs from A to B
        // and the second from B to A, the ports are swapped so that each end lists those of one
        // switch.
        bool same = e.a.node == ia->second;
        e.a.ports.push_back(same ? l.a.port : l.b.port);
        e.b.ports.push_back(same ? l.b.port : l.a.port);
        e.n++;
        continue;
      }
    }
    edges.push_back(StpEdge{StpEnd{ia->second, {l.a.port}, l.a.port}, StpEnd{ib->second, {l.b.port}, l.b.port}, 1});
  }
  for (int i = 0; i < int(edges.size()); ++i) {
    auto& e = edges[i];
    for (StpEnd* end : {&e.a, &e.b}) {
      Device& d = *nodes[end->node].d;
      end->num = portNumber(d, end->lead);
      // Computed after the links are gathered, since the cost depends on how many an edge holds.
      end->cost = stpCost(d, end->lead, e.n);
    }
    nodes[e.a.node].edges.push_back(i);
    // A cable from a switch to itself is listed once, not twice.
    if (e.b.node != e.a.node) nodes[e.b.node].edges.push_back(i);
  }

  // Islands, from the switches in id order.
  int islands = 0;
  std::vector<std::vector<int>> members;
  for (int s = 0; s < int(nodes.size()); ++s) {
    if (nodes[s].island >= 0) continue;
    std::vector<int> list{s};
    nodes[s].island = islands;
    // The list grows while it is walked, so it is read by index: an iterator would be invalidated
    // by push_back.
    for (size_t k = 0; k < list.size(); ++k)
      for (int ei : nodes[list[k]].edges)
        for (int o : {edges[ei].a.node, edges[ei].b.node})
          if (nodes[o].island < 0) {
            nodes[o].island = islands;
            list.push_back(o);
          }
    members.push_back(std::move(list));
    ++islands;
  }

  for (auto& list : members) {
    // The lowest bridge id wins. On equal ids the one met first stays, because the comparison is
    // strict.
    int root = list.front();
    for (int i : list)
      if (nodes[i].bid < nodes[root].bid) root = i;
    nodes[root].cost = 0;
    // Taking an edge only from its `a` end lists it once, and sorting restores the order of the
    // links.
    std::vector<int> islandEdges;
    for (int i : list)
      for (int ei : nodes[i].edges)
        if (edges[ei].a.node == i) islandEdges.push_back(ei);
    std::sort(islandEdges.begin(), islandEdges.end());

    // Root path costs, Bellman-Ford style.
    for (size_t pass = 0; pass < list.size() + 2; ++pass) {
      // Costs spread outwards from the root pass by pass, and the search ends at the first pass
      // that improves nothing. The bound on passes keeps it finite in any case.
      bool changed = false;
      for (int ei : islandEdges) {
        const StpEdge& e = edges[ei];
        if (e.a.node == e.b.node) continue;
        for (auto [me, ot] : {std::pair{&e.a, &e.b}, std::pair{&e.b, &e.a}}) {
          StpNode& m = nodes[me->node];
          const StpNode& o = nodes[ot->node];
          if (me->node == root || o.cost == kInf) continue;
          // The cost added is that of the port facing the neighbour: over links of cost 4, a
          // switch next to the root gets 4 and the one behind it 8.
          StpKey key{o.cost + me->cost, &o.bid, ot->num, me->num};
          if (!m.best || key < *m.best) {
            m.best = key;
            m.cost = key.cost;
            m.rp = me->lead;
            m.rootEdge = ei;
            changed = true;
          }
        }
      }
      if (!changed) break;
    }

    const StpNode& r = nodes[root];
    for (int i : list) {
      StpNode& n = nodes[i];
      StpState st;
      st.root = r.d->id;
      st.rootPrio = stpPrio(*r.d);
      st.rootMac = stpMac(*r.d);
      st.isRoot = i == root;
      // A switch with no path found shows 0 rather than infinity.
      st.rpc = n.cost == kInf ? 0 : n.cost;
      st.rp = n.rp;
      st.prio = stpPrio(*n.d);
      st.mac = stpMac(*n.d);
      n.d->stp = std::move(st);
    }

    // Roles and blocking, edge by edge.
    for (int ei : islandEdges) {
      const StpEdge& e = edges[ei];
      StpNode& A = nodes[e.a.node];
      StpNode& B = nodes[e.b.node];
      // With both ends on one switch the cable is a loop in itself, so one end forwards and the
      // other is blocked.
      if (e.a.node == e.b.node) {
        setRoles(A, e.b, "desg", e.n, false);
        setRoles(A, e.a, "altn", e.n, true);
        continue;
      }
      // The end nearer to the root is designated, and equal costs go to the lower bridge id. In a
      // triangle of equal links, the one between the two non-root switches is blocked at the end
      // with the higher id.
      bool aDesg = A.cost < B.cost || (A.cost == B.cost && A.bid < B.bid);
      StpNode& des = aDesg ? A : B;
      StpNode& other = aDesg ? B : A;
      const StpEnd& desEnd = aDesg ? e.a : e.b;
      const StpEnd& otherEnd = aDesg ? e.b : e.a;
      bool rootEdge = other.rootEdge == ei || des.rootEdge == ei;
      // An edge that is some switch's way to the root is never blocked at either end, or that
      // switch would be cut off.
      if (rootEdge) {
        setRoles(des, desEnd, "desg", e.n, false);
        setRoles(other, otherEnd, other.rootEdge == ei ? "root" : "altn", e.n, false);
      } else if (!other.can && des.can) {
        // A device that does not speak spanning tree never blocks its own
        // ports when a real switch faces it.
        setRoles(des, desEnd, "altn", e.n, true);
        setRoles(other, otherEnd, "altn", e.n, false);
      } else {
        setRoles(des, desEnd, "desg", e.n, false);
        setRoles(other, otherEnd, "altn", e.n, true);
      }
    }
  }
}

// ---- link bundles ----

bool chanOk(const std::string& m1, const std::string& m2) {
  // "on" pairs only with "on". In the other modes at least one end must be "active", so two ends
  // that are both something else form no bundle.
  if (m1 == "on" || m2 == "on") return m1 == "on" && m2 == "on";
  return m1 == "active" || m2 == "active";
}

namespace {

// Whether a link can bundle at all, and the two ends with their configs.
struct ChanLink {
  Link* l;
  // `lo` is the device with the lower id, whichever end the cable names first, so parallel cables
  // laid in opposite directions give the same group key.
  Device *lo, *hi;
  const std::string *loPort, *hiPort;
  const InterfaceConfig *loCfg, *hiCfg;
};

std::optional<ChanLink> chanCandidate(Link& l) {
  Device* a = dev(l.a.dev);
  Device* b = dev(l.b.dev);
  if (!a || !b || a == b || a->kind != "switch" || b->kind != "switch" || l.noNet()) return std::nullopt;
  const InterfaceConfig* ca = a->ifc(l.a.port);
  const InterfaceConfig* cb = b->ifc(l.b.port);
  if (!ca || !cb || !ca->chan || !cb->chan) return std::nullopt;
  if (!chanOk(ca->chan->mode, cb->chan->mode)) return std::nullopt;
  if (!adminUp(*a, l.a.port) || !adminUp(*b, l.b.port)) return std::nullopt;
  if (a->id < b->id) return ChanLink{&l, a, b, &l.a.port, &l.b.port, ca, cb};
  return ChanLink{&l, b, a, &l.b.port, &l.a.port, cb, ca};
}

bool sameVlanSettings(const InterfaceConfig& x, const InterfaceConfig& y) {
  return x.mode == y.mode && x.pvid == y.pvid && x.allowed == y.allowed;
}

}  // namespace

// Links with the same devices and group numbers at both ends form a candidate group. The first in
// W.links order sets the standard, and links with different VLAN settings at either end stay out
// and work as single links.
void recalcChan() {
  for (auto& d : W.devs) d->chan.clear();
  W.BUND.clear();
  std::vector<std::pair<std::string, std::vector<ChanLink>>> groups;
  std::unordered_map<std::string, size_t> byKey;
  for (auto& lp : W.links) {
    auto c = chanCandidate(*lp);
    if (!c) continue;
    // "3:1:5:2" stands for group 1 on device 3 facing group 2 on device 5. The group numbers of
    // the two ends need not agree.
    auto key = fmt::format("{}:{}:{}:{}", c->lo->id, c->loCfg->chan->id, c->hi->id, c->hiCfg->chan->id);
    auto [it, fresh] = byKey.try_emplace(key, groups.size());
    if (fresh) groups.emplace_back(key, std::vector<ChanLink>{});
    groups[it->second].second.push_back(*c);
  }
  for (auto& [key, links] : groups) {
    const ChanLink& ref = links.front();
    // The reference link always matches itself, so the lead port is always a member and a bundle
    // is never empty.
    ChanBundle lo{ref.loCfg->chan->id, *ref.loPort, {}};
    ChanBundle hi{ref.hiCfg->chan->id, *ref.hiPort, {}};
    std::vector<const ChanLink*> in;
    for (auto& c : links)
      if (sameVlanSettings(*c.loCfg, *ref.loCfg) && sameVlanSettings(*c.hiCfg, *ref.hiCfg)) {
        in.push_back(&c);
        lo.ports.push_back(*c.loPort);
        hi.ports.push_back(*c.hiPort);
      }
    // A second pass, because each member port stores its own copy of the bundle and needs the
    // complete list of ports.
    for (auto* c : in) {
      c->lo->chan[*c->loPort] = lo;
      c->hi->chan[*c->hiPort] = hi;
      W.BUND[c->l->id] = key;
    }
  }
}

// Adds up the last five characters of both addresses and takes the sum modulo 256, then modulo the
// members that are up. Endings "00:01" and "00:02" give 251 + 252 = 503, then 247, so with two
// members up the second is used. The sum is the same in both directions.
std::string chanPick(const Device& d, const ChanBundle& b, const Frame& fr) {
  std::vector<const std::string*> up;
  for (auto& p : b.ports)
    if (physUp(d, p)) up.push_back(&p);
  // With no member up the lead is still returned, so callers always have a port name.
  if (up.empty()) return b.lead;
  auto s = fr.src.str(), t = fr.dst.str();
  unsigned h = 0;
  for (auto* text : {&s, &t})
    for (size_t i = text->size() >= 5 ? text->size() - 5 : 0; i < text->size(); ++i)
      h = (h + static_cast<unsigned char>((*text)[i])) % 256;
  return *up[h % up.size()];
}

std::vector<ChanGroupInfo> chanInfo(const Device& d) {
  std::vector<ChanGroupInfo> groups;
  for (auto& p : d.ports) {
    const InterfaceConfig* c = d.cfg.ifs.find(p);
    if (!c || !c->chan) continue;
    auto g = std::find_if(groups.begin(), groups.end(), [&](auto& x) { return x.id == c->chan->id; });
    if (g == groups.end()) {
      groups.push_back(ChanGroupInfo{c->chan->id, c->chan->mode, {}, false});
      // push_back may move the elements, so the iterator is taken anew.
      g = groups.end() - 1;
    }
    ChanPortInfo info{p, d.chan.count(p) > 0, ""};
    if (!info.in) {
      auto peer = peerOf(d, p);
      const InterfaceConfig* pc = peer ? peer->dev->ifc(peer->port) : nullptr;
      // The first cause that applies is reported, and the order also guards the pointers: the
      // later tests rely on a peer and its configuration being present. The last text covers what
      // remains, a link left out by recalcChan for its VLAN settings.
      if (!adminUp(d, p)) info.why = "porta spenta";
      else if (!linkOf(d, p)) info.why = "nessun cavo";
      else if (!peer || peer->dev->kind != "switch" || peer->dev == &d) info.why = "dall'altra parte non c'è uno switch";
      else if (!pc || !pc->chan) info.why = "la porta di fronte non è in un gruppo";
      else if (!chanOk(c->chan->mode, pc->chan->mode))
        info.why = "modalità incompatibili (" + c->chan->mode + " / " + pc->chan->mode + ")";
      else if (!adminUp(*peer->dev, peer->port) || peer->link->noNet()) info.why = "collegamento giù";
      else info.why = "VLAN o modalità diverse dalle altre porte del gruppo";
    }
    g->up = g->up || info.in;
    g->ports.push_back(std::move(info));
  }
  std::sort(groups.begin(), groups.end(), [](auto& x, auto& y) { return x.id < y.id; });
  return groups;
}

// ---- port security ----

namespace {

bool sameMac(const std::string& text, const Mac& mac) {
  // Comparing parsed addresses makes different spellings of one address equal; text that can't be
  // parsed must match exactly.
  auto m = Mac::parse(text);
  return m ? *m == mac : text == mac.str();
}

}  // namespace

// Returns nothing when the frame may pass, otherwise the reason it is dropped. It doesn't look at
// psec->on, which the caller must test first.
std::optional<std::string> psecCheck(Device& d, const std::string& port, const Mac& mac) {
  InterfaceConfig* pc = d.ifc(port);
  if (!pc || !pc->psec) return std::nullopt;
  PsecCfg& ps = *pc->psec;
  PsecState& st = d.psecSt[port];
  auto allowed = [&](const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(), [&](auto& s) { return sameMac(s, mac); });
  };
  if (allowed(ps.macs) || allowed(st.dyn)) return std::nullopt;
  std::string m = mac.str();
  // Saved and learned addresses share one limit, and a maximum below 1 counts as 1. With a maximum
  // of 2, one saved and one learned address, a third is a violation.
  if (int(ps.macs.size() + st.dyn.size()) < std::max(1, ps.max)) {
    (ps.sticky ? ps.macs : st.dyn).push_back(m);  // sticky ones are saved with the configuration
    hook("change");
    return std::nullopt;
  }
  st.last = m;
  // "protect" drops the frame without counting it or leaving a note, though the address is still
  // remembered as the last one seen.
  if (ps.viol != "protect") st.viol++;
  if (ps.viol == "restrict" || ps.viol == "protect") {
    if (ps.viol == "restrict")
      note(d, fmt::format("Sicurezza delle porte: frame da {} scartato sulla porta {} (violazione n. {}).", m, port,
                          st.viol));
    hook("change");
    return fmt::format("port security ({}): indirizzo {} non ammesso sulla porta {}, frame scartato", ps.viol, m,
                       port);
  }
  // Reached in whatever mode is neither "restrict" nor "protect": the whole port goes down, also
  // for the addresses it allows.
  d.errdis[port] = true;
  routesStale();  // the port is down at once
  note(d, fmt::format(
              "Sicurezza delle porte: sulla porta {} si è presentato l'indirizzo {}, non ammesso. Porta disattivata "
              "(err-disabled).",
              port, m));
  // The port is down from now on; the tree follows a moment later.
  after(1, [] { topoChanged(); });
  return fmt::format("port security: indirizzo {} non ammesso sulla porta {} → porta disattivata (err-disabled)", m,
                     port);
}

std::optional<PsecInfo> psecInfo(const Device& d, const std::string& port) {
  const InterfaceConfig* pc = d.cfg.ifs.find(port);
  if (!pc || !pc->psec || !pc->psec->on) return std::nullopt;
  const PsecCfg& ps = *pc->psec;
  PsecInfo info;
  info.max = std::max(1, ps.max);
  info.viol = ps.viol;
  info.sticky = ps.sticky;
  // Read with find, so that asking about a port creates no state for it.
  if (auto it = d.psecSt.find(port); it != d.psecSt.end()) {
    info.stat = it->second.viol;
    info.dyn = it->second.dyn;
    info.last = it->second.last;
  }
  info.count = int(ps.macs.size() + info.dyn.size());
  auto e = d.errdis.find(port);
  info.errdis = e != d.errdis.end() && e->second;
  return info;
}

// Forgetting the learned addresses frees their places for whoever speaks next. Saved addresses and
// the violation count remain.
void psecReset(Device& d, const std::string& port) {
  d.errdis.erase(port);
  if (auto it = d.psecSt.find(port); it != d.psecSt.end()) it->second.dyn.clear();
  topoChanged();
}

// Unplugging frees the learned places at both ends, so another device can be connected. A port
// already disabled stays disabled.
void psecUnplugged(const Link& l) {
  for (const LinkEnd* e : {&l.a, &l.b})
    if (Device* d = dev(e->dev))
      if (auto it = d->psecSt.find(e->port); it != d->psecSt.end()) it->second.dyn.clear();
}

// Releases disabled ports whose interface is gone or no longer has port security on, since nothing
// would justify the state any more. The tree is not recalculated here.
void psecSync(Device& d) {
  for (auto it = d.errdis.begin(); it != d.errdis.end();) {
    const InterfaceConfig* pc = d.cfg.ifs.find(it->first);
    if (pc && pc->psec && pc->psec->on) {
      ++it;
      continue;
    }
    if (auto st = d.psecSt.find(it->first); st != d.psecSt.end()) st->second.dyn.clear();
    // erase returns the next entry, so the loop header doesn't advance the iterator itself.
    it = d.errdis.erase(it);
  }
}

}  // namespace velicora::engine
