// The persisted records of the world: device configuration, interface
// configuration and links. Each lists its keys once (see fields.hpp); blocks
// that no code interprets yet stay as JSON and are written back unchanged.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/fields.hpp"
#include "engine/filtering.hpp"
#include "engine/poe.hpp"
#include "engine/routing.hpp"
#include "engine/services/httpd.hpp"
#include "engine/services/dns.hpp"
#include "engine/services/ftp.hpp"
#include "engine/services/mail.hpp"
#include "engine/vpn.hpp"

namespace velicora::engine {

// VLANs allowed on a trunk: "all" or a list of ids.
struct VlanSet {
  bool all = false;
  std::vector<int> ids;
  bool has(int vid) const;
  bool operator==(const VlanSet&) const = default;
};
bool readValue(const Json& j, VlanSet& out);
Json writeValue(const VlanSet& v);

struct ChanCfg {
  int id = 0;
  std::string mode = "on";  // "on", "active", "passive"
  template <class V>
  void fields(V& v) {
    v("id", id, Clamp{1, 4096});
    v("mode", mode);
  }
};

inline constexpr std::string_view kPsecViol[] = {"shutdown", "restrict", "protect"};

struct PsecCfg {
  bool on = false;
  int max = 1;
  std::string viol = "shutdown";  // "shutdown", "restrict", "protect"
  bool sticky = false;
  std::vector<std::string> macs;
  template <class V>
  void fields(V& v) {
    v("on", on);
    v("max", max, Field{.clamp = Clamp{1, 8192}, .why = "Numero di indirizzi non valido: da 1 a 8192."});
    v("viol", viol, Field{.choices = kPsecViol, .why = "Reazione non valida: shutdown, restrict oppure protect."});
    v("sticky", sticky);
    v("macs", macs);
  }
};

struct TunCfg {
  Ip src;
  std::optional<std::string> srcIf;
  Ip dst;
  std::string mode = "gre";  // "gre", "ipip"
  Json extra;
  template <class V>
  void fields(V& v) {
    v("src", src);
    v("srcIf", srcIf);
    v("dst", dst);
    v("mode", mode);
  }
};

struct AddrCfg {
  Ip ip;
  int len = 24;
  template <class V>
  void fields(V& v) {
    v("ip", ip);
    v("len", len, Clamp{0, 32});
  }
};

// A secondary address of an interface.
struct SecAddr {
  Ip ip;
  std::optional<int> len;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("ip", ip, Field{.text = TextForm::ip, .null = true});
    v("len", len, Clamp{0, 32});
  }
};

// The key `sec` holds either a secondary address or, on firewalls, a
// security level; each has its own field and the key is read and written
// as one.
struct SecKey {
  std::optional<SecAddr>& addr;
  std::optional<int>& level;
  bool absent() const { return !addr && !level; }
};
bool readValue(const Json& j, SecKey& out);
Json writeValue(const SecKey& v);

// One entry of cfg.ifs. Only `up` is always present.
struct InterfaceConfig {
  bool up = true;
  Ip ip;
  std::optional<int> len;
  std::optional<SecAddr> sec;    // a secondary address
  std::optional<int> secLevel;   // a firewall's security level, under the same key
  std::optional<std::string> mode;
  std::optional<int> pvid;
  std::optional<VlanSet> allowed;
  std::optional<std::vector<int>> untag;
  std::optional<int> acc, nat;
  std::optional<std::string> desc;
  std::optional<std::string> parent;
  std::optional<int> vid;
  std::optional<int> svi;
  Ip helper;
  std::optional<ChanCfg> chan;
  std::optional<PsecCfg> psec;
  std::optional<int> stpCost;
  std::optional<bool> poe;  // false: PoE switched off on the port
  std::optional<int> cost;
  std::optional<std::string> radio;
  std::optional<std::string> ssid, pass;
  std::optional<bool> dhcp;
  Ip gw, dns;
  std::optional<std::string> op, apn;
  std::optional<std::string> user;  // 802.1X user name of a WiFi radio
  std::optional<TunCfg> tun;
  Json extra;  // settings of other subjects (IPv6, VPN, PoE, dialects)

  int plen() const { return len.value_or(24); }
  bool isTrunk() const { return mode && *mode == "trunk"; }

