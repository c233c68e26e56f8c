/*
 * Holds the fixed tables of device types, their selectable specifications and their port naming,
 * and answers lookups on them. The type list joins hand-written rows with rows derived from the
 * special IoT table; both it and the specification tables are built on first use and then stay
 * constant, so lookups hand out pointers into them. Stored specification values pass through one
 * resolver that replaces missing or unknown values with defaults, and radios, TTL and display rows
 * all follow from its result. The last part turns a type into JSON and sorts it into a palette
 * group.
 */
#include "engine/catalogue.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "special/iotdata.hpp"

// The tables below name only the fields each row has; the rest keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velicora::engine {

namespace {

using Names = std::vector<std::string>;

// Splits a trailing decimal number off a port name ("ge-0/0/15" → "ge-0/0/", 15).
bool splitNumber(std::string_view s, std::string_view& prefix, int& n) {
  // i ends on the first digit of the trailing run. The prefix may be empty, so a bare "16" splits
  // into "" and 16, which lets ranges of plain numbers work.
  size_t i = s.size();
  while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
  // Refuses a name without a trailing number, and one with more than four digits, which also keeps
  // stoi within int. The output arguments are left untouched on failure.
  if (i == s.size() || s.size() - i > 4) return false;
  prefix = s.substr(0, i);
  // Leading zeros are lost here, so "p01" yields 1 and a range built from it would start at "p1".
  n = std::stoi(std::string(s.substr(i)));
  return true;
}

// A port list written as the catalogue shows it: names separated by ", ",
// where "A0 … A5" stands for A0, A1, … A5.
Names P(std::string_view text) {
  // The separator includes both spaces, and the ellipsis is several bytes in UTF-8. Offsets past
  // it must therefore use kDots.size(), not a character count.
  static constexpr std::string_view kDots = " … ";
  Names out;
  while (!text.empty()) {
    size_t comma = text.find(", ");
    std::string_view item = text.substr(0, comma);
    // Consumes the item and its separator. After the last item the text becomes empty, which ends
    // the loop; empty input gives an empty list.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 2);
    size_t dots = item.find(kDots);
    if (dots == std::string_view::npos) {
      out.emplace_back(item);
      continue;
    }
    std::string_view p1, p2;
    int a = 0, b = 0;
    bool ok1 = splitNumber(item.substr(0, dots), p1, a);
    bool ok2 = splitNumber(item.substr(dots + kDots.size()), p2, b);
    // Both ends must share the same prefix and run upwards. A mistake in a table row thus throws
    // when the table is first built, instead of giving a device wrong ports.
    if (!ok1 || !ok2 || p1 != p2 || b < a) throw std::logic_error("bad port range in catalogue");
    // Both ends are included: "eth0, z1 … z8, sir" yields ten names, with eth0 first, then z1 to
    // z8, then sir. The written order is the order of the port list.
    for (int n = a; n <= b; ++n) out.push_back(std::string(p1) + std::to_string(n));
  }
  return out;
}

// The hand-written part of the type list. Keys must be unique, because typeOf can reach just one
// row per key, and several functions below recognise types by exact key or by key prefix, so
// renaming a key also changes its specifications, its new-port rule and its palette group.
std::vector<DeviceType> listedRows() {
  const Names kWlan = {"wlan0"};
  const Names kPhoneRadios = {"wlan0", "cell0"};
  // Designated initialisers must follow the declaration order of the fields in DeviceType, so a
  // new field goes into a row at its declared place. Port names inside a PdSpec or PseSpec repeat
  // names from the row's own list: s-poe has ten ports and lists 1 to 8 in its PseSpec, leaving
  // out the two uplinks.
  return {
      // Core rows.
      {.key = "r-cisco", .kind = "router", .vendor = "cisco", .brand = "Cisco", .os = "IOS", .pre = "R",
       .ports = P("GigabitEthernet0/0 … GigabitEthernet0/5"), .up = false, .ttl = 255},
      {.key = "r-juniper", .kind = "router", .vendor = "juniper", .brand = "Juniper", .os = "Junos", .pre = "R",
       .ports = P("ge-0/0/0 … ge-0/0/5"), .up = true, .ttl = 64},
      {.key = "r-mikrotik", .kind = "router", .vendor = "mikrotik", .brand = "MikroTik", .os = "RouterOS",
       .pre = "R", .ports = P("ether1 … ether8"), .up = true, .ttl = 64},
      {.key = "r-zyxel", .kind = "router", .vendor = "zyxel", .brand = "Zyxel", .os = "ZLD", .pre = "R",
       .ports = P("ge1 … ge6"), .up = true, .ttl = 64},
      {.key = "r-huawei", .kind = "router", .vendor = "huawei", .brand = "Huawei", .os = "VRP", .pre = "R",
       .ports = P("GigabitEthernet0/0/0 … GigabitEthernet0/0/5"), .up = true, .ttl = 255},
      {.key = "s-cisco", .kind = "switch", .vendor = "cisco", .brand = "Cisco", .os = "IOS", .pre = "SW",
       .ports = P("FastEthernet0/1 … FastEthernet0/14, GigabitEthernet0/1, GigabitEthernet0/2")},
      {.key = "s-juniper", .kind = "switch", .vendor = "juniper", .brand = "Juniper", .os = "Junos", .pre = "SW",
       .ports = P("ge-0/0/0 … ge-0/0/15")},
      {.key = "s-huawei", .kind = "switch", .vendor = "huawei", .brand = "Huawei", .os = "VRP", .pre = "SW",
       .ports = P("GigabitEthernet0/0/1 … GigabitEthernet0/0/16")},
      {.key = "s-zyxel", .kind = "switch", .vendor = "zyxel", .brand = "Zyxel", .os = "ZyNOS", .pre = "SW",
       .ports = P("1 … 16")},
      {.key = "s-aruba", .kind = "switch", .vendor = "aruba", .brand = "Aruba", .os = "AOS-S", .pre = "SW",
       .ports = P("1 … 16")},
      {.key = "bridge", .kind = "switch", .vendor = "none", .brand = "Bridge", .os = "livello 2", .pre = "BR",
       .ports = P("1, 2"), .bridge = true},
      {.key = "pc", .kind = "host", .vendor = "generic", .brand = "PC", .os = "host", .pre = "PC",
       .ports = P("eth0"), .ttl = 128},
      {.key = "ws", .kind = "host", .vendor = "generic", .brand = "Workstation", .os = "host", .pre = "WS",
       .ports = P("eth0"), .ttl = 128},
      {.key = "laptop", .kind = "host", .vendor = "generic", .brand = "Laptop", .os = "host", .pre = "LAP",
       .ports = P("eth0"), .ttl = 128, .radios = kWlan},
      {.key = "aio", .kind = "host", .vendor = "generic", .brand = "PC all-in-one", .os = "host", .pre = "AIO",
       .ports = P("eth0"), .ttl = 128, .radios = kWlan},
      {.key = "phone", .kind = "host", .vendor = "generic", .brand = "Smartphone", .os = "host", .pre = "TEL",
       .ports = {}, .ttl = 64, .radios = kPhoneRadios, .mobile = true},
      {.key = "tablet", .kind = "host", .vendor = "generic", .brand = "Tablet", .os = "host", .pre = "TAB",
       .ports = {}, .ttl = 64, .radios = kPhoneRadios, .mobile = true},
      {.key = "ap", .kind = "switch", .vendor = "none", .brand = "Access point", .os = "WiFi", .pre = "AP",
       .ports = P("eth0"), .radio = "wifi", .l2 = Names{"eth0", "radio"}, .pd = PdSpec{.cls = 3, .w = 10}},
      {.key = "antenna", .kind = "switch", .vendor = "none", .brand = "Antenna", .os = "rete mobile",
       .pre = "ANT", .ports = P("eth0"), .radio = "cell", .l2 = Names{"eth0", "radio"}},
      {.key = "firewall", .kind = "router", .vendor = "none", .brand = "Firewall", .os = "filtro dei pacchetti",
       .pre = "FW", .ports = P("port1 … port4"), .up = true, .ttl = 64, .fw = true},
      {.key = "modem", .kind = "switch", .vendor = "none", .brand = "Modem", .os = "linea ↔ Ethernet",
       .pre = "MOD", .ports = P("line, lan"), .modem = true},
      {.key = "ont", .kind = "switch", .vendor = "none", .brand = "ONT", .os = "fibra ↔ Ethernet", .pre = "ONT",
       .ports = P("pon, lan"), .modem = true, .ont = true},
      {.key = "h-netgear", .kind = "switch", .vendor = "none", .brand = "Netgear", .os = "hub", .pre = "HUB",
       .ports = P("1 … 8"), .hub = true},
      {.key = "h-dlink", .kind = "switch", .vendor = "none", .brand = "D-Link", .os = "hub", .pre = "HUB",
       .ports = P("1 … 8"), .hub = true},
      {.key = "h-3com", .kind = "switch", .vendor = "none", .brand = "3Com", .os = "hub", .pre = "HUB",
       .ports = P("1 … 8"), .hub = true},
      {.key = "h-cisco", .kind = "switch", .vendor = "none", .brand = "Cisco", .os = "hub", .pre = "HUB",
       .ports = P("1 … 8"), .hub = true},
      {.key = "h-hp", .kind = "switch", .vendor = "none", .brand = "HP", .os = "hub", .pre = "HUB",
       .ports = P("1 … 8"), .hub = true},
      {.key = "server", .kind = "host", .vendor = "generic", .brand = "Server DHCP", .os = "host", .pre = "SRV",
       .ports = P("eth0"), .ttl = 64, .server = true, .role = "dhcp"},
      {.key = "srv-web", .kind = "host", .vendor = "generic", .brand = "Server web", .os = "host", .pre = "WEB",
       .ports = P("eth0"), .ttl = 64, .server = true, .role = "web"},
      {.key = "srv-dns", .kind = "host", .vendor = "generic", .brand = "Server DNS", .os = "host", .pre = "DNS",
       .ports = P("eth0"), .ttl = 64, .server = true, .role = "dns"},
      {.key = "srv-mail", .kind = "host", .vendor = "generic", .brand = "Server posta", .os = "host",
       .pre = "MAIL", .ports = P("eth0"), .ttl = 64, .server = true, .role = "mail"},
      {.key = "srv-ca", .kind = "host", .vendor = "generic", .brand = "Server dei certificati (CA)", .os = "host",
       .pre = "CA", .ports = P("eth0"), .ttl = 64, .server = true, .role = "ca"},
      {.key = "srv-nas", .kind = "host", .vendor = "generic", .brand = "Server NAS", .os = "host", .pre = "NAS",
       .ports = P("eth0"), .ttl = 64, .server = true, .role = "nas"},
      {.key = "srv-pbx", .kind = "host", .vendor = "generic", .brand = "Centralino VoIP", .os = "host",
       .pre = "PBX", .ports = P("eth0"), .ttl = 64, .server = true, .role = "pbx"},
      {.key = "srv-cisco", .kind = "host", .vendor = "generic", .brand = "Server · terminale stile Cisco",
       .os = "host", .pre = "SRV", .ports = P("eth0"), .ttl = 64, .server = true, .role = "cli",
       .srvcli = "cisco"},
      {.key = "srv-huawei", .kind = "host", .vendor = "generic", .brand = "Server · terminale stile Huawei",
       .os = "host", .pre = "SRV", .ports = P("eth0"), .ttl = 64, .server = true, .role = "cli",
       .srvcli = "huawei"},
      {.key = "srv-juniper", .kind = "host", .vendor = "generic", .brand = "Server · terminale stile Juniper",
       .os = "host", .pre = "SRV", .ports = P("eth0"), .ttl = 64, .server = true, .role = "cli",
       .srvcli = "juniper"},
      {.key = "srv-mikrotik", .kind = "host", .vendor = "generic", .brand = "Server · terminale stile MikroTik",
       .os = "host", .pre = "SRV", .ports = P("eth0"), .ttl = 64, .server = true, .role = "cli",
       .srvcli = "mikrotik"},
      {.key = "srv-zyxel", .kind = "host", .vendor = "generic", .brand = "Server · terminale stile Zyxel",
       .os = "host", .pre = "SRV", .ports = P("eth0"), .ttl = 64, .server = true, .role = "cli",
       .srvcli = "zyxel"},
      {.key = "srv-aruba", .kind = "host", .vendor = "generic", .brand = "Server · terminale stile Aruba",
       .os = "host", .pre = "SRV", .ports = P("eth0"), .ttl = 64, .server = true, .role = "cli",
       .srvcli = "aruba"},
      {.key = "gw", .kind = "router", .vendor = "none", .brand = "Modem router WiFi", .os = "accesso a Internet",
       .pre = "GW", .ports = P("wan, lan1 … lan4"), .up = true, .ttl = 64, .radio = "wifi", .gw = "home",
       .cpu = "lan"},
      {.key = "gw-pro", .kind = "router", .vendor = "none", .brand = "Router di accesso industriale",
       .os = "accesso a Internet", .pre = "GWI", .ports = P("wan, lan1 … lan4"), .up = true, .ttl = 64,
       .radio = "wifi", .gw = "pro", .cpu = "lan"},

      // Specialised rows.
      {.key = "ifp", .kind = "host", .vendor = "none", .brand = "Monitor interattivo", .pre = "MI",
       .ports = P("eth0"), .ttl = 64, .radios = kWlan, .ifp = true},
      {.key = "printer", .kind = "host", .vendor = "none", .brand = "Stampante", .pre = "PRN", .ports = P("eth0"),
       .ttl = 64, .printer = true},
      {.key = "copier", .kind = "host", .vendor = "none", .brand = "Fotocopiatore", .pre = "FOT",
       .ports = P("eth0"), .ttl = 64, .printer = true},
      {.key = "smarttv", .kind = "host", .vendor = "none", .brand = "Smart TV", .pre = "TV", .ports = P("eth0"),
       .ttl = 64, .radios = kWlan, .tv = true},
      {.key = "voip", .kind = "host", .vendor = "none", .brand = "Telefono VoIP", .pre = "VOIP",
       .ports = P("eth0"), .ttl = 64, .pd = PdSpec{.cls = 2, .w = 5}, .voip = true},
      {.key = "voip-dect", .kind = "host", .vendor = "none", .brand = "Telefono DECT IP", .pre = "DECT",
       .ports = P("eth0"), .ttl = 64, .pd = PdSpec{.cls = 2, .w = 4}, .voip = true, .dect = true},
      {.key = "ata", .kind = "host", .vendor = "none", .brand = "Adattatore telefonico (ATA)", .pre = "ATA",
       .ports = P("eth0, tel1, tel2"), .ttl = 64, .rack = true, .ata = true},
      {.key = "tel-an", .kind = "host", .vendor = "none", .brand = "Telefono analogico", .pre = "TEL",
       .ports = P("tel"), .ttl = 64, .analog = true},
      {.key = "voip-gsm", .kind = "host", .vendor = "none", .brand = "Gateway VoIP 4G", .pre = "GSM",
       .ports = P("eth0"), .ttl = 64, .rack = true, .gsm = true},
      {.key = "voip-conf", .kind = "host", .vendor = "none", .brand = "Telefono da conferenza", .pre = "CONF",
       .ports = P("eth0"), .ttl = 64, .pd = PdSpec{.cls = 4, .w = 20}, .voip = true, .conf = true},
      {.key = "sensor", .kind = "host", .vendor = "none", .brand = "Sensore", .pre = "SENS", .ports = {},
       .ttl = 64, .radios = kWlan, .sensor = true},
      {.key = "sensor-eth", .kind = "host", .vendor = "none", .brand = "Sensore Ethernet", .pre = "SENS",
       .ports = P("eth0"), .ttl = 64, .pd = PdSpec{.cls = 1, .w = 2}, .sensor = true},
      {.key = "sensor-duo", .kind = "host", .vendor = "none", .brand = "Sensore WiFi + Ethernet", .pre = "SENS",
       .ports = P("eth0"), .ttl = 64, .radios = kWlan, .pd = PdSpec{.cls = 1, .w = 2.5}, .sensor = true},
      {.key = "cam", .kind = "host", .vendor = "none", .brand = "Telecamera IP", .pre = "CAM", .ports = P("eth0"),
       .ttl = 64, .pd = PdSpec{.cls = 3, .w = 7, .def = "poe"}, .cam = "bullet"},
      {.key = "cam-dome", .kind = "host", .vendor = "none", .brand = "Telecamera IP dome", .pre = "CAM",
       .ports = P("eth0"), .ttl = 64, .pd = PdSpec{.cls = 2, .w = 4, .def = "poe"}, .cam = "dome"},
      {.key = "cam-wifi", .kind = "host", .vendor = "none", .brand = "Telecamera IP WiFi", .pre = "CAM",
       .ports = P("eth0"), .ttl = 64, .radios = kWlan, .pd = PdSpec{.cls = 2, .w = 5}, .cam = "cube"},
      {.key = "cam-ptz", .kind = "host", .vendor = "none", .brand = "Telecamera IP PTZ", .pre = "CAM",
       .ports = P("eth0"), .ttl = 64, .pd = PdSpec{.cls = 4, .w = 18, .def = "poe"}, .cam = "ptz"},
      {.key = "cam-coax", .kind = "host", .vendor = "none", .brand = "Telecamera analogica",
       .os = "video analogico", .pre = "TVCC", .ports = P("video"), .ttl = 64, .acam = "bullet"},
      {.key = "cam-coax-dome", .kind = "host", .vendor = "none", .brand = "Telecamera analogica dome",
       .os = "video analogico", .pre = "TVCC", .ports = P("video"), .ttl = 64, .acam = "dome"},
      {.key = "encoder", .kind = "host", .vendor = "none", .brand = "Encoder video IP", .pre = "ENC",
       .ports = P("eth0, video1 … video4"), .ttl = 64, .pd = PdSpec{.cls = 3, .w = 8}, .rack = true,
       .enc = true},
      {.key = "nvr", .kind = "host", .vendor = "none", .brand = "NVR", .pre = "NVR", .ports = P("lan, poe1 … poe8"),
       .ttl = 64, .cpu = "eth0", .pse = PseSpec{.ports = P("poe1 … poe8"), .budget = 120, .std = "at"},
       .rack = true, .nvr = true},
      {.key = "s-poe", .kind = "switch", .vendor = "none", .brand = "Switch PoE", .os = "non gestito",
       .pre = "SWP", .ports = P("1 … 8, uplink1, uplink2"),
       .pse = PseSpec{.ports = P("1 … 8"), .budget = 120, .std = "at"}, .poesw = true},
      {.key = "poe-inj", .kind = "switch", .vendor = "none", .brand = "Iniettore PoE", .pre = "INJ",
       .ports = P("data, poe"), .pse = PseSpec{.ports = P("poe"), .budget = 30}, .poebox = "inj"},
      {.key = "poe-ext", .kind = "switch", .vendor = "none", .brand = "Extender PoE", .pre = "EXT",
       .ports = P("in, out"), .pd = PdSpec{.cls = 4, .w = 2, .port = "in", .only = true},
       .pse = PseSpec{.ports = P("out"), .budget = 22, .pass = true}, .poebox = "ext"},
      {.key = "poe-spl", .kind = "switch", .vendor = "none", .brand = "Splitter PoE", .pre = "SPL",
       .ports = P("poe, lan"), .pd = PdSpec{.cls = 3, .w = 12, .port = "poe", .only = true}, .poebox = "spl"},
      {.key = "sat", .kind = "switch", .vendor = "none", .brand = "Satellite", .os = "in orbita", .pre = "SAT",
       .ports = P("terra, utente1 … utente6"), .sat = "orbit"},
      {.key = "sat-gs", .kind = "switch", .vendor = "none", .brand = "Stazione di terra", .pre = "TERRA",
       .ports = P("ant1, ant2, rete"), .sat = "gs"},
      {.key = "sat-term", .kind = "router", .vendor = "none", .brand = "Terminale satellitare", .pre = "TSAT",
       .ports = P("wan, lan1, lan2"), .up = true, .ttl = 64, .radio = "wifi", .gw = "home", .cpu = "lan",
       .sat = "term"},
      {.key = "sat-pro", .kind = "router", .vendor = "none", .brand = "Terminale satellitare professionale",
       .pre = "TSAT", .ports = P("wan, lan1, lan2"), .up = true, .ttl = 64, .radio = "wifi", .gw = "pro",
       .cpu = "lan", .sat = "term"},
      {.key = "sat-phone", .kind = "host", .vendor = "none", .brand = "Telefono satellitare", .pre = "TELSAT",
       .ports = P("eth0"), .ttl = 64, .sat = "phone", .voip = true},
      {.key = "dvr", .kind = "host", .vendor = "none", .brand = "DVR", .pre = "DVR",
       .ports = P("eth0, video1 … video8"), .ttl = 64, .rack = true, .dvr = true},
      {.key = "alarm", .kind = "host", .vendor = "none", .brand = "Centrale antifurto", .pre = "CEN",
       .ports = P("eth0, z1 … z8, sir"), .ttl = 64, .radios = kWlan, .rack = true, .ctl = true, .alm = true},
      {.key = "hub", .kind = "host", .vendor = "none", .brand = "Hub domotico", .pre = "DOM", .ports = P("eth0"),
       .ttl = 64, .radios = kWlan, .rack = true, .ctl = true},
  };
}

// Automatic host-name prefix of an object: its key's letters, at most 4.
std::string iotPre(const special::IotEntry& e) {
  // This class has a fixed prefix, whatever the key says.
  if (e.cls == "mb") return "MBGW";
  std::string pre;
  for (char c : e.key) {
    if (pre.size() == 4) break;
    // Digits and punctuation are skipped and do not count towards the four letters, so "ab-1cde"
    // would give "ABCD". Clearing bit 0x20 turns an ASCII lower-case letter into upper case and
    // leaves upper case alone.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) pre += static_cast<char>(c & ~0x20);
  }
  return pre;
}

// Derives a full device type from one IoT entry: the class picks the ports, and the wifi flag then
// decides on wired power. The classes "mb" and "lgw" have fixed ports and get no radio here.
DeviceType iotType(const special::IotEntry& e) {
  const bool mbgw = e.cls == "mb", lgw = e.cls == "lgw";
  // The "iot-" prefix keeps these keys apart from the hand-written ones, and paletteGroup tests
  // for it. The bare key is kept in t.iot.
  DeviceType t{.key = "iot-" + e.key, .kind = "host", .vendor = "none", .brand = e.name, .os = "host",
               .pre = iotPre(e), .ttl = 64};
  if (mbgw) {
    t.ports = P("eth0, rs485-1 … rs485-4");
  } else if (lgw) {
    t.ports = P("eth0");
  } else {
    // The ports add up in a fixed order. A wired entry with both z and mb set gets eth0, z and
    // rs485; a wifi entry with neither gets no port at all.
    if (!e.wifi) t.ports.push_back("eth0");
    if (e.z) t.ports.push_back("z");
    if (e.mb) t.ports.push_back("rs485");
    // Wired entries get wlan0 as well, so e.wifi means that the Ethernet port is absent, not that
    // a radio is present.
    t.radios = {"wlan0"};
  }
  if (e.cls == "vid") t.cam = "door";
  // A wifi entry gets no PdSpec, whatever its class. The test comes after the port choice and also
  // covers the "mb" and "lgw" classes.
  if (!e.wifi) {
    if (lgw)
      t.pd = PdSpec{.cls = 3, .w = 8};
    else
      t.pd = PdSpec{.cls = 1, .w = e.cls == "vid" ? 6.0 : 2.0};
  }
  t.iot = e.key;
  t.icat = e.cat;
  t.icls = e.cls;
  return t;
}

// Hand-written rows come first and derived ones follow in the order of the IoT table. Callers that
// walk allTypes see this order.
std::vector<DeviceType> buildTypes() {
  std::vector<DeviceType> all = listedRows();
  for (const auto& e : special::iotTable()) all.push_back(iotType(e));
  return all;
}

// --- Terminal specifications ---

std::vector<SpecChoice> plain(std::initializer_list<const char*> texts) {
  // Stored value and shown text are the same here. Rewording such a choice therefore also changes
  // what is stored, and values saved under the old wording fall back to the default in choiceOf.
  std::vector<SpecChoice> out;
  for (const char* s : texts) out.push_back({s, s});
  return out;
}

// Screen sizes carry the inch sign in the stored value.
std::vector<SpecChoice> inches(std::initializer_list<const char*> sizes) {
  std::vector<SpecChoice> out;
  for (const char* s : sizes) {
    // The sign becomes part of the value, so a default has to carry it too: the size 15,6 must be
    // given as "15,6\"" or choiceOf will not find it.
    std::string v = std::string(s) + "\"";
    out.push_back({v, v});
  }
  return out;
}

// The left list is taken by value, so the shared lists in buildSpecs are not changed when one type
// adds choices of its own. The added choices come after the common ones.
std::vector<SpecChoice> operator+(std::vector<SpecChoice> a, const std::vector<SpecChoice>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One row per operating system: stored key, shown name and TTL. osEntry picks its choices from
// here and ttlFor reads the TTL back through specOs, so the two cannot disagree on a key.
const std::vector<SpecOs>& osTable() {
  static const std::vector<SpecOs> table = {
      {"win11", "Windows 11", 128},
      {"win10", "Windows 10", 128},
      {"linux", "Linux (Ubuntu)", 64},
      {"macos", "macOS", 64},
      {"chrome", "ChromeOS", 64},
      {"android", "Android", 64},
      {"ios", "iOS", 64},
      {"ipados", "iPadOS", 64},
      {"s30", "Series 30+ (telefono a tasti)", 64},
  };
  return table;
}

// Builds the "os" entry of a type from operating system keys. The choices keep the order of the
// keys passed in, not the order of osTable.
SpecEntry osEntry(std::initializer_list<const char*> keys, const char* def) {
  SpecEntry e{"os", "Sistema operativo", {}, def};
  for (const char* k : keys) {
    auto it = std::find_if(osTable().begin(), osTable().end(), [&](const SpecOs& o) { return o.key == k; });
    // A mistyped key throws while the specification table is being built. The default is not
    // checked here; a wrong one shows up when choiceOf needs it.
    if (it == osTable().end()) throw std::logic_error("unknown operating system in catalogue");
    e.choices.push_back({it->key, it->name});
  }
  return e;
}

using SpecTable = std::map<std::string, std::vector<SpecEntry>, std::less<>>;

// Builds the specifications by type key; types without an entry here have none. Each default has
// to equal the stored value of one of the choices, character by character, or choiceOf throws once
// it needs that default.
SpecTable buildSpecs() {
  const auto cpus = plain({"Intel Core i3", "Intel Core i5", "Intel Core i7", "AMD Ryzen 5", "AMD Ryzen 7"});
  const auto disks = plain({"SSD 256 GB", "SSD 512 GB", "SSD 1 TB", "HDD 1 TB"});
  const auto disks3 = plain({"SSD 256 GB", "SSD 512 GB", "SSD 1 TB"});
  // radiosFor compares against these exact values, "si" and "no", so the accent and the capital
  // letters belong in the shown text alone.
  const std::vector<SpecChoice> yesNo = {{"no", "No"}, {"si", "Sì"}};
  // Types that offer this entry let the user switch wlan0 on or off through radiosFor. Each type
  // gives its own default, such as "no" for pc and "si" for aio.
  auto wifi = [&](const char* def) { return SpecEntry{"wifi", "Scheda WiFi", yesNo, def}; };
  const SpecEntry mem{"mem", "Memoria interna",
                      plain({"64 MB", "8 GB", "16 GB", "64 GB", "128 GB", "256 GB", "512 GB"}), "128 GB"};
  const auto ports = plain({"10/100 Mbit/s", "1 Gbit/s"});
  const auto laptopCpus = cpus + plain({"Apple serie M"});
  const auto laptopRam = plain({"8 GB", "16 GB", "32 GB"});

  SpecTable t;
  t["pc"] = {
      {"case", "Formato", plain({"Tower", "Compatto (SFF)", "Mini", "Scheda singola"}), "Tower"},
      osEntry({"win11", "win10", "linux"}, "win11"),
      {"cpu", "Processore", cpus + plain({"Arm Cortex-A76"}), "Intel Core i5"},
      {"ram", "Memoria RAM", plain({"4 GB", "8 GB", "16 GB", "32 GB", "64 GB"}), "16 GB"},
      {"disk", "Disco", disks + plain({"microSD 64 GB"}), "SSD 512 GB"},
      {"eth", "Scheda Ethernet", plain({"1 Gbit/s", "2,5 Gbit/s"}), "1 Gbit/s"},
      wifi("no"),
  };
  t["ws"] = {
      {"case", "Formato", plain({"Tower", "Compatto (SFF)"}), "Tower"},
      osEntry({"win11", "linux"}, "win11"),
      {"cpu", "Processore",
       plain({"Intel Core Ultra 7", "Intel Core Ultra 9", "AMD Ryzen 9", "AMD Ryzen Threadripper PRO",
              "Intel Xeon W"}),
       "Intel Core Ultra 7"},
      {"ram", "Memoria RAM", plain({"32 GB", "64 GB", "128 GB", "256 GB"}), "64 GB"},
      {"gpu", "Scheda video",
       plain({"Integrata nel processore", "NVIDIA RTX PRO 2000 Blackwell", "NVIDIA RTX PRO 4500 Blackwell",
              "NVIDIA RTX PRO 6000 Blackwell"}),
       "NVIDIA RTX PRO 2000 Blackwell"},
      {"disk", "Disco", plain({"SSD 1 TB", "SSD 2 TB", "SSD 4 TB"}), "SSD 1 TB"},
      {"eth", "Scheda Ethernet", plain({"1 Gbit/s", "10 Gbit/s"}), "1 Gbit/s"},
      wifi("no"),
  };
  // There is no wifi entry here, so the laptop's wlan0 cannot be switched off through its
  // specification.
  t["laptop"] = {
      osEntry({"win11", "win10", "linux", "macos", "chrome"}, "win11"),
      {"cpu", "Processore", laptopCpus, "Intel Core i5"},
      {"ram", "Memoria RAM", laptopRam, "16 GB"},
      {"disk", "Disco", disks3, "SSD 512 GB"},
      {"screen", "Schermo", inches({"13", "14", "15,6", "17"}), "15,6\""},
  };
  t["aio"] = {
      osEntry({"win11", "win10", "linux", "macos"}, "win11"),
      {"cpu", "Processore", laptopCpus, "Intel Core i5"},
      {"ram", "Memoria RAM", laptopRam, "16 GB"},
      {"disk", "Disco", disks3, "SSD 512 GB"},
      {"screen", "Schermo", inches({"21,5", "24", "27"}), "24\""},
      wifi("si"),
  };
  t["phone"] = {
      osEntry({"android", "ios", "s30"}, "android"),
      mem,
      {"screen", "Schermo", inches({"2,4", "3,5", "4,3", "6,1", "6,2", "6,7"}), "6,1\""},
  };
  // The "cell" entry is read by radiosFor. The phone has no such entry, so its cell0 stays
  // whatever its specification holds.
  t["tablet"] = {
      osEntry({"android", "ipados", "ios", "win11"}, "android"),
      mem,
      {"screen", "Schermo", inches({"8", "9,7", "11", "13"}), "11\""},
      {"cell", "Rete mobile", {{"si", "Sì, con SIM o eSIM"}, {"no", "No, solo WiFi"}}, "si"},
  };
  t["printer"] = {
      {"tech", "Tecnologia", plain({"Laser bianco e nero", "Laser a colori", "Getto d'inchiostro"}),
       "Laser bianco e nero"},
      {"fmt", "Formato massimo", plain({"A4", "A3"}), "A4"},
      {"mf", "Funzioni", plain({"Solo stampa", "Multifunzione: stampa, copia e scansione"}), "Solo stampa"},
      {"ppm", "Velocità", plain({"fino a 20 ppm", "fino a 30 ppm", "fino a 40 ppm", "fino a 50 ppm"}),
       "fino a 30 ppm"},
      wifi("no"),
  };
  t["copier"] = {
      {"tech", "Tecnologia", plain({"Laser a colori", "Laser bianco e nero"}), "Laser a colori"},
      {"fmt", "Formato massimo", plain({"A3", "A4"}), "A3"},
      {"ppm", "Velocità", plain({"fino a 25 ppm", "fino a 30 ppm", "fino a 35 ppm", "fino a 45 ppm"}),
       "fino a 30 ppm"},
      {"fin", "Finitura", plain({"Nessuna", "Pinzatrice e fascicolatore"}), "Nessuna"},
      wifi("no"),
  };
  t["ifp"] = {
      {"screen", "Schermo", inches({"65", "75", "86"}), "75\""},
      {"sys", "Sistema", plain({"Android", "Android e PC nello slot OPS"}), "Android"},
      {"mount", "Montaggio", plain({"a muro", "su carrello"}), "a muro"},
  };
  t["smarttv"] = {
      {"screen", "Schermo", inches({"32", "43", "50", "55", "65", "75"}), "55\""},
      {"res", "Risoluzione", plain({"Full HD", "4K UHD"}), "4K UHD"},
      {"sys", "Sistema", plain({"Google TV", "Tizen", "webOS"}), "Google TV"},
  };
  t["voip-dect"] = {
      {"hs", "Portatili DECT", plain({"1", "2", "3", "4", "5", "6", "8", "10"}), "1"},
      {"eth", "Presa di rete", ports, "10/100 Mbit/s"},
  };
  t["voip-conf"] = {
      {"mic", "Microfoni aggiuntivi", plain({"Nessuno", "2 senza fili"}), "Nessuno"},
      {"screen", "Schermo", plain({"Monocromatico", "A colori, touch"}), "A colori, touch"},
      {"eth", "Presa di rete", ports, "1 Gbit/s"},
  };
  t["voip"] = {
      {"screen", "Schermo", plain({"Monocromatico", "A colori"}), "Monocromatico"},
      {"keys", "Tasti linea", plain({"2", "3", "4", "6", "8", "10", "12", "16"}), "4"},
      {"eth", "Presa di rete", ports, "1 Gbit/s"},
  };
  return t;
}

const SpecTable& specTable() {
  // Built on the first call and never changed afterwards, which keeps the entry pointers handed
  // out by specEntries and entryOf valid for the rest of the run. If building throws, the next
  // call tries again.
  static const SpecTable table = buildSpecs();
  return table;
}

const std::string* findValue(const SpecValues& values, std::string_view key) {
  // The first match wins if a key occurs twice. The returned pointer leads into the caller's list
  // and lasts only as long as that list is left unchanged.
  for (const auto& [k, v] : values)
    if (k == key) return &v;
  return nullptr;
}

// Matches the stored value, not the shown text. The result points into the entry, so the entry has
// to outlive it.
const SpecChoice* findChoice(const SpecEntry& e, std::string_view value) {
  for (const auto& c : e.choices)
    if (c.value == value) return &c;
  return nullptr;
}

// The entry's value among `values`, falling back to the default when it is
// missing or not one of the choices.
const SpecChoice& choiceOf(const SpecEntry& e, const SpecValues* values) {
  // A null list means that nothing was chosen. For the pc, a stored ram of "3 GB" matches no
  // choice and resolves to "16 GB", the same as no stored value at all.
  if (values) {
    if (const std::string* v = findValue(*values, e.key))
      if (const SpecChoice* c = findChoice(e, *v)) return *c;
  }
  const SpecChoice* d = findChoice(e, e.def);
  // Reached only through a mistake in a table, since stored data can at worst lead to the default.
  if (!d) throw std::logic_error("specification default is not a choice");
  return *d;
}

// Returns null both for a type without specifications and for a type that lacks this key, so
// callers need a single test to learn whether the choice is offered.
const SpecEntry* entryOf(std::string_view type, std::string_view key) {
  const auto* entries = specEntries(type);
  if (!entries) return nullptr;
  for (const auto& e : *entries)
    if (e.key == key) return &e;
  return nullptr;
}

// The type is a view and does not own its text. The table fills it from string literals; a
// temporary string would leave it dangling.
struct NewPortRow {
  std::string_view type;
  NewPortRule rule;
};

// Prefix and first number used to name an added port, by type key. A type that is not listed
// cannot get new ports, since newPortRule returns null for it. The first number follows the type's
// own port list, so r-huawei starts at 0 and s-huawei at 1.
const std::vector<NewPortRow>& newPortTable() {
  static const std::vector<NewPortRow> table = {
      {"r-cisco", {"GigabitEthernet0/", 0}},  {"r-juniper", {"ge-0/0/", 0}},
      {"r-mikrotik", {"ether", 1}},           {"r-huawei", {"GigabitEthernet0/0/", 0}},
      {"r-zyxel", {"ge", 1}},                 {"firewall", {"port", 1}},
      {"s-cisco", {"FastEthernet0/", 1}},     {"s-juniper", {"ge-0/0/", 0}},
      {"s-huawei", {"GigabitEthernet0/0/", 1}}, {"s-aruba", {"", 1}},
      {"s-zyxel", {"", 1}},                   {"h-netgear", {"", 1}},
      {"h-dlink", {"", 1}},                   {"h-3com", {"", 1}},
      {"h-cisco", {"", 1}},                   {"h-hp", {"", 1}},
  };
  return table;
}

// "z", "z3", "tel", "tel12": the base name followed by digits or nothing.
bool baseAndDigits(std::string_view name, std::string_view base) {
  // The whole rest of the name must be digits: with base "z", "z3" passes and "zone1" does not. A
  // plain starts_with would accept both.
  if (!name.starts_with(base)) return false;
  for (char c : name.substr(base.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

const std::vector<DeviceType>& allTypes() {
  // typeOf keeps pointers and key views into this vector, so it must stay constant once built;
  // adding or moving elements would leave that index dangling.
  static const std::vector<DeviceType> types = buildTypes();
  return types;
}

bool isManagedSwitch(const DeviceType& t) {
  // Works by exclusion: ap and antenna drop out by radio, modem and ont by the modem flag, and the
  // satellite parts by sat. A new row of kind "switch" passes unless it sets one of these fields.
  return t.kind == "switch" && t.radio.empty() && !t.modem && !t.hub && !t.bridge && t.sat.empty();
}

const DeviceType* typeOf(std::string_view key) {
  // The index is built once, on the first lookup. Its keys are views of the strings inside
  // allTypes, so no text is copied.
  static const std::unordered_map<std::string_view, const DeviceType*> index = [] {
    std::unordered_map<std::string_view, const DeviceType*> m;
    // emplace does not overwrite, so with a duplicate key the earlier row stays reachable and the
    // later one is never found.
    for (const auto& t : allTypes()) m.emplace(t.key, &t);
    return m;
  }();
  auto it = index.find(key);
  // An unknown key gives null, which the caller has to test for, for example when the key comes
  // from stored data.
  return it == index.end() ? nullptr : it->second;
}

// Gives other code read access to the table, which is itself private to this source.
const std::vector<SpecOs>& specOsList() { return osTable(); }

// Returns null for an unknown key. ttlFor relies on this to fall back to the type's own TTL.
const SpecOs* specOs(std::string_view key) {
  for (const auto& o : osTable())
    if (o.key == key) return &o;
  return nullptr;
}

const std::vector<SpecEntry>* specEntries(std::string_view type) {
  const auto& t = specTable();
  // The map's transparent comparison lets a string_view be looked up without first building a
  // string.
  auto it = t.find(type);
  return it == t.end() ? nullptr : &it->second;
}

// Brings stored values into a complete form: one pair per entry of the type, in table order.
// Stored keys that the type does not offer are dropped, and a type without specifications gives an
// empty list.
SpecValues specValues(std::string_view type, const SpecValues& stored) {
  SpecValues out;
  if (const auto* entries = specEntries(type))
    for (const auto& e : *entries) out.emplace_back(e.key, choiceOf(e, &stored).value);
  return out;
}

// Resolves values as specValues does, but yields text for display: a laptop with os "linux" gives
// the label "Sistema operativo" and the text "Linux (Ubuntu)". The key goes along so that a row
// can be traced back to its entry.
std::vector<SpecRow> specRowsOf(std::string_view type, const SpecValues& values) {
  std::vector<SpecRow> out;
  if (const auto* entries = specEntries(type))
    for (const auto& e : *entries) out.push_back({e.label, choiceOf(e, &values).shown, e.key});
  return out;
}

const std::vector<SpecEntry>& hwEntries() {
  // Stored values and shown texts differ here, so a text can be reworded without losing saved
  // choices. Changing a value such as "xeon-e" would send them back to the default.
  static const std::vector<SpecEntry> entries = {
      {"cpu",
       "Processore",
       {{"xeon-e", "Intel Xeon E (4 core)"},
        {"xeon-s", "Intel Xeon Silver (12 core)"},
        {"xeon-g", "Intel Xeon Gold (24 core)"},
        {"epyc", "AMD EPYC (32 core)"}},
       "xeon-e"},
      {"ram", "Memoria RAM", {{"16", "16 GB"}, {"32", "32 GB"}, {"64", "64 GB"}, {"128", "128 GB"}, {"256", "256 GB"}}, "32"},
      {"disk",
       "Disco",
       {{"ssd-480g", "SSD 480 GB"},
        {"ssd-960g", "SSD 960 GB"},
        {"ssd-1t", "SSD 1 TB"},
        {"ssd-2t", "SSD 2 TB"},
        {"hdd-4t", "HDD 4 TB"},
        {"hdd-8t", "HDD 8 TB"}},
       "ssd-1t"},
  };
  return entries;
}

// The counterpart of specValues for the hardware entries. They do not depend on a type, so the
// result has a cpu, a ram and a disk value even when nothing is stored.
SpecValues hwValues(const SpecValues& stored) {
  SpecValues out;
  for (const auto& e : hwEntries()) out.emplace_back(e.key, choiceOf(e, &stored).value);
  return out;
}

// Works out the radios in steps: the base list, then the "wifi" choice, then the "cell" choice. A
// tablet starts with wlan0 and cell0, and with cell set to "no" it keeps wlan0.
std::vector<std::string> radiosFor(const DeviceType& t, const std::vector<std::string>* modelRadios,
                                   const SpecValues* spec) {
  // A model's list replaces the type's list and is not merged with it. Even an empty model list
  // counts, and it leaves the device without radios at this point.
  std::vector<std::string> r = modelRadios ? *modelRadios : t.radios;
  // Without a specification the list is returned as it is. An empty but non-null specification
  // goes on and applies the defaults, so the two cases can differ.
  if (!spec) return r;
  // Removing a name that is not in the list does nothing, so no check is needed before a call.
  auto drop = [&](std::string_view name) { std::erase(r, name); };
  // Only the choices the type really offers count: a stray key in an old
  // file must not take a laptop's WiFi away.
  if (const SpecEntry* e = entryOf(t.key, "wifi")) {
    const std::string& v = choiceOf(*e, spec).value;
    // The search prevents a second wlan0 where the base list already has one. A pc, whose row has
    // no radios, gains it here; inserting at the front keeps it ahead of cell0.
    if (v == "si" && std::find(r.begin(), r.end(), "wlan0") == r.end()) r.insert(r.begin(), "wlan0");
    if (v == "no") drop("wlan0");
  }
  // Only "no" has an effect. "si" does not add cell0, so a model list without it stays without it.
  if (const SpecEntry* e = entryOf(t.key, "cell"))
    if (choiceOf(*e, spec).value == "no") drop("cell0");
  return r;
}

// The chosen operating system takes precedence over the TTL in the type's row: a laptop set to
// "linux" gets 64, although its row says 128.
int ttlFor(const DeviceType& t, const SpecValues* spec) {
  // With a null spec, choiceOf returns the default system, so a type that offers "os" takes its
  // TTL from osTable even when nothing is stored.
  if (const SpecEntry* e = entryOf(t.key, "os"))
    if (const SpecOs* os = specOs(choiceOf(*e, spec).value)) return os->ttl;
  // Reached by types without an "os" entry; 64 stands in where the row names no TTL, as with the
  // switches.
  return t.ttl.value_or(64);
}

// Names the kind of connector behind a port. The first match wins, and most tests need both a port
// name and a matching device flag, because a name such as "tel1" says nothing on its own.
std::string_view portClass(const DeviceType& t, std::string_view port) {
  // Tested first because for "orbit" and "phone" all ports count, whatever they are called. A
  // ground station's ant1 is "sat" while its "rete" falls through to "rj"; on a terminal just
  // "wan" is "sat".
  if (t.sat == "orbit" || t.sat == "phone" || (t.sat == "gs" && port.starts_with("ant")) ||
      (t.sat == "term" && port == "wan"))
    return "sat";
  if (baseAndDigits(port, "tel") && (t.ata || t.analog)) return "tel";
  if (baseAndDigits(port, "video") && (!t.acam.empty() || t.enc || t.dvr)) return "bnc";
  // "sir" is matched as a whole name, without a number. For the alarm row, z1 to z8 and sir are
  // zones, while its eth0 goes on to "rj".
  if ((baseAndDigits(port, "z") || port == "sir") && (!t.iot.empty() || t.ctl)) return "zone";
  // Decided by the name alone, without a device flag, so both "rs485" and "rs485-1" match on any
  // type.
  if (port.starts_with("rs485")) return "rs485";
  return "rj";
}

const NewPortRule* newPortRule(std::string_view type) {
  // Matches the exact type key. The returned pointer leads into a table that lives until the
  // program ends, so callers may keep it.
  for (const auto& row : newPortTable())
    if (row.type == type) return &row.rule;
  return nullptr;
}

std::optional<std::string> nextPortName(std::string_view type, const std::vector<std::string>& ports) {
  const NewPortRule* rule = newPortRule(type);
  // Covers both a type that cannot grow and a device that is already full. The limit counts all
  // ports, including those with a different prefix.
  if (!rule || ports.size() >= kMaxPorts) return std::nullopt;
  // Fewer than 48 names are taken, so a free number turns up within 48 tries.
  for (int n = rule->first;; ++n) {
    // Takes the lowest free number, so gaps are filled again: with ether1 and ether3 present, the
    // next name is ether2. On a full s-cisco list FastEthernet0/15 comes next, as the
    // GigabitEthernet names do not clash.
    std::string name = rule->prefix + std::to_string(n);
    if (std::find(ports.begin(), ports.end(), name) == ports.end()) return name;
  }
}

namespace {
// Whole watts go out as integers, as the page writes them.
nlohmann::ordered_json num(double v) {
  // Truncates and compares: 120.0 survives and goes out as 120, while 2.5 becomes 2, differs and
  // stays a double. The cast needs a value that fits into long long, which the wattages in the
  // table easily do.
  if (v == static_cast<double>(static_cast<long long>(v))) return static_cast<long long>(v);
  return v;
}
}  // namespace

// Writes a type as JSON, leaving out empty strings and false flags, so a reader must take a
// missing key as empty or false. A new field of DeviceType stays out of the output until it gets
// its own line here.
nlohmann::ordered_json typeJson(const DeviceType& t) {
  // The ordered variant keeps keys in insertion order, so the sequence of calls below is the order
  // of the output.
  nlohmann::ordered_json j;
  auto str = [&](const char* k, const std::string& v) {
    if (!v.empty()) j[k] = v;
  };
  auto flag = [&](const char* k, bool v) {
    if (v) j[k] = true;
  };
  j["key"] = t.key;
  str("kind", t.kind);
  str("vendor", t.vendor);
  str("brand", t.brand);
  str("os", t.os);
  str("pre", t.pre);
  // Written even when the list is empty, as for the phone, so a reader can count on the key being
  // there.
  j["ports"] = t.ports;
  if (t.kind == "router") j["up"] = t.up;  // every router row names it, false included
  if (t.ttl) j["ttl"] = *t.ttl;
  if (!t.radios.empty()) j["radios"] = t.radios;
  str("radio", t.radio);
  // Tests whether a list was given, not whether it has elements, unlike the radios above.
  if (t.l2) j["l2"] = *t.l2;
  flag("mobile", t.mobile);
  flag("bridge", t.bridge);
  flag("hub", t.hub);
  flag("modem", t.modem);
  flag("ont", t.ont);
  flag("fw", t.fw);
  flag("server", t.server);
  str("role", t.role);
  str("srvcli", t.srvcli);
  str("gw", t.gw);
  str("cpu", t.cpu);
  str("sat", t.sat);
  // cls and w go out for every type that has this part; the rest is added only when set. A
  // sensor-duo gets w as 2.5, a sensor-eth gets it as 2.
  if (t.pd) {
    nlohmann::ordered_json pd{{"cls", t.pd->cls}, {"w", num(t.pd->w)}};
    if (!t.pd->def.empty()) pd["def"] = t.pd->def;
    if (!t.pd->port.empty()) pd["port"] = t.pd->port;
    if (t.pd->only) pd["only"] = true;
    j["pd"] = std::move(pd);
  }
  if (t.pse) {
    nlohmann::ordered_json pse{{"ports", t.pse->ports}, {"budget", num(t.pse->budget)}};
    if (!t.pse->std.empty()) pse["std"] = t.pse->std;
    if (t.pse->pass) pse["pass"] = true;
    j["pse"] = std::move(pse);
  }
  flag("poesw", t.poesw);
  str("poebox", t.poebox);
  flag("rack", t.rack);
  flag("printer", t.printer);
  flag("tv", t.tv);
  flag("ifp", t.ifp);
  flag("voip", t.voip);
  flag("dect", t.dect);
  flag("conf", t.conf);
  flag("ata", t.ata);
  flag("analog", t.analog);
  flag("gsm", t.gsm);
  flag("sensor", t.sensor);
  str("cam", t.cam);
  str("acam", t.acam);
  flag("enc", t.enc);
  flag("nvr", t.nvr);
  flag("dvr", t.dvr);
  flag("ctl", t.ctl);
  flag("alm", t.alm);
  str("iot", t.iot);
  str("icat", t.icat);
  str("icls", t.icls);
  // Types without specifications get no "spec" key at all, rather than an empty array.
  if (const auto* entries = specEntries(t.key)) {
    // spec is a reference into j. An ordered_json object keeps its members in a vector, so adding
    // another key to j while spec is in use could leave the reference dangling.
    auto& spec = j["spec"] = nlohmann::ordered_json::array();
    for (const auto& e : *entries) {
      nlohmann::ordered_json choices = nlohmann::ordered_json::array();
      // A list of pairs that each start with a string becomes a JSON object, so every choice is
      // written as an object with "value" and "shown".
      for (const auto& c : e.choices) choices.push_back({{"value", c.value}, {"shown", c.shown}});
      // choices is local to this pass of the loop, so it can be moved from. "def" holds the stored
      // value, to be matched against "value" and not against "shown".
      spec.push_back({{"key", e.key}, {"label", e.label}, {"choices", std::move(choices)}, {"def", e.def}});
    }
  }
  return j;
}

// ---- the palette ----

const std::vector<PaletteGroup>& paletteGroups() {
  // Pairs of group id and title. The ids that paletteGroup returns have to appear here, so a new
  // group needs a change in both places.
  static const std::vector<PaletteGroup> kGroups = {
      {"rete", "Router e switch"},  {"accesso", "Accesso e radio"},
      {"pc", "Computer e mobili"},  {"server", "Server"},
      {"ufficio", "Ufficio e aula"}, {"voce", "Telefonia"},
      {"video", "Videosorveglianza e allarme"}, {"poe", "PoE"},
      {"sat", "Satellite"},         {"iot", "Oggetti connessi"},
  };
  return kGroups;
}

// Assigns a type to one group; the first match wins, so the order of the tests matters. Special
// traits come first and the broad kind comes last.
std::string_view paletteGroup(const DeviceType& t) {
  const std::string& k = t.key;
  // Ahead of the camera test, because an IoT type of class "vid" also has cam set and would
  // otherwise land in "video".
  if (k.starts_with("iot-") || !t.iot.empty()) return "iot";
  // Ahead of the voice and access tests: sat-phone also has voip set, and sat-term also has gw
  // set.
  if (!t.sat.empty()) return "sat";
  if (!t.poebox.empty() || k == "s-poe") return "poe";
  if (t.server) return "server";
  // The nvr row has a PseSpec but no poebox, so it passes the "poe" test above and is caught here.
  if (!t.cam.empty() || !t.acam.empty() || t.enc || t.nvr || t.dvr || t.ctl || t.alm || k == "alarm") return "video";
  if (t.voip || t.dect || t.conf || t.ata || t.analog || t.gsm) return "voce";
  if (t.printer || t.tv || t.ifp || t.sensor) return "ufficio";
  // These rows have kind "switch" or "router", so this test must stay ahead of the next one, which
  // would put them all in "rete".
  if (k == "ap" || k == "antenna" || t.modem || t.ont || !t.gw.empty() || k == "firewall") return "accesso";
  if (t.kind == "router" || t.kind == "switch") return "rete";
  // What is left are hosts without any of the traits above, such as pc, laptop, phone and tablet.
  return "pc";
}

std::string paletteName(const DeviceType& t) {
  // A type without a brand is shown by its key. b is a reference to one of the two strings inside
  // t, so nothing is copied until the name is put together.
  const std::string& b = t.brand.empty() ? t.key : t.brand;
  // The dash in these prefixes matters: "srv-web" and "sat-gs" do not start with "s-", and the
  // home hub "hub" does not start with "h-". They keep their plain brand.
  if (t.key.starts_with("r-")) return "Router " + b;
  // s-poe is left out because its brand already begins with "Switch"; s-cisco becomes "Switch
  // Cisco".
  if (t.key.starts_with("s-") && t.key != "s-poe") return "Switch " + b;
  if (t.key.starts_with("h-")) return "Hub " + b;
  return b;
}

std::string_view kindName(const DeviceType& t) {
  if (t.kind == "router") return "router";
  // Covers all rows of kind "switch", so hubs, access points and modems get the same word as real
  // switches.
  if (t.kind == "switch") return "livello 2";
  // The server flag is looked at only after router and switch are ruled out, so it tells two sorts
  // of host apart.
  return t.server ? "server" : "host";
}

}  // namespace velicora::engine
