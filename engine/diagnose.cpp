/*
 * Builds the warning sentences for one device and the status lamp drawn from them. diagnose()
 * hands one output vector through a fixed chain of check functions that append to it, so call
 * order is sentence order, and hosts() also reads whether anything was appended before it.
 * Wireless sign-in and cables are judged first, then endsEarly() can stop the chain for device
 * types the remaining checks do not suit. Duplicate addresses are found through an index over all
 * devices in W, which addrOwners() must build beforehand and which can be shared between calls.
 */
#include "engine/diagnose.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/dhcp.hpp"
#include "engine/ipv4.hpp"
#include "engine/filtering.hpp"
#include "engine/physical.hpp"
#include "engine/radio.hpp"
#include "engine/switching.hpp"

namespace velicora::engine {

namespace {

using Out = std::vector<std::string>;

std::string cidr(uint32_t ip, int len) { return I(ip) + "/" + std::to_string(len); }

// ---- the groups, in check order ----
// Each group is one function; a group whose unit is still missing is empty
// rather than guessing, so it never warns wrongly.

bool wifiTx(const Device& d) { return d.typ().radio == "wifi" && d.cfg.wifi; }

void wirelessAuth(const Device& d, Out& out) {
  const DeviceType& t = d.typ();
  if (wifiTx(d)) {
    // wifiTx has already checked that the optional is set.
    const WifiCfg& w = *d.cfg.wifi;
    if (w.sec == "wpa")
      out.push_back("WiFi: WPA con TKIP è una protezione superata, da usare solo per apparecchi vecchi. Meglio WPA2");
    // Only a plain access point has its management address on Vlan1.
    if (w.sec == "wpa2e" && t.gw.empty()) {
      // A missing Vlan1 entry and one without an address count the same.
      const InterfaceConfig* m = d.cfg.ifs.find("Vlan1");
      if (!m || !m->ip)
        out.push_back("WiFi Enterprise: l'access point non ha un indirizzo IP di gestione, quindi non può interrogare "
                      "il server di autenticazione");
    }
  }
  if (d.cfg.radd && d.cfg.radd->on) {
    const RaddCfg& r = *d.cfg.radd;
    // Only the newest log entry matters, so one accepted request after a wrong secret clears the
    // warning.
    if (!r.log.empty() && !r.log.back().ok && r.log.back().why == kRadBadSecret)
      out.push_back("Autenticazione WiFi: l'ultima richiesta è stata scartata perché il segreto condiviso non coincide "
                    "con quello dell'access point");
    if (!certOf(d))
      out.push_back("Autenticazione WiFi: manca un certificato firmato da un'autorità, i terminali non si fidano di "
                    "questo server");
  }
}

void cables(const Device& d, Out& out) {
  if (!W.opts.cable) return;
  for (size_t i = 0; i < d.ports.size(); ++i) {
    Link* l = linkAt(d, i);
    if (!l) continue;
    // A link joins two devices, so the sentence picks the port of whichever end belongs to this
    // one.
    if (auto y = cableWhy(*l))
      out.push_back(fmt::format("Cavo sbagliato sulla porta {}: {}. Il collegamento resta spento",
                                l->a.dev == d.id ? l->a.port : l->b.port, *y));
  }
}

bool satLinked(const Device& d) {
  for (size_t i = 0; i < d.ports.size(); ++i)
    if (Link* l = linkAt(d, i); l && l->media && *l->media == "sat") return true;
  return false;
}

bool anyCabled(const Device& d) {
  for (size_t i = 0; i < d.ports.size(); ++i)
    if (linkAt(d, i)) return true;
  return false;
}

bool hasDefaultRoute(const Device& d) {
  if (!d.cfg.routes) return false;
  for (auto& r : *d.cfg.routes)
    if (r.net && *r.net == 0 && r.len == 0) return true;
  return false;
}

// True when the diagnosis stops here.
bool endsEarly(const Device& d, Out& out) {
  // May append a warning before returning true; the caller keeps whatever is in out at that point.
  const DeviceType& t = d.typ();
  if (t.sat == "orbit" || t.sat == "gs") return true;
  // A terminal that does have a satellite link goes on to the ordinary checks.
  if (t.sat == "term" && !satLinked(d)) return true;
  if (t.gw == "home") {
    const InterfaceConfig* wan = d.cfg.ifs.find("wan");
    // The branches exclude each other, so the most basic problem is the one reported: no line,
    // then no address, then no default route.
    if (!linkOf(d, "wan")) out.push_back("presa WAN senza collegamento: manca la linea verso l'operatore");
    // A dynamic WAN address comes from the operator's side, which is not
    // simulated yet: only a fixed one can be judged.
    else if (d.cfg.acc && !d.cfg.acc->dyn) {
      if (!wan || !wan->ip)
        out.push_back("WAN senza indirizzo: inserisci quello assegnato dall'operatore (scheda Configurazione)");
      else if (!hasDefaultRoute(d))
        out.push_back("manca il gateway dell'operatore: senza rotta predefinita non si esce su Internet");
    }
    return true;
  }
  // Connected objects and cameras have checks of their own still to come;
  // an object with no cable (its radio is not judged yet) and an analogue
  // camera end here.
  if (!t.acam.empty()) return true;
  if (!t.iot.empty() && !anyCabled(d)) return true;
  return false;
}

void addresses(const Device& d, const AddrOwners& owners, Out& out) {
  for (auto& [name, ic] : d.cfg.ifs) {
    // A shut interface is not reported as a duplicate on this device.
    if (!ic.ip || !ic.up) continue;
    auto it = owners.by.find(*ic.ip);
    if (it == owners.by.end()) continue;
    std::vector<std::string> dup;
    // The index also holds this device, so its own id is skipped. With holders 3 and 7, diagnosing
    // 3 names only 7; an address repeated within one device gives no warning.
    for (int id : it->second)
      if (id != d.id)
        if (Device* o = dev(id)) dup.push_back(o->cfg.hostname);
    if (dup.empty()) continue;
    out.push_back(fmt::format("{}: l'indirizzo {} è usato anche da {}", name, I(ic.ip), fmt::join(dup, ", ")));
  }
}

int allowedCount(const InterfaceConfig& c) {
  if (!c.allowed) return 0;
  // "All" counts as 4094 whatever the id list holds.
  return c.allowed->all ? 4094 : int(c.allowed->ids.size());
}

bool trunkLike(const InterfaceConfig& c) {
  // Fewer untagged than allowed VLANs means some travel tagged, hence a trunk: one untagged out of
  // three allowed gives 1 < 3. Otherwise isTrunk() decides, also when no allowed list is set,
  // since the count is then 0.
  if (c.untag && int(c.untag->size()) < allowedCount(c)) return true;
  return c.isTrunk();
}

// The native VLAN of a trunk as the switch uses it: 1 when unset, none for 0.
int nativeOf(const InterfaceConfig& c) { return c.pvid.value_or(1); }

std::string vlanOrNone(const InterfaceConfig& c) {
  int v = nativeOf(c);
  return v ? std::to_string(v) : "assente";
}

bool hasSubifs(const Device& d, const std::string& port) {
  for (auto& [name, ic] : d.cfg.ifs)
    if (ic.parent && *ic.parent == port) return true;
  return false;
}

// The VLAN checks of one cabled port of a managed switch.
void switchPort(const Device& d, const std::string& p, const InterfaceConfig& c, Out& out) {
  // Applies to plain access ports only, with VLAN 1 assumed when none is set. An undefined VLAN
  // ends the checks, so the neighbour is not compared as well.
  if (!c.untag && !c.isTrunk() && !vlanExists(d, c.pvid.value_or(1))) {
    out.push_back(fmt::format("{}: la VLAN {} non è definita su questo switch", p, c.pvid.value_or(1)));
    return;
  }
  // The comparison needs a powered managed switch at the other end with a record for its port;
  // otherwise nothing is said.
  auto pe = peerOf(d, p);
  if (!pe || !powered(*pe->dev) || !isManagedSwitch(pe->dev->typ())) return;
  const InterfaceConfig* pc = pe->dev->cfg.ifs.find(pe->port);
  if (!pc) return;
  // The modes are compared first, because VLAN numbers are comparable only between ports of the
  // same mode. At most one sentence results: access 10 against access 20 reports the VLANs, access
  // against trunk only the modes.
  bool a = trunkLike(c), b = trunkLike(*pc);
  const std::string& other = pe->dev->cfg.hostname;
  if (a != b)
    out.push_back(fmt::format("{}: qui la porta è {}, su {} è {}", p, a ? "trunk" : "access", other, b ? "trunk" : "access"));
  else if (!a && c.pvid.value_or(1) != pc->pvid.value_or(1))
    out.push_back(fmt::format("{}: VLAN {} da questo lato, VLAN {} su {}", p, c.pvid.value_or(1), pc->pvid.value_or(1), other));
  else if (a && nativeOf(c) != nativeOf(*pc))
    out.push_back(fmt::format("{}: VLAN nativa {} qui, {} su {}", p, vlanOrNone(c), vlanOrNone(*pc), other));
}

void ports(const Device& d, Out& out) {
  bool sw = isManagedSwitch(d.typ());
  for (size_t i = 0; i < d.ports.size(); ++i) {
    if (!linkAt(d, i)) continue;
    const std::string& p = d.ports[i];
    const InterfaceConfig* c = d.cfg.ifs.find(p);
    if (!c) continue;
    // A shut port gets this one sentence; its VLAN and address are not looked at.
    if (!c->up) {
      out.push_back(p + ": c'è un cavo collegato ma la porta è spenta");
      continue;
    }
    // Managed switch ports get VLAN checks only and never reach the address comparison below.
    if (sw) {
      switchPort(d, p, *c, out);
      continue;
    }
    // A router port may lack an address when subinterfaces use it as parent or when it is a bridge
    // member.
    if (d.kind == "router" && !c->ip && !hasSubifs(d, p) && !(d.brg && isBrPort(d, p))) out.push_back(p + ": collegata ma senza indirizzo IP");
    if (!c->ip) continue;
    auto pe = peerOf(d, p);
    if (!pe || pe->dev->kind == "switch" || !powered(*pe->dev)) continue;
    const InterfaceConfig* pc = pe->dev->cfg.ifs.find(pe->port);
    if (!pc || !pc->ip) continue;
    if (c->plen() != pc->plen() || netOf(*c->ip, c->plen()) != netOf(*pc->ip, c->plen()))
      out.push_back(fmt::format("{}: {} non è nella stessa rete di {} ({})", p, cidr(*c->ip, c->plen()),
                                pe->dev->cfg.hostname, cidr(*pc->ip, pc->plen())));
  }
}

void routers(const Device& d, Out& out) {
  if (d.kind != "router") return;
  if (d.cfg.routes) {
    std::vector<RouteEntry> table;
    bool built = false;
    for (auto& r : *d.cfg.routes) {
      if (!r.net || !r.gw) continue;
      // The routing table is computed at most once, and only if some static route has both a
      // network and a gateway.
      if (!built) table = routes(d), built = true;
      int len = std::clamp(r.len, 0, 32);
      uint32_t net = netOf(*r.net, len);
      // A configured route counts as active only if the computed table holds a static entry with
      // the same network, length and gateway.
      bool active = std::any_of(table.begin(), table.end(), [&](const RouteEntry& e) {
        return e.type == "S" && e.net == net && e.len == len && e.gw == r.gw;
      });
      if (!active)
        out.push_back(fmt::format("route verso {}: il gateway {} non è raggiungibile", cidr(*r.net, r.len), I(r.gw)));
    }
  }
  for (auto& [name, ic] : d.cfg.ifs) {
    if (!ic.up) continue;
    // ic.up is the configured setting, while ifUp tells whether the tunnel actually works.
    if (ic.tun && !ifUp(d, name)) out.push_back(name + ": tunnel non attivo, controlla sorgente e destinazione");
    if (ic.parent && !ic.vid) out.push_back(name + ": sottointerfaccia senza VLAN");
  }
}

bool eth0Cabled(const Device& d) {
  // With d.l2 set, a cable in any port will do, not just in eth0.
  if (d.l2) return anyCabled(d);
  return linkOf(d, "eth0") != nullptr;
}

// The services of a server that need an address.
bool servicesOn(const Device& d) {
  const DeviceConfig& c = d.cfg;
  return (c.dhcpd && c.dhcpd->on) || (c.httpd && c.httpd->on) || (c.dnsd && c.dnsd->on) || (c.maild && c.maild->on);
}

// An interface named "radio" is left out even when its radio field is set.
bool stationRadio(const std::string& name, const InterfaceConfig& ic) { return ic.radio && name != "radio"; }

// The station radios (wlan0, cell0). Warnings that only matter when the host
// has no other way out go to `soft`.
void stationRadios(const Device& d, Out& out, Out& soft) {
  for (auto& [name, ic] : d.cfg.ifs) {
    if (!stationRadio(name, ic) || !radioOn(d, name)) continue;
    bool wifi = *ic.radio == "wifi";
    // value_or yields a temporary; binding it to a const reference keeps it alive for the whole
    // loop body.
    const std::string& want = wifi ? ic.ssid.value_or("") : ic.op.value_or("");
    if (want.empty()) continue;
    // Once attached, only a missing address is worth reporting. A DHCP client that has not failed
    // stays silent.
    if (assocOf(d, name)) {
      if (ic.ip) continue;
      if (!wifi) out.push_back("rete mobile: l'antenna non ha indirizzi da assegnare");
      else if (!ic.dhcp.value_or(false)) out.push_back("WiFi: collegato ma senza indirizzo IP");
      else if (const DhState* st = dhOf(d, name); st && st->state == "fail")
        out.push_back("WiFi: collegato ma nessun server DHCP ha risposto");
      continue;
    }
    // m points into scan, so scan must stay in scope as long as m is used. The first match wins.
    auto scan = radioSee(d, name);
    const ScanEntry* m = nullptr;
    for (auto& e : scan)
      if (e.match) {
        m = &e;
        break;
      }
    // About to attach, or an 802.1X exchange still under way.
    if (m && (m->why.empty() || m->why == kEapPending)) continue;
    // A matching network that refuses the station is a definite problem and goes to out. One out
    // of range goes to soft, which hosts() drops if the device is connected another way.
    if (wifi) {
      if (m) out.push_back(fmt::format("WiFi: {} per la rete «{}»", m->why, want));
      else soft.push_back(fmt::format("WiFi: la rete «{}» non è nel raggio", want));
    } else {
      if (m) out.push_back(fmt::format("rete mobile: {} (antenna {})", m->why, m->ap->cfg.hostname));
      else soft.push_back(fmt::format("rete mobile: nessuna antenna di {} nel raggio", want));
    }
  }
}

bool connected(const Device& d) {
  // An address alone is not enough: the wired interface must be up, or the radio attached and up.
  if (const InterfaceConfig* e = d.cfg.ifs.find("eth0"); e && e->ip && ifUp(d, "eth0")) return true;
  for (auto& [name, ic] : d.cfg.ifs)
    if (stationRadio(name, ic) && ic.ip && assocOf(d, name) && radioUp(d, name)) return true;
  return false;
}

void hosts(const Device& d, Out& out) {
  if (d.kind != "host") return;
  const InterfaceConfig* e = d.cfg.ifs.find("eth0");
  // An absent, shut or uncabled eth0 gives no sentence here.
  if (e && d.hasPort("eth0") && e->up && eth0Cabled(d)) {
    if (!e->ip) {
      // Without DHCP the missing address is itself the fault; with it, only a failed or released
      // lease is reported, and a null or other state says nothing.
      const DhState* st = d.dh.get();
      if (!d.cfg.dhcp.value_or(false)) out.push_back("eth0: cavo collegato ma nessun indirizzo IP");
      else if (st && st->state == "fail") out.push_back("eth0: nessun server DHCP ha risposto");
      else if (st && st->state == "rel")
        out.push_back("eth0: indirizzo rilasciato (ipconfig /release): ipconfig /renew per chiederne uno nuovo");
    } else if (d.cfg.gw && netOf(*d.cfg.gw, e->plen()) != netOf(*e->ip, e->plen())) {
      out.push_back(fmt::format("eth0: il gateway {} non è nella rete {}", I(d.cfg.gw), cidr(netOf(*e->ip, e->plen()), e->plen())));
    }
  }
  if (d.typ().server) {
    bool addr = e && e->ip;
    if (servicesOn(d) && !addr) out.push_back("servizi attivi ma il server non ha un indirizzo IP");
    // addr implies that e is not null, so it must be tested before e is used. Only the first
    // address of the range is compared.
    if (addr && d.cfg.dhcpd && d.cfg.dhcpd->on && d.cfg.dhcpd->start &&
        netOf(*d.cfg.dhcpd->start, e->plen()) != netOf(*e->ip, e->plen()))
      out.push_back("DHCP: gli indirizzi da distribuire non sono nella rete del server");
  }
  // Held apart until connected() has decided whether these warnings matter.
  Out soft;
  stationRadios(d, out, soft);
  if (connected(d)) return;
  out.insert(out.end(), soft.begin(), soft.end());
  // The catch-all appears only when no earlier check, cables and addresses included, has said
  // anything. Moving hosts() within diagnose() would change when it shows.
  if (d.typ().mobile && !d.cfg.airplane.value_or(false) && out.empty())
    out.push_back("nessuna connessione: configura il WiFi o la rete dati mobile");
}

// A list or interface name as text: numbered lists may be stored as numbers.
std::optional<std::string> nameOf(const Json& j) {
  // The number 10 and the string "10" give the same text, so a binding finds its list whichever
  // way each was stored. Fractions, null and other types give nullopt.
  if (j.is_string()) return j.get<std::string>();
  if (j.is_number_integer()) return std::to_string(j.get<long long>());
  return std::nullopt;
}

void firewall(const Device& d, Out& out) {
  if (!d.typ().fw || !d.cfg.fw) return;
  const FwCfg& f = *d.cfg.fw;
  if (f.strict.value_or(false) && !f.disabled.value_or(false)) {
    // is_object comes first because value() throws on anything else. A rule counts unless its
    // "off" is exactly true, and one allow rule suffices whatever traffic it matches.
    bool allows = std::any_of(f.rules.begin(), f.rules.end(), [](const Json& r) {
      return r.is_object() && r.value("act", Json()) == Json("allow") && r.value("off", Json(false)) != Json(true);
    });
    if (!allows)
      out.push_back("nessuna regola che consente: questo firewall blocca tutto il traffico tra zone diverse (rifiuto "
                    "implicito)");
  }
  bool dmz = false, wan = false, lan = false;
  if (f.zones.is_object())
    for (auto& [ifn, z] : f.zones.items()) {
      // Zones assigned to interfaces the device does not have are ignored.
      if (!d.cfg.ifs.has(ifn) || !z.is_string()) continue;
      dmz |= z == "dmz", wan |= z == "wan", lan |= z == "lan";
    }
  if (dmz && !wan) out.push_back("DMZ definita ma nessuna interfaccia è segnata come esterna");
  if (dmz && !lan) out.push_back("DMZ definita ma nessuna interfaccia è segnata come interna");
}

void aclBindings(const Device& d, Out& out) {
  if (!d.cfg.acl || !d.cfg.acl->bind.is_object() || d.cfg.acl->bind.empty()) return;
  const AclCfg& a = *d.cfg.acl;
  auto defined = [&](const std::string& nm) {
    // Without a proper array no list is defined, so the named bindings are reported.
    if (!a.lists.is_array()) return false;
    return std::any_of(a.lists.begin(), a.lists.end(), [&](const Json& l) {
      return l.is_object() && l.contains("name") && nameOf(l["name"]) == nm;
    });
  };
  for (auto& [k, b] : a.bind.items()) {
    if (!d.cfg.ifs.has(k) || !b.is_object()) continue;
    std::optional<std::string> prev;
    // prev keeps the same undefined list from being reported twice: 101 bound both in and out
    // gives one sentence, while two different names give two.
    for (const char* dir : {"in", "out"}) {
      auto it = b.find(dir);
      if (it == b.end()) continue;
      auto nm = nameOf(*it);
      if (!nm || nm->empty() || nm == prev || defined(*nm)) continue;
      out.push_back(fmt::format("ACL {} applicata a {} ma non definita: passa tutto", *nm, k));
      prev = nm;
    }
  }
}

void svis(const Device& d, Out& out) {
  if (!isManagedSwitch(d.typ())) return;
  for (auto& [name, ic] : d.cfg.ifs) {
    if (!ic.svi) continue;
    // A missing VLAN is reported alone, since it could have no active port anyway.
    if (!vlanExists(d, *ic.svi))
      out.push_back(fmt::format("{}: la VLAN {} non esiste sullo switch", name, *ic.svi));
    else if (ic.ip && ic.up && !sviUp(d, ic))
      out.push_back(fmt::format("{}: nessuna porta attiva nella VLAN {}", name, *ic.svi));
  }
}

void nat(const Device& d, Out& out) {
  if (d.kind != "router" || !d.cfg.nat) return;
  const NatCfg& n = *d.cfg.nat;
  // An outside interface that does not exist is reported like one without an address.
  for (auto& o : n.out)
    if (const InterfaceConfig* ic = d.cfg.ifs.find(o); !ic || !ic->ip)
      out.push_back(fmt::format("NAT: l'interfaccia esterna {} non ha un indirizzo IP", o));
  if (n.out.empty() && n.fwd.is_array() && !n.fwd.empty())
    out.push_back("NAT: ci sono inoltri di porte ma nessuna interfaccia esterna");
}

void filtering(const Device& d, Out& out) {
  firewall(d, out);
  aclBindings(d, out);
  svis(d, out);
  nat(d, out);
}

// Counts characters, not bytes: pass phrases may hold accented letters.
size_t chars(const std::string& s) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 and they are
  // not counted. For "è", bytes C3 A8, only C3 counts.
  return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool heldBack(const Device& d) {
  // An entry whose flag is false is a port that is not held.
  for (auto& [port, on] : d.blocked.get())
    if (on) return true;
  return false;
}

// Hubs held back from a loop, access points and antennas. The specialised
// devices add their warnings here as their units arrive.
void others(const Device& d, Out& out) {
  const DeviceType& t = d.typ();
  if (t.hub && heldBack(d))
    out.push_back("anello tra hub: un hub vero non lo impedirebbe e la rete andrebbe in tempesta di broadcast; il "
                  "simulatore tiene ferma una porta");
  if (wifiTx(d)) {
    const WifiCfg& w = *d.cfg.wifi;
    // "perché1" takes 8 bytes but is 7 characters, so it is refused. Other security modes are not
    // measured.
    if ((w.sec == "wpa" || w.sec == "wpa2") && chars(w.pass) < 8) out.push_back("la password WPA2 deve avere almeno 8 caratteri");
    if (t.gw != "home" && d.hasPort("eth0") && !linkOf(d, "eth0")) out.push_back("nessun cavo verso la rete cablata");
  }
  if (t.radio == "cell" && d.cfg.cell) {
    const CellCfg& c = *d.cfg.cell;
    // The gateway can be judged only against a start address, masked with the same length.
    if (!c.start) out.push_back("nessun indirizzo da assegnare ai terminali");
    else if (c.gw && netOf(*c.gw, c.len) != netOf(*c.start, c.len))
      out.push_back("il gateway non è nella rete degli indirizzi assegnati");
    if (d.hasPort("eth0") && !linkOf(d, "eth0")) out.push_back("nessun cavo verso la rete dell'operatore");
  }
}

}  // namespace

AddrOwners addrOwners() {
  AddrOwners o;
  for (auto& d : W.devs) {
    if (!powered(*d)) continue;
    for (auto& [name, ic] : d->cfg.ifs) {
      if (!ic.ip) continue;
      auto& v = o.by[*ic.ip];
      // All interfaces of a device are visited in a row, so comparing with the last id is enough
      // to list it once per address.
      if (v.empty() || v.back() != d->id) v.push_back(d->id);
    }
  }
  return o;
}

std::vector<std::string> diagnose(const Device& d, const AddrOwners& owners) {
  Out out;
  if (!powered(d)) return out;
  wirelessAuth(d, out);
  cables(d, out);
  // The two checks above run for every powered device; those below only for types that endsEarly
  // lets through.
  if (endsEarly(d, out)) return out;
  addresses(d, owners, out);
  ports(d, out);
  routers(d, out);
  hosts(d, out);
  filtering(d, out);
  others(d, out);
  // lampOf takes a non-empty list as a warning, so a blank sentence must not remain.
  std::erase_if(out, [](const std::string& s) { return s.empty(); });
  return out;
}

std::vector<std::string> diagnose(const Device& d) {
  // Tested here too, so that no index over all devices is built for one that is off.
  if (!powered(d)) return {};
  return diagnose(d, addrOwners());
}

Lamp lampOf(const Device& d, const AddrOwners& owners) {
  Lamp l;
  // The fault flag is read before power, so a faulty device shows "fault" even when off. Neither
  // state runs the diagnosis, and diag stays empty.
  if (d.cfg.fault.value_or(false)) return Lamp{"fault", "Guasto: il dispositivo è bloccato", {}};
  if (!powered(d)) return Lamp{"off", "Spento", {}};
  l.diag = diagnose(d, owners);
  if (l.diag.empty()) {
    l.state = "ok";
    l.tip = "Acceso, nessun avviso";
  } else {
    l.state = "warn";
    l.tip = fmt::format("Avvisi: {}", fmt::join(l.diag, " · "));
  }
  return l;
}

}  // namespace velicora::engine