  template <class V>
  void fields(V& v) {
    v("up", up);
    // Addressed interfaces hold `ip` even when it is null.
    v("ip", ip, Field{.text = TextForm::ip, .null = len.has_value()});
    v("len", len, Clamp{0, 32});
    SecKey secKey{sec, secLevel};
    v("sec", secKey);
    v("mode", mode);
    v("pvid", pvid, Clamp{0, 4094});
    v("allowed", allowed);
    v("untag", untag);
    v("acc", acc, Clamp{1, 4094});
    v("nat", nat, Clamp{0, 4094});
    v("desc", desc);
    v("parent", parent);
    v("vid", vid, Clamp{1, 4094});
    v("svi", svi, Clamp{1, 4094});
    v("helper", helper);
    v("chan", chan);
    v("psec", psec);
    v("stpCost", stpCost, Clamp{1, 200000000});
    v("poe", poe);
    v("cost", cost, Clamp{1, 65535});
    v("radio", radio);
    v("ssid", ssid);
    v("pass", pass);
    v("dhcp", dhcp);
    v("gw", gw);
    v("dns", dns);
    v("op", op);
    v("apn", apn);
    v("user", user);
    v("tun", tun);
  }
};

struct Route {
  Ip net;
  int len = 0;
  Ip gw;
  std::optional<std::string> dev;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("net", net);
    v("len", len, Clamp{0, 32});
    v("gw", gw);
    v("dev", dev);
  }
};

struct VlanCfg {
  std::string name;
  Json extra;
  template <class V>
  void fields(V& v) { v("name", name); }
};

struct StpCfg {
  int prio = 32768;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("prio", prio,
      Field{.clamp = Clamp{0, 61440}, .step = 4096,
            .why = "Priorità non valida: un multiplo di 4096 da 0 a 61440 (predefinita 32768)."});
  }
};

// A range of the server service for a network reached through a relay.
struct DhcpdPool {
  Ip start;
  int len = 24;
  std::optional<int> count;  // 50 when absent
  Ip gw, dns;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("start", start);
    v("len", len, Clamp{0, 32});
    v("count", count, Clamp{1, 65534});
    v("gw", gw);
    v("dns", dns);
  }
};

struct DhcpdCfg {
  bool on = false;
  Ip start;
  int count = 50;
  Ip gw;
  Ip dns;
  std::optional<std::vector<DhcpdPool>> pools;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("on", on);
    v("start", start, Field{.text = TextForm::ip, .why = "Primo indirizzo non valido. Esempio: 192.168.1.100", .null = true});
    v("count", count, Field{.clamp = Clamp{1, 250}, .why = "Il numero di indirizzi deve essere tra 1 e 250."});
    v("gw", gw, Field{.text = TextForm::ip, .why = "Gateway non valido. Esempio: 192.168.1.1", .null = true});
    v("dns", dns, Field{.text = TextForm::ip, .why = "Server DNS non valido. Esempio: 192.168.1.3", .null = true});
    v("pools", pools);
  }
};

// One pool of a router's DHCP server; dialects add their own tags.
struct DhcpsPool {
  std::optional<std::string> name;
  Ip net;
  std::optional<int> len;
  Ip gw, dns;
  Ip lo, hi;
  std::optional<bool> on;  // only false disables the pool
  Json extra;
  template <class V>
  void fields(V& v) {
    v("name", name);
    v("net", net);
    v("len", len, Clamp{0, 32});
    v("gw", gw);
    v("dns", dns);
    v("lo", lo);
    v("hi", hi);
    v("on", on);
  }
};

// The DHCP server of routers, layer-3 switches and firewalls.
struct DhcpsCfg {
  bool on = true;
  Json excl = Json::array();  // [first, last] pairs, a third element may tag the dialect
  std::vector<DhcpsPool> pools;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("on", on);
    v("excl", excl);
    v("pools", pools);
  }
};

inline constexpr std::string_view kWifiSecs[] = {"open", "wpa", "wpa2", "wpa2e"};
inline constexpr std::string_view kNetSecs[] = {"open", "wpa2"};
inline constexpr std::string_view kWifiBands[] = {"2.4", "5"};
inline constexpr std::string_view kCellBands[] = {"700", "1800", "3500"};
inline constexpr std::string_view kPowers[] = {"bassa", "media", "alta"};

// A further network of an access point.
struct WifiNet {
  std::string ssid;
  std::string sec = "wpa2";  // "open" or "wpa2"
  std::string pass;
  std::optional<int> vlan;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("ssid", ssid);
    v("sec", sec, Field{.choices = kNetSecs});
    v("pass", pass);
    v("vlan", vlan, Clamp{2, 4094});
  }
};

