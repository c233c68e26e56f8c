/*
 * Judges exercise goals against the simulated network in the global world W. A goal is a JSON
 * object whose kind selects a row of kKinds; goalWhy checks it and copies the known fields into a
 * normalised object, and only that copy reaches a judge. Some judges read tables and
 * configuration, while the probing ones send traffic, advance the simulated clock and then read
 * the event log from the number noted beforehand. A failed probe is explained by walking the
 * routing and ARP tables, then by the last logged drop. aside runs a function in a fresh world and
 * puts the former one back.
 */
#include "engine/goals.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <memory>
#include <set>

#include "base/jsonfield.hpp"
#include "base/jsontext.hpp"
#include "base/utf16.hpp"
#include "engine/dhcp.hpp"
#include "engine/diagnose.hpp"
#include "engine/ipv4.hpp"
#include "engine/physical.hpp"
#include "engine/services/dns.hpp"
#include "engine/services/mail.hpp"
#include "engine/services/neterr.hpp"
#include "engine/services/web.hpp"
#include "engine/switching.hpp"
#include "engine/transport.hpp"

namespace velicora::engine {

namespace {

// Counted in UTF-16 units, since goalWhy cuts the text with u16cut.
constexpr size_t kTextMax = 200;

// A missing key and a value of another type both read as an empty string, which the judges take as
// "not given" for optional fields.
std::string str(const Json& g, std::string_view key) {
  auto* v = base::member(g, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}
bool flag(const Json& g, std::string_view key) {
  auto* v = base::member(g, key);
  return v && v->is_boolean() && v->get<bool>();
}
// The cast drops a fraction, but goalWhy has already refused fractional ports and VLANs. A missing
// number reads as 0, as for a blocked goal on icmp without a port.
int num(const Json& g, std::string_view key) {
  auto* v = base::member(g, key);
  return v && v->is_number() ? int(v->get<double>()) : 0;
}

// The texts built here are shown to the user, so they are whole Italian phrases that callers join
// after a head ending in a colon.
std::string missingDev(const std::string& name) { return "Il dispositivo «" + name + "» non è sul tavolo"; }

// The device a goal names, or the reason it cannot be judged.
Device* named(const Json& g, std::string_view key, GoalResult& r) {
  // On failure the reason is already in r, so a judge only has to return r when it gets null.
  auto name = str(g, key);
  Device* d = devByName(name);
  if (!d) r.why = missingDev(name);
  return d;
}

GoalResult notMet(std::string why) { return GoalResult{false, std::move(why)}; }
GoalResult met() { return GoalResult{true, {}}; }

// ---- reachability ----

// The first address of a device, preferring interfaces that are up.
Ip firstAddr(const Device& d) {
  for (auto& [name, ic] : d.cfg.ifs)
    if (ic.ip && ifUp(d, name)) return ic.ip;
  // The second pass accepts an interface that is down, so a device with an address but no link is
  // still a target and the probe can report the real obstacle instead of a missing address.
  for (auto& [name, ic] : d.cfg.ifs)
    if (ic.ip) return ic.ip;
  return std::nullopt;
}

// A device that is off is skipped even if it holds the address, so walk reports that nobody
// answers for it.
Device* ownerOf(uint32_t ip) {
  for (auto& d : W.devs)
    if (powered(*d) && isLocalIp(*d, ip)) return d.get();
  return nullptr;
}

// Follows the packet from `from` towards `dst` through the tables the probe
// left behind, and names the first hop that cannot go on. Empty when the
// walk arrives.
std::string walk(Device& from, uint32_t dst, bool nameFirst) {
  Device* cur = &from;
  std::vector<std::string> path;
  std::set<int> seen;
  // The walk stops after 32 hops. A loop is normally caught earlier by the set of visited ids.
  for (int hop = 0; hop < 32; ++hop) {
    if (isLocalIp(*cur, dst)) return {};
    // The starting device is usually named already in the caller's head, so its name is left out
    // unless nameFirst asks for it, as the return walk does.
    std::string who = cur != &from || nameFirst ? cur->cfg.hostname + ": " : std::string();
    // Tested before the name is added to the path, so each device is listed once. With A, R1, R2
    // and back to R1, the message lists A, R1, R2.
    if (!seen.insert(cur->id).second)
      return fmt::format("i pacchetti girano in tondo tra {}", fmt::join(path, ", "));
    path.push_back(cur->cfg.hostname);
    auto rt = lookup(*cur, dst);
    if (!rt) {
      // A host with a gateway set but no route has a gateway outside its reachable networks; a
      // host without one lacks the way out altogether. Other devices simply miss a route.
      if (cur->kind == "host" && cur->cfg.gw)
        return who + "il gateway " + I(cur->cfg.gw) + " non è in una rete raggiungibile";
      if (cur->kind == "host") return who + "nessun gateway per uscire dalla propria rete";
      return who + "nessuna route verso " + I(dst);
    }
    // A route without a gateway is directly connected, so the next hop to resolve by ARP is the
    // destination itself.
    uint32_t nh = rt->gw.value_or(dst);
    // The walk relies on the ARP entries that the probe's own traffic created, so it has to run
    // after the probe. Before it, a healthy path could look as if ARP had failed.
    auto a = cur->arp.find(nh);
    if (a == cur->arp.end())
      return who + "la richiesta ARP per " + (rt->gw ? "il gateway " : "") + I(nh) + " non ha risposta";
    Device* next = ownerOf(nh);
    if (!next) return who + "nessun dispositivo risponde a " + I(nh);
    cur = next;
  }
  return "il percorso è troppo lungo";
}

// The address a ping from `d` to `dst` leaves from.
Ip sourceFor(const Device& d, uint32_t dst) {
  // The address of the interface that the route leaves by, which can differ from firstAddr on a
  // device with several interfaces. Empty when there is no route or that interface has no address.
  auto rt = lookup(d, dst);
  if (!rt) return std::nullopt;
  const InterfaceConfig* ic = d.cfg.ifs.find(rt->ifn);
  return ic ? ic->ip : std::nullopt;
}

// The last drop noted while the probe ran, as "device: reason".
std::string lastDrop(int64_t since) {
  // Scans from the newest event backwards and stops at the first number not above since, so drops
  // older than the probe are not blamed. Callers must read W.evn before they send anything.
  for (size_t i = W.events.size(); i-- > 0;) {
    const EventRecord& e = W.events[i];
    if (e.n <= since) break;
    if (e.status == "drop" && !e.note.empty()) return e.at + ": " + e.note;
  }
  return {};
}

GoalResult judgePing(const Json& g) {
  GoalResult r;
  Device* src = named(g, "from", r);
  if (!src) return r;
  auto to = str(g, "to");
  auto head = src->cfg.hostname + " non raggiunge " + to + ": ";
  // The target may be an address or a device name. An address is used as written even if no device
  // on the table owns it; a name is resolved with firstAddr, and the head then shows both.
  Ip dst = ip2int(to);
  if (!dst) {
    Device* t = devByName(to);
    if (!t) return notMet(missingDev(to));
    dst = firstAddr(*t);
    if (!dst) return notMet(head + to + " non ha un indirizzo IP");
    head = src->cfg.hostname + " non raggiunge " + to + " (" + I(dst) + "): ";
  }
  // These checks come before the ping, so an unpowered or unaddressed source gets its own reason
  // rather than a vague missing reply.
  if (!powered(*src)) return notMet(head + src->cfg.hostname + " è spento");
  if (!firstAddr(*src)) return notMet(head + src->cfg.hostname + " non ha un indirizzo IP");
  int64_t since = W.evn;
  bool done = false;
  int recv = 0;
  PingOpts o;
  o.count = 3;
  ping(*src, *dst, o, [&](const PingEvent& e) {
    // Only the final event carries the total that counts here. One reply out of three is enough,
    // so a first packet lost while ARP resolves does not fail the goal.
    if (e.done) done = true, recv = e.recv;
  });
  // At most 60 steps of 500 ms, that is 30 seconds of simulated time.
  for (int i = 0; i < 60 && !done; ++i) advanceTo(W.t + 500);
  if (recv > 0) return met();
  std::string why = walk(*src, *dst, false);
  // An empty walk means that the request can arrive, so the reply is examined next: from the owner
  // of the destination back to the address the source used. This finds the common case of a far
  // host or router without a route home.
  if (why.empty())
    if (Device* back = ownerOf(*dst))
      if (Ip s = sourceFor(*src, *dst)) {
        why = walk(*back, *s, true);
        if (!why.empty()) why = "la risposta non torna indietro, " + why;
      }
  // The tables look complete in both directions, so the cause may be a filter or another drop that
  // only the event log knows. The generic text is the last resort.
  if (why.empty()) why = lastDrop(since);
  if (why.empty()) why = "nessuna risposta";
  return notMet(head + why);
}

std::string textPing(const Json& g) { return str(g, "from") + " raggiunge " + str(g, "to") + " con un ping"; }

// ---- pure reads ----

InterfaceConfig* namedIf(Device& d, const Json& g, GoalResult& r) {
  auto ifn = str(g, "ifn");
  InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  if (!ic) r.why = d.cfg.hostname + " non ha l'interfaccia " + ifn;
  return ic;
}

// Passes when the interface has an address in the requested network and, if asked, obtained it by
// DHCP. The checks run from the most basic to the most specific, so the user sees the first thing
// to correct.
GoalResult judgeAddr(const Json& g) {
  GoalResult r;
  Device* d = named(g, "dev", r);
  if (!d) return r;
  InterfaceConfig* ic = namedIf(*d, g, r);
  if (!ic) return r;
  auto ifn = str(g, "ifn");
  // Read below without a test, because goalWhy refuses a goal whose network does not parse.
  auto net = parseCidr(str(g, "net"));
  std::string where = ifn + " di " + d->cfg.hostname;
  if (!ic->ip) return notMet(where + " non ha un indirizzo IP");
  if (ic->plen() != net->len || netOf(*ic->ip, net->len) != netOf(net->ip, net->len))
    return notMet("l'indirizzo di " + where + " non è nella rete richiesta");
  if (flag(g, "dhcp")) {
    const DhState* st = dhOf(*d, ifn);
    // Tells an interface not set to use DHCP from one that uses it but holds no lease. Only the
    // state "bound" counts as obtained.
    if (!dhcpWants(*d, ifn)) return notMet("l'indirizzo di " + where + " è scritto a mano, non ottenuto da un server DHCP");
    if (!st || st->state != "bound") return notMet(where + " non ha ottenuto l'indirizzo da un server DHCP");
  }
  return met();
}

std::string textAddr(const Json& g) {
  return str(g, "dev") + " ha su " + str(g, "ifn") + " un indirizzo della rete " + str(g, "net") +
         (flag(g, "dhcp") ? ", ottenuto con DHCP" : "");
}

// An empty name stands for "no protocol asked", and textRoute then leaves out that part of the
// sentence.
std::string viaName(const std::string& via) { return via == "ospf" ? "OSPF" : via == "rip" ? "RIP" : ""; }

GoalResult judgeRoute(const Json& g) {
  GoalResult r;
  Device* d = named(g, "dev", r);
  if (!d) return r;
  auto net = parseCidr(str(g, "net"));
  auto via = str(g, "via");
  uint32_t n = netOf(net->ip, net->len);
  // The letters are the route types of the routing table: O for OSPF and R for RIP. An empty type
  // accepts a route of whatever origin.
  std::string type = via == "ospf" ? "O" : via == "rip" ? "R" : "";
  bool any = false;
  for (auto& e : routes(*d)) {
    if (e.net != n || e.len != net->len) continue;
    if (type.empty() || e.type == type) return met();
    // Reached only when a protocol was asked for and this route has another origin. The loop goes
    // on, since a later entry for the same network may have the right one.
    any = true;
  }
  auto to = I(n) + "/" + std::to_string(net->len);
  if (any) return notMet("la route di " + d->cfg.hostname + " verso " + to + " non è appresa con " + viaName(via));
  return notMet(d->cfg.hostname + " non ha una route verso " + to);
}

std::string textRoute(const Json& g) {
  auto via = viaName(str(g, "via"));
  return str(g, "dev") + " ha una route verso " + str(g, "net") + (via.empty() ? "" : " appresa con " + via);
}

GoalResult judgeOspf(const Json& g) {
  GoalResult r;
  Device* d = named(g, "dev", r);
  if (!d) return r;
  Device* p = named(g, "peer", r);
  if (!p) return r;
  uint32_t rid = ridOf(*p);
  bool seen = false;
  // The peer is recognised by its router id, not by interface or address. Two routers may share
  // several links, so one full relation is enough and an incomplete one does not end the search.
  for (auto& [k, n] : d->ospf.nbr) {
    if (n.rid != rid) continue;
    if (n.full) return met();
    seen = true;
  }
  if (seen)
    return notMet(d->cfg.hostname + " riceve gli hello di " + p->cfg.hostname + ", ma la relazione OSPF non è completa");
  // Tells a router with no neighbours at all from one that has neighbours but not this peer.
  if (d->ospf.nbr.empty()) return notMet(d->cfg.hostname + " non ha vicini OSPF");
  return notMet(d->cfg.hostname + " non vede " + p->cfg.hostname + " come vicino OSPF");
}

std::string textOspf(const Json& g) { return str(g, "dev") + " e " + str(g, "peer") + " sono vicini OSPF"; }

GoalResult judgeVlan(const Json& g) {
  GoalResult r;
  Device* d = named(g, "dev", r);
  if (!d) return r;
  auto port = str(g, "port");
  int vid = num(g, "vlan");
  // hasPort comes first because the configuration can hold interfaces that are not ports, such as
  // VLAN interfaces.
  const InterfaceConfig* pc = d->hasPort(port) ? d->cfg.ifs.find(port) : nullptr;
  if (!pc) return notMet(d->cfg.hostname + " non ha la porta " + port);
  std::string where = "la porta " + port + " di " + d->cfg.hostname;
  // An undefined VLAN is reported before the port is examined, so the user is sent to create the
  // VLAN first.
  if (!vlanExists(*d, vid)) return notMet(fmt::format("la VLAN {} non è definita su {}", vid, d->cfg.hostname));
  if (carries(*pc, vid)) return met();
  return notMet(fmt::format("{} non porta la VLAN {}", where, vid));
}

std::string textVlan(const Json& g) {
  return fmt::format("La porta {} di {} è nella VLAN {}", str(g, "port"), str(g, "dev"), num(g, "vlan"));
}

GoalResult judgeNowarn(const Json& g) {
  GoalResult r;
  Device* d = named(g, "dev", r);
  if (!d) return r;
  // Checked before diagnosing, so a device that is switched off does not pass merely by having no
  // warnings.
  if (!powered(*d)) return notMet(d->cfg.hostname + " è spento");
  auto n = diagnose(*d).size();
  if (n == 0) return met();
  return notMet(fmt::format("{} ha ancora {} (spia gialla)", d->cfg.hostname, n == 1 ? std::string("un avviso") : fmt::format("{} avvisi", n)));
}

std::string textNowarn(const Json& g) { return str(g, "dev") + " non ha avvisi (spia verde)"; }

// A value of the written configuration at a dotted path ("ifs.eth0.desc").
const Json* at(const Json& root, const std::string& path) {
  const Json* cur = &root;
  size_t from = 0;
  // For "ifs.eth0.desc" the turns look up ifs, then eth0, then desc, each inside the value found
  // before. A missing step makes cur null and ends the loop. from may equal the length after a
  // trailing dot, which substr accepts and turns into an empty key.
  while (cur && from <= path.size()) {
    size_t dot = path.find('.', from);
    auto key = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    if (cur->is_array()) {
      size_t i = 0;
      // Inside an array a key must be a decimal index. Fewer than six digits keeps it at 99999 or
      // below, so stoi cannot overflow.
      bool digits = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos && key.size() < 6;
      if (!digits) return nullptr;
      i = size_t(std::stoi(key));
      cur = i < cur->size() ? &(*cur)[i] : nullptr;
    } else {
      cur = base::member(*cur, key);
    }
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  return cur;
}

// The wanted value is text, so the stored value is compared in its text form: booleans as true or
// false, numbers as compact JSON. Objects and arrays match nothing.
bool sameValue(const Json& v, const std::string& want) {
  if (v.is_string()) return v.get<std::string>() == want;
  if (v.is_boolean()) return (v.get<bool>() ? "true" : "false") == want;
  if (v.is_number()) {
    // Addresses are held as numbers: a dotted quad matches its number.
    if (auto ip = ip2int(want)) return v.get<double>() == double(*ip);
    return base::writeCompact(v) == want;
  }
  if (v.is_null()) return want.empty();
  return false;
}

GoalResult judgeCfg(const Json& g) {
  GoalResult r;
  Device* d = named(g, "dev", r);
  if (!d) return r;
  auto path = str(g, "path");
  // The path is followed in the JSON form of the configuration, so its keys are the names given in
  // the fields tables and not the C++ members.
  Json cfg = writeValue(d->cfg);
  const Json* v = at(cfg, path);
  if (!v) return notMet(d->cfg.hostname + " non ha ancora «" + path + "» nella configurazione");
  if (sameValue(*v, str(g, "value"))) return met();
  return notMet("il valore di «" + path + "» su " + d->cfg.hostname + " non è quello richiesto");
}

std::string textCfg(const Json& g) {
  return "Su " + str(g, "dev") + ", «" + str(g, "path") + "» vale «" + str(g, "value") + "»";
}

// ---- services ----

// Runs the clock in quarter-second steps until `done` says so or `limit` ms
// have passed. Callbacks keep their state in shared records, so one that
// comes after the limit writes into nothing that has gone.
void runUntil(const std::function<bool()>& done, double limit) {
  // The condition is tested before each step, so a result that is already there costs no simulated
  // time. A limit of 10000 allows up to 40 steps.
  for (double t = 0; t < limit && !done(); t += 250) advanceTo(W.t + 250);
}

// The address a goal aims at: an address as written, or the first address
// of the device named. Empty, with the reason in `r`, when there is none.
Ip targetOf(const Json& g, std::string_view key, const std::string& head, GoalResult& r) {
  auto to = str(g, key);
  if (Ip ip = ip2int(to)) return ip;
  Device* t = devByName(to);
  if (!t) {
    r.why = missingDev(to);
    return std::nullopt;
  }
  // The same preference for interfaces that are up as in judgePing. Since r is filled only on
  // failure, callers test the returned address.
  Ip ip = firstAddr(*t);
  if (!ip) r.why = head + to + " non ha un indirizzo IP";
  return ip;
}

// "WEB1 (10.0.2.5)" for a device, the address as written otherwise.
std::string targetName(const Json& g, std::string_view key, uint32_t ip) {
  auto to = str(g, key);
  // An address already says everything; a name gets the address chosen by targetOf, so the user
  // sees which interface was tried.
  return ip2int(to) ? to : to + " (" + I(ip) + ")";
}

// Why traffic from `src` to `dst` failed with `err`: where the tables the
// probe left stop it, else the last drop, else the general reason.
std::string netWhy(Device& src, uint32_t dst, int64_t since, const std::string& err, const std::string& stage = {}) {
  std::string why;
  // Only these errors can come from a broken path. For others, such as a refusal, the far side
  // answered and a walk would explain nothing.
  if (err == "timeout" || err == "unreach" || err == "noroute") why = walk(src, dst, false);
  // A missing DNS server or an unknown name is a complete reason in itself, so an unrelated drop
  // in the log must not replace it.
  if (why.empty() && err != "nodns" && err != "nxdomain") why = lastDrop(since);
  return why.empty() ? netErr(err, stage) : why;
}

// A device that can send: powered and with an address.
bool canSend(Device& d, const std::string& head, GoalResult& r) {
  if (!powered(d)) r.why = head + d.cfg.hostname + " è spento";
  else if (!firstAddr(d)) r.why = head + d.cfg.hostname + " non ha un indirizzo IP";
  else return true;
  return false;
}

struct TcpProbe {
  bool done = false;
  TcpResult r;
};

// Opens a connection without a request (the handshake is what is asked,
// whatever the service would say) and closes it once the handshake is done.
// True when it was; else `err` holds the failure.
bool tcpProbe(Device& src, uint32_t dst, int port, std::string& err) {
  // tcpRequest gives no handle to its connection, so the keys present before the call are noted
  // and the one that is new afterwards is taken as the probe's own. If none was added, mine stays
  // null and only the callback decides.
  std::set<std::string> before;
  for (auto& [k, c] : src.tcp) before.insert(k);
  auto st = std::make_shared<TcpProbe>();
  // The callback owns the shared record, so it can still write after this function has returned.
  tcpRequest(src, dst, port, TcpRequest{}, [st](const TcpResult& t) { st->done = true, st->r = t; });
  ConnPtr mine;
  for (auto& [k, c] : src.tcp)
    if (!before.count(k)) mine = c;
  bool shook = false;
  // Ends when the callback reports or when the connection has left the syn state and is still
  // alive. A service that accepts but says nothing therefore counts as open without waiting for
  // the 20 second limit.
  runUntil([&] { return st->done || (shook = mine && !mine->gone && mine->state != "syn"); }, 20000);
  if (shook) {
    // The probe closes what it opened, so repeated judging does not pile up open connections.
    tcpClose(mine);
    return true;
  }
  // A callback without an error text, or none within the limit, is reported as a timeout.
  err = st->r.ok ? "" : st->r.err.empty() ? "timeout" : st->r.err;
  return st->r.ok;
}

GoalResult judgeTcp(const Json& g) {
  GoalResult r;
  Device* src = named(g, "from", r);
  if (!src) return r;
  int port = num(g, "port");
  auto head = fmt::format("{} non apre una connessione TCP con {} sulla porta {}: ", src->cfg.hostname, str(g, "to"), port);
  Ip dst = targetOf(g, "to", head, r);
  if (!dst) return r;
  // The head is built again now that the address is known; the first one served only the failures
  // inside targetOf.
  head = fmt::format("{} non apre una connessione TCP con {} sulla porta {}: ", src->cfg.hostname,
                     targetName(g, "to", *dst), port);
  if (!canSend(*src, head, r)) return r;
  int64_t since = W.evn;
  std::string err;
  if (tcpProbe(*src, *dst, port, err)) return met();
  // A refusal proves that the route works in both directions, so the message points at the service
  // instead of the network.
  if (err == "refused") return notMet(head + "risponde, ma nessun servizio ascolta su quella porta");
  return notMet(head + netWhy(*src, *dst, since, err));
}

std::string textTcp(const Json& g) {
  return fmt::format("{} apre una connessione TCP con {} sulla porta {}", str(g, "from"), str(g, "to"), num(g, "port"));
}

struct DnsProbe {
  bool done = false;
  DnsResult r;
};

GoalResult judgeDns(const Json& g) {
  GoalResult r;
  Device* src = named(g, "from", r);
  if (!src) return r;
  // Lowercased because DNS names do not depend on case.
  auto name = base::jsLower(str(g, "name"));
  auto head = src->cfg.hostname + " non risolve " + name + ": ";
  if (!canSend(*src, head, r)) return r;
  Ip server = hostDns(*src);
  if (!server) return notMet(head + src->cfg.hostname + " non ha un server DNS");
  int64_t since = W.evn;
  auto st = std::make_shared<DnsProbe>();
  dnsQuery(*src, name, DnsType::A, [st](const DnsResult& d) { st->done = true, st->r = d; });
  runUntil([&] { return st->done; }, 10000);
  const DnsResult& d = st->r;
  if (d.ok) {
    auto want = str(g, "ip");
    // Without an expected address, a successful answer is enough. Otherwise both sides are
    // compared as parsed addresses and not as text.
    if (want.empty() || ip2int(d.value) == ip2int(want)) return met();
    return notMet(fmt::format("il server DNS {} risponde per {} con {}, non con l'indirizzo richiesto", I(server), name, d.value));
  }
  if (d.err == "nxdomain") return notMet(head + "il server DNS " + I(server) + " non conosce questo nome");
  // If the tables lead to the server and nothing was dropped, the silence is the server's own and
  // the message says so. In other cases netWhy below finds the point where the query stopped.
  if (d.err == "timeout" && walk(*src, *server, false).empty() && lastDrop(since).empty())
    return notMet(head + "il server DNS " + I(server) + " non risponde");
  return notMet(head + netWhy(*src, *server, since, d.err.empty() ? "timeout" : d.err, "dns"));
}

std::string textDns(const Json& g) {
  auto ip = str(g, "ip");
  return str(g, "from") + " risolve il nome " + str(g, "name") + (ip.empty() ? "" : " in " + ip);
}

struct WebProbe {
  bool done = false;
  HttpResult r;
};

GoalResult judgeWeb(const Json& g) {
  GoalResult r;
  Device* src = named(g, "from", r);
  if (!src) return r;
  auto url = str(g, "url");
  auto head = src->cfg.hostname + " non apre " + url + ": ";
  if (!canSend(*src, head, r)) return r;
  int64_t since = W.evn;
  auto st = std::make_shared<WebProbe>();
  httpGet(*src, url, [st](const HttpResult& h) { st->done = true, st->r = h; });
  runUntil([&] { return st->done; }, 60000);
  const HttpResult& h = st->r;
  // A reply alone is not enough: the status must be 200 and, when given, the text must appear in
  // the body exactly as written, including case.
  if (h.ok && h.res) {
    if (h.res->status != 200) return notMet(fmt::format("{}il server risponde {} {}", head, h.res->status, h.res->reason));
    auto want = str(g, "contains");
    if (want.empty() || h.res->body.find(want) != std::string::npos) return met();
    return notMet(src->cfg.hostname + " apre " + url + ", ma la pagina non contiene il testo richiesto");
  }
  std::string err = h.err.empty() ? "timeout" : h.err;
  // The name lookup failed, so the path to examine leads to the DNS server and not to the web
  // server, whose address is still unknown.
  if (h.stage == "dns") {
    Ip server = hostDns(*src);
    return notMet(head + (server ? netWhy(*src, *server, since, err, "dns") : netErr(err, "dns")));
  }
  if (err == "refused") return notMet(head + "il server risponde, ma il suo servizio web è spento");
  // Without an address there is no destination to walk to, so only the general reason remains.
  if (!h.ip) return notMet(head + netErr(err));
  return notMet(head + netWhy(*src, *h.ip, since, err));
}

std::string textWeb(const Json& g) {
  auto want = str(g, "contains");
  return str(g, "from") + " apre la pagina " + str(g, "url") + (want.empty() ? "" : " con il testo «" + want + "»");
}

struct MailProbe {
  bool done = false;
  MailResult r;
};

// Runs one send or one fetch to its end. m is used only when sending, so fetches pass an empty
// one.
MailResult mailRun(Device& d, bool send, const MailOut& m, double limit) {
  auto st = std::make_shared<MailProbe>();
  auto cb = [st](const MailResult& x) { st->done = true, st->r = x; };
  if (send) mailSend(d, m, cb);
  else mailFetch(d, cb);
  runUntil([&] { return st->done; }, limit);
  // No callback within the limit leaves the result empty, so the error is set here for mailWhy to
  // read.
  if (!st->done) st->r.err = "timeout";
  return st->r;
}

// Why a mail step failed, in the words of the Posta tab where it has them.
std::string mailWhy(Device& d, const MailResult& m, int64_t since) {
  if (m.err == "noaccount") return "l'account di posta di " + d.cfg.hostname + " non è completo";
  // The server did answer, so its own words are shown and the network is not searched.
  if (m.err == "smtp" || m.err == "auth") return "il server ha risposto: " + m.text;
  // The failure happened while resolving the mail server's name, so the walk goes to the DNS
  // server.
  if (m.dns) {
    Ip server = hostDns(d);
    return server ? netWhy(d, *server, since, m.err, "dns") : netErr(m.err, "dns");
  }
  return netErr(m.err, {}, m.text);
}

// Sends a real message, gives the servers time to relay it, fetches the recipient's mail and looks
// for the message in the inbox. Each stage has its own failure text, so the user knows how far the
// message got.
GoalResult judgeMail(const Json& g) {
  GoalResult r;
  Device* from = named(g, "from", r);
  if (!from) return r;
  Device* to = named(g, "to", r);
  if (!to) return r;
  auto head = "la posta di " + from->cfg.hostname + " non arriva a " + to->cfg.hostname + ": ";
  // Both ends must be able to send, because the recipient opens its own connection to fetch the
  // mail.
  if (!canSend(*from, head, r) || !canSend(*to, head, r)) return r;
  std::string addr = to->cfg.mailc ? to->cfg.mailc->addr : std::string();
  if (!mailAddrOk(addr)) return notMet(head + "l'account di posta di " + to->cfg.hostname + " non è completo");
  // A subject of its own, so that only this message counts.
  auto subject = fmt::format("Prova di consegna {}", W.nextId++);
  int64_t since = W.evn;
  auto sent = mailRun(*from, true, MailOut{addr, subject, "Messaggio di prova degli obiettivi."}, 60000);
  if (!sent.ok) return notMet(head + "il messaggio non parte, " + mailWhy(*from, sent, since));
  // Relaying between servers takes a few exchanges more.
  advanceTo(W.t + 10000);
  // Restarted so that drops during sending or relaying are not blamed for a failed fetch.
  since = W.evn;
  auto got = mailRun(*to, false, {}, 60000);
  if (!got.ok) return notMet(head + to->cfg.hostname + " non scarica la posta, " + mailWhy(*to, got, since));
  for (auto& m : to->cfg.mailc->inbox)
    if (m.subject == subject) return met();
  // A bounce tells why, when the sender's server sent one back.
  if (mailRun(*from, false, {}, 60000).ok && from->cfg.mailc)
    for (auto& m : from->cfg.mailc->inbox)
      if (m.subject == "Mancata consegna: " + subject) {
        auto at = m.body.find("Motivo: ");
        // "Motivo: " is 8 characters long, so adding 8 leaves just the reason, up to the end of
        // the body.
        if (at != std::string::npos) return notMet(head + "il messaggio torna indietro, " + m.body.substr(at + 8));
      }
  return notMet(head + "il messaggio parte, ma non arriva nella casella di " + addr);
}

std::string textMail(const Json& g) {
  return "Un messaggio di " + str(g, "from") + " arriva nella casella di " + str(g, "to");
}

// The filtering devices that let the probe's packets through, in order.
std::vector<std::string> passedBy(int64_t since, uint32_t src) {
  std::vector<std::string> out;
  for (auto& e : W.events) {
    // Drops are left out because a device that discarded the packet did not let it through.
    if (e.n <= since || e.status == "drop" || !e.fr.ip || e.fr.ip->src != src) continue;
    Device* d = devByName(e.at);
    // A device counts as a filter if it is a firewall with a configuration or has at least one
    // access list bound to an interface. Lists that exist but are bound nowhere filter nothing.
    // Each name is added once, at its first appearance.
    bool filters = d && ((d->typ().fw && d->cfg.fw) || (d->cfg.acl && d->cfg.acl->bind.is_object() && !d->cfg.acl->bind.empty()));
    if (filters && std::find(out.begin(), out.end(), e.at) == out.end()) out.push_back(e.at);
  }
  return out;
}

// A drop by a firewall or an access list while the probe ran.
bool filteredSince(int64_t since) {
  // Filter drops are recognised by the opening words of their note. Whoever changes those texts
  // where the drops are logged must change them here too, or blocked goals can no longer be met.
  for (auto& e : W.events)
    if (e.n > since && e.status == "drop" &&
        (e.note.starts_with("bloccato dal firewall") || e.note.starts_with("bloccato dall'ACL")))
      return true;
  return false;
}

// Whether a packet of the probe from `src` reached `dst`'s owner.
bool arrivedSince(int64_t since, uint32_t src, const Device* owner) {
  if (!owner) return false;
  // Arrival is a received packet logged under the owner's hostname and carrying the probe's source
  // address, so traffic from other senders is not counted.
  for (auto& e : W.events)
    if (e.n > since && e.status == "rx" && e.at == owner->cfg.hostname && e.fr.ip && e.fr.ip->src == src) return true;
  return false;
}

std::string protoName(const std::string& proto, int port) {
  if (proto == "icmp") return "il ping";
  return fmt::format("il traffico {} sulla porta {}", proto == "udp" ? "UDP" : "TCP", port);
}

// Sends test traffic and decides from the event log. The goal is met only if no probe packet
// reached the target and a filter dropped something meanwhile; traffic lost for another reason,
// such as a missing route, does not count as blocked.
GoalResult judgeBlocked(const Json& g) {
  GoalResult r;
  Device* src = named(g, "from", r);
  if (!src) return r;
  auto proto = str(g, "proto");
  int port = num(g, "port");
  auto what = protoName(proto, port);
  auto head = what + " da " + src->cfg.hostname + " verso " + str(g, "to") + " ";
  Ip dst = targetOf(g, "to", head + "non si può provare: ", r);
  if (!dst) return r;
  head = what + " da " + src->cfg.hostname + " verso " + targetName(g, "to", *dst) + " ";
  if (!canSend(*src, head + "non si può provare: ", r)) return r;
  Ip from = sourceFor(*src, *dst);
  // canSend has confirmed that the device has an address, so this fallback yields one even when
  // there is no route.
  if (!from) from = firstAddr(*src);
  int64_t since = W.evn;
  if (proto == "icmp") {
    auto done = std::make_shared<bool>(false);
    PingOpts o;
    o.count = 2;
    ping(*src, *dst, o, [done](const PingEvent& e) { *done |= e.done; });
    runUntil([&] { return *done; }, 30000);
  } else if (proto == "tcp") {
    std::string err;
    // The result is ignored on purpose: a refused connection would look like a failure although
    // the packet got through the filter.
    tcpProbe(*src, *dst, port, err);
  } else {
    DnsMsg q;
    q.id = W.nextId++;
    q.q = "prova.velicora";
    // The source port lies between 50000 and 59999: an id of 12345 gives 52345. The payload is a
    // DNS query whatever the port, as only the passage of the packet matters.
    udpSend(*src, *dst, 50000 + q.id % 10000, port, q);
    // No reply is awaited for UDP, so the clock simply runs for 5 seconds before the log is read.
    advanceTo(W.t + 5000);
  }
  bool arrived = arrivedSince(since, *from, ownerOf(*dst));
  // Arrival outweighs a filter drop. If the request got through and only the reply was blocked,
  // the goal is not met.
  if (!arrived && filteredSince(since)) return met();
  if (arrived) {
    // Names the filters that let the packets pass, so the user knows where a rule is missing. An
    // empty list means that the path crosses no active filter.
    auto by = passedBy(since, *from);
    if (by.empty()) return notMet(head + "passa: nessun firewall o ACL lo ferma lungo il percorso");
    return notMet(fmt::format("{}passa: {} {}", head, by.size() == 1 ? "lo lascia passare" : "lo lasciano passare", fmt::join(by, ", ")));
  }
  std::string why = walk(*src, *dst, false);
  if (why.empty()) why = lastDrop(since);
  return notMet(head + "non arriva, ma non lo ferma un firewall" + (why.empty() ? "" : ": " + why));
}

std::string textBlocked(const Json& g) {
  std::string p = str(g, "proto");
  return "Il firewall blocca " + protoName(p, num(g, "port")) + " da " + str(g, "from") + " verso " + str(g, "to");
}

// One table per goal kind: key, label and type of each field. A fourth value of true marks the
// field as optional. The keys must match the strings that the judges and texts read, since a
// mismatch would only show as an empty value.
constexpr GoalParam kPing[] = {{"from", "Da", GoalArg::dev}, {"to", "Verso (indirizzo o dispositivo)", GoalArg::target}};
constexpr GoalParam kAddr[] = {{"dev", "Dispositivo", GoalArg::dev},
                               {"ifn", "Interfaccia", GoalArg::ifn},
                               {"net", "Rete", GoalArg::net},
                               {"dhcp", "Ottenuto con DHCP", GoalArg::flag, true}};
constexpr GoalParam kRoute[] = {{"dev", "Router", GoalArg::dev},
                                {"net", "Rete di destinazione", GoalArg::net},
                                {"via", "Appresa con", GoalArg::via, true}};
constexpr GoalParam kOspf[] = {{"dev", "Router", GoalArg::dev}, {"peer", "Vicino", GoalArg::peer}};
constexpr GoalParam kVlan[] = {{"dev", "Switch", GoalArg::dev}, {"port", "Porta", GoalArg::port}, {"vlan", "VLAN", GoalArg::vlan}};
constexpr GoalParam kNowarn[] = {{"dev", "Dispositivo", GoalArg::dev}};
constexpr GoalParam kCfg[] = {{"dev", "Dispositivo", GoalArg::dev},
                              {"path", "Campo (per esempio ifs.eth0.desc)", GoalArg::text},
                              {"value", "Valore", GoalArg::text}};
constexpr GoalParam kTcp[] = {{"from", "Da", GoalArg::dev},
                              {"to", "Verso (indirizzo o dispositivo)", GoalArg::target},
                              {"port", "Porta TCP", GoalArg::tcpPort}};
constexpr GoalParam kDns[] = {{"from", "Dispositivo", GoalArg::dev},
                              {"name", "Nome", GoalArg::text},
                              {"ip", "Indirizzo atteso", GoalArg::ip, true}};
constexpr GoalParam kWeb[] = {{"from", "Dispositivo", GoalArg::dev},
                              {"url", "Indirizzo della pagina (http://server/pagina)", GoalArg::url},
                              {"contains", "Contiene il testo", GoalArg::text, true}};
constexpr GoalParam kMail[] = {{"from", "Da (account di posta di)", GoalArg::dev},
                               {"to", "A (casella di)", GoalArg::peer}};
// The port is optional in the table because icmp has none; goalWhy demands it for tcp and udp in a
// separate check.
constexpr GoalParam kBlocked[] = {{"from", "Da", GoalArg::dev},
                                  {"to", "Verso (indirizzo o dispositivo)", GoalArg::target},
                                  {"proto", "Protocollo", GoalArg::proto},
                                  {"port", "Porta (TCP o UDP)", GoalArg::tcpPort, true}};

// Each row joins a kind with its fields, whether judging it sends traffic, and its two functions.
// A kind added here is accepted by goalWhy, goalText and goalJudge without further changes; a
// wrong probe flag would mislead callers of goalProbes.
constexpr GoalKind kKinds[] = {
    {"ping", "Raggiungibilità (ping)", kPing, true, judgePing, textPing},
    {"addr", "Indirizzo di un'interfaccia", kAddr, false, judgeAddr, textAddr},
    {"route", "Route nella tabella di un router", kRoute, false, judgeRoute, textRoute},
    {"ospf", "Vicini OSPF", kOspf, false, judgeOspf, textOspf},
    {"vlan", "Porta di uno switch in una VLAN", kVlan, false, judgeVlan, textVlan},
    {"nowarn", "Nessun avviso su un dispositivo", kNowarn, false, judgeNowarn, textNowarn},
    {"cfg", "Valore della configurazione", kCfg, false, judgeCfg, textCfg},
    {"tcp", "Connessione TCP a una porta", kTcp, true, judgeTcp, textTcp},
    {"dns", "Nome risolto dal DNS", kDns, true, judgeDns, textDns},
    {"web", "Pagina web servita", kWeb, true, judgeWeb, textWeb},
    {"mail", "Posta consegnata", kMail, true, judgeMail, textMail},
    {"blocked", "Traffico bloccato da un firewall", kBlocked, true, judgeBlocked, textBlocked},
};

}  // namespace

std::span<const GoalKind> goalKinds() { return kKinds; }

const GoalKind* goalKind(std::string_view key) {
  for (auto& k : kKinds)
    if (k.key == key) return &k;
  return nullptr;
}

// Returns null when the goal is valid. out then holds only the kind, the text and the declared
// fields, so unknown keys are dropped. After a refusal out may be partly filled and must not be
// used.
std::optional<std::string> goalWhy(const Json& goal, Json& out) {
  if (!goal.is_object()) return std::string("Un obiettivo è un oggetto JSON.");
  auto kind = str(goal, "kind");
  const GoalKind* k = goalKind(kind);
  if (!k) return "Tipo di obiettivo sconosciuto: «" + kind + "».";
  out = Json::object();
  out["kind"] = kind;
  out["text"] = base::u16cut(str(goal, "text"), kTextMax);
  for (auto& p : k->params) {
    const Json* v = base::member(goal, p.key);
    // A null or an empty string counts as absent, as a form field left blank would. Optional
    // fields are then omitted from out, and required ones refuse the goal.
    bool absent = !v || v->is_null() || (v->is_string() && v->get<std::string>().empty());
    if (absent) {
      if (p.optional) continue;
      return fmt::format("Manca «{}».", p.label);
    }
    switch (p.arg) {
      case GoalArg::flag:
        if (!v->is_boolean()) return fmt::format("«{}» vale sì o no.", p.label);
        // Only true is stored. A false is left out and reads the same through flag.
        if (v->get<bool>()) out[std::string(p.key)] = true;
        break;
      case GoalArg::vlan: {
        // A value that is not a number becomes 0 and fails the range test, so one message covers a
        // wrong type, a fraction such as 10.5 and a number out of range.
        double n = v->is_number() ? v->get<double>() : 0;
        if (n != int(n) || n < 1 || n > 4094) return std::string("La VLAN è un numero da 1 a 4094.");
        out[std::string(p.key)] = int(n);
        break;
      }
      case GoalArg::tcpPort: {
        double n = v->is_number() ? v->get<double>() : 0;
        if (n != int(n) || n < 1 || n > 65535) return std::string("La porta è un numero da 1 a 65535.");
        out[std::string(p.key)] = int(n);
        break;
      }
      // All other types are strings, and those with a fixed form are checked here. Names of
      // devices, interfaces and ports are not looked up, so a goal can be written before its
      // device exists; the judge reports what is missing.
      default: {
        if (!v->is_string()) return fmt::format("«{}» è un testo.", p.label);
        auto s = v->get<std::string>();
        if (p.arg == GoalArg::net && !parseCidr(s)) return std::string("Rete non valida: scrivila come 192.168.10.0/24.");
        if (p.arg == GoalArg::via && s != "rip" && s != "ospf")
          return std::string("«Appresa con» vale rip oppure ospf.");
        if (p.arg == GoalArg::ip && !ip2int(s)) return std::string("Indirizzo non valido: scrivilo come 192.168.10.5.");
        if (p.arg == GoalArg::url && !parseUrl(s))
          return std::string("Indirizzo della pagina non valido: scrivilo come http://server/pagina.");
        if (p.arg == GoalArg::proto && s != "tcp" && s != "udp" && s != "icmp")
          return std::string("«Protocollo» vale tcp, udp oppure icmp.");
        out[std::string(p.key)] = s;
      }
    }
  }
  // This rule ties two fields together, so it can only run after the loop has filled out.
  if (kind == "blocked" && str(out, "proto") != "icmp" && !out.contains("port"))
    return std::string("Per TCP e UDP indica la porta.");
  return std::nullopt;
}

std::string goalText(const Json& goal) {
  // A text written with the goal wins over the generated one, even if the goal's other fields are
  // incomplete.
  auto t = str(goal, "text");
  if (!t.empty()) return t;
  Json norm;
  if (goalWhy(goal, norm)) return "Obiettivo incompleto";
  // goalWhy has accepted the goal, so its kind is known and the pointer is not null.
  return goalKind(str(goal, "kind"))->text(norm);
}

bool goalProbes(const Json& goal) {
  const GoalKind* k = goalKind(str(goal, "kind"));
  // An unknown kind sends nothing, so it answers false.
  return k && k->probe;
}

GoalResult goalJudge(const Json& goal) {
  Json norm;
  // Tested before goalWhy so that a goal of an unknown kind gets a message about the program's
  // version and not one about missing fields.
  if (!goal.is_object() || !goalKind(str(goal, "kind")))
    return notMet("questa versione di Velicora non conosce il tipo di obiettivo «" + str(goal, "kind") + "»");
  if (auto why = goalWhy(goal, norm)) return notMet("obiettivo incompleto: " + *why);
  // The judge receives the normalised copy, which is what lets it use parsed networks and numbers
  // without checking them again.
  return goalKind(str(norm, "kind"))->judge(norm);
}

// While fn runs, W is a new world and whatever fn builds or advances stays in it. The former world
// waits in keep.
void aside(const std::function<void()>& fn) {
  auto keep = std::make_unique<World>();
  std::swap(W, *keep);
  // The restoring is done in a destructor so that it also happens when fn throws.
  struct Back {
    std::unique_ptr<World>& keep;
    ~Back() {
      // Marked before the swap, while W still names the temporary world; after it, the loop would
      // mark the user's own devices. The temporary world is freed last, because keep was declared
      // before back and so is destroyed after it.
      for (auto& d : W.devs) d->dead = true;
      std::swap(W, *keep);
    }
  } back{keep};
  fn();
}

}  // namespace velicora::engine
