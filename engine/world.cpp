/*
 * Holds the simulated network in the global W and carries out what changes it: devices are
 * created, configured, renamed, powered and removed, and cables are checked, laid and pulled. A
 * new device takes its saved or default configuration, ensureCfg fills the gaps, and syncPorts
 * then derives its port list and MAC addresses from the result. Later edits go through cfgChanged
 * and cabling or power changes through topoChanged, which bumps the topology generation, marks the
 * spanning tree stale and raises the "change" hook. Link lookups share the index in W.linkIx,
 * which is brought up to date when it is read, not when W.links changes.
 */
#include "engine/world.hpp"

#include <algorithm>
#include <unordered_set>

#include "engine/dhcp.hpp"
#include "engine/filtering.hpp"
#include "engine/poe.hpp"
#include "engine/vpn.hpp"
#include "engine/physical.hpp"
#include "engine/radio.hpp"
#include "engine/services/httpd.hpp"
#include "engine/switching.hpp"
#include "base/utf16.hpp"

namespace velicora::engine {

World W;

bool Device::hasPort(std::string_view p) const {
  return std::find(ports.begin(), ports.end(), p) != ports.end();
}

// Devices are marked dead first, because a shared pointer held elsewhere can outlive the list.
// Hooks and options are set aside since assigning a fresh World would wipe them; everything else,
// including the id counter and the link index, starts again.
void resetWorld() {
  for (auto& d : W.devs) d->dead = true;
  auto hooks = std::move(W.hooks);
  auto opts = W.opts;
  W = World{};
  W.hooks = std::move(hooks);
  W.opts = opts;
}

void hook(std::string_view name, HookArg arg) {
  // Whatever raises a change (addresses from DHCP, cables, power) may
  // change a routing table.
  if (name == "change") routesStale();
  auto it = W.hooks.find(name);
  // A name without an entry, or with an empty function, is ignored; calling an empty std::function
  // would throw.
  if (it != W.hooks.end() && it->second) it->second(arg);
}

// Gives a borrowed pointer, or nullptr when the id is unknown or its device was removed. Code that
// must keep the record alive through a removal takes devPtr instead.
Device* dev(int id) {
  auto it = W.byId.find(id);
  return it == W.byId.end() ? nullptr : it->second.get();
}

DevicePtr devPtr(int id) {
  auto it = W.byId.find(id);
  return it == W.byId.end() ? nullptr : it->second;
}

// The comparison is exact, case included, and the first match in list order wins.
Device* devByName(std::string_view hostname) {
  for (auto& d : W.devs)
    if (d->cfg.hostname == hostname) return d.get();
  return nullptr;
}

// ---- port classes ----

std::string portCls(const Device& d, std::string_view port) { return std::string(portClass(d.typ(), port)); }

const std::string& pclsText(const std::string& cls) {
  static const std::map<std::string, std::string> kText = {
      {"tel", "una presa telefonica RJ11"},
      {"bnc", "una presa video BNC per il cavo coassiale"},
      {"zone", "un morsetto per il cavo dell'allarme"},
      {"rs485", "un morsetto del bus seriale RS485"},
      {"rj", "una presa di rete RJ45"},
      {"sat", "l'antenna per il collegamento satellitare"},
  };
  // An unknown class gets a reference to this static empty string, so the returned reference stays
  // valid for any input.
  static const std::string kNone;
  auto it = kText.find(cls);
  return it == kText.end() ? kNone : it->second;
}

// ---- names and defaults ----

std::string freeName(const std::string& pre) {
  // The numbers already taken after the prefix. N devices leave one of 1 …
  // N + 1 free, so a bitmap of that size answers without building names.
  std::vector<bool> used(W.devs.size() + 2);
  for (auto& d : W.devs) {
    std::string_view h = d->cfg.hostname;
    // A name no longer than the prefix has no digits after it, which also makes digits[0] below
    // valid.
    if (h.size() <= pre.size() || !std::equal(pre.begin(), pre.end(), h.begin())) continue;
    std::string_view digits = h.substr(pre.size());
    if (digits[0] == '0' || digits.size() > 9) continue;  // never made by this function
    size_t k = 0;
    bool number = true;
    for (char c : digits) {
      if (c < '0' || c > '9') {
        number = false;
        break;
      }
      // At most nine digits get here, so k stays below 1,000,000,000 and cannot overflow.
      k = k * 10 + size_t(c - '0');
    }
    // Numbers beyond the bitmap can be dropped, because a free one is sure to exist inside it.
    if (number && k < used.size()) used[k] = true;
  }
  // With PC1, PC2 and PC4 present the bitmap has 3 + 2 = 5 slots, 1, 2 and 4 are set, and the
  // answer is PC3.
  for (size_t k = 1;; ++k)
    if (k >= used.size() || !used[k]) return pre + std::to_string(k);
}

namespace {

// The default entry depends on the type and the vendor. Switch ports start up in VLAN 1, as a
// trunk with VLAN 1 untagged for zyxel and as access ports otherwise; ports of other kinds get a
// /24 prefix length and no address.
InterfaceConfig portDefFor(const DeviceType& t, const std::string& vendor, const std::string& port) {
  InterfaceConfig c;
  if (t.kind == "switch") {
    c.up = true;
    if (vendor == "zyxel") {
      c.mode = "trunk";
      c.pvid = 1;
      c.allowed = VlanSet{false, {1}};
      c.untag = std::vector<int>{1};
    } else {
      c.mode = "access";
      c.pvid = 1;
      c.allowed = vendor == "cisco" ? VlanSet{true, {}} : VlanSet{};
    }
  } else {
    // Hosts start with their ports up; the other kinds follow the type's own setting.
    c.up = t.kind == "host" ? true : t.up;
    c.len = 24;
  }
  (void)port;
  return c;
}

InterfaceConfig radioPortDef(const DeviceType& t) {
  InterfaceConfig c;
  c.mode = "access";
  c.pvid = 1;
  c.allowed = VlanSet{};
  c.radio = t.radio;
  return c;
}

// Every name other than "cell0" gets the Wi-Fi defaults, with an empty network name and DHCP on.
InterfaceConfig stationRadioDef(const std::string& name) {
  InterfaceConfig c;
  c.len = 24;
  if (name == "cell0") {
    c.radio = "cell";
    c.op = "";
    c.apn = "internet";
    c.mode = "auto";
  } else {
    c.radio = "wifi";
    c.ssid = "";
    c.pass = "";
    c.dhcp = true;
  }
  return c;
}

InterfaceConfig cpuDef() {
  InterfaceConfig c;
  c.len = 24;
  return c;
}

std::string vlanDefaultName(const std::string& vendor) {
  if (vendor == "aruba") return "DEFAULT_VLAN";
  if (vendor == "zyxel") return "1";
  return "default";
}

// The port list of the device: the configuration's, else the type's.
std::vector<std::string> portList(const Device& d) {
  return d.cfg.ports ? *d.cfg.ports : d.typ().ports;
}

// Physical ports first, in port order, each with its old entry or its
// default, then every other entry in its old order.
void orderIfs(Device& d) {
  auto ports = portList(d);
  bool ok = true;
  for (auto& p : ports)
    if (!d.cfg.ifs.has(p)) ok = false;
  // Ports always come first, in port order, so an old file listing them in
  // another order is rebuilt too.
  if (ok) {
    // Having all the entries is not enough, they must also lead the list. With ports eth0 and
    // eth1, the order wlan0, eth0, eth1 fails at position 0 and is rebuilt as eth0, eth1, wlan0.
    for (size_t i = 0; i < ports.size(); ++i)
      if (i >= d.cfg.ifs.items.size() || d.cfg.ifs.items[i].first != ports[i]) ok = false;
  }
  if (ok) return;
  OrderedMap<InterfaceConfig> next;
  for (auto& p : ports) {
    auto* old = d.cfg.ifs.find(p);
    next.items.emplace_back(p, old ? *old : portDefFor(d.typ(), d.vendor, p));
  }
  // An entry whose port has left the port list is carried over here like any other interface, so
  // removePort erases it before calling this function.
  for (auto& [k, v] : d.cfg.ifs)
    if (!next.has(k)) next.items.emplace_back(k, v);
  d.cfg.ifs = std::move(next);
}

}  // namespace

InterfaceConfig portDef(const Device& d, const std::string& port) {
  return portDefFor(d.typ(), d.vendor, port);
}

// A model overrides the type: its ports replace the type's, and its command-line family, when it
// has one, replaces the vendor that picks the port and VLAN defaults. freeName looks at the
// devices in W, so two configurations made before either device is added would get the same name.
DeviceConfig defaultCfg(const DeviceType& t, const ModelRecord* model) {
  DeviceConfig c;
  c.hostname = freeName(t.pre);
  std::string vendor = model && !model->cli.empty() ? model->cli : t.vendor;
  const auto& ports = model ? model->ports : t.ports;
  for (auto& p : ports) c.ifs.items.emplace_back(p, portDefFor(t, vendor, p));
  if (model) {
    c.model = model->name;
    // Storing the list makes portList use the model's ports from now on instead of the type's.
    c.ports = model->ports;
  }
  if (t.kind == "router") c.routes = std::vector<Route>{};
  if (t.kind == "switch") {
    OrderedMap<VlanCfg> v;
    v["1"].name = vlanDefaultName(vendor);
    c.vlans = std::move(v);
  }
  if (t.kind == "host") c.dhcp = false;
  if (t.server) c.dhcpd = DhcpdCfg{};
  return c;
}

// Completes a configuration, new or loaded, mostly by testing for absence before writing, so that
// existing settings survive. The ports are put in order first and the radio, CPU and station
// interfaces are appended after them, which is the layout orderIfs expects.
void ensureCfg(Device& d) {
  const auto& t = d.typ();
  auto& c = d.cfg;
  if (c.hostname.empty()) c.hostname = freeName(t.pre);
  if (!c.ssh) c.ssh = SshCfg{};
  orderIfs(d);

  if (!t.radio.empty() && !c.ifs.has("radio")) c.ifs.items.emplace_back("radio", radioPortDef(t));
  radioDefaults(d);

  // Without VLAN 1 in the database a switch would drop every frame.
  if (t.kind == "switch" && !c.vlans) {
    OrderedMap<VlanCfg> v;
    v["1"].name = vlanDefaultName(d.vendor);
    c.vlans = std::move(v);
  }

  bool managed = isManagedSwitch(t);
  aclDefaults(d);
  if (managed && !c.routes) c.routes = std::vector<Route>{};

  // The flag is derived from the interfaces, so a loaded value is overwritten here. syncPorts
  // works it out again after later changes.
  bool anySvi = std::any_of(c.ifs.begin(), c.ifs.end(), [](auto& kv) { return kv.second.svi.has_value(); });
  if (anySvi) c.svis = true;
  else c.svis.reset();

  fwDefaults(d);
  natDefaults(d);
  vpnDefaults(d);

  if (t.modem && !c.modem) {
    ModemCfg m;
    m.tech = t.ont ? "GPON" : "FTTH";
    c.modem = m;
  }

  if (!t.cpu.empty() && !c.ifs.has(t.cpu)) c.ifs.items.emplace_back(t.cpu, cpuDef());

  // The missing access line is what triggers this block: the LAN address and the DHCP server are
  // then written whatever they held before. Once c.acc exists, later calls leave all of them
  // alone.
  if (!t.gw.empty() && !c.acc) {
    AccCfg a;
    // The satellite terminal is tested first, so it gets "SAT" even when its gateway type is
    // "pro".
    a.tech = t.sat == "term" ? "SAT" : t.gw == "pro" ? "5G" : "FTTH";
    c.acc = a;
    // Home-network defaults come with the access line.
    auto& lan = c.ifs[t.cpu.empty() ? "lan" : t.cpu];
    lan.ip = ip2int("192.168.1.1");
    lan.len = 24;
    DhcpdCfg dh;
    dh.on = true;
    dh.start = ip2int("192.168.1.100");
    dh.count = 100;
    dh.gw = ip2int("192.168.1.1");
    c.dhcpd = dh;
    // This relies on natDefaults having run above, so that a NAT block it created is there to
    // receive the outside interface.
    if (c.nat) c.nat->out = {"wan"};
  }

  if (t.sat == "orbit")
    c.ensureBlock("sat", Json{{"orbit", "LEO"}, {"alt", 550}, {"rtt", 45}, {"band", "Ku"}, {"net", ""}});
  if (t.sat == "term" || t.sat == "phone") c.ensureBlock("sky", "sereno");

  poeDefaults(d);
  dnsdDefaults(d);
  maildDefaults(d);

  if (t.kind == "host") {
    // This tests whether the setting is present, not its value: a stored true stays true, and an
    // absent one becomes an explicit false.
    if (!c.dhcp) c.dhcp = false;
    if (t.printer)
      c.ensureBlock("print", Json{{"on", true}, {"paper", 100}, {"toner", 100}, {"jobs", Json::array()}});
    if (t.server) {
      Json hw = Json::object();
      for (auto& [k, v] : hwValues({})) hw[k] = v;
      c.ensureBlock("hw", hw);
    }
    for (auto& r : radiosOf(d))
      if (!c.ifs.has(r)) c.ifs.items.emplace_back(r, stationRadioDef(r));
    if (t.server) {
      if (!c.dhcpd) c.dhcpd = DhcpdCfg{};
    }
    httpdDefaults(d);
    ftpdDefaults(d);
    stationRadioDefaults(d);
  }
}

// Passes nullptr for the model's radios when there is no model or it lists none, and for the
// specification when the type has no entries.
std::vector<std::string> radiosOf(const Device& d) {
  const std::vector<std::string>* modelRadios = d.model && d.model->radios ? &*d.model->radios : nullptr;
  auto spec = specOf(d);
  return radiosFor(d.typ(), modelRadios, specEntries(d.type) ? &spec : nullptr);
}

// Rebuilds the run-time port list and MAC table from the configuration. It must run after anything
// that changes the ports, the radios or the switched virtual interfaces, since the MAC table is
// emptied and filled again from those names.
void syncPorts(Device& d) {
  auto ports = portList(d);
  // The link index keeps positions in the port lists of cabled devices.
  if (ports != d.ports && W.linkIx.byDev.count(d.id)) W.linkIx.n = size_t(-1);
  d.ports = std::move(ports);
  d.pioAt.clear();
  std::vector<std::string> names = d.ports;
  for (auto& r : radiosOf(d)) names.push_back(r);
  if (!d.typ().radio.empty()) names.push_back("radio");
  if (!d.typ().cpu.empty()) names.push_back(d.typ().cpu);
  d.macs = {};
  for (auto& n : names) {
    if (d.macs.has(n)) continue;
    auto* idx = d.cfg.pix.find(n);
    if (!idx) {
      // The index is stored by port name, so a port keeps its MAC address when others come and go.
      // The counter keeps climbing while the index wraps at 250: a counter of 249 gives 249, and
      // 250 gives 0.
      d.cfg.pix.set(n, d.cfg.pseq % 250);
      d.cfg.pseq++;
      idx = d.cfg.pix.find(n);
    }
    d.macs.set(n, mkMac(d.id, *idx));
  }
  bool anySvi = false;
  if (!d.ports.empty())
    for (auto& [name, ic] : d.cfg.ifs)
      if (ic.svi) {
        anySvi = true;
        // A switched virtual interface shares the MAC address of the first port. The lookup cannot
        // miss, because the loop above gave every port an address.
        d.macs.set(name, *d.macs.find(d.ports.front()));
      }
  if (anySvi) d.cfg.svis = true;
  else d.cfg.svis.reset();
}

// ---- creation and removal ----

Device* addDevice(const std::string& type, double x, double y, const Json* saved, const ModelRecord* model) {
  // An unknown type leaves the world untouched and yields nullptr.
  const DeviceType* t = typeOf(type);
  if (!t) return nullptr;
  auto d = std::make_shared<Device>();
  d->type = t->key;
  d->tp = t;
  // A saved device keeps its id, because links name their ends by device id. W.nextId moves only
  // when a new id is handed out.
  if (saved && saved->contains("id") && (*saved)["id"].is_number_integer()) d->id = (*saved)["id"].get<int>();
  else d->id = W.nextId++;
  d->kind = t->kind;
  d->vendor = t->vendor;
  d->x = x;
  d->y = y;
  d->ttl = t->ttl.value_or(64);
  d->brg = !t->cpu.empty();
  d->l2 = t->l2;
  // The model argument has no effect on a device restored from saved data.
  d->model = saved ? nullptr : model;
  if (d->model && !d->model->cli.empty()) {
    d->vendor = d->model->cli;
    if (!d->model->os.empty()) d->os = d->model->os;
  }
  if (d->model && d->model->l2) d->l2 = d->model->l2;

  if (saved && saved->contains("cfg")) d->cfg = fromJson<DeviceConfig>((*saved)["cfg"]);
  else {
    d->cfg = defaultCfg(*t, model);
    auto pd = pdOf(*d);
    if (pd && !pd->only && pd->def == "poe") d->cfg.pwr = "poe";
  }
  if (!saved) {
    // New devices that live on DHCP ask for an address from the start.
    bool dhcpByDefault = t->printer || t->enc || t->dvr || !t->cam.empty() ||
                         ((t->sensor || !t->iot.empty()) && t->ports.size() > 0 &&
                          std::find(t->ports.begin(), t->ports.end(), "eth0") != t->ports.end());
    if (dhcpByDefault) {
      auto* e = d->cfg.ifs.find("eth0");
      // An address already present in the defaults wins over DHCP.
      if (e && !e->ip) d->cfg.dhcp = true;
    }
  }
  // The order matters: ensureCfg adds the missing interfaces and the specification settles the
  // TTL, then syncPorts reads the finished configuration to give out MAC addresses.
  ensureCfg(*d);
  if (specEntries(t->key)) {
    auto spec = specOf(*d);
    d->ttl = ttlFor(*t, &spec);
  }
  syncPorts(*d);
  d->upT = W.t;
  // nameSync compares this with the hostname to notice a rename, so a new device starts with the
  // two equal.
  d->nm0 = d->cfg.hostname;
  W.devs.push_back(d);
  W.byId[d->id] = d;
  // Raised once the device is in both the list and the id map, so that a listener can find it.
  hook("change");
  return d.get();
}

void removeDevice(Device& d) {
  int id = d.id;
  auto keep = devPtr(id);  // holds the record until the cascade is done
  W.links.erase(std::remove_if(W.links.begin(), W.links.end(),
                               [&](const LinkPtr& l) {
                                 bool gone = l->a.dev == id || l->b.dev == id;
                                 // remove_if applies the predicate exactly once to each link, so
                                 // port security hears of each pulled cable once, while both
                                 // device records are still registered.
                                 if (gone) psecUnplugged(*l);
                                 return gone;
                               }),
                W.links.end());
  d.dead = true;
  W.devs.erase(std::remove_if(W.devs.begin(), W.devs.end(), [&](const DevicePtr& p) { return p->id == id; }),
               W.devs.end());
  W.byId.erase(id);
  topoChanged();
}

// ---- links ----

namespace {

// Records link i under its id, under both devices by port name, and under both devices by port
// position. An end whose device or port cannot be found keeps `at` at -1 and is reachable by name
// only.
void linkIndexAdd(uint32_t i) {
  auto& ix = W.linkIx;
  const Link& l = *W.links[i];
  ix.byId[l.id] = i;
  for (const LinkEnd* e : {&l.a, &l.b}) {
    ix.byDev[e->dev].emplace_back(e->port, i);
    e->at = -1;
    Device* d = dev(e->dev);
    if (!d) continue;
    auto p = std::find(d->ports.begin(), d->ports.end(), e->port);
    if (p == d->ports.end()) continue;
    e->at = int32_t(p - d->ports.begin());
    auto& v = ix.byPort[e->dev];
    // New slots start at -1, meaning no cable. When the row already has the right size, resize
    // leaves the links recorded earlier in place.
    v.resize(d->ports.size(), -1);
    v[size_t(p - d->ports.begin())] = int32_t(i);
  }
}

void linkIndexBuild() {
  auto& ix = W.linkIx;
  ix.byDev.clear();
  ix.byId.clear();
  ix.byPort.clear();
  for (uint32_t i = 0; i < W.links.size(); ++i) linkIndexAdd(i);
  ix.n = W.links.size();
  // The -1 for an empty list matches what linkIndexFresh computes, so an empty world counts as up
  // to date.
  ix.lastId = W.links.empty() ? -1 : W.links.back()->id;
}

// Compares just the link count and the last id, which is cheap enough for every lookup. It cannot
// notice a list reordered with the same last link, so the readers check each entry they find
// against W.links.
void linkIndexFresh() {
  auto& ix = W.linkIx;
  size_t n = W.links.size();
  int last = n ? W.links.back()->id : -1;
  if (ix.n == n && ix.lastId == last) return;
  // Cables laid one after the other only append: index just the new ones.
  // Ids are never reused, so the old last id still in its place means that
  // nothing before it moved.
  bool appended = ix.n != size_t(-1) && ix.n < n && (ix.n == 0 ? ix.lastId == -1 : W.links[ix.n - 1]->id == ix.lastId);
  // With ids 5, 6, 7 indexed, adding 8 leaves 7 at position 2 and only the new link is indexed.
  // Removing 5 and adding 8 and 9 puts 8 at position 2, so the whole index is rebuilt.
  if (!appended) return linkIndexBuild();
  for (size_t i = ix.n; i < n; ++i) linkIndexAdd(uint32_t(i));
  ix.n = n;
  ix.lastId = last;
}

bool endIs(const LinkEnd& e, int dev, std::string_view port) { return e.dev == dev && e.port == port; }

// The link on a port by the index: the link, or nullptr with `stale` set
// when the entry no longer matches the list.
Link* linkOfIndexed(int devId, std::string_view port, bool& stale) {
  auto& ix = W.linkIx;
  auto it = ix.byDev.find(devId);
  if (it == ix.byDev.end()) return nullptr;
  for (auto& [p, pos] : it->second) {
    // Port names of one device mostly differ in their last characters.
    if (p.size() != port.size() || (!port.empty() && p.back() != port.back()) || p != port) continue;
    Link* l = pos < W.links.size() ? W.links[pos].get() : nullptr;
    // The stored position is trusted only if the link there still ends on this device and port.
    // Otherwise `stale` tells the caller to rebuild and ask again.
    if (l && (endIs(l->a, devId, port) || endIs(l->b, devId, port))) return l;
    stale = true;
    return nullptr;
  }
  return nullptr;
}

}  // namespace

Link* linkById(int id) {
  linkIndexFresh();
  auto find = [&]() -> Link* {
    auto it = W.linkIx.byId.find(id);
    if (it == W.linkIx.byId.end() || it->second >= W.links.size()) return nullptr;
    Link* l = W.links[it->second].get();
    return l->id == id ? l : nullptr;
  };
  // An id the index has never seen returns nullptr without a rebuild; only a known id found at the
  // wrong position costs one.
  if (Link* l = find()) return l;
  if (W.linkIx.byId.count(id)) {  // the list was reordered in place
    linkIndexBuild();
    return find();
  }
  return nullptr;
}

// Finds the link by port name, with at most one retry after a rebuild. The pointer is borrowed
// from W.links and ends with the link's removal, unless a shared pointer is held elsewhere.
Link* linkOf(const Device& d, std::string_view port) {
  linkIndexFresh();
  bool stale = false;
  if (Link* l = linkOfIndexed(d.id, port, stale)) return l;
  if (!stale) return nullptr;
  linkIndexBuild();
  return linkOfIndexed(d.id, port, stale);
}

// Same answer as linkOf but by port position, which avoids comparing names. An index past the port
// list gives nullptr.
Link* linkAt(const Device& d, size_t i) {
  if (i >= d.ports.size()) return nullptr;
  linkIndexFresh();
  auto& ix = W.linkIx;
  auto it = ix.byPort.find(d.id);
  // The device has cables, but none of their ports were in its list when the index was built, so
  // the search goes by name.
  if (it == ix.byPort.end()) return ix.byDev.count(d.id) ? linkOf(d, d.ports[i]) : nullptr;
  const auto& v = it->second;
  // A port list that changed since the index was built goes the long way.
  if (v.size() != d.ports.size()) return linkOf(d, d.ports[i]);
  int32_t pos = v[i];
  if (pos < 0) return nullptr;
  Link* l = size_t(pos) < W.links.size() ? W.links[size_t(pos)].get() : nullptr;
  if (l && (endIs(l->a, d.id, d.ports[i]) || endIs(l->b, d.id, d.ports[i]))) return l;
  return linkOf(d, d.ports[i]);
}

// Fills `out` with one entry per port, in port order, nullptr for a free port. The index is
// refreshed once for the whole device instead of once per port.
void linksOf(const Device& d, std::vector<Link*>& out) {
  out.assign(d.ports.size(), nullptr);
  linkIndexFresh();
  auto& ix = W.linkIx;
  auto it = ix.byPort.find(d.id);
  if (it == ix.byPort.end() && !ix.byDev.count(d.id)) return;  // nothing plugged in
  bool fine = it != ix.byPort.end() && it->second.size() == d.ports.size();
  for (size_t i = 0; fine && i < out.size(); ++i) {
    int32_t pos = it->second[i];
    if (pos < 0) continue;
    Link* l = size_t(pos) < W.links.size() ? W.links[size_t(pos)].get() : nullptr;
    if (l && (endIs(l->a, d.id, d.ports[i]) || endIs(l->b, d.id, d.ports[i]))) out[i] = l;
    else fine = false;
  }
  // Results left by an abandoned fast pass do no harm, because the loop below overwrites every
  // slot.
  if (fine) return;
  // The long way may rebuild the index: port by port.
  for (size_t i = 0; i < out.size(); ++i) out[i] = linkAt(d, i);
}

// Gives the device and port at the far end of the cable, or nothing when the port is free or the
// far device is no longer registered.
std::optional<Peer> peerOf(const Device& d, std::string_view port) {
  Link* l = linkOf(d, port);
  if (!l) return std::nullopt;
  const LinkEnd& other = (l->a.dev == d.id && l->a.port == port) ? l->b : l->a;
  Device* o = dev(other.dev);
  if (!o) return std::nullopt;
  return Peer{o, other.port, l};
}

namespace {

// One side of a proposed cable, with its port class worked out once. The device and port name are
// borrowed from the arguments of connectWhy, so an End must not outlive that call.
struct End {
  const Device* d;
  const std::string& p;
  std::string cls;
};

// Like the other pair checks below, returns the reason for refusing, or nothing when the pair is
// fine. Exactly one of the two ends has to be an adapter.
std::optional<std::string> telWhy(const End& x, const End& y) {
  bool ax = x.d->typ().ata, ay = y.d->typ().ata;
  if (ax && ay) return "due adattatori non si collegano tra loro dalle prese telefoniche";
  if (!ax && !ay) return "due telefoni analogici non si collegano tra loro: serve la presa «tel» di un adattatore ATA";
  return std::nullopt;
}

std::optional<std::string> bncWhy(const End& x, const End& y) {
  bool cx = !x.d->typ().acam.empty(), cy = !y.d->typ().acam.empty();
  if (cx && cy)
    return "due telecamere analogiche non si collegano tra loro: il cavo coassiale va a un ingresso dell'encoder o del DVR";
  if (!cx && !cy) return "due ingressi video non si collegano tra loro: serve l'uscita di una telecamera analogica";
  return std::nullopt;
}

std::optional<std::string> zoneWhy(const End& x, const End& y) {
  bool px = x.d->typ().ctl, py = y.d->typ().ctl;
  if (px && py) return "due centrali non si collegano tra loro dai morsetti";
  if (!px && !py) return "il cavo dell'allarme va da un sensore a una zona della centrale, non da sensore a sensore";
  // Exactly one side is a control panel at this point, so testing px is enough to tell them apart.
  const End& panel = px ? x : y;
  const End& other = px ? y : x;
  bool siren = other.d->typ().iot == "siren";
  // A siren and the "sir" terminal require each other: a siren on z1 is refused here, and a sensor
  // on "sir" by the next test.
  if (siren && panel.p != "sir")
    return "la sirena va sul morsetto «sir» di " + panel.d->cfg.hostname + ", che è un'uscita";
  if (!siren && panel.p == "sir")
    return "il morsetto «sir» è l'uscita per la sirena: " + other.d->cfg.hostname + " va su una zona (z1 … z8)";
  return std::nullopt;
}

std::optional<std::string> rs485Why(const End& x, const End& y) {
  bool gx = x.d->typ().iot == "mbgw", gy = y.d->typ().iot == "mbgw";
  if (gx && gy) return "due gateway non si collegano tra loro dal bus";
  if (!gx && !gy) return "il bus RS485 va da un dispositivo a un gateway Modbus";
  return std::nullopt;
}

const char* mismatchTail(const std::string& cls) {
  if (cls == "sat")
    return ". Il collegamento satellitare va dall'antenna di un terminale a un satellite, e dal satellite "
           "all'antenna di una stazione di terra";
  if (cls == "tel") return ". Un telefono analogico entra in rete passando dalla presa «tel» di un adattatore ATA";
  if (cls == "bnc") return ". Una telecamera analogica entra in rete passando da un encoder video o da un DVR";
  if (cls == "zone") return ". I morsetti si collegano solo a una zona della centrale antifurto";
  if (cls == "rs485") return ". Il bus RS485 arriva alla rete passando da un gateway Modbus";
  // The empty string lets the caller append the result for any class.
  return "";
}

}  // namespace

// Returns the message that explains why the cable cannot be laid, or nothing when it can. The
// checks go from general to specific, each leaning on the earlier ones: distinct devices, existing
// ports, free ports, matching classes, then the rules of the shared class and the medium.
std::optional<std::string> connectWhy(const Device& a, const std::string& pa, const Device& b,
                                      const std::string& pb, const std::string& media) {
  if (a.id == b.id) return "i due capi sono sullo stesso dispositivo";
  for (auto [d, p] : {std::pair<const Device*, const std::string*>{&a, &pa}, {&b, &pb}}) {
    if (d->ports.empty()) return d->cfg.hostname + " non ha prese per i cavi: si collega solo senza fili";
    if (!d->hasPort(*p)) return d->cfg.hostname + " non ha la porta " + *p;
  }
  for (auto [d, p] : {std::pair<const Device*, const std::string*>{&a, &pa}, {&b, &pb}})
    if (linkOf(*d, *p)) return d->cfg.hostname + " " + *p + " è già occupata";

  End ea{&a, pa, portCls(a, pa)}, eb{&b, pb, portCls(b, pb)};
  if (ea.cls != eb.cls) {
    // x is made the side that is not an ordinary network socket, so the closing hint explains the
    // unusual one. With "rj" and "tel", x is the telephone side whichever way round the arguments
    // came.
    const End& x = ea.cls != "rj" ? ea : eb;
    const End& y = ea.cls != "rj" ? eb : ea;
    return x.d->cfg.hostname + " " + x.p + " è " + pclsText(x.cls) + "; " + y.d->cfg.hostname + " " + y.p + " è " +
           pclsText(y.cls) + mismatchTail(x.cls);
  }
  const auto& cls = ea.cls;
  if (cls == "tel") {
    if (auto w = telWhy(ea, eb)) return w;
  } else if (cls == "bnc") {
    if (auto w = bncWhy(ea, eb)) return w;
  } else if (cls == "zone") {
    if (auto w = zoneWhy(ea, eb)) return w;
  } else if (cls == "rs485") {
    if (auto w = rs485Why(ea, eb)) return w;
  }
  if (cls == "sat")
    if (auto w = satLinkWhy(a, pa, b, pb)) return w;
  if (cls != "rj" && media == "fiber") return "questo collegamento non si fa in fibra";
  if (cls == "rj") {
    // Every medium except fiber becomes the empty string, so a crossover cable is checked like a
    // plain one.
    std::string m = media == "fiber" ? "fiber" : "";
    if (auto w = portMedWhy(a, pa, m)) return w;
    if (auto w = portMedWhy(b, pb, m)) return w;
  }
  return std::nullopt;
}

// Returns nullptr when connectWhy has any objection; a caller that wants to show the reason asks
// connectWhy itself.
Link* connect(Device& a, const std::string& pa, Device& b, const std::string& pb, const std::string& media) {
  if (connectWhy(a, pa, b, pb, media)) return nullptr;
  auto l = std::make_shared<Link>();
  // Devices and links draw on the same rising counter. linkIndexFresh depends on link ids not
  // being reused.
  l->id = W.nextId++;
  l->a = LinkEnd{a.id, pa};
  l->b = LinkEnd{b.id, pb};
  static const std::map<std::string, std::string> kMedia = {
      {"sat", "sat"}, {"bnc", "coax"}, {"zone", "alarm"}, {"rs485", "rs485"}, {"tel", "tel"}};
  auto cls = portCls(a, pa);
  // A special port class decides the medium whatever the caller asked for; the argument counts
  // only for the other classes.
  if (auto it = kMedia.find(cls); it != kMedia.end()) l->media = it->second;
  else if (media == "fiber") l->media = "fiber";
  else if (media == "cross") l->cross = true;
  W.links.push_back(l);
  // The topology is recomputed before DHCP is told about the cable, so that a request starts on
  // the new state.
  topoChanged();
  // A host on DHCP that has just been cabled asks for its address.
  for (auto* end : {&l->a, &l->b})
    if (Device* d = dev(end->dev)) dhcpOnCable(*d, end->port);
  return l.get();
}

void removeLink(const Link& l) {
  // The id is copied because the erase below can destroy the link that `l` refers to.
  int id = l.id;
  psecUnplugged(l);
  W.links.erase(std::remove_if(W.links.begin(), W.links.end(), [&](const LinkPtr& p) { return p->id == id; }),
                W.links.end());
  topoChanged();
}

// ---- names ----

namespace {

// Trimmed, every run of blanks (what a browser's \s matches) made one "-".
std::string hyphenate(std::string_view s) {
  std::string out;
  bool pending = false;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    // nextCp moves i past one whole character, so multi-byte UTF-8 is copied intact by the append
    // below.
    if (base::isJsSpace(base::nextCp(s, i))) {
      pending = true;
      continue;
    }
    // A dash is written only when more text follows earlier text, which drops blanks at both ends:
    // "  Sala  server " becomes "Sala-server".
    if (pending && !out.empty()) out += '-';
    pending = false;
    out.append(s.substr(at, i - at));
  }
  return out;
}

}  // namespace