// The RADIUS server an access point asks for WPA2 Enterprise.
struct RadRef {
  Ip ip;
  std::string secret;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("ip", ip, Field{.text = TextForm::ip, .null = true});
    v("secret", secret);
  }
};

struct WifiCfg {
  std::string ssid;
  std::string sec = "wpa2";
  std::string pass = "tramonto482";
  std::string band = "2.4";
  int channel = 6;
  std::string power = "media";
  std::optional<int> vlan;
  std::optional<std::vector<WifiNet>> nets;
  std::optional<RadRef> rad;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("ssid", ssid);
    v("sec", sec, Field{.choices = kWifiSecs});
    v("pass", pass);
    v("band", band, Field{.choices = kWifiBands});
    // The band's own range is enforced by ensureCfg, which knows the band.
    v("channel", channel,
      Field{.clamp = Clamp{1, 165}, .why = "Canale non valido: 1-13 per 2,4 GHz, 36-165 per 5 GHz."});
    v("power", power, Field{.choices = kPowers});
    v("vlan", vlan, Field{.clamp = Clamp{2, 4094}, .why = "La VLAN va da 2 a 4094 (vuoto: nessuna)."});
    v("nets", nets);
    v("rad", rad);
  }
};

struct CellCfg {
  std::string op = "ReteMobile";
  std::string tech = "5G";
  std::optional<std::vector<std::string>> techs;
  std::string band = "3500";
  std::string power = "media";
  std::string apn = "internet";
  Ip start;
  int count = 50;
  int len = 24;
  Ip gw, dns;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("op", op);
    v("tech", tech);
    v("techs", techs);
    v("band", band, Field{.choices = kCellBands});
    v("power", power, Field{.choices = kPowers});
    v("apn", apn);
    v("start", start, Field{.text = TextForm::ip, .why = "Primo indirizzo non valido. Esempio: 10.64.0.10", .null = true});
    v("count", count, Field{.clamp = Clamp{1, 250}, .why = "Il numero di indirizzi deve essere tra 1 e 250."});
    v("len", len, Clamp{8, 30});
    v("gw", gw, Field{.text = TextForm::ip, .why = "Gateway o DNS non validi.", .null = true});
    v("dns", dns, Field{.text = TextForm::ip, .why = "Gateway o DNS non validi.", .null = true});
  }
};

// One user of the authentication service.
struct RadUser {
  std::string user, pass;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("user", user);
    v("pass", pass);
  }
};

// One request the authentication service answered (or discarded).
struct RadLog {
  double t = 0;  // seconds, one decimal
  std::string ap, sta, user;
  bool ok = false;
  std::string why;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("t", t, Clamp{0, 1e12});
    v("ap", ap);
    v("sta", sta);
    v("user", user);
    v("ok", ok);
    v("why", why);
  }
};

// The 802.1X authentication service of servers (RADIUS).
struct RaddCfg {
  bool on = false;
  std::string secret;
  std::vector<RadUser> users;
  std::vector<RadLog> log;  // the last kRadLogMax requests
  Json extra;
  template <class V>
  void fields(V& v) {
    v("on", on);
    v("secret", secret);
    v("users", users);
    v("log", log);
  }
};

// Display options of a station's signal badge on the table.
struct RbCfg {
  std::optional<std::string> pos;
  bool dbm = false;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("pos", pos);
    v("dbm", dbm);
  }
};

struct SshCfg {
  bool on = false;
  std::string user = "admin";
  std::string pass;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("on", on);
    v("user", user);
    v("pass", pass);
  }
};

struct ModemCfg {
  std::string tech = "FTTH";
  double down = 1000, up = 300;
  bool sync = true;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("tech", tech);
    v("down", down, Clamp{0, 1e6});
    v("up", up, Clamp{0, 1e6});
    v("sync", sync);
  }
};

struct DdnsCfg {
  bool on = false;
  std::string name;
  Ip server;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("on", on);
    v("name", name);
    v("server", server, Field{.text = TextForm::ip, .null = true});
  }
};

struct AccCfg {
  std::string tech = "FTTH";
  bool dyn = true;
  DdnsCfg ddns;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("tech", tech);
    v("dyn", dyn);
    v("ddns", ddns);
  }
};

