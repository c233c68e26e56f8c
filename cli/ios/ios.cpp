// Cisco IOS: modes, exec commands and the configuration commands of routers
// (interfaces, static routes, routing processes, DHCP server).
#include "cli/ios/ios.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

#include "cli/dialects.hpp"
#include "cli/help.hpp"
#include "cli/ping.hpp"
#include "engine/dhcp.hpp"
#include "engine/filtering.hpp"
#include "engine/ipv4.hpp"
#include "engine/physical.hpp"
#include "engine/switching.hpp"

namespace velicora::cli {

namespace ios {

using namespace engine;
using Caps = std::vector<std::string>;

// The common answer to a line that no handler took. Handlers that explain a mistake themselves
// print their own text and return true, so this one doesn't follow it.
void refuse(Term& t) {
  t.print("% Invalid input detected at '^' marker.");
  t.print();
}

namespace {

// A number of up to nine digits.
std::optional<long long> intOf(std::string_view s) {
  // The limit of nine digits keeps the sum below within range. An empty string is no number, and
  // leading zeros are accepted.
  if (s.empty() || s.size() > 9) return std::nullopt;
  long long n = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + (ch - '0');
  }
  return n;
}

constexpr uint32_t kPriv = bit(Mode::priv);
constexpr uint32_t kIf = bit(Mode::ifc);

// ---- exec ----

bool show(Ctx& c, const Caps& a) {
  // The words after `show` get a context of their own on the same terminal, device and session, so
  // the show handlers find their command in the first word.
  Ctx sub{c.t, c.d, c.s, false, toks(a[0])};
  // All mode bits are set, so the show rows aren't limited by mode here. The row that led to this
  // handler has already decided where `show` may be typed.
  return dispatch(showRows(), ~0u, false, sub.words, sub);
}

// An address with a colon goes to IPv6, which is not active on these
// devices: five lost echoes, as IOS prints them.
bool ping6(Ctx& c, const Caps& a, bool trace) {
  // An address without a colon is declined, which leaves it to the IPv4 row with the same pattern.
  // The command word needs at least two letters.
  if (c.words[0].size() < 2 || a[0].find(':') == std::string::npos) return false;
  in6_addr v6{};
  // The parsed address is used for nothing but this check: "2001:db8::1" passes, "1:2" is reported
  // as invalid. The output below repeats the text as typed.
  if (inet_pton(AF_INET6, a[0].c_str(), &v6) != 1) {
    c.print("% Indirizzo IPv6 non valido");
    return true;
  }
  c.print("Type escape sequence to abort.");
  if (trace) {
    c.print("Tracing the route to " + a[0]);
    c.print();
    c.print("  1     *     IPv6 non è attivo su questo dispositivo");
    return true;
  }
  c.print("Sending 5, 100-byte ICMP Echos to " + a[0] + ", timeout is 2 seconds:");
  c.print(".....");
  c.print("Success rate is 0 percent (0/5)");
  return true;
}

void toMode(Ctx& c, Mode m) {
  c.s.mode = m;
  // A range and the `po` flag belong to interface mode. Left set, they would come back with the
  // next interface and send its commands to all members of the old range. Going to Mode::ifc keeps
  // them, so the handlers that enter an interface clear them on their own.
  if (m != Mode::ifc) {
    c.s.rng.clear();
    c.s.po = false;
  }
}

bool confT(Ctx& c, const Caps&) {
  toMode(c, Mode::config);
  c.print("Enter configuration commands, one per line.  End with CNTL/Z.");
  return true;
}

// The project file holds the configuration: nothing to copy.
bool wrote(Ctx& c, const Caps&) {
  c.print("Building configuration...");
  c.print("[OK]");
  return true;
}

// Each row holds the modes, the pattern, the handler and a help line. `ping` and `traceroute`
// appear twice: ping6 comes first and declines addresses without a colon. Rows with kDo also work
// behind `do` in the configuration modes, while those that switch modes lack it, so `do exit` is
// refused.
const IosRow kExecRows[] = {
    {kExec | kDo, "show <*>", show, "show running-config"},
    {kExec | kDo, "ping <a>", [](Ctx& c, const Caps& a) { return ping6(c, a, false); }, "ping | traceroute <ind IPv6>"},
    {kExec | kDo, "traceroute <a>", [](Ctx& c, const Caps& a) { return ping6(c, a, true); }, "ping | traceroute <ind IPv6>"},
    {kExec | kDo, "ping <a>", [](Ctx& c, const Caps& a) { return cliPing(c.t, a[0], "cisco"); }, "ping <ip>"},
    {kExec | kDo, "traceroute <a>", [](Ctx& c, const Caps& a) { return cliTrace(c.t, a[0], "cisco"); },
     "traceroute <ip>"},
    {kExec, "enable", [](Ctx& c, const Caps&) { return toMode(c, Mode::priv), true; }, "enable"},
    {kExec, "disable", [](Ctx& c, const Caps&) { return toMode(c, Mode::user), true; }, "disable"},
    {kExec, "exit", [](Ctx& c, const Caps&) { return toMode(c, Mode::user), true; }, "exit"},
    {kExec, "logout", [](Ctx& c, const Caps&) { return toMode(c, Mode::user), true; }, "exit"},
    {kExec, "quit", [](Ctx& c, const Caps&) { return toMode(c, Mode::user), true; }, "exit"},
    {kPriv, "configure terminal", confT, "configure terminal"},
    {kPriv, "configure", confT, "configure terminal"},
    {kPriv, "write", wrote, "write memory"},
    {kPriv, "write memory", wrote, "write memory"},
    {kPriv, "copy running-config startup-config", wrote, "write memory"},
    {kPriv, "clear arp-cache", [](Ctx& c, const Caps&) { return c.d.arp.clear(), true; }, "show running-config"},
    {kPriv, "clear arp", [](Ctx& c, const Caps&) { return c.d.arp.clear(), true; }, "show running-config"},
    {kPriv, "clear ip dhcp binding <x>",
     [](Ctx& c, const Caps&) {
       c.d.leases.clear();
       // The leases are device state, not configuration, so the change hook is raised directly and
       // cfgChanged is not called.
       hook("change");
       return true;
     },
     "show ip dhcp binding"},
    {kPriv, "clear ip nat translation <x>", natClearCmd, "clear ip nat translation *"},
    {kPriv, "clear crypto session", cryptoClear, "show crypto isakmp sa"},
    {kPriv, "clear crypto sa", cryptoClear, "show crypto isakmp sa"},
    {kPriv, "clear crypto isakmp", cryptoClear, "show crypto isakmp sa"},
    {kPriv, "clear mac address-table", [](Ctx& c, const Caps&) { return c.d.mac.clear(), true; },
     "mac address-table"},
};

// ---- configuration: helpers ----

InterfaceConfig* curIf(Ctx& c) { return c.d.ifc(c.s.ifn); }

// "<ip> <mask>" with a dotted, contiguous mask.
std::optional<std::pair<uint32_t, int>> addrMask(const std::string& a, const std::string& m) {
  auto ip = ip2int(a);
  auto mask = ip2int(m);
  if (!ip || !mask) return std::nullopt;
  auto len = mask2len(*mask);
  if (!len) return std::nullopt;
  return std::pair{*ip, *len};
}

// Prints the link line when the administrative state really changed.
void setUp(Ctx& c, const std::string& name, InterfaceConfig& ic, bool up) {
  // The old state is read before it is overwritten, since the message depends on a real change.
  // Repeating `no shutdown` prints nothing, but it still brings back a port that port security had
  // shut.
  bool was = ic.up;
  ic.up = up;
  // A port that port security shut comes back, its learned addresses gone.
  if (c.d.errdis.count(name)) psecReset(c.d, name);
  cfgChanged(c.d);
  if (was == up) return;
  if (!up) c.print("%LINK-5-CHANGED: Interface " + name + ", changed state to administratively down");
  else c.print("%LINK-3-UPDOWN: Interface " + name + ", changed state to " + (ifUp(c.d, name) ? "up" : "down"));
}

bool isSvi(const InterfaceConfig& ic) { return ic.svi.has_value(); }
// On a switch, an interface that isn't a VLAN interface is a plain port, which takes no address
// and no DHCP helper.
bool isPort(const Ctx& c, const InterfaceConfig& ic) { return c.sw() && !isSvi(ic); }

// `tu`…`tunnel` followed by a number, any case, spaces allowed: the number.
std::optional<std::string> tunnelNo(std::string_view typed, std::string_view word, size_t minLen) {
  std::string t;
  for (char ch : typed)
    if (ch != ' ' && ch != '\t') t += ch;
  t = lc(t);
  // The text is split at the first character that is not a letter: "Tu 5" becomes "tu" and "5".
  // Whatever follows must then be all digits, so "tunnel5.1" is no match.
  size_t i = 0;
  while (i < t.size() && t[i] >= 'a' && t[i] <= 'z') ++i;
  auto pre = std::string_view(t).substr(0, i);
  auto num = std::string_view(t).substr(i);
  // With a minimum of two letters, "t5" is refused and "tu5" accepted. The digit limit has to be
  // tested before stoll runs.
  if (pre.size() < minLen || !word.starts_with(pre) || num.empty() || num.size() > 9) return std::nullopt;
  if (!std::all_of(num.begin(), num.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) return std::nullopt;
  // Going through a number drops leading zeros, so "vlan 010" and "vlan 10" name the same
  // interface.
  return std::to_string(std::stoll(std::string(num)));
}

// ---- interface commands ----

bool ifShut(Ctx& c, const Caps&) {
  auto* ic = curIf(c);
  // `no shutdown` means up, so the negation flag is itself the wanted state. The interface pointer
  // needs no test, because confLine and rangeLine check that the interface exists before they
  // dispatch.
  setUp(c, c.s.ifn, *ic, c.neg);
  return true;
}

// The rows without arguments are `no` only: handlers read a capture only
// when the line is not negated.
bool ifDesc(Ctx& c, const Caps& a) {
  auto* ic = curIf(c);
  if (c.neg) ic->desc.reset();
  else ic->desc = a[0];
  return true;
}

bool prefixOf(std::string_view typed, std::string_view word) {
  // One letter is enough here, so `power inline n` means never. An empty word matches nothing.
  auto t = lc(typed);
  return !t.empty() && word.starts_with(t);
}

bool ifPoe(Ctx& c, const Caps& a) {
  auto* ic = curIf(c);
  if (ic->svi) return false;
  if (!c.sw()) {
    c.print("% Comando valido solo sulle porte di uno switch");
    return true;
  }
  // Three states share one optional: no value is automatic, false is never. The negation has to be
  // tested first, because the row for plain `no power inline` has no capture to read.
  if (c.neg || prefixOf(a[0], "auto")) ic->poe.reset();
  else if (prefixOf(a[0], "never")) ic->poe = false;
  else {
    c.print("% Usa: power inline auto | never");
    return true;
  }
  cfgChanged(c.d);
  // The port setting is stored even while the PoE module is off, and the note tells the user why
  // it shows no effect yet.
  if (c.d.cfg.poe && !c.d.cfg.poe->on)
    c.print("% Nota: il modulo PoE di questo switch è spento (scheda Configurazione, riquadro PoE)");
  return true;
}

// An address setting from the first capture, cleared by `no`; a bad address
// is invalid input.
bool setAddr(Ctx& c, Ip& field, const Caps& a) {
  // `no` clears the field without reading the capture, which may be absent. A bad address returns
  // before the field is touched, so the old value stays.
  if (c.neg) field.reset();
  else {
    auto ip = ip2int(a[0]);
    if (!ip) return false;
    field = ip;
  }
  cfgChanged(c.d);
  return true;
}

bool ifHelper(Ctx& c, const Caps& a) {
  auto* ic = curIf(c);
  if (isPort(c, *ic)) {
    c.print("% Comando valido sulle interfacce che hanno un indirizzo IP (interfacce VLAN o porte di un router)");
    return true;
  }
  return setAddr(c, ic->helper, a);
}

bool ifAddr(Ctx& c, const Caps& a) {
  auto* ic = curIf(c);
  // Router interfaces and VLAN interfaces can hold an address. Switch ports and the interfaces of
  // other devices can't, and the line is then invalid input.
  if (isPort(c, *ic) || (!c.router() && !isSvi(*ic))) return false;
  if (c.neg) {
    ic->ip.reset();
    cfgChanged(c.d);
    return true;
  }
  auto am = addrMask(a[0], a[1]);
  if (!am) {
    c.print("% Invalid address or mask");
    return true;
  }
  // ifAddrWhy gives the reason an address can't be used on an interface, or nothing. Address and
  // length are written together after both checks, so a refused line leaves the old pair in place.
  if (auto why = ifAddrWhy(am->first, am->second)) {
    c.print("% " + *why);
    return true;
  }
  ic->ip = am->first;
  ic->len = am->second;
  cfgChanged(c.d);
  return true;
}

// The commands below are the router's own.
InterfaceConfig* routerIf(Ctx& c) { return c.router() ? curIf(c) : nullptr; }

bool ifEncap(Ctx& c, const Caps& a) {
  auto* ic = routerIf(c);
  // A VLAN tag belongs to a subinterface, which is recognised by its parent. On the physical
  // interface the command is refused.
  if (!ic || !ic->parent) return false;
  if (c.neg) ic->vid.reset();
  else {
    auto n = intOf(a[0]);
    if (!n || !vlanOk(*n)) return false;
    ic->vid = int(*n);
  }
  cfgChanged(c.d);
  return true;
}

bool ifTunSrc(Ctx& c, const Caps& a) {
  auto* ic = routerIf(c);
  if (!ic || !ic->tun) return false;
  if (c.neg) {
    // A source is given either as an address or as an interface, kept in two fields. Both are
    // cleared, so neither form survives the `no`.
    ic->tun->src.reset();
    ic->tun->srcIf.reset();
  } else if (!tunSource(c.d.cfg, *ic, a[0])) {
    return false;
  }
  cfgChanged(c.d);
  return true;
}

bool ifTunDst(Ctx& c, const Caps& a) {
  auto* ic = routerIf(c);
  if (!ic || !ic->tun) return false;
  return setAddr(c, ic->tun->dst, a);
}

bool ifTunMode(Ctx& c, const Caps& a) {
  auto* ic = routerIf(c);
  if (!ic || !ic->tun) return false;
  // The negation binds before the choice: `tunnel mode ipip` gives ipip, while `no tunnel mode
  // ipip` and any other mode text give gre.
  ic->tun->mode = !c.neg && lc(a[0]).starts_with("ipip") ? "ipip" : "gre";
  cfgChanged(c.d);
  return true;
}

bool ifCost(Ctx& c, const Caps& a) {
  auto* ic = routerIf(c);
  if (!ic) return false;
  if (c.neg) ic->cost.reset();
  else {
    auto n = intOf(a[0]);
    if (!n || *n < 1 || *n > 65535) return false;
    ic->cost = int(*n);
  }
  cfgChanged(c.d);
  return true;
}

bool ifOspfArea(Ctx& c, const Caps& a) {
  // The process number must be a number, but it is not stored. The interface name and the area are
  // what reaches the routing configuration.
  if (!routerIf(c) || !intOf(a[0])) return false;
  auto area = areaOf(a[1]);
  if (!area) return false;
  dynIf(c.d.cfg, "ospf", c.s.ifn, area, c.neg);
  cfgChanged(c.d);
  return true;
}

// ---- DHCP server ----

DhcpsPool* curPool(Ctx& c) {
  if (!c.d.cfg.dhcps) return nullptr;
  for (auto& p : c.d.cfg.dhcps->pools)
    if (p.name == c.s.pool) return &p;
  return nullptr;
}

// `ip` exactly, then at least two letters of `dhcp`.
bool dhcpWords(const Ctx& c) { return c.words[0] == "ip" && c.words[1].size() >= 2; }

bool dhcpServes(Ctx& c) {
  // On failure the reason is printed here, so callers return true. Returning false would add the
  // invalid input message to it.
  if (dhcpsCan(c.d)) return true;
  c.print(c.sw() ? "% Il server DHCP richiede almeno un'interfaccia VLAN con un indirizzo IP (interface vlan <n>)"
                   : "% Server DHCP non disponibile su questo dispositivo");
  return false;
}

bool dhcpPool(Ctx& c, const Caps& a) {
  if (!dhcpWords(c)) return false;
  if (!dhcpServes(c)) return true;
  auto& s = dhcpsOf(c.d);
  auto it = std::find_if(s.pools.begin(), s.pools.end(), [&](auto& p) { return p.name == a[0]; });
  if (c.neg) {
    if (it != s.pools.end()) s.pools.erase(it);
    // Removing a pool leaves pool mode too, since the session might be editing that very pool. A
    // pool that doesn't exist is no error.
    toMode(c, Mode::config);
  } else {
    if (it == s.pools.end()) {
      DhcpsPool p;
      p.name = a[0];
      // Length 0 with no network marks a pool whose `network` line is still to come. poolNet goes
      // back to the same state on `no network`.
      p.len = 0;
      s.pools.push_back(std::move(p));
    }
    // Defining or opening a pool also switches the server on, so `service dhcp` isn't needed after
    // it, even if the server had been turned off.
    s.on = true;
    c.s.pool = a[0];
    toMode(c, Mode::dhcp);
  }
  cfgChanged(c.d);
  return true;
}

bool dhcpExcl(Ctx& c, const Caps& a) {
  if (!dhcpWords(c)) return false;
  if (!dhcpServes(c)) return true;
  auto lo = ip2int(a[0]);
  // A single address is a range whose two ends are equal. The test below refuses ranges that run
  // backwards.
  auto hi = a.size() > 1 ? ip2int(a[1]) : lo;
  if (!lo || !hi || *hi < *lo) {
    c.print("% Uso: ip dhcp excluded-address <primo> [<ultimo>]");
    return true;
  }
  auto& s = dhcpsOf(c.d);
  Json pair = Json::array({I(*lo), I(*hi)});
  // Ranges equal to the new one are dropped first and the new one added after, so retyping a line
  // gives no duplicate. `no` needs the exact pair: with .1 to .10 excluded, `no` for .1 to .5
  // changes nothing.
  Json kept = Json::array();
  for (auto& e : s.excl)
    if (!(e.is_array() && e.size() >= 2 && e[0] == pair[0] && e[1] == pair[1])) kept.push_back(e);
  if (!c.neg) kept.push_back(pair);
  s.excl = std::move(kept);
  cfgChanged(c.d);
  return true;
}

bool poolNet(Ctx& c, const Caps& a) {
  // The pointer is not tested, because confLine leaves pool mode beforehand when the pool no
  // longer exists.
  auto* p = curPool(c);
  if (c.neg) {
    p->net.reset();
    p->len = 0;
    cfgChanged(c.d);
    return true;
  }
  std::string net = a[0], m = a.size() > 1 ? a[1] : "";
  if (m.empty()) {
    auto slash = net.find('/');
    if (slash != std::string::npos) m = net.substr(slash), net = net.substr(0, slash);
  }
  std::optional<int> len;
  if (m.starts_with("/")) {
    auto n = intOf(m.substr(1));
    if (n && *n >= 0 && *n <= 32) len = int(*n);
  } else if (auto mk = ip2int(m)) {
    len = mask2len(*mk);
  }
  auto ip = ip2int(net);
  // Lengths from 8 to 30 are allowed. A mask that couldn't be read leaves `len` empty and ends
  // here too, with the pool unchanged.
  if (!ip || !len || *len < 8 || *len > 30) {
    c.print("% Uso: network <rete> <maschera>   es. network 192.168.10.0 255.255.255.0");
    return true;
  }
  p->net = netOf(*ip, *len);
  p->len = *len;
  cfgChanged(c.d);
  return true;
}

// The member pointer picks the field, so the router and DNS rows share the address rules of
// setAddr.
bool poolAddr(Ctx& c, const Caps& a, Ip DhcpsPool::*field) { return setAddr(c, curPool(c)->*field, a); }

// For commands that are taken without effect, so that pasted configurations pass without an error.
bool accepted(Ctx&, const Caps&) { return true; }

// ---- routing ----

bool rtrProc(Ctx& c, std::string_view p) {
  if (!c.router()) return false;
  if (c.neg) {
    // `no router` discards the whole process with its networks. Opening an existing one just
    // switches it on and keeps what it has.
    if (p == "ospf") c.d.cfg.ospf.reset();
    else c.d.cfg.rip.reset();
    toMode(c, Mode::config);
  } else {
    dynOf(c.d.cfg, p).on = true;
    // Both protocols share one mode, so this field tells the later lines which process they belong
    // to. ospfNet and ripNet test it before they act.
    c.s.rp = std::string(p);
    toMode(c, Mode::router);
  }
  cfgChanged(c.d);
  return true;
}

bool ospfNet(Ctx& c, const Caps& a) {
  if (c.s.rp != "ospf") return false;
  auto net = ip2int(a[0]);
  auto len = wild2len(a[1]);
  auto area = areaOf(a[2]);
  if (!net || !len || !area) return false;
  dynNet(c.d.cfg, "ospf", *net, *len, area, c.neg);
  cfgChanged(c.d);
  return true;
}

bool ripNet(Ctx& c, const Caps& a) {
  if (c.s.rp != "rip") return false;
  auto net = ip2int(a[0]);
  if (!net) return false;
  dynNet(c.d.cfg, "rip", *net, classful(*net), std::nullopt, c.neg);
  cfgChanged(c.d);
  return true;
}

// `version` and `auto-summary` are accepted in a RIP process and change nothing. In an OSPF
// process they are invalid input.
bool ripOnly(Ctx& c, const Caps&) { return c.s.rp == "rip"; }

bool ospfRid(Ctx& c, const Caps& a) {
  if (c.s.rp != "ospf") return false;
  // It stays empty for `no router-id`, and that empty value is what removes the setting.
  Ip rid;
  if (!c.neg) {
    rid = ip2int(a[0]);
    if (!rid) return false;
  }
  dynRid(c.d.cfg, rid);
  cfgChanged(c.d);
  return true;
}

bool defOrig(Ctx& c, const Caps&) {
  dynDefOrig(c.d.cfg, c.s.rp, !c.neg);
  cfgChanged(c.d);
  return true;
}

// ---- global ----

bool hostname(Ctx& c, const Caps& a) {
  // The forms' rule: a device's name is unique on the table (the world
  // model's invariant, and name lookup relies on it), so a name another
  // device has is refused here too.
  if (auto why = renameDev(c.d, a[0])) c.print("% Non si può: " + *why);
  return true;
}

bool ipRouting(Ctx& c, const Caps&) {
  // A router accepts the command in both forms without storing anything. On a switch the model
  // must be able to route before the flag can be set or cleared.
  if (c.router()) return true;
  if (!c.sw()) return false;
  if (!canL3(c.d)) {
    c.print("% Questo modello è solo di livello 2: non instrada tra le VLAN");
    return true;
  }
  c.d.cfg.l3 = !c.neg;
  cfgChanged(c.d);
  return true;
}

bool ifVlan(Ctx& c, const Caps& a) {
  // Anything but a VLAN name on a switch returns false, so ports, port channels and router
  // interfaces are left to the other rows for `interface`.
  auto n = c.sw() ? tunnelNo(a[0], "vlan", 2) : std::nullopt;
  auto vid = n ? intOf(*n) : std::nullopt;
  if (!vid || !vlanOk(*vid)) return false;
  if (!canL3(c.d)) {
    c.print("% Questo modello è solo di livello 2: niente interfacce VLAN");
    return true;
  }
  std::string name = "Vlan" + std::to_string(*vid);
  if (c.neg) {
    if (!c.d.cfg.ifs.has(name)) return true;
    c.d.cfg.ifs.erase(name);
    // List bindings are kept by interface name. Without this, a Vlan10 created later would come up
    // with the old one's access lists.
    if (c.d.cfg.acl && c.d.cfg.acl->bind.is_object()) c.d.cfg.acl->bind.erase(name);
    // Once the last VLAN interface is gone, the settings they share are dropped as well.
    if (std::none_of(c.d.cfg.ifs.begin(), c.d.cfg.ifs.end(), [](auto& kv) { return kv.second.svi.has_value(); }))
      c.d.cfg.svis.reset();
    toMode(c, Mode::config);
    cfgChanged(c.d);
    return true;
  }
  if (auto why = addSvi(c.d, int(*vid))) {
    c.print("% " + *why);
    return true;
  }
  c.s.ifn = name;
  // This can be typed while a range is open. The range has to be cleared by hand, since confLine
  // would otherwise send the next lines to its members and not to the VLAN interface.
  c.s.rng.clear();
  c.s.po = false;
  c.s.mode = Mode::ifc;
  return true;
}

bool iface(Ctx& c, const Caps& a) {
  std::optional<std::string> name;
  // Tunnels are tried first because their name needs no existing interface: `interface tu0`
  // creates Tunnel0 below. Other names have to be resolved by the device.
  if (c.router())
    if (auto n = tunnelNo(a[0], "tunnel", 2)) name = "Tunnel" + *n;
  if (c.neg) {
    auto n = name ? name : resolveIf(c.d.cfg, a[0]);
    auto* ic = n ? c.d.ifc(*n) : nullptr;
    // Subinterfaces and tunnels exist by configuration alone and can be removed. Physical
    // interfaces can't, so `no interface` on one is invalid input.
    if (!ic || !(ic->parent || ic->tun)) return false;
    c.d.cfg.ifs.erase(*n);
    toMode(c, Mode::config);
    cfgChanged(c.d);
    return true;
  }
  if (name) {
    mkTun(c.d.cfg, *name);
    cfgChanged(c.d);
  } else {
    name = ifGet(c.d, a[0]);
    if (!name) return false;
  }
  c.s.ifn = *name;
  c.s.rng.clear();
  c.s.po = false;
  c.s.mode = Mode::ifc;
  return true;
}

bool ipRoute(Ctx& c, const Caps& a) {
  if (!c.router()) return false;
  auto net = ip2int(a[0]);
  auto len = maskOrLen(a[1]);
  Ip gw;
  // The gateway may be missing in the negated form only, as the table has no other row with two
  // captures. That is why addRoute below can read it without a test.
  if (a.size() > 2) {
    gw = ip2int(a[2]);
    if (!gw) return false;
  }
  if (!net || !len) return false;
  if (c.neg) {
    if (!delRoute(c.d.cfg, *net, *len, gw)) c.print("%No matching route to delete");
  } else {
    addRoute(c.d.cfg, *net, *len, *gw);
  }
  cfgChanged(c.d);
  return true;
}

constexpr uint32_t kRtr = bit(Mode::router);
constexpr uint32_t kDhcp = bit(Mode::dhcp);
constexpr uint32_t kCfg = bit(Mode::config);
// The DHCP server lines are taken in any configuration mode except interface mode.
constexpr uint32_t kNotIf = kConf & ~kIf;

// Several rows share a pattern or match any line, such as the three for `interface <*>` and the
// one for cryptoGlobal. Their handlers return false for lines that aren't theirs, so a handler
// added here has to do the same before it changes anything. Rows with No::only have no capture, so
// their handlers test the negation first.
const IosRow kConfRows[] = {
    {kConf, "end", [](Ctx& c, const Caps&) { return toMode(c, Mode::priv), true; }, "end"},
    {kConf, "exit",
     [](Ctx& c, const Caps&) { return toMode(c, c.s.mode == Mode::config ? Mode::priv : Mode::config), true; },
     "exit"},
    // interface
    {kIf, "shutdown", ifShut, "[no] shutdown", No::both},
    {kIf, "power inline <m>", ifPoe, "power inline auto|never", No::both},
    {kIf, "power inline", ifPoe, "power inline auto|never", No::only},
    {kIf, "description", ifDesc, "description <testo>", No::only},
    {kIf, "description <*>", ifDesc, "description <testo>", No::both},
    {kIf, "ip helper-address <ip>", ifHelper, "ip helper-address <ip del server DHCP>", No::both},
    {kIf, "ip helper-address", ifHelper, "ip helper-address <ip del server DHCP>", No::only},
    {kIf, "ip nat <side>", natIf, "ip nat inside | ip nat outside", No::both},
    {kIf, "crypto map <name>", cryptoIf, "(config-if) crypto map <nome>", No::both},
    {kIf, "crypto map", cryptoIf, "(config-if) crypto map <nome>", No::only},
    {kIf, "ip access-group <list> <dir>", aclGroup, "[no] ip access-group <lista> in|out", No::both},
    {kIf, "ip address <ip> <mask>", ifAddr, "[no] ip address <ip> <maschera>", No::both},
    {kIf, "ip address", ifAddr, "[no] ip address <ip> <maschera>", No::only},
    {kIf, "encapsulation dot1q <vlan>", ifEncap, "encapsulation dot1Q <vlan>", No::both},
    {kIf, "encapsulation dot1q", ifEncap, "encapsulation dot1Q <vlan>", No::only},
    {kIf, "tunnel source <*>", ifTunSrc, "tunnel source <ip|interfaccia>", No::both},
    {kIf, "tunnel destination <ip>", ifTunDst, "tunnel destination <ip>", No::both},
    {kIf, "tunnel destination", ifTunDst, "tunnel destination <ip>", No::only},
    {kIf, "tunnel mode <*>", ifTunMode, "tunnel mode ipip", No::both},
    {kIf, "ip ospf cost <n>", ifCost, "ip ospf cost <n>", No::both},
    {kIf, "ip ospf cost", ifCost, "ip ospf cost <n>", No::only},
    {kIf, "ip ospf <p> area <a>", ifOspfArea, "Routing dinamico", No::both},
    // switch ports, after the common commands
    {kIf, "switchport", swAccepted, "switchport mode access|trunk"},
    {kIf, "switchport trunk encapsulation dot1q", swAccepted, "switchport mode access|trunk"},
    {kIf, "switchport port-security", swPsec, "switchport port-security", No::both},
    {kIf, "switchport port-security maximum <n>", swPsecMax, "switchport port-security", No::both},
    {kIf, "switchport port-security maximum", swPsecMax, "switchport port-security", No::only},
    {kIf, "switchport port-security violation <m>", swPsecViol, "switchport port-security", No::both},
    {kIf, "switchport port-security violation", swPsecViol, "switchport port-security", No::only},
    {kIf, "switchport port-security mac-address sticky", swPsecSticky, "switchport port-security", No::both},
    {kIf, "switchport port-security mac-address <mac>", swPsecMac, "switchport port-security", No::both},
    {kIf, "switchport port-security mac-address <s> <mac>", swPsecMac, "switchport port-security", No::both},
    {kIf, "channel-group", swChan, "channel-group <n> mode", No::only},
    {kIf, "channel-group <*>", swChan, "channel-group <n> mode", No::only},
    {kIf, "spanning-tree cost <n>", swCost, "spanning-tree cost <n>", No::both},
    {kIf, "spanning-tree cost", swCost, "spanning-tree cost <n>", No::only},
    {kIf, "spanning-tree portfast", swPortfast, "spanning-tree cost <n>", No::both},
    {kIf, "channel-group <n> mode <m>", swChan, "channel-group <n> mode"},
    {kIf, "switchport mode <m>", swMode, "switchport mode access|trunk", No::both},
    {kIf, "switchport access vlan <n>", swAccess, "switchport access vlan <id>", No::both},
    {kIf, "switchport access vlan", swNoAccess, "switchport access vlan <id>", No::only},
    {kIf, "switchport trunk native vlan <n>", swNative, "switchport trunk native vlan <id>", No::both},
    {kIf, "switchport trunk allowed vlan", swAllowedAll, "switchport trunk allowed vlan", No::only},
    {kIf, "switchport trunk allowed vlan <l>", swAllowed, "switchport trunk allowed vlan"},
    {kIf, "switchport trunk allowed vlan <op> <l>", swAllowed, "switchport trunk allowed vlan"},
    // vlan
    {bit(Mode::vlan), "name <word>", swVlanName, "[no] vlan <id>"},
    // dhcp pool
    {kDhcp, "network <net> <mask>", poolNet, "network <rete> <maschera>", No::both},
    {kDhcp, "network <net>", poolNet, "network <rete> <maschera>", No::both},
    {kDhcp, "network", poolNet, "network <rete> <maschera>", No::only},
    {kDhcp, "default-router <ip>",
     [](Ctx& c, const Caps& a) { return poolAddr(c, a, &DhcpsPool::gw); }, "default-router <ip>", No::both},
    {kDhcp, "default-router", [](Ctx& c, const Caps& a) { return poolAddr(c, a, &DhcpsPool::gw); },
     "default-router <ip>", No::only},
    {kDhcp, "dns-server <ip>", [](Ctx& c, const Caps& a) { return poolAddr(c, a, &DhcpsPool::dns); },
     "dns-server <ip>", No::both},
    {kDhcp, "dns-server", [](Ctx& c, const Caps& a) { return poolAddr(c, a, &DhcpsPool::dns); }, "dns-server <ip>",
     No::only},
    {kDhcp, "lease <*>", [](Ctx& c, const Caps&) { return c.words[0].size() >= 2; }, "(dhcp-config)", No::both},
    {kDhcp, "domain-name <*>", accepted, "(dhcp-config)", No::both},
    // DHCP server, outside interfaces
    {kNotIf, "ip dhcp pool <name>", dhcpPool, "ip dhcp pool <nome>", No::both},
    {kNotIf, "ip dhcp excluded-address <a>", dhcpExcl, "ip dhcp excluded-address <primo> [<ultimo>]", No::both},
    {kNotIf, "ip dhcp excluded-address <a> <b>", dhcpExcl, "ip dhcp excluded-address <primo> [<ultimo>]",
     No::both},
    {kCfg, "service dhcp",
     [](Ctx& c, const Caps&) {
       // A device that can't serve DHCP treats the line as invalid input, where dhcpPool would
       // print a reason.
       if (!dhcpsCan(c.d)) return false;
       dhcpsOf(c.d).on = !c.neg;
       cfgChanged(c.d);
       return true;
     },
     "Server DHCP", No::both},
    // routing processes
    {kRtr, "network <net> <wild> area <area>", ospfNet, "network <rete> <wildcard> area <n>", No::both},
    {kRtr, "network <net>", ripNet, "router rip → version 2 | network <rete>", No::both},
    {kRtr, "version <n>", ripOnly, "version 2", No::both},
    {kRtr, "auto-summary", ripOnly, "no auto-summary", No::both},
    {kRtr, "router-id <ip>", ospfRid, "router-id <ip>", No::both},
    {kRtr, "router-id", ospfRid, "router-id <ip>", No::only},
    {kRtr, "default-information originate", defOrig, "default-information originate", No::both},
    {kRtr, "passive-interface <*>", accepted, "Routing dinamico", No::both},
    // access lists, NAT and IPsec
    {bit(Mode::acl), "<*>", aclRule, "ip access-list extended <nome>"},
    {kConf, "ip nat <*>", natGlobal, "ip nat inside source list <acl>", No::both},
    {bit(Mode::isakmp) | bit(Mode::cmap) | bit(Mode::tset), "<*>", cryptoSub, "crypto isakmp policy <n>", No::both},
    {kConf, "<*>", cryptoGlobal, "crypto isakmp policy <n>", No::both},
    // global
    {kConf, "hostname <name>", hostname, "hostname <nome>"},
    {kConf, "access-list <*>", aclNumbered, "access-list <100-199>", No::both},
    {kConf, "ip access-list <*>", aclNamed, "ip access-list extended <nome>", No::both},
    {kConf, "spanning-tree vlan <n> <how> <p>", swStp, "spanning-tree vlan <n> priority", No::both},
    {kConf, "spanning-tree vlan <*>", swStpNo, "spanning-tree vlan <n> priority", No::only},
    {kConf, "ip routing", ipRouting, "livello 3: ip routing", No::both},
    {kConf, "interface <*>", ifVlan, "interface vlan <id>", No::both},
    {kConf, "router ospf <n>", [](Ctx& c, const Caps&) { return rtrProc(c, "ospf"); }, "dinamico: router ospf 1",
     No::both},
    {kConf, "router ospf", [](Ctx& c, const Caps&) { return rtrProc(c, "ospf"); }, "dinamico: router ospf 1",
     No::both},
    {kConf, "router rip", [](Ctx& c, const Caps&) { return rtrProc(c, "rip"); }, "router rip → version",
     No::both},
    {kConf, "interface range <*>", swRange, "interface range <prima porta> - <ultima>"},
    {kConf, "interface <*>", swPo, "interface port-channel <n>", No::both},
    {kConf, "interface <*>", iface, "interface <nome>[.sub]", No::both},
    {kConf, "ip route <net> <mask> <gw>", ipRoute, "[no] ip route <rete> <maschera> <gw>", No::both},
    {kConf, "ip route <net> <mask>", ipRoute, "[no] ip route <rete> <maschera> <gw>", No::only},
    {kConf, "vlan <n>", swVlan, "[no] vlan <id>", No::both},
};

// An interface command runs on every member of a range; what several members
// print is printed once. When a member refuses, the line goes on to the
// global commands (members that took it keep the change).
void rangeLine(Ctx& c) {
  std::vector<std::string> said;
  bool all = true;
  // A copy is walked, since a command may clear or replace the session's range while the loop is
  // running.
  auto members = c.s.rng;
  for (auto& m : members) {
    if (!c.d.ifc(m)) continue;
    // The interface handlers work on the session's current interface, so each member becomes that
    // one in turn. Members that no longer exist are skipped.
    c.s.ifn = m;
    std::vector<std::string> out;
    c.out = &out;
    // The dispatch stands before `&& all`, so it runs for each member even after one has refused.
    // In the other order, the members after a refusal would be passed over.
    all = dispatch(confRows(), kIf, c.neg, c.words, c, Pick::own) && all;
    // The collector is local to this turn of the loop, so the pointer has to be reset before it
    // goes out of scope.
    c.out = nullptr;
    for (auto& l : out)
      if (std::find(said.begin(), said.end(), l) == said.end()) said.push_back(l);
  }
  // Brings the current interface back to the first member. The test is needed because a command
  // may have left interface mode or ended the range.
  if (c.s.mode == Mode::ifc && !c.s.rng.empty()) c.s.ifn = c.s.rng.front();
  for (auto& l : said) c.t.print(l);
  if (all) return;
  // Only the shared rows are tried now, since the interface's own rows have already had the line.
  if (!dispatch(confRows(), kIf, c.neg, c.words, c, Pick::shared)) refuse(c.t);
}

void confLine(Ctx& c) {
  // A sub-mode whose object went away (a form deleted it) falls back.
  if (c.s.mode == Mode::ifc && !curIf(c)) toMode(c, Mode::config);
  if (c.s.mode == Mode::dhcp && !curPool(c)) toMode(c, Mode::config);
  // The negation is noted once and the word removed, so handlers see the same words with and
  // without it. `no` has to be written in full, and alone it is invalid input.
  if (lc(c.words[0]) == "no") {
    c.words.erase(c.words.begin());
    c.neg = true;
    if (c.words.empty()) return refuse(c.t);
  }
  // The modes are checked before this point, so a range here really is being edited. Single
  // interfaces go through the normal dispatch below.
  if (c.s.mode == Mode::ifc && !c.s.rng.empty()) return rangeLine(c);
  if (!dispatch(confRows(), bit(c.s.mode), c.neg, c.words, c)) refuse(c.t);
}

// ---- the dialect record ----

void iosInit(Term& t) { t.st = St{}; }

std::string iosBanner(const Device& d) {
  return d.cfg.hostname + " con0 is now available\nPress RETURN to get started.\n";
}

std::string iosPrompt(const Term& t) {
  auto& s = t.state<St>();
  const auto& h = t.dev->cfg.hostname;
  switch (s.mode) {
    case Mode::user: return h + ">";
    case Mode::priv: return h + "#";
    case Mode::config: return h + "(config)#";
    case Mode::ifc:
      // A dot in the name marks a subinterface, as in "Gig0/0.10", and is looked at before the
      // range.
      if (s.ifn.find('.') != std::string::npos) return h + "(config-subif)#";
      // A port channel is edited through its members as a range too, but `po` keeps the plain
      // interface prompt for it.
      if (!s.rng.empty() && !s.po) return h + "(config-if-range)#";
      return h + "(config-if)#";
    case Mode::vlan: return h + "(config-vlan)#";
    case Mode::router: return h + "(config-router)#";
    case Mode::dhcp: return h + "(dhcp-config)#";
    case Mode::acl: return h + (s.aclStd ? "(config-std-nacl)#" : "(config-ext-nacl)#");
    case Mode::isakmp: return h + "(config-isakmp)#";
    case Mode::cmap: return h + "(config-crypto-map)#";
    case Mode::tset: return h + "(cfg-crypto-trans)#";
    case Mode::rtr6: return h + "(config-rtr)#";
    case Mode::dhcp6: return h + "(config-dhcpv6)#";
  }
  // Reached if the mode is none of those listed. The switch has no default, so compilers can warn
  // when a new mode lacks its prompt.
  return h + ">";
}

void iosExec(Term& t, const std::string& line) {
  auto l = trim(line);
  // Blank lines and those starting with "!" do nothing, so the separators in a printed
  // configuration can be pasted back.
  if (l.empty() || l[0] == '!') return;
  if (helpAsked(l)) return printHelp(t, "cisco");
  auto& s = t.state<St>();
  Ctx c{t, *t.dev, s, false, toks(l)};
  if (s.mode == Mode::user || s.mode == Mode::priv) {
    if (!dispatch(execRows(), bit(s.mode), false, c.words, c)) refuse(t);
    return;
  }
  if (lc(c.words[0]) == "do") {
    // With `do` removed, the exec handlers find their command in the first word. The kDo mask
    // limits the choice to rows that allow it, and the configuration mode stays open.
    c.words.erase(c.words.begin());
    if (c.words.empty() || !dispatch(execRows(), kDo, false, c.words, c)) refuse(t);
    return;
  }
  confLine(c);
}

}  // namespace

// The tables are local to this file, and these two functions hand them out as views. The arrays
// are static, so the views stay valid for the whole run.
std::span<const IosRow> execRows() { return kExecRows; }
std::span<const IosRow> confRows() { return kConfRows; }

}  // namespace ios

// The fields are filled by position, so the handlers must stay in the order of the Dialect type:
// start, banner, prompt, then line execution.
const Dialect IOS{"IOS", ios::iosInit, ios::iosBanner, ios::iosPrompt, ios::iosExec, nullptr, true};

}  // namespace velicora::cli