// Nothing returned means success, including a name that did not change; otherwise the result is
// the message to show. The name is hyphenated first and then cut to 32 UTF-16 units.
std::optional<std::string> renameDev(Device& d, const std::string& name) {
  auto v = base::u16cut(hyphenate(name), 32);
  if (v.empty()) return "il nome non può essere vuoto";
  if (v == d.cfg.hostname) return std::nullopt;
  // The device itself is skipped, so changing only the case of its own name, as from pc1 to PC1,
  // is allowed.
  for (auto& o : W.devs)
    if (o.get() != &d && base::sameIgnoringCase(o->cfg.hostname, v))
      return "c'è già un dispositivo che si chiama " + v;
  d.cfg.hostname = v;
  // nm0 still holds the old name here; nameSync, called first in cfgChanged, uses it to carry the
  // rename through.
  cfgChanged(d);
  return std::nullopt;
}

void nameSync() {
  for (auto& d : W.devs) {
    if (d->nm0 == d->cfg.hostname) continue;
    // References by name (alarm panels, video recorders, IPv6 openings)
    // follow the device here when their owners exist, unless another device
    // now bears the old name. A server's page that is still the one made
    // for its old name greets with the new one.
    if (d->cfg.httpd && d->cfg.httpd->html == httpdPage(d->nm0)) d->cfg.httpd->html = httpdPage(d->cfg.hostname);
    // Catching up nm0 makes further calls do nothing until the next rename.
    d->nm0 = d->cfg.hostname;
  }
}

