/*
 * Reads and writes a device's configuration in the shape of forms. A form operation finds the
 * device, checks that the form applies to it, parses the text fields and throws a Refusal at the
 * first bad one; only then does it write the configuration and announce the change, usually
 * through applied. In the other direction, inspectorDeviceJson turns the same configuration back
 * into the texts a user would type, next to the list from formsOf and the state of the sockets.
 * The parsers and formJson therefore have to agree on what a blank field or a relay line means.
 */
#include "api/inspector_ops.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "api/svc_ops.hpp"
#include "api/world_ops.hpp"
#include "cli/term.hpp"
#include "cli/util.hpp"
#include "engine/catalogue.hpp"
#include "engine/dhcp.hpp"
#include "engine/ipv4.hpp"
#include "engine/physical.hpp"
#include "engine/switching.hpp"
#include "engine/world.hpp"
#include "workspace/editor.hpp"

namespace velicora::api {

using namespace velicora::engine;

namespace {

const char* const kBadIp = "Indirizzo IP non valido. Esempio: 192.168.1.10";
const char* const kBadMask = "Maschera non valida. Esempio: 255.255.255.0 oppure 24";
const char* const kBadGw = "Gateway non valido. Esempio: 192.168.1.1";
const char* const kBadDns = "Server DNS non valido. Esempio: 192.168.1.3";

// A missing field and one holding only blanks both come back as an empty string, so callers have a
// single case for a field left blank.
std::string field(const Json& req, const char* key) { return cli::trim(optStr(req, key).value_or("")); }

// An empty field means "no address"; anything else must be a dotted quad.
Ip addrField(const Json& req, const char* key, const char* why) {
  auto text = field(req, key);
  if (text.empty()) return std::nullopt;
  auto ip = ip2int(text);
  if (!ip) throw Refusal(why);
  return ip;
}

int maskField(const Json& req, const char* key) {
  auto len = cli::maskOrLen(field(req, key));
  if (!len) throw Refusal(kBadMask);
  return *len;
}

InterfaceConfig& portCfg(Device& d, const std::string& port) {
  auto* pc = d.cfg.ifs.find(port);
  if (!pc) throw Refusal(d.cfg.hostname + " non ha la porta " + port);
  return *pc;
}

std::string portOf(const Device& d, const Json& req) {
  auto port = argStr(req, "port");
  if (!d.cfg.ifs.has(port)) throw Refusal(d.cfg.hostname + " non ha la porta " + port);
  return port;
}

// The forms a device has, in the order the page shows them. The operations
// below refuse what is not listed here, so the page and the api agree.
std::vector<std::string_view> formsOf(const Device& d) {
  std::vector<std::string_view> f;
  const DeviceType& t = d.typ();
  if (d.kind == "host" && d.cfg.ifs.has("eth0")) f.push_back("host");
  if (d.kind == "router") f.insert(f.end(), {"ifs", "routes"});
  if (isManagedSwitch(t)) f.insert(f.end(), {"vlans", "stp", "swport", "psec", "l3"});
  if (t.server) f.push_back("dhcpd");
  if (d.cfg.fw) f.push_back("fw");
  if (d.cfg.acl) f.push_back("acl");
  if (d.cfg.nat) f.push_back("nat");
  for (auto s : svcFormsOf(d)) f.push_back(s);
  return f;
}

bool hasForm(const Device& d, std::string_view form) {
  auto f = formsOf(d);
  return std::find(f.begin(), f.end(), form) != f.end();
}

void needSwitch(const Device& d) {
  if (!hasForm(d, "vlans")) throw Refusal(d.cfg.hostname + " non è uno switch gestito");
}

int vlanField(const Json& req, const char* key) {
  auto text = field(req, key);
  long long n = 0;
  // The length limit comes before stoll so that a long run of digits cannot overflow and throw
  // something other than a Refusal. A sign or a decimal point fails the digit test, while 4095
  // passes it and is left to vlanOk.
  bool digits = !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
  if (digits) n = std::stoll(text);
  if (!digits || !cli::vlanOk(n)) throw Refusal("VLAN non valida: scrivi un numero da 1 a 4094.");
  return int(n);
}

// One form field into its record, by the field's own definition.
template <class T>
void set(T& rec, std::string_view key, std::string_view text) {
  // Callers here pass a local copy of the record, so when a later field throws, the earlier ones
  // are dropped with the copy and the device keeps its old settings.
  if (auto why = setFromText(rec, key, text)) throw Refusal(*why);
}

// Closes a form that has written to d.cfg. ensureCfg runs before cfgChanged, so whatever reacts to
// the change meets the configuration as ensureCfg left it.
void applied(Device& d) {
  ensureCfg(d);
  cfgChanged(d);
}

}  // namespace

Json opInspect(const Json& req) {
  Json j = opDevice(req);
  inspectorDeviceJson(deviceArg(req), j);
  return j;
}

Json opHostForm(const Json& req) {
  Device& d = deviceArg(req);
  auto* eth = d.cfg.ifs.find("eth0");
  if (d.kind != "host" || !eth)
    throw Refusal("Questo dispositivo non ha una scheda Ethernet: WiFi e rete mobile si impostano nella scheda Configurazione.");
  bool dhcp = optBool(req, "dhcp").value_or(false);
  // The DHCP branch leaves before the address fields are read, so bad text in them does not
  // matter, and the earlier static values are not cleared here.
  if (dhcp) {
    d.cfg.dhcp = true;
    d.dh.reset();
    cfgChanged(d);
    if (powered(d)) dhcpStart(d, "eth0");
    return Json{{"dhcp", true}};
  }
  auto ip = addrField(req, "ip", kBadIp);
  // The mask is parsed when an address or a mask was typed. With both blank the present length
  // stays, so clearing the address does not also reset the mask.
  int len = ip || !field(req, "mask").empty() ? maskField(req, "mask") : eth->plen();
  if (ip)
    if (auto why = ifAddrWhy(*ip, len)) throw Refusal(*why);
  Ip gw = addrField(req, "gw", kBadGw);
  Ip dns = addrField(req, "dns", kBadDns);
  // The fields have all been parsed by now, so a refusal over the gateway or the DNS server leaves
  // the address untouched. A blank address, gateway or DNS field arrives as nullopt and clears the
  // stored value.
  eth->ip = ip;
  eth->len = len;
  d.cfg.gw = gw;
  d.cfg.dns = dns;
  d.cfg.dhcp = false;
  d.dh.reset();
  applied(d);
  Json out{{"dhcp", false}, {"ip", I(eth->ip)}, {"len", eth->plen()}};
  if (ip && gw)
    if (auto warn = gwOutsideWarn(*ip, len, *gw)) out["warning"] = *warn;
  return out;
}

Json opIfForm(const Json& req) {
  Device& d = deviceArg(req);
  auto port = portOf(d, req);
  auto ip = addrField(req, "ip", kBadIp);
  int len = ip ? maskField(req, "mask") : 24;
  if (ip)
    if (auto why = ifAddrWhy(*ip, len)) throw Refusal(*why);
  auto up = optBool(req, "up");
  auto& pc = portCfg(d, port);
  pc.ip = ip;
  pc.len = ip ? len : 24;
  if (up) pc.up = *up;
  applied(d);
  auto& now = portCfg(d, port);
  return Json{{"ip", I(now.ip)}, {"len", now.plen()}, {"up", now.up}};
}

Json opSwPortForm(const Json& req) {
  Device& d = deviceArg(req);
  needSwitch(d);
  auto port = portOf(d, req);
  auto mode = argStr(req, "mode");
  if (mode != "access" && mode != "trunk") throw Refusal("Modalità non valida: scegli access oppure trunk.");
  if (mode == "access") {
    int vid = vlanField(req, "vlan");
    auto& pc = portCfg(d, port);
    pc.mode = "access";
    pc.acc = vid;
    vlanEnsure(d.cfg, vid);  // a VLAN named on a port joins the database
  } else {
    auto text = field(req, "trunk");
    VlanSet allowed;
    // A blank field, tutte in lower case, or all in whatever case sets the flag instead of a list.
    // A text such as 10,20-30 goes to parseList, and an empty result is refused rather than stored
    // as a trunk without VLANs.
    if (text.empty() || text == "tutte" || cli::lc(text) == "all") {
      allowed.all = true;
    } else {
      auto list = cli::parseList(text);
      if (!list || list->empty()) throw Refusal("Elenco di VLAN non valido. Esempio: 10,20-30 (vuoto per tutte).");
      allowed.ids = *list;
    }
    auto& pc = portCfg(d, port);
    pc.mode = "trunk";
    pc.allowed = allowed;
  }
  cli::syncPort(portCfg(d, port), 1);
  applied(d);
  auto& pc = portCfg(d, port);
  Json allowed = pc.allowed ? writeValue(*pc.allowed) : Json("all");
  return Json{{"mode", pc.mode.value_or("access")}, {"pvid", pc.pvid.value_or(1)}, {"allowed", allowed}};
}

Json opVlanForm(const Json& req) {
  Device& d = deviceArg(req);
  needSwitch(d);
  int vid = vlanField(req, "vid");
  auto key = std::to_string(vid);
  if (optBool(req, "remove").value_or(false)) {
    if (vid == 1) throw Refusal("La VLAN 1 è quella predefinita e non si può togliere.");
    if (!d.cfg.vlans || !d.cfg.vlans->erase(key)) throw Refusal(fmt::format("La VLAN {} non c'è.", vid));
  } else {
    auto name = field(req, "name");
    if (name.empty()) name = vlanDefName(vid);
    if (name.size() > 32 || name.find_first_of(" \t") != std::string::npos)
      throw Refusal("Nome della VLAN non valido: al massimo 32 caratteri, senza spazi.");
    if (!d.cfg.vlans) d.cfg.vlans = OrderedMap<VlanCfg>{};
    (*d.cfg.vlans)[key].name = name;
  }
  applied(d);
  return Json{{"vlans", d.cfg.vlans ? writeValue(*d.cfg.vlans) : Json::object()}};
}

Json opStpForm(const Json& req) {
  Device& d = deviceArg(req);
  needSwitch(d);
  StpCfg stp = d.cfg.stp.value_or(StpCfg{});
  set(stp, "prio", field(req, "prio"));
  d.cfg.stp = stp;
  applied(d);
  return Json{{"prio", d.cfg.stp->prio}};
}

Json opPsecForm(const Json& req) {
  Device& d = deviceArg(req);
  needSwitch(d);
  auto port = portOf(d, req);
  bool on = argBool(req, "on");
  auto& pc0 = portCfg(d, port);
  // Only switching on is refused on a trunk; switching off stays possible for a port that became a
  // trunk later.
  if (on && pc0.isTrunk()) throw Refusal("La sicurezza della porta vale solo sulle porte access.");
  auto& pc = portCfg(d, port);
  PsecCfg ps = pc.psec.value_or(PsecCfg{});
  ps.on = on;
  if (on) {
    set(ps, "max", field(req, "max"));
    set(ps, "viol", optStr(req, "viol").value_or("shutdown"));
  }
  pc.psec = ps;
  // Switching it off re-enables the port and forgets what it learnt.
  if (!on) psecReset(d, port);
  applied(d);
  return Json{{"on", on}};
}

Json opRouteForm(const Json& req) {
  Device& d = deviceArg(req);
  if (d.kind != "router") throw Refusal(d.cfg.hostname + " non è un router");
  auto net = addrField(req, "net", "Rete di destinazione non valida. Esempio: 192.168.2.0");
  // addrField lets a blank through as no address, but a route needs both a network and a next hop,
  // so blanks are refused here with the same sentence.
  if (!net) throw Refusal("Rete di destinazione non valida. Esempio: 192.168.2.0");
  int len = maskField(req, "mask");
  auto gw = addrField(req, "gw", "Prossimo salto non valido. Esempio: 192.168.1.2");
  if (!gw) throw Refusal("Prossimo salto non valido. Esempio: 192.168.1.2");
  if (optBool(req, "remove").value_or(false)) {
    if (!cli::delRoute(d.cfg, *net, len, gw)) throw Refusal("Questa route statica non c'è.");
  } else {
    cli::addRoute(d.cfg, *net, len, *gw);
  }
  applied(d);
  Json routes = Json::array();
  if (d.cfg.routes)
    for (auto& r : *d.cfg.routes) routes.push_back(Json{{"net", I(r.net)}, {"len", r.len}, {"gw", I(r.gw)}});
  return Json{{"routes", routes}};
}

Json opDhcpdForm(const Json& req) {
  Device& d = deviceArg(req);
  auto* t = typeOf(d.type);
  if (!t || !t->server) throw Refusal(d.cfg.hostname + " non è un server");
  bool on = argBool(req, "on");
  auto* eth = d.cfg.ifs.find("eth0");
  DhcpdCfg svc = d.cfg.dhcpd.value_or(DhcpdCfg{});
  svc.on = on;
  if (on) {
    if (!eth || !eth->ip || d.cfg.dhcp.value_or(false))
      throw Refusal("Dai prima un indirizzo fisso al server: senza, non sa quale rete servire.");
    auto start = field(req, "start");
    if (start.empty() && svc.start) {
      // Switched on again: the range it had stays.
    } else if (start.empty()) {
      // A first switch-on serves the server's own network.
      int len = eth->plen();
      uint32_t net = netOf(*eth->ip, len);
      // s is the number of host addresses: 254 for a /24, so first is min(100, max(2, 127)) = 100
      // and the count is min(50, 155) = 50, giving .100 to .149. A /29 has 6, so first is 3 and
      // the count 4, giving .3 to .6. The shift starts from 1LL because a length of 0 needs 2 to
      // the 32nd, which a 32-bit int cannot hold.
      long long s = (len >= 31) ? 1 : (1LL << (32 - len)) - 2;
      long long first = std::min(100LL, std::max(2LL, s / 2));
      svc.start = uint32_t(net + first);
      svc.count = int(std::max(1LL, std::min(50LL, s - first + 1)));
      if (!svc.gw) svc.gw = d.cfg.gw;
    } else {
      for (auto* key : {"start", "count", "gw", "dns"}) set(svc, key, field(req, key));
    }
    std::vector<DhcpdPool> pools = svc.pools.value_or(std::vector<DhcpdPool>{});
    // A request without relay keeps the pools; one that has it replaces them all, so a blank text
    // removes them.
    if (req.contains("relay")) pools.clear();
    auto relay = optStr(req, "relay").value_or("");
    size_t at = 0;
    // Each turn takes one line and moves at past its newline before blank lines are skipped, so
    // the loop always advances. A last line without a newline ends at the text's size, which puts
    // at beyond it and stops the loop.
    while (at <= relay.size()) {
      size_t nl = relay.find('\n', at);
      if (nl == std::string::npos) nl = relay.size();
      auto line = cli::trim(std::string_view(relay).substr(at, nl - at));
      at = nl + 1;
      if (line.empty()) continue;
      auto w = cli::toks(line);
      auto bad = [&] {
        return Refusal("Riga non valida nelle altre reti: «" + line + "». Esempio: 10.20.0.100/24 50 10.20.0.1");
      };
      auto cidr = parseCidr(w[0]);
      if (!cidr || w.size() > 3) throw bad();
      DhcpdPool p;
      p.start = cidr->ip;
      p.len = cidr->len;
      size_t i = 1;
      if (i < w.size() && w[i].find('.') == std::string::npos) {
        bool digits = w[i].size() <= 3 && w[i].find_first_not_of("0123456789") == std::string::npos;
        int n = digits ? std::stoi(w[i]) : 0;
        if (n < 1 || n > 250) throw bad();
        p.count = n;
        ++i;
      }
      if (i < w.size()) {
        auto g = ip2int(w[i]);
        if (!g) throw bad();
        p.gw = g;
        ++i;
      }
      if (i != w.size()) throw bad();
      pools.push_back(std::move(p));
    }
    if (pools.empty()) svc.pools.reset();
    else svc.pools = std::move(pools);
  }
  // Reached only when the fields and lines were all accepted, since svc is a copy until now. The
  // leases are dropped on each accepted form, even when the range stayed the same or the service
  // is being switched off.
  d.cfg.dhcpd = svc;
  d.leases.clear();
  applied(d);
  return Json{{"message", d.cfg.hostname + ": servizio DHCP " + (on ? "attivo" : "spento")},
              {"dhcpd", writeValue(*d.cfg.dhcpd)}};
}

namespace {

std::string maskText(const InterfaceConfig& pc) { return pc.ip ? I(len2mask(pc.plen())) : std::string(); }

// The forms' fields as the user reads and types them: dotted quads, masks,
// VLAN lists, relay lines.
Json formJson(const Device& d) {
  Json f = Json::object();
  Json ifs = Json::object();
  for (auto& [name, pc] : d.cfg.ifs.items) {
    Json e{{"ip", I(pc.ip)}, {"mask", maskText(pc)}, {"up", pc.up}};
    if (d.kind == "switch") {
      e["mode"] = pc.mode.value_or("access");
      e["vlan"] = std::to_string(pc.acc.value_or(pc.pvid.value_or(1)));
      // A blank text stands for all VLANs, the same reading opSwPortForm gives it, so a form sent
      // back unchanged keeps its meaning.
      e["trunk"] = !pc.allowed || pc.allowed->all ? std::string() : cli::compress(pc.allowed->ids);
      auto ps = pc.psec.value_or(PsecCfg{});
      e["psec"] = Json{{"on", ps.on}, {"max", textOf(ps, "max")}, {"viol", ps.viol}};
      auto it = d.errdis.find(name);
      e["errdis"] = it != d.errdis.end() && it->second;
    }
    ifs[name] = std::move(e);
  }
  f["ifs"] = ifs;
  f["gw"] = I(d.cfg.gw);
  f["dns"] = I(d.cfg.dns);
  f["dhcp"] = d.cfg.dhcp.value_or(false);
  Json routes = Json::array();
  if (d.cfg.routes)
    for (auto& r : *d.cfg.routes) routes.push_back(Json{{"net", I(r.net)}, {"mask", I(len2mask(r.len))}, {"len", r.len}, {"gw", I(r.gw)}});
  f["routes"] = routes;
  Json vlans = Json::array();
  if (d.cfg.vlans)
    for (auto& [vid, v] : d.cfg.vlans->items) vlans.push_back(Json{{"vid", vid}, {"name", v.name}});
  f["vlans"] = vlans;
  f["stp"] = textOf(d.cfg.stp.value_or(StpCfg{}), "prio");
  if (auto* t = typeOf(d.type); t && t->server) {
    auto svc = d.cfg.dhcpd.value_or(DhcpdCfg{});
    std::string relay;
    if (svc.pools)
      for (auto& p : *svc.pools) {
        if (!relay.empty()) relay += "\n";
        // Writes the line that the parser in opDhcpdForm reads. A pool without a count is shown as
        // 50, so sending the form back stores 50 explicitly.
        relay += I(p.start) + "/" + std::to_string(p.len) + " " + std::to_string(p.count.value_or(50));
        if (p.gw) relay += " " + I(p.gw);
      }
    f["dhcpd"] = Json{{"on", svc.on},
                      {"start", textOf(svc, "start")},
                      {"count", svc.start ? textOf(svc, "count") : std::string()},
                      {"gw", textOf(svc, "gw")},
                      {"dns", textOf(svc, "dns")},
                      {"relay", relay}};
  }
  svcFormJson(d, f);
  return f;
}

}  // namespace

// The tabs of a device's panel and the entries of its context menu, in the
// order the page shows them: one rule for both, so that the menu never
// offers a tab the panel lacks. A PC that is not a server browses and reads
// its mail; a device with a command line has its terminal and its card.
Json opDevViews(const Json& req) {
  Device& d = deviceArg(req);
  // The variable can share the namespace's name because C++ ignores variables when it looks up a
  // name before a double colon.
  bool cli = cli::hasCli(d);
  bool browser = d.kind == "host" && !d.typ().server;
  bool mail = hasForm(d, "mailc");
  Json tabs = Json::array({"pannello", "config"});
  if (cli) tabs.insert(tabs.end(), {"term", "cheat"});
  if (browser) tabs.push_back("browser");
  if (mail) tabs.push_back("posta");

  Json menu = Json::array();
  auto item = [&](const char* key, bool off = false) {
    Json e{{"key", key}};
    if (off) e["off"] = true;
    menu.push_back(std::move(e));
  };
  bool fault = d.cfg.fault.value_or(false);
  item("pannello");
  if (cli) item("term");
  item("config");
  // the server's resources have no view yet
  if (d.typ().server) item("risorse", true);
  if (browser) item("browser");
  if (mail) item("posta");
  item("sep");
  if (!d.ports.empty()) item("cable");
  item("ping");
  item(d.type == "antenna" ? "anaCell" : "anaDev");
  item("radio");
  item("sep");
  // A device with a fault is offered restart whatever its power state; only without one does power
  // decide between off and on.
  item(fault ? "restart" : powered(d) ? "off" : "on");
  item("fault", fault);
  item("sep");
  for (auto k : {"rename", "duplicate", "copy", "remove"}) item(k);
  return Json{{"tabs", tabs}, {"menu", menu}};
}

void inspectorDeviceJson(const Device& d, Json& j) {
  j["form"] = formJson(d);
  Json forms = Json::array();
  for (auto f : formsOf(d)) forms.push_back(std::string(f));
  j["forms"] = forms;
  Json ports = Json::array();
  for (auto& p : d.ports) {
    Json e{{"port", p}, {"short", workspace::portShort(p)}, {"cls", portCls(d, p)}, {"admin", adminUp(d, p)}, {"up", physUp(d, p)}};
    if (Link* l = linkOf(d, p)) {
      // Both the device and the port are compared, because the device alone could not tell apart
      // the ends of a cable joining two of its own ports.
      bool here = l->a.dev == d.id && l->a.port == p;
      auto& far = here ? l->b : l->a;
      e["link"] = l->id;
      // The link id is reported even if the far device is not found; only peer is left out then.
      if (Device* o = dev(far.dev)) e["peer"] = Json{{"id", o->id}, {"name", o->cfg.hostname}, {"port", far.port}};
    }
    ports.push_back(std::move(e));
  }
  j["sockets"] = ports;
  if (auto* entries = specEntries(d.type)) j["specForm"] = specFormJson(*entries, specOf(d));
}

}  // namespace velicora::api
