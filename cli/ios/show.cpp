// Cisco IOS: the show commands and the running configuration.
#include <algorithm>

#include "cli/ios/ios.hpp"
#include "engine/ipv4.hpp"
#include "engine/physical.hpp"
#include "engine/routing.hpp"

namespace velicora::cli::ios {

using namespace engine;
using Caps = std::vector<std::string>;

namespace {

// Turns a prefix length into a dotted netmask, so 24 becomes 255.255.255.0. The running
// configuration uses it for addresses, static routes and DHCP networks.
std::string maskOf(int len) { return I(len2mask(len)); }
// The complement of the mask, since OSPF network statements take wildcard bits: 24 becomes
// 0.0.0.255.
std::string wildOf(int len) { return I(~len2mask(len)); }

// Leaves out subinterfaces, tunnels and VLAN interfaces, so that version counts just the ports
// that exist in hardware.
bool isPhysical(const InterfaceConfig& ic) { return !ic.parent && !ic.tun && !ic.svi; }

// Prints the lines of runningConfig() one by one. In user mode it returns false and prints
// nothing, because the configuration belongs to the privileged modes.
bool running(Ctx& c, const Caps&) {
  if (c.s.mode == Mode::user) return false;
  for (auto& l : runningConfig(c.d)) c.t.print(l);
  return true;
}

// `ip` exactly, then at least two letters of `dhcp`.
bool dhcpWords(const Ctx& c) { return c.words.size() == 3 && c.words[0] == "ip" && c.words[1].size() >= 2; }

bool binding(Ctx& c, const Caps&) {
  if (!dhcpWords(c)) return false;
  c.t.print("IP address       Client-ID/Hardware address    Lease expiration        Type");
  // The lease time and the type are fixed text. What varies per row is the address and the
  // hardware address.
  for (auto& [mac, ip] : c.d.leases) c.t.print(pad(I(ip), 17) + pad(mac.str(), 30) + pad("1 day", 24) + "Automatic");
  return true;
}

bool pools(Ctx& c, const Caps&) {
  if (!dhcpWords(c)) return false;
  // Null when the device has no DHCP configuration at all. Both the test for pools and the final
  // service line rely on that.
  auto* s = c.d.cfg.dhcps ? &*c.d.cfg.dhcps : nullptr;
  if (!s || s->pools.empty()) {
    c.t.print("% Nessun gruppo di indirizzi definito (ip dhcp pool <nome>)");
  } else {
    for (auto& p : s->pools) {
      // A missing length counts as 0, and a pool without a network or with length 0 is shown as
      // not set, with zero totals.
      int len = p.len.value_or(0);
      bool net = p.net && len > 0;
      long long leased = 0;
      if (net)
        for (auto& [mac, ip] : c.d.leases) leased += netOf(ip, len) == netOf(*p.net, len);
      c.t.print("Pool " + p.name.value_or("") + " :");
      c.t.print(" Network              : " + (net ? I(*p.net) + " " + maskOf(len) : "non impostata"));
      c.t.print(" Default router       : " + (p.gw ? I(*p.gw) : "(interfaccia che riceve la richiesta)"));
      c.t.print(" DNS server           : " + (p.dns ? I(*p.dns) : "-"));
      // The size of the block less its network and broadcast addresses: a /24 gives 256 - 2 = 254.
      // Excluded addresses are not subtracted.
      c.t.print(" Total addresses      : " + std::to_string(net ? (1LL << (32 - len)) - 2 : 0));
      c.t.print(" Leased addresses     : " + std::to_string(leased));
      c.t.print();
    }
  }
  // Stands outside the pool branches, so a stopped service is reported whether or not pools exist.
  if (s && !s->on) c.t.print("Servizio DHCP spento (no service dhcp)");
  return true;
}

bool brief(Ctx& c, const Caps&) {
  c.t.print("Interface              IP-Address      OK? Method Status                Protocol");
  for (auto& [name, ic] : c.d.cfg.ifs) {
    // An administrative shutdown is tested first and hides the state of the link. The Protocol
    // column is worked out separately by ifUp().
    std::string status = !ic.up ? "administratively down" : linkUp(c.d, name) ? "up" : "down";
    // Method follows from the address alone: manual when there is one, unset when there is none.
    c.t.print(pad(name, 23) + pad(ic.ip ? I(*ic.ip) : "unassigned", 16) + "YES " + pad(ic.ip ? "manual" : "unset", 7) +
              pad(status, 22) + (ifUp(c.d, name) ? "up" : "down"));
  }
  return true;
}

bool route(Ctx& c, const Caps&) {
  auto rs = routes(c.d);
  c.t.print("Codes: C - connected, S - static, R - RIP, O - OSPF, * - candidate default");
  c.t.print();
  // The default route is the one with length 0. The search runs before the sort, so among several
  // defaults it picks the first in the order routes() gave.
  auto def = std::find_if(rs.begin(), rs.end(), [](auto& r) { return r.len == 0; });
  // A default route that has no gateway is treated like no default route here.
  if (def != rs.end() && def->gw) c.t.print("Gateway of last resort is " + I(*def->gw) + " to network 0.0.0.0");
  else c.t.print("Gateway of last resort is not set");
  c.t.print();
  std::stable_sort(rs.begin(), rs.end(), [](auto& a, auto& b) { return std::pair{a.net, a.len} < std::pair{b.net, b.len}; });
  for (auto& r : rs) {
    auto cidr = I(r.net) + "/" + std::to_string(r.len);
    std::string star = r.len == 0 ? "*" : " ";
    // Connected routes name only the interface, and static ones always show [1/0]. For the rest,
    // distance is 110 for type O and 120 otherwise, with a missing metric shown as 0: an O route
    // of metric 20 reads [110/20].
    if (r.type == "C") c.t.print("C    " + cidr + " is directly connected, " + r.ifn);
    else if (r.type == "S") c.t.print("S" + star + "   " + cidr + " [1/0] via " + I(r.gw));
    else
      c.t.print(r.type + star + "   " + cidr + " [" + (r.type == "O" ? "110" : "120") + "/" +
                std::to_string(r.metric.value_or(0)) + "] via " + I(r.gw) + ", " + r.ifn);
  }
  return true;
}

bool arp(Ctx& c, const Caps&) {
  c.t.print("Protocol  Address          Age (min)  Hardware Addr   Type   Interface");
  // Both loops below print through this helper, so own and learned entries share the same columns.
  auto row = [&](uint32_t ip, const char* age, const Mac& mac, const std::string& ifn) {
    c.t.print("Internet  " + pad(I(ip), 17) + lpad(age, 9) + "  " + macFmt(mac, ".") + "  ARPA   " + ifn);
  };
  // The device's own addresses come first, with a dash for age as IOS does. Tunnels are skipped,
  // and so is an interface for which ifMac() finds no address.
  for (auto& [name, ic] : c.d.cfg.ifs)
    if (ic.ip && !ic.tun)
      if (auto mac = ifMac(c.d, name)) row(*ic.ip, "-", *mac, name);
  // Learned entries follow, with the age fixed at 0.
  for (auto& [ip, e] : c.d.arp) row(ip, "0", e.mac, e.ifn);
  return true;
}

bool version(Ctx& c, const Caps&) {
  long long n = std::count_if(c.d.cfg.ifs.begin(), c.d.cfg.ifs.end(), [](auto& kv) { return isPhysical(kv.second); });
  c.t.print("Velicora IOS-style software (simulato), " + std::string(c.sw() ? "switch L2" : "router") + " " +
            c.d.cfg.hostname);
  c.t.print(std::to_string(n) + " interfacce Ethernet");
  return true;
}

std::string cidr(uint32_t net, int len) { return I(net) + "/" + std::to_string(len); }

// The connected network of an interface that takes part in a protocol.
std::string ifCidr(const Device& d, const std::string& name) {
  // Dereferences the lookup and the address without a test, so the name must be a configured
  // interface that has an address. The callers here pass names that come from protoIfs().
  auto& ic = *d.cfg.ifs.find(name);
  return cidr(netOf(*ic.ip, ic.plen()), ic.plen());
}

bool ospfNbr(Ctx& c, const Caps&) {
  // Returning false on other devices leaves the command unhandled, before any header is printed.
  if (!c.router()) return false;
  c.t.print("Neighbor ID     Pri   State           Dead Time   Address         Interface");
  for (auto& n : ospfNbrs(c.d)) {
    // The timer shows seconds in two digits, so 7 becomes 00:00:07.
    auto dead = std::to_string(n.dead);
    if (dead.size() < 2) dead = "0" + dead;
    // Priority 1 and the dash in the role position are fixed text; only FULL or INIT depends on
    // the neighbour.
    c.t.print(pad(I(n.rid), 16) + lpad("1", 3) + "   " + pad(n.full ? "FULL/  -" : "INIT/  -", 16) +
              pad("00:00:" + dead, 12) + pad(I(n.ip), 16) + n.ifn);
  }
  return true;
}

bool ripDb(Ctx& c, const Caps&) {
  if (!c.router()) return false;
  // Networks of the local RIP interfaces come first, then the learned ones with metric and next
  // hop.
  for (auto& name : protoIfs(c.d, "rip")) c.t.print(ifCidr(c.d, name) + "    directly connected, " + name);
  for (auto& [k, r] : c.d.rip) {
    c.t.print(cidr(r.net, r.len));
    c.t.print("    [" + std::to_string(r.metric) + "] via " + I(r.gw) + ", " + r.ifn);
  }
  return true;
}

bool protocols(Ctx& c, const Caps&) {
  if (!c.router()) return false;
  auto& cfg = c.d.cfg;
  // Set by the block helper through its reference capture. It stays false when neither protocol is
  // enabled, which selects the closing message.
  bool any = false;
  // Prints one protocol's section. The first argument is the key protoIfs() uses to list the
  // interfaces taking part, and the other two are ready-made lines.
  auto block = [&](std::string_view p, const std::string& head, const std::string& second) {
    c.t.print(head);
    c.t.print(second);
    c.t.print("  Routing for Networks:");
    for (auto& name : protoIfs(c.d, p)) c.t.print("    " + ifCidr(c.d, name) + " (" + name + ")");
    c.t.print();
    any = true;
  };
  // A configuration that is present but switched off is skipped, the same test that
  // runningConfig() makes.
  if (cfg.ospf && cfg.ospf->on) block("ospf", "Routing Protocol is \"ospf 1\"", "  Router ID " + I(ridOf(c.d)));
  if (cfg.rip && cfg.rip->on)
    block("rip", "Routing Protocol is \"rip\"", "  Sending updates every 30 seconds (8 nel simulatore)");
  if (!any) {
    c.t.print("*** IP Routing is NSF aware ***");
    c.t.print("(nessun protocollo di routing dinamico attivo)");
  }
  return true;
}

// Ties each command pattern to its handler and to a full spelling of the command. Some handlers
// serve two spellings, such as vlan and vlan brief. The handlers defined here check mode, device
// kind or word count themselves where it matters and return false to decline.
const IosRow kShowRows[] = {
    {~0u, "running-config", running, "show running-config"},
    {~0u, "ip dhcp binding", binding, "show ip dhcp binding"},
    {~0u, "ip dhcp pool", pools, "show ip dhcp pool"},
    {~0u, "ip nat translations", showNatTr, "show ip nat translations"},
    {~0u, "ip nat statistics", showNatStat, "show ip nat statistics"},
    {~0u, "<*>", showCrypto, "show crypto map"},
    {~0u, "access-lists", showAcl, "show access-lists"},
    {~0u, "ip access-lists", showAcl, "show access-lists"},
    {~0u, "ip interface brief", brief, "ip interface brief"},
    {~0u, "ip route", route, "ip route"},
    {~0u, "arp", arp, "arp"},
    {~0u, "ip arp", arp, "arp"},
    {~0u, "version", version, "version"},
    {~0u, "ip ospf neighbor", ospfNbr, "show ip ospf neighbor"},
    {~0u, "ip rip database", ripDb, "show ip rip database"},
    {~0u, "ip protocols", protocols, "show ip protocols"},
    {~0u, "vlan", showVlans, "show vlan brief"},
    {~0u, "vlan brief", showVlans, "show vlan brief"},
    {~0u, "mac address-table", showMacs, "mac address-table"},
    {~0u, "mac-address-table", showMacs, "mac address-table"},
    {~0u, "interfaces trunk", showTrunks, "interfaces trunk"},
    {~0u, "interfaces status", showStatus, "interfaces status"},
    {~0u, "power inline", showPoe, "power inline"},
    {~0u, "etherchannel summary", showChan, "show etherchannel summary"},
    {~0u, "etherchannel", showChan, "show etherchannel summary"},
    {~0u, "port-security interface <*>", showPsecIf, "show port-security [interface <porta>]"},
    {~0u, "port-security", showPsec, "show port-security [interface <porta>]"},
    {~0u, "spanning-tree", showStp, "spanning-tree"},
};

}  // namespace

// The span points at a constant array with static storage, so it stays valid for the whole run.
std::span<const IosRow> showRows() { return kShowRows; }

// Builds the text in one pass, appending to a single vector. The helpers for ACL, NAT, crypto and
// switch ports take that same vector, so the order of the calls is the order of the output.
std::vector<std::string> runningConfig(const Device& d) {
  std::vector<std::string> o{"Building configuration...", "", "Current configuration:", "!",
                             "hostname " + d.cfg.hostname, "!"};
  const auto& cfg = d.cfg;
  bool sw = d.kind == "switch";
  if (sw) {
    // VLAN keys are text, so the ids are converted and sorted as numbers: 2 comes before 10. VLAN
    // 1 is left out because it is the default and is never deleted by swVlan().
    std::vector<std::pair<int, std::string>> vl;
    if (cfg.vlans)
      for (auto& [k, v] : *cfg.vlans)
        if (k != "1") vl.emplace_back(std::atoi(k.c_str()), v.name);
    std::sort(vl.begin(), vl.end());
    for (auto& [id, name] : vl) o.insert(o.end(), {"vlan " + std::to_string(id), " name " + name, "!"});
    if (cfg.l3.value_or(false)) o.insert(o.end(), {"ip routing", "!"});
    if (cfg.stp) o.insert(o.end(), {"spanning-tree vlan 1 priority " + std::to_string(cfg.stp->prio), "!"});
  }
  // An interface without an address gets an explicit line saying so, rather than none.
  auto addr = [&](const InterfaceConfig& ic) {
    o.push_back(ic.ip ? " ip address " + I(*ic.ip) + " " + maskOf(ic.plen()) : " no ip address");
  };
  for (auto& [name, ic] : cfg.ifs) {
    o.push_back("interface " + name);
    if (ic.desc) o.push_back(" description " + *ic.desc);
    // VLAN interfaces take none of the port or router lines. This branch ends with continue, so it
    // has to write its own shutdown and closing mark.
    if (ic.svi) {
      addr(ic);
      aclIfLines(d, name, o);
      if (ic.helper) o.push_back(" ip helper-address " + I(*ic.helper));
      if (!ic.up) o.push_back(" shutdown");
      o.push_back("!");
      continue;
    }
    if (!sw) {
      // Comes before the address because IOS wants the encapsulation set on a subinterface before
      // it accepts an IP address.
      if (ic.parent && ic.vid) o.push_back(" encapsulation dot1Q " + std::to_string(*ic.vid));
      addr(ic);
      if (auto s = secOf(ic)) {
        o.push_back(" ip address " + I(s->ip) + " " + maskOf(s->len) + " secondary");
        o.push_back(" ! rete condivisa per i clienti dietro il NAT dell'operatore (CGNAT)");
      }
      if (ic.tun) {
        if (auto from = tunFrom(ic); !from.empty()) o.push_back(" tunnel source " + from);
        if (ic.tun->dst) o.push_back(" tunnel destination " + I(*ic.tun->dst));
        // Only the ipip mode is written out; for another mode there is no line.
        if (ic.tun->mode == "ipip") o.push_back(" tunnel mode ipip");
      }
      natIfLines(d, name, o);
      cryptoIfLines(d, name, o);
      aclIfLines(d, name, o);
      if (ic.helper) o.push_back(" ip helper-address " + I(*ic.helper));
      if (ic.cost) o.push_back(" ip ospf cost " + std::to_string(*ic.cost));
      if (cfg.ospf)
        if (auto* area = cfg.ospf->ifs.find(name)) o.push_back(" ip ospf 1 area " + std::to_string(*area));
    } else {
      switchPortLines(ic, o);
    }
    // An unset value means power is allowed, so only an explicit false produces a line. showPoe()
    // reads the field the same way.
    if (ic.poe && !*ic.poe) o.push_back(" power inline never");
    if (!ic.up) o.push_back(" shutdown");
    o.push_back("!");
  }
  // Takes the type that the OSPF and RIP settings share, so one helper serves both sections.
  auto defOrig = [&](const DynCfg& b) {
    if (b.defOrig.value_or(false)) o.push_back(" default-information originate");
  };
  if (!sw && cfg.ospf && cfg.ospf->on) {
    o.push_back("router ospf 1");
    if (cfg.ospf->rid) o.push_back(" router-id " + I(*cfg.ospf->rid));
    for (auto& n : cfg.ospf->nets)
      o.push_back(" network " + I(n.net) + " " + wildOf(n.len) + " area " + std::to_string(n.area));
    defOrig(*cfg.ospf);
    o.push_back("!");
  }
  if (!sw && cfg.rip && cfg.rip->on) {
    o.insert(o.end(), {"router rip", " version 2"});
    // RIP network statements carry no mask, so only the address is written.
    for (auto& n : cfg.rip->nets) o.push_back(" network " + I(n.net));
    defOrig(*cfg.rip);
    o.insert(o.end(), {" no auto-summary", "!"});
  }
  // Static routes belong to routers and to switches with routing turned on.
  if (!sw || cfg.l3.value_or(false)) {
    if (cfg.routes)
      for (auto& r : *cfg.routes) o.push_back("ip route " + I(r.net) + " " + maskOf(r.len) + " " + I(r.gw));
    o.push_back("!");
  }
  // The exclusions are JSON, so the type is tested before the size is trusted. The section appears
  // when there is at least one pool or one exclusion.
  if (auto& s = cfg.dhcps; s && (!s->pools.empty() || (s->excl.is_array() && !s->excl.empty()))) {
    if (!s->on) o.push_back("no service dhcp");
    for (auto& e : s->excl) {
      // Skips an entry that is not a pair of strings. The test must come first, because reading
      // another JSON type as a string throws.
      if (!e.is_array() || e.size() < 2 || !e[0].is_string() || !e[1].is_string()) continue;
      auto a = e[0].get<std::string>(), b = e[1].get<std::string>();
      // A range whose two ends are equal is written as a single address.
      o.push_back("ip dhcp excluded-address " + a + (a == b ? "" : " " + b));
    }
    for (auto& p : s->pools) {
      o.insert(o.end(), {"!", "ip dhcp pool " + p.name.value_or("")});
      // A length above 0 also proves that the optional holds a value, so it can be dereferenced
      // here.
      if (p.net && p.len.value_or(0) > 0) o.push_back(" network " + I(*p.net) + " " + maskOf(*p.len));
      if (p.gw) o.push_back(" default-router " + I(*p.gw));
      if (p.dns) o.push_back(" dns-server " + I(*p.dns));
    }
    o.push_back("!");
  }
  // Global ACL, NAT and crypto lines follow the interface and routing sections, and the end line
  // must stay last.
  aclRunLines(d, o);
  natRunLines(d, o);
  cryptoRunLines(d, o);
  o.push_back("end");
  return o;
}

}  // namespace velicora::cli::ios