// ---- power ----

bool powered(const Device& d) {
  // An absent power setting counts as on and an absent fault as none. All three conditions must
  // hold, so clearing one does not start a device that another still keeps off.
  return d.cfg.power.value_or(true) && !d.cfg.fault.value_or(false) && !d.dark;
}

namespace {

// Everything learned at run time goes when power changes.
void forgetLearned(Device& d) {
  d.arp.clear();
  d.pend.clear();
  d.waiters.clear();
  d.mac.clear();
  d.bmac.clear();
  d.dhDns.reset();
  dynReset(d);
  d.fwst.clear();
  natClear(d);
  // Leases handed out survive: a server remembers its clients.
}

// Called after the change, with the power state from before it, and acts only on a real
// transition. Switching off a device that is already dark leaves it unpowered as before, so
// nothing happens.
void powerEffects(Device& d, bool wasPowered) {
  bool now = powered(d);
  if (now == wasPowered) return;
  forgetLearned(d);
  if (now) d.upT = W.t;
  // A host on DHCP loses its eth0 address with the power; an address set by hand stays.
  if (!now && d.kind == "host" && d.cfg.dhcp.value_or(false))
    if (auto* e = d.cfg.ifs.find("eth0")) e->ip.reset();
  // The tables were cleared above, before this call, so that nothing DHCP starts now is wiped.
  dhcpOnPower(d, now);
}

}  // namespace

