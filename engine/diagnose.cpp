#include "engine/diagnose.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/dhcp.hpp"
#include "engine/ipv4.hpp"
#include "engine/physical.hpp"
#include "engine/switching.hpp"

namespace velicora::engine {

namespace {

using Out = std::vector<std::string>;

std::string cidr(uint32_t ip, int len) { return I(ip) + "/" + std::to_string(len); }

// ---- the groups, in check order ----
// Each group is one function; a group whose unit is still missing is empty
// rather than guessing, so it never warns wrongly.

// WiFi security, WPA2 Enterprise management address and the RADIUS service:
// they read the radio and authentication unit, which is not here yet.
void wirelessAuth(const Device&, Out&) {}

void cables(const Device& d, Out& out) {
  if (!W.opts.cable) return;
  for (size_t i = 0; i < d.ports.size(); ++i) {
    Link* l = linkAt(d, i);
    if (!l) continue;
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
  const DeviceType& t = d.typ();
  if (t.sat == "orbit" || t.sat == "gs") return true;
  if (t.sat == "term" && !satLinked(d)) return true;
  if (t.gw == "home") {
    const InterfaceConfig* wan = d.cfg.ifs.find("wan");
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
    if (!ic.ip || !ic.up) continue;
    auto it = owners.by.find(*ic.ip);
    if (it == owners.by.end()) continue;
    std::vector<std::string> dup;
    for (int id : it->second)
      if (id != d.id)
        if (Device* o = dev(id)) dup.push_back(o->cfg.hostname);
    if (dup.empty()) continue;
    out.push_back(fmt::format("{}: l'indirizzo {} è usato anche da {}", name, I(ic.ip), fmt::join(dup, ", ")));
  }
}

int allowedCount(const InterfaceConfig& c) {
  if (!c.allowed) return 0;
  return c.allowed->all ? 4094 : int(c.allowed->ids.size());
}

bool trunkLike(const InterfaceConfig& c) {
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
  if (!c.untag && !c.isTrunk() && !vlanExists(d, c.pvid.value_or(1))) {
    out.push_back(fmt::format("{}: la VLAN {} non è definita su questo switch", p, c.pvid.value_or(1)));
    return;
  }
  auto pe = peerOf(d, p);
  if (!pe || !powered(*pe->dev) || !isManagedSwitch(pe->dev->typ())) return;
  const InterfaceConfig* pc = pe->dev->cfg.ifs.find(pe->port);
  if (!pc) return;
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
    if (!c->up) {
      out.push_back(p + ": c'è un cavo collegato ma la porta è spenta");
      continue;
    }
    if (sw) {
      switchPort(d, p, *c, out);
      continue;
    }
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
      if (!built) table = routes(d), built = true;
      int len = std::clamp(r.len, 0, 32);
      uint32_t net = netOf(*r.net, len);
      bool active = std::any_of(table.begin(), table.end(), [&](const RouteEntry& e) {
        return e.type == "S" && e.net == net && e.len == len && e.gw == r.gw;
      });
      if (!active)
        out.push_back(fmt::format("route verso {}: il gateway {} non è raggiungibile", cidr(*r.net, r.len), I(r.gw)));
    }
  }
  for (auto& [name, ic] : d.cfg.ifs) {
    if (!ic.up) continue;
    if (ic.tun && !ifUp(d, name)) out.push_back(name + ": tunnel non attivo, controlla sorgente e destinazione");
    if (ic.parent && !ic.vid) out.push_back(name + ": sottointerfaccia senza VLAN");
  }
}

bool eth0Cabled(const Device& d) {
  if (d.l2) return anyCabled(d);
  return linkOf(d, "eth0") != nullptr;
}

// The services of a server that need an address. Web, DNS and mail join
// here with the services unit.
bool servicesOn(const Device& d) { return d.cfg.dhcpd && d.cfg.dhcpd->on; }

void hosts(const Device& d, Out& out) {
  if (d.kind != "host") return;
  const InterfaceConfig* e = d.cfg.ifs.find("eth0");
  if (e && d.hasPort("eth0") && e->up && eth0Cabled(d)) {
    if (!e->ip) {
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
    if (addr && d.cfg.dhcpd && d.cfg.dhcpd->on && d.cfg.dhcpd->start &&
        netOf(*d.cfg.dhcpd->start, e->plen()) != netOf(*e->ip, e->plen()))
      out.push_back("DHCP: gli indirizzi da distribuire non sono nella rete del server");
  }
  // Radio interfaces and the "no connection" check of phones and tablets
  // read the wireless unit: they join here with it.
}

// Firewall zones, access-list bindings and address translation wait for
// the filtering unit; the routed VLAN interfaces of switches are judged now.
void filtering(const Device& d, Out& out) {
  if (!isManagedSwitch(d.typ())) return;
  for (auto& [name, ic] : d.cfg.ifs) {
    if (!ic.svi) continue;
    if (!vlanExists(d, *ic.svi))
      out.push_back(fmt::format("{}: la VLAN {} non esiste sullo switch", name, *ic.svi));
    else if (ic.ip && ic.up && !sviUp(d, ic))
      out.push_back(fmt::format("{}: nessuna porta attiva nella VLAN {}", name, *ic.svi));
  }
}

// Hub loops, access points, antennas and the specialised devices add their
// warnings here as their units arrive.
void others(const Device&, Out&) {}

}  // namespace

AddrOwners addrOwners() {
  AddrOwners o;
  for (auto& d : W.devs) {
    if (!powered(*d)) continue;
    for (auto& [name, ic] : d->cfg.ifs) {
      if (!ic.ip) continue;
      auto& v = o.by[*ic.ip];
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
  if (endsEarly(d, out)) return out;
  addresses(d, owners, out);
  ports(d, out);
  routers(d, out);
  hosts(d, out);
  filtering(d, out);
  others(d, out);
  std::erase_if(out, [](const std::string& s) { return s.empty(); });
  return out;
}

std::vector<std::string> diagnose(const Device& d) {
  if (!powered(d)) return {};
  return diagnose(d, addrOwners());
}

Lamp lampOf(const Device& d, const AddrOwners& owners) {
  Lamp l;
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