// The persisted configuration of a device (`cfg`).
struct DeviceConfig {
  std::string hostname;
  OrderedMap<InterfaceConfig> ifs;
  std::optional<std::vector<std::string>> ports;
  std::optional<std::string> model;
  OrderedMap<int> pix;
  int pseq = 0;
  std::optional<bool> power;
  std::optional<bool> fault;
  std::optional<OrderedMap<std::string>> spec;
  std::optional<std::vector<Route>> routes;
  std::optional<OrderedMap<VlanCfg>> vlans;
  std::optional<StpCfg> stp;
  Ip gw;
  std::optional<bool> dhcp;
  Ip dns;
  std::optional<DhcpdCfg> dhcpd;
  std::optional<DhcpsCfg> dhcps;
  std::optional<bool> l3;
  std::optional<bool> svis;
  Ip mgw;
  std::optional<WifiCfg> wifi;
  std::optional<CellCfg> cell;
  std::optional<bool> airplane;
  std::optional<RbCfg> rb;
  std::optional<RaddCfg> radd;
  std::optional<SshCfg> ssh;
  std::optional<ModemCfg> modem;
  std::optional<AccCfg> acc;
  std::optional<AclCfg> acl;
  std::optional<FwCfg> fw;
  std::optional<NatCfg> nat;
  std::optional<std::vector<VpnPeer>> vpn;
  std::optional<std::string> pwr;  // "local" or "poe"
  std::optional<PoeCfg> poe;
  std::optional<RipCfg> rip;
  std::optional<OspfCfg> ospf;
  std::optional<HttpdCfg> httpd;
  std::optional<DnsdCfg> dnsd;
  std::optional<MaildCfg> maild;
  std::optional<MailcCfg> mailc;
  std::optional<FtpdCfg> ftpd;
  // Blocks that nothing interprets yet (the specialised devices' blocks,
  // IPv6 ...), in their own order.
  Json extra = Json::object();
  KeyOrder order;

  // A block kept as JSON, or nullptr.
  Json* block(std::string_view key);
  const Json* block(std::string_view key) const;
  // Creates a kept block with `def` when it is missing; returns it.
  Json& ensureBlock(std::string_view key, const Json& def);

  template <class V>
  void fields(V& v) {
    v("hostname", hostname);
    v("ifs", ifs);
    v("ports", ports);
    v("model", model);
    v("pix", pix);
    v("pseq", pseq, Clamp{0, 1e9});
    v("power", power);
    v("fault", fault);
    v("spec", spec);
    v("routes", routes);
    v("vlans", vlans);
    v("stp", stp);
    // Hosts (the devices with a DHCP client switch) hold `gw` and `dns`
    // even when they are null.
    v("gw", gw, Field{.text = TextForm::ip, .null = dhcp.has_value()});
    v("dhcp", dhcp);
    v("dns", dns, Field{.text = TextForm::ip, .null = dhcp.has_value()});
    v("dhcpd", dhcpd);
    v("dhcps", dhcps);
    v("l3", l3);
    v("svis", svis);
    v("mgw", mgw);
    v("wifi", wifi);
    v("cell", cell);
    v("airplane", airplane);
    v("rb", rb);
    v("radd", radd);
    v("ssh", ssh);
    v("modem", modem);
    v("acc", acc);
    v("acl", acl);
    v("fw", fw);
    v("nat", nat);
    v("vpn", vpn);
    v("pwr", pwr, kPwrField);
    v("poe", poe);
    v("rip", rip);
    v("ospf", ospf);
    v("httpd", httpd);
    v("dnsd", dnsd);
    v("maild", maild);
    v("mailc", mailc);
    v("ftpd", ftpd);
  }
};

struct LinkEnd {
  int dev = 0;
  std::string port;
  // Run time only: where the port stood in the device's port list when the
  // links were last indexed, or -1. A hint: read it only where the name there
  // still matches.
  mutable int32_t at = -1;
  template <class V>
  void fields(V& v) {
    v("dev", dev);
    v("port", port);
  }
  bool operator==(const LinkEnd& o) const { return dev == o.dev && port == o.port; }
};

// A cable or other link between two ports.
struct Link {
  int id = 0;
  LinkEnd a, b;
  std::optional<std::string> media;  // "fiber", "sat", "coax", "alarm", "rs485", "tel"
  std::optional<bool> cross;
  std::optional<bool> direct;
  std::optional<std::string> cat;
  std::optional<double> lossE;
  std::optional<double> lossU;

  // Carries no frames: coaxial video, alarm, serial bus and telephone lines.
  bool noNet() const;

  template <class V>
  void fields(V& v) {
    v("id", id);
    v("a", a);
    v("b", b);
    v("media", media);
    v("cross", cross);
    v("direct", direct);
    v("cat", cat);
    v("lossE", lossE);
    v("lossU", lossU, Clamp{0, 100});
  }
};

}  // namespace velicora::engine