void powerSet(Device& d, bool on, bool fault) {
  // The callback runs before any state changes. It is copied first, so it may replace or clear
  // d.onPower while running.
  if (auto watch = d.onPower) watch(d);
  bool was = powered(d);
  // Switching on clears a fault as well as the off setting, and the fault argument is then
  // ignored. The dark flag is untouched, so a dark device stays unpowered.
  if (on) {
    d.cfg.power.reset();
    d.cfg.fault.reset();
    d.upT = W.t;
  } else if (fault) {
    d.cfg.fault = true;
  } else {
    d.cfg.power = false;
  }
  powerEffects(d, was);
  topoChanged();
}

// Darkness is kept apart from the configuration, so when it ends the device returns to whatever
// its own power and fault settings say.
void darkSet(Device& d, bool dark) {
  if (d.dark == dark) return;
  bool was = powered(d);
  d.dark = dark;
  powerEffects(d, was);
  topoChanged();
}

// ---- recomputation ----

namespace {

// What every topology or configuration change recomputes. PoE, access
// lines, IPv6 and the routing ticker plug in here
// as their units are built. Spanning tree and bundles wait for their first
// reader, so that many changes in a row cost one computation.
void recompute() {
  W.treeStale = true;
  recalcRadio();
  ensureTicker();
  hook("change");
}

}  // namespace

void topoChanged() {
  W.topoGen++;  // every MAC table empties at its next use
  recompute();
}

// The one path for edits to a device's configuration. Names and ports are settled first, learned
// addresses are dropped because the edit may have made them wrong, and the recomputation comes
// last so that it sees the finished device.
void cfgChanged(Device& d) {
  nameSync();
  syncPorts(d);
  d.arp.clear();
  d.dnsCache.clear();
  d.mac.clear();
  psecSync(d);
  topoChanged();
}

// ---- terminal specifications and ports ----

std::vector<std::pair<std::string, std::string>> specOf(const Device& d) {
  std::vector<std::pair<std::string, std::string>> stored;
  if (d.cfg.spec)
    for (auto& [k, v] : *d.cfg.spec) stored.emplace_back(k, v);
  return specValues(d.type, stored);
}

std::vector<SpecRow> specRows(const Device& d) {
  return specRowsOf(d.type, specOf(d));
}

// Brings the TTL and the radio interfaces in line with the specification. Radios it now includes
// get default entries, while those already configured keep theirs.
void specApply(Device& d) {
  auto spec = specOf(d);
  d.ttl = ttlFor(d.typ(), specEntries(d.type) ? &spec : nullptr);
  auto radios = radiosOf(d);
  for (auto& r : radios)
    if (!d.cfg.ifs.has(r)) d.cfg.ifs.items.emplace_back(r, stationRadioDef(r));
  for (const char* r : {"wlan0", "cell0"}) {
    if (std::find(radios.begin(), radios.end(), r) != radios.end()) continue;
    // Forgetting the index too means that a radio added back later draws a new one from the
    // counter.
    if (d.cfg.ifs.erase(r)) d.cfg.pix.erase(r);
    d.assoc.erase(r);
    d.rat.erase(r);
  }
  // Last, because the MAC table is built from the radios the device now has.
  syncPorts(d);
}

void specSet(Device& d, const std::vector<std::pair<std::string, std::string>>& spec) {
  auto norm = specValues(d.type, spec);
  // An empty result means there is nothing to store, and the device stays as it was.
  if (norm.empty()) return;
  OrderedMap<std::string> m;
  for (auto& [k, v] : norm) m.set(k, v);
  d.cfg.spec = std::move(m);
  specApply(d);
  d.arp.clear();
  hook("change");
}

SpecValues hwOf(const Device& d) {
  if (!d.typ().server) return {};
  SpecValues stored;
  if (const Json* hw = d.cfg.block("hw"); hw && hw->is_object())
    for (auto& [k, v] : hw->items())
      if (v.is_string()) stored.emplace_back(k, v.get<std::string>());
  return hwValues(stored);
}

void hwSet(Device& d, const SpecValues& hw) {
  if (!d.typ().server) return;
  Json& block = d.cfg.ensureBlock("hw", Json::object());
  // A stored block of another JSON type is replaced, because writing by key needs an object.
  if (!block.is_object()) block = Json::object();
  for (auto& [k, v] : hwValues(hw)) block[k] = v;
  cfgChanged(d);
}

// Port editing needs a type with a rule for naming new ports and a device not tied to a model,
// whether by a stored model name or by a model record.
bool canEditPorts(const Device& d) { return newPortRule(d.type) && !d.cfg.model && !d.model; }

std::optional<std::string> addPort(Device& d) {
  if (!canEditPorts(d)) return std::nullopt;
  auto name = nextPortName(d.type, d.ports);
  if (!name) return std::nullopt;
  auto ports = d.ports;
  ports.push_back(*name);
  // From here on the device has its own port list, which portList prefers to the type's.
  d.cfg.ports = ports;
  // Gives the new port its default entry, placed after the existing ports and ahead of the other
  // interfaces, before cfgChanged reads the configuration.
  orderIfs(d);
  cfgChanged(d);
  return name;
}

bool removePort(Device& d, const std::string& port) {
  // A cabled port and the last remaining port are both refused, so no link is left pointing at a
  // port that has gone.
  if (!canEditPorts(d) || !d.hasPort(port) || linkOf(d, port) || d.ports.size() <= 1) return false;
  auto ports = d.ports;
  ports.erase(std::find(ports.begin(), ports.end(), port));
  d.cfg.ports = ports;
  d.cfg.ifs.erase(port);
  // Subinterfaces of the port and tunnels that start from it go too. Their names are collected
  // first, because erasing inside the loop would disturb the map being walked.
  std::vector<std::string> gone;
  for (auto& [name, ic] : d.cfg.ifs)
    if ((ic.parent && *ic.parent == port) || (ic.tun && ic.tun->srcIf && *ic.tun->srcIf == port))
      gone.push_back(name);
  for (auto& g : gone) d.cfg.ifs.erase(g);
  // A port added later under the same name draws a new index from the counter.
  d.cfg.pix.erase(port);
  if (d.cfg.ospf) d.cfg.ospf->dropPort(port);
  if (d.cfg.rip) d.cfg.rip->dropPort(port);
  orderIfs(d);
  cfgChanged(d);
  return true;
}

}  // namespace velicora::engine
