/*
 * Checks the static tables behind the device catalogue: the device types, the connected objects
 * they include, the specification choices and the rules for naming new ports. Most tests look up a
 * row by key and compare it with literal values; others walk a whole table and check rules that
 * its rows must keep. The functions that work on the rows are tested along the same path: stored
 * specification values are first normalised against the type's choices, then drive the TTL, the
 * radios and the panel rows. The tests share no state and only read the tables.
 */
#include "engine/catalogue.hpp"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "special/iotdata.hpp"

namespace velicora::engine {
namespace {

using Names = std::vector<std::string>;
using special::iotTable;

// Throws on an unknown key, so a misspelt key fails the test with its name instead of
// dereferencing null.
const DeviceType& T(std::string_view key) {
  const DeviceType* t = typeOf(key);
  if (!t) throw std::runtime_error("missing type " + std::string(key));
  return *t;
}

// ---------------------------------------------------------------- catalogue

TEST(Catalogue, HoldsEveryTypeOnceInCatalogueOrder) {
  const auto& all = allTypes();
  // 131 is 75 listed rows plus 56 connected objects. The check is fatal because fixed positions
  // are read below.
  ASSERT_EQ(all.size(), 131u);
  std::set<std::string> keys;
  size_t objects = 0;
  for (const auto& t : all) {
    EXPECT_TRUE(keys.insert(t.key).second) << "duplicate key " << t.key;
    // Comparing addresses shows that the lookup returns the table's own element; a second row with
    // the same key would fail here too.
    EXPECT_EQ(typeOf(t.key), &t) << t.key;
    EXPECT_TRUE(t.kind == "router" || t.kind == "switch" || t.kind == "host") << t.key;
    EXPECT_FALSE(t.vendor.empty()) << t.key;
    EXPECT_FALSE(t.brand.empty()) << t.key;
    EXPECT_FALSE(t.pre.empty()) << t.key;
    if (!t.iot.empty()) ++objects;
  }
  EXPECT_EQ(objects, 56u);
  EXPECT_EQ(all.front().key, "r-cisco");
  EXPECT_EQ(all[74].key, "hub");  // last listed row
  // Position 75 directly follows the last listed row, so the objects form one block at the end of
  // the catalogue.
  EXPECT_EQ(all[75].key, "iot-pir");
  EXPECT_EQ(all.back().key, "iot-lgw");
  // the compressed rows expand in their written order
  EXPECT_EQ(all[22].key, "h-netgear");
  // Positions 22 to 26 are the five rows of the hub group, and 34 to 39 below the six rows of the
  // server group. A row inserted earlier in the catalogue shifts them.
  EXPECT_EQ(all[26].key, "h-hp");
  EXPECT_EQ(all[34].key, "srv-cisco");
  EXPECT_EQ(all[39].key, "srv-aruba");
}

TEST(Catalogue, UnknownKeysAreNotFound) {
  EXPECT_EQ(typeOf(""), nullptr);
  EXPECT_EQ(typeOf("iot-"), nullptr);
  // Keys are compared exactly, case included.
  EXPECT_EQ(typeOf("R-CISCO"), nullptr);
  EXPECT_EQ(typeOf("pir"), nullptr);  // objects only under their "iot-" key
}

TEST(Catalogue, PortListsOfSampleRows) {
  struct Case {
    const char* key;
    Names ports;
  };
  // Whole lists are compared, so the order of the ports counts as well as their names. An empty
  // list is a valid result: phone and iot-wear have no socket at all.
  const std::vector<Case> cases = {
      {"r-cisco",
       {"GigabitEthernet0/0", "GigabitEthernet0/1", "GigabitEthernet0/2", "GigabitEthernet0/3",
        "GigabitEthernet0/4", "GigabitEthernet0/5"}},
      {"s-cisco",
       {"FastEthernet0/1", "FastEthernet0/2", "FastEthernet0/3", "FastEthernet0/4", "FastEthernet0/5",
        "FastEthernet0/6", "FastEthernet0/7", "FastEthernet0/8", "FastEthernet0/9", "FastEthernet0/10",
        "FastEthernet0/11", "FastEthernet0/12", "FastEthernet0/13", "FastEthernet0/14", "GigabitEthernet0/1",
        "GigabitEthernet0/2"}},
      {"r-mikrotik", {"ether1", "ether2", "ether3", "ether4", "ether5", "ether6", "ether7", "ether8"}},
      {"s-zyxel", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}},
      {"bridge", {"1", "2"}},
      {"phone", {}},
      {"gw", {"wan", "lan1", "lan2", "lan3", "lan4"}},
      {"ata", {"eth0", "tel1", "tel2"}},
      {"tel-an", {"tel"}},
      {"sat", {"terra", "utente1", "utente2", "utente3", "utente4", "utente5", "utente6"}},
      {"sat-gs", {"ant1", "ant2", "rete"}},
      {"nvr", {"lan", "poe1", "poe2", "poe3", "poe4", "poe5", "poe6", "poe7", "poe8"}},
      {"s-poe", {"1", "2", "3", "4", "5", "6", "7", "8", "uplink1", "uplink2"}},
      {"alarm", {"eth0", "z1", "z2", "z3", "z4", "z5", "z6", "z7", "z8", "sir"}},
      {"iot-mbgw", {"eth0", "rs485-1", "rs485-2", "rs485-3", "rs485-4"}},
      {"iot-lgw", {"eth0"}},
      {"iot-pir", {"eth0", "z"}},
      {"iot-siren", {"eth0", "z"}},
      {"iot-plc", {"eth0", "rs485"}},
      {"iot-inverter", {"eth0", "rs485"}},
      {"iot-thermo", {"eth0"}},
      {"iot-wear", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(T(c.key).ports, c.ports) << c.key;
}

TEST(Catalogue, TtlOfRows) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"r-cisco", 255}, {"r-huawei", 255}, {"r-juniper", 64}, {"r-zyxel", 64}, {"firewall", 64},
      {"pc", 128},      {"ws", 128},       {"laptop", 128},   {"aio", 128},    {"phone", 64},
      {"server", 64},   {"gw", 64},        {"iot-thermo", 64}, {"s-cisco", 64}, {"ap", 64},
  };
  // The null second argument means no specification values, so the result comes from the type
  // alone.
  for (const auto& [key, ttl] : cases) EXPECT_EQ(ttlFor(T(key), nullptr), ttl) << key;
  // The s-cisco case above expects 64 although its row holds no value, so 64 is what ttlFor falls
  // back to.
  EXPECT_FALSE(T("s-cisco").ttl.has_value());  // switches name no TTL
  EXPECT_FALSE(T("r-cisco").up);
  EXPECT_TRUE(T("r-juniper").up);
}

TEST(Catalogue, FlagsAndPowerOfSampleRows) {
  const auto& ap = T("ap");
  EXPECT_EQ(ap.l2, (Names{"eth0", "radio"}));
  EXPECT_EQ(ap.radio, "wifi");
  ASSERT_TRUE(ap.pd);
  EXPECT_EQ(ap.pd->cls, 3);
  EXPECT_EQ(ap.pd->w, 10);
  // The field is optional: a row that does not set it holds no value, which is not the same as an
  // empty list.
  EXPECT_FALSE(T("s-cisco").l2.has_value());

  ASSERT_TRUE(T("cam").pd);
  EXPECT_EQ(T("cam").pd->def, "poe");
  EXPECT_EQ(T("cam").cam, "bullet");
  EXPECT_EQ(T("cam-wifi").pd->def, "");

  const auto& ext = T("poe-ext");
  // Both optionals are checked fatally before the lines below dereference them.
  ASSERT_TRUE(ext.pd && ext.pse);
  EXPECT_EQ(ext.pd->port, "in");
  EXPECT_TRUE(ext.pd->only);
  EXPECT_EQ(ext.pse->ports, Names{"out"});
  EXPECT_EQ(ext.pse->budget, 22);
  EXPECT_TRUE(ext.pse->pass);
  EXPECT_EQ(ext.poebox, "ext");

  const auto& nvr = T("nvr");
  EXPECT_EQ(nvr.cpu, "eth0");
  ASSERT_TRUE(nvr.pse);
  EXPECT_EQ(nvr.pse->ports.size(), 8u);
  // The list starts at poe1 and not at lan, which comes first among the nine ports of this type.
  EXPECT_EQ(nvr.pse->ports.front(), "poe1");
  EXPECT_EQ(nvr.pse->std, "at");
  EXPECT_EQ(nvr.pse->budget, 120);

  EXPECT_EQ(T("gw-pro").gw, "pro");
  EXPECT_EQ(T("gw").cpu, "lan");
  EXPECT_EQ(T("sat-pro").sat, "term");
  EXPECT_EQ(T("srv-mikrotik").brand, "Server · terminale stile MikroTik");
  EXPECT_EQ(T("srv-mikrotik").srvcli, "mikrotik");
  EXPECT_EQ(T("srv-mikrotik").role, "cli");
  EXPECT_EQ(T("h-3com").brand, "3Com");
  EXPECT_TRUE(T("h-3com").hub);
  EXPECT_TRUE(T("ont").modem && T("ont").ont);
  EXPECT_TRUE(T("alarm").ctl && T("alarm").alm);
  EXPECT_TRUE(T("hub").ctl && !T("hub").hub);  // the home-automation hub is not a repeater
  EXPECT_EQ(T("phone").radios, (Names{"wlan0", "cell0"}));
  EXPECT_TRUE(T("phone").mobile);
}

// Each object type is built from an entry of the object table, so the test derives its
// expectations from that entry and covers new entries without being edited.
TEST(Catalogue, ConnectedObjectTypesFollowTheirEntries) {
  for (const auto& e : iotTable()) {
    const auto& t = T("iot-" + e.key);
    SCOPED_TRACE(t.key);
    EXPECT_EQ(t.kind, "host");
    EXPECT_EQ(t.vendor, "none");
    EXPECT_EQ(t.os, "host");
    EXPECT_EQ(t.brand, e.name);
    EXPECT_EQ(t.ttl, 64);
    EXPECT_EQ(t.iot, e.key);
    EXPECT_EQ(t.icat, e.cat);
    EXPECT_EQ(t.icls, e.cls);
    bool hasEth = std::find(t.ports.begin(), t.ports.end(), "eth0") != t.ports.end();
    // These two classes are the exception to the radio rule below: they get an empty radio list,
    // where the other objects get wlan0.
    bool gateway = e.cls == "mb" || e.cls == "lgw";
    // wifi on an entry means WiFi only: no eth0 socket and no pd. An entry without it must have
    // both.
    if (e.wifi) {
      EXPECT_FALSE(hasEth);
      EXPECT_FALSE(t.pd.has_value());
    } else {
      EXPECT_TRUE(hasEth);
      ASSERT_TRUE(t.pd.has_value());
    }
    EXPECT_EQ(t.radios, gateway ? Names{} : Names{"wlan0"});
    EXPECT_EQ(t.cam, e.cls == "vid" ? "door" : "");
  }
  // In these four samples the prefix equals the first four letters of the key in capitals:
  // lampione gives LAMP, gate-s gives GATE, and the shorter co stays whole.
  EXPECT_EQ(T("iot-mbgw").pre, "MBGW");
  EXPECT_EQ(T("iot-gate-s").pre, "GATE");
  EXPECT_EQ(T("iot-co").pre, "CO");
  EXPECT_EQ(T("iot-lampione").pre, "LAMP");
  EXPECT_EQ(T("iot-vintercom").pd->w, 6);
  EXPECT_EQ(T("iot-lgw").pd->cls, 3);
  EXPECT_EQ(T("iot-lgw").pd->w, 8);
  EXPECT_EQ(T("iot-pir").pd->cls, 1);
  EXPECT_EQ(T("iot-pir").pd->w, 2);
}

// ------------------------------------------------------------- port classes

TEST(PortClass, EveryPortOfEveryTypeIsSensible) {
  for (const auto& t : allTypes()) {
    SCOPED_TRACE(t.key);
    std::set<std::string> seen;
    // Lists the flags of types that may have sockets other than network ones. A new kind of
    // special device needs its flag here, or its ports fail the stricter check below.
    bool special = !t.sat.empty() || t.ata || t.analog || !t.acam.empty() || t.enc || t.dvr ||
                   !t.iot.empty() || t.ctl;
    for (const auto& p : t.ports) {
      // Port names must be unique within a type, but different types may use the same name.
      EXPECT_TRUE(seen.insert(p).second) << "duplicate port " << p;
      EXPECT_FALSE(p.empty());
      std::string_view c = portClass(t, p);
      EXPECT_TRUE(c == "sat" || c == "tel" || c == "bnc" || c == "zone" || c == "rs485" || c == "rj") << p;
      // ordinary devices have network sockets only
      if (!special) {
        EXPECT_EQ(c, "rj") << p;
      }
    }
  }
}

TEST(PortClass, SpecialSockets) {
  struct Case {
    const char* type;
    const char* port;
    const char* cls;
  };
  // The class depends on type and port name together: eth0 is a network socket on ata but a
  // satellite one on sat-phone, and wan on sat-term is satellite while its lan1 is not.
  const std::vector<Case> cases = {
      {"alarm", "z1", "zone"},     {"alarm", "z8", "zone"},        {"alarm", "sir", "zone"},
      {"alarm", "eth0", "rj"},     {"iot-siren", "z", "zone"},     {"iot-pir", "eth0", "rj"},
      {"iot-plc", "rs485", "rs485"}, {"iot-mbgw", "rs485-3", "rs485"}, {"iot-mbgw", "eth0", "rj"},
      {"ata", "tel1", "tel"},      {"ata", "eth0", "rj"},          {"tel-an", "tel", "tel"},
      {"dvr", "video8", "bnc"},    {"encoder", "video1", "bnc"},   {"cam-coax", "video", "bnc"},
      {"sat", "terra", "sat"},     {"sat", "utente3", "sat"},      {"sat-gs", "ant2", "sat"},
      {"sat-gs", "rete", "rj"},    {"sat-term", "wan", "sat"},     {"sat-term", "lan1", "rj"},
      {"sat-phone", "eth0", "sat"}, {"nvr", "poe1", "rj"},
  };
  for (const auto& c : cases) EXPECT_EQ(portClass(T(c.type), c.port), c.cls) << c.type << " " << c.port;

  // the names only count on the devices that have such terminals
  EXPECT_EQ(portClass(T("pc"), "z1"), "rj");
  EXPECT_EQ(portClass(T("pc"), "sir"), "rj");
  EXPECT_EQ(portClass(T("pc"), "tel1"), "rj");
  // The right device is not enough; the name must have the right form too. telx has no number
  // after tel, zone1 does not go on with digits after z, and video-1 has a dash before its number.
  EXPECT_EQ(portClass(T("ata"), "telx"), "rj");
  EXPECT_EQ(portClass(T("alarm"), "zone1"), "rj");
  EXPECT_EQ(portClass(T("dvr"), "video-1"), "rj");
  // For this class the start of the name is enough, so the trailing x does not matter, and neither
  // does the device type.
  EXPECT_EQ(portClass(T("pc"), "rs485x"), "rs485");  // a Modbus terminal wherever it is
}

TEST(PortClass, ObjectTerminalsMatchTheirTraits) {
  for (const auto& e : iotTable()) {
    const auto& t = T("iot-" + e.key);
    SCOPED_TRACE(t.key);
    size_t zones = 0, buses = 0;
    for (const auto& p : t.ports) {
      auto c = portClass(t, p);
      // A comparison adds 0 or 1, so the two counters hold the number of ports in each class.
      zones += c == "zone";
      buses += c == "rs485";
    }
    EXPECT_EQ(zones, e.z ? 1u : 0u);
    // The class is tested first: mb gives four bus terminals whatever the entry's own mb flag
    // says, then a set flag gives one, and the remaining entries have none.
    EXPECT_EQ(buses, e.cls == "mb" ? 4u : e.mb ? 1u : 0u);
    // a terminal needs a wire: wired traits never sit on a WiFi-only object
    if (e.wifi) {
      EXPECT_TRUE(t.ports.empty());
    }
  }
}

// ---------------------------------------------------------- specifications

TEST(Spec, OperatingSystems) {
  const auto& os = specOsList();
  ASSERT_EQ(os.size(), 9u);
  EXPECT_EQ(os.front().key, "win11");
  EXPECT_EQ(specOs("win10")->ttl, 128);
  EXPECT_EQ(specOs("linux")->name, "Linux (Ubuntu)");
  EXPECT_EQ(specOs("linux")->ttl, 64);
  EXPECT_EQ(specOs("s30")->name, "Series 30+ (telefono a tasti)");
  EXPECT_EQ(specOs("dos"), nullptr);
}

TEST(Spec, ThirteenTypesWithValidDefaults) {
  // Collects the types in catalogue order, so the comparison at the end checks that order as well
  // as which types have specifications.
  std::vector<std::string> with;
  for (const auto& t : allTypes())
    if (const auto* entries = specEntries(t.key)) {
      with.push_back(t.key);
      for (const auto& e : *entries) {
        SCOPED_TRACE(t.key + "." + e.key);
        EXPECT_FALSE(e.label.empty());
        auto hit = std::find_if(e.choices.begin(), e.choices.end(), [&](const SpecChoice& c) { return c.value == e.def; });
        // specValues falls back to the default for a bad stored value, so a default outside the
        // choices would put an invalid value in its place.
        EXPECT_NE(hit, e.choices.end()) << "default not among the choices";
        if (e.key == "os")
          for (const auto& c : e.choices) {
            // Each system offered must exist in the list of operating systems, which supplies its
            // name and TTL. The check is fatal because the next line dereferences the result.
            ASSERT_NE(specOs(c.value), nullptr) << c.value;
            EXPECT_EQ(c.shown, specOs(c.value)->name);
          }
      }
    }
  EXPECT_EQ(with, (Names{"pc", "ws", "laptop", "aio", "phone", "tablet", "ifp", "printer", "copier", "smarttv",
                         "voip", "voip-dect", "voip-conf"}));
  // A type without specifications gives a null pointer, not an empty list, so callers must test it
  // before use.
  EXPECT_EQ(specEntries("r-cisco"), nullptr);
  EXPECT_EQ(specEntries("iot-thermo"), nullptr);
}

TEST(Spec, EntriesOfSampleTypes) {
  // The lambda dereferences the result of specEntries unchecked, so it may be called only with
  // types that have entries.
  auto keys = [](std::string_view type) {
    Names k;
    for (const auto& e : *specEntries(type)) k.push_back(e.key);
    return k;
  };
  // The order matters beyond display: specValues returns its values in this order, and other tests
  // read them by position, such as 4 for a laptop's screen.
  EXPECT_EQ(keys("pc"), (Names{"case", "os", "cpu", "ram", "disk", "eth", "wifi"}));
  EXPECT_EQ(keys("ws"), (Names{"case", "os", "cpu", "ram", "gpu", "disk", "eth", "wifi"}));
  EXPECT_EQ(keys("laptop"), (Names{"os", "cpu", "ram", "disk", "screen"}));
  EXPECT_EQ(keys("aio"), (Names{"os", "cpu", "ram", "disk", "screen", "wifi"}));
  EXPECT_EQ(keys("tablet"), (Names{"os", "mem", "screen", "cell"}));
  EXPECT_EQ(keys("copier"), (Names{"tech", "fmt", "ppm", "fin", "wifi"}));
  EXPECT_EQ(keys("voip"), (Names{"screen", "keys", "eth"}));

  const auto& laptop = *specEntries("laptop");
  const auto& screen = laptop.back();
  EXPECT_EQ(screen.label, "Schermo");
  // The inch sign is part of the stored value and not just of the text shown.
  EXPECT_EQ(screen.def, "15,6\"");
  ASSERT_EQ(screen.choices.size(), 4u);
  EXPECT_EQ(screen.choices[0].value, "13\"");
  EXPECT_EQ(screen.choices[0].shown, "13\"");
  EXPECT_EQ(laptop[1].choices.back().value, "Apple serie M");

  const auto& pcWifi = specEntries("pc")->back();
  EXPECT_EQ(pcWifi.label, "Scheda WiFi");
  EXPECT_EQ(pcWifi.def, "no");
  // The stored value is the plain si, while the accented form is only for display; the two must
  // not be swapped when values are saved.
  EXPECT_EQ(pcWifi.choices[1].value, "si");
  EXPECT_EQ(pcWifi.choices[1].shown, "Sì");
  // An all-in-one has its WiFi card by default and a PC does not, which the radio tests below rely
  // on.
  EXPECT_EQ(specEntries("aio")->back().def, "si");

  const auto& phoneMem = (*specEntries("phone"))[1];
  EXPECT_EQ(phoneMem.label, "Memoria interna");
  EXPECT_EQ(phoneMem.choices.front().value, "64 MB");
  EXPECT_EQ(phoneMem.def, "128 GB");

  const auto& conf = (*specEntries("voip-conf"))[1];
  EXPECT_EQ(conf.choices.size(), 2u);
  EXPECT_EQ(conf.def, "A colori, touch");
  // Index 4 is the gpu entry, after case, os, cpu and ram.
  EXPECT_EQ((*specEntries("ws"))[4].def, "NVIDIA RTX PRO 2000 Blackwell");
  EXPECT_EQ((*specEntries("voip-dect"))[0].choices.back().value, "10");
}

TEST(Spec, ValuesFallBackToDefaults) {
  // an old file: an operating system the PC no longer offers, a stray key
  SpecValues stored = {{"wifi", "si"}, {"os", "winxp"}, {"colour", "red"}, {"ram", "32 GB"}};
  // Traced: wifi and ram are offered and stay, winxp is not offered and becomes win11, and colour
  // is no entry of a PC and disappears. The missing entries get their defaults, and the result
  // follows the order of the entries, not that of the stored list.
  SpecValues v = specValues("pc", stored);
  EXPECT_EQ(v, (SpecValues{{"case", "Tower"},
                           {"os", "win11"},
                           {"cpu", "Intel Core i5"},
                           {"ram", "32 GB"},
                           {"disk", "SSD 512 GB"},
                           {"eth", "1 Gbit/s"},
                           {"wifi", "si"}}));
  EXPECT_EQ(ttlFor(T("pc"), &v), 128);

  // a stored inch size must carry its inch sign
  EXPECT_EQ(specValues("laptop", {{"screen", "14"}})[4].second, "15,6\"");
  // With its sign the value matches a choice and is kept, unlike the bare number above, which
  // falls back to the default.
  EXPECT_EQ(specValues("laptop", {{"screen", "14\""}})[4].second, "14\"");
  // A type without entries yields nothing, whatever was stored.
  EXPECT_TRUE(specValues("r-cisco", {{"os", "linux"}}).empty());
}

TEST(Spec, RowsForThePanel) {
  auto rows = specRowsOf("tablet", specValues("tablet", {{"cell", "no"}, {"os", "ipados"}}));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].label, "Sistema operativo");
  EXPECT_EQ(rows[0].shown, "iPadOS");
  EXPECT_EQ(rows[0].key, "os");
  // No screen was stored, so the row shows the default.
  EXPECT_EQ(rows[2].shown, "11\"");
  EXPECT_EQ(rows[3].label, "Rete mobile");
  EXPECT_EQ(rows[3].shown, "No, solo WiFi");

  // Raw values go in here without passing through specValues first, and the unknown system still
  // shows as the default, so specRowsOf can be called with values straight from storage.
  auto pc = specRowsOf("pc", {{"os", "nope"}});
  EXPECT_EQ(pc[1].shown, "Windows 11");
  EXPECT_EQ(pc.back().shown, "No");
  EXPECT_TRUE(specRowsOf("hub", {}).empty());
}

TEST(Spec, RadiosFollowWifiCardAndMobileNetwork) {
  struct Case {
    const char* type;
    SpecValues stored;
    // A pointer, so that null can mean that no model overrides the type's radios, which differs
    // from a model with an empty list.
    const Names* model;
    Names want;
  };
  const Names cellModel = {"cell0"};
  const std::vector<Case> cases = {
      {"pc", {}, nullptr, {}},
      {"pc", {{"wifi", "si"}}, nullptr, {"wlan0"}},
      {"pc", {{"wifi", "si"}}, &cellModel, {"wlan0", "cell0"}},  // wlan0 first
      {"aio", {}, nullptr, {"wlan0"}},                           // card by default, no duplicate
      {"aio", {{"wifi", "no"}}, nullptr, {}},
      {"printer", {{"wifi", "si"}}, nullptr, {"wlan0"}},
      {"tablet", {}, nullptr, {"wlan0", "cell0"}},
      {"tablet", {{"cell", "no"}}, nullptr, {"wlan0"}},
      {"tablet", {{"cell", "maybe"}}, nullptr, {"wlan0", "cell0"}},
  };
  for (const auto& c : cases) {
    // The values are normalised before the call, so the cell value "maybe" reaches radiosFor as
    // the tablet's default and cell0 stays.
    SpecValues v = specValues(c.type, c.stored);
    EXPECT_EQ(radiosFor(T(c.type), c.model, &v), c.want) << c.type;
  }
  // raw values that the type does not offer change nothing
  SpecValues stray = {{"wifi", "no"}, {"cell", "no"}};
  // A laptop has no wifi entry among its specifications, so the stored "no" cannot switch its
  // radio off.
  EXPECT_EQ(radiosFor(T("laptop"), nullptr, &stray), Names{"wlan0"});
  EXPECT_EQ(radiosFor(T("phone"), nullptr, &stray), (Names{"wlan0", "cell0"}));
  // The model's list replaces the one of the type: the laptop's own wlan0 is gone. In the PC case
  // above, wlan0 comes back only because the card is set to "si", and it goes in front.
  EXPECT_EQ(radiosFor(T("laptop"), &cellModel, nullptr), cellModel);
}

TEST(Spec, TtlFollowsTheOperatingSystem) {
  struct Case {
    const char* type;
    SpecValues stored;
    int ttl;
  };
  // The TTL follows the system after normalising: a PC with winxp counts as win11 and gets 128,
  // while a tablet changes from 64 to 128 with win11. r-cisco has no specifications, so its stored
  // system is ignored and 255 stays.
  const std::vector<Case> cases = {
      {"laptop", {{"os", "linux"}}, 64}, {"laptop", {}, 128},         {"laptop", {{"os", "macos"}}, 64},
      {"pc", {{"os", "winxp"}}, 128},    {"ws", {{"os", "linux"}}, 64}, {"tablet", {{"os", "win11"}}, 128},
      {"tablet", {}, 64},                {"phone", {{"os", "s30"}}, 64}, {"printer", {}, 64},
      {"r-cisco", {{"os", "linux"}}, 255},
  };
  for (const auto& c : cases) {
    SpecValues v = specValues(c.type, c.stored);
    EXPECT_EQ(ttlFor(T(c.type), &v), c.ttl) << c.type;
  }
  // raw stored values are normalised too
  SpecValues raw = {{"os", "win10"}};
  // A phone does not offer win10, so it keeps 64; taking the raw value as it stands would give
  // 128.
  EXPECT_EQ(ttlFor(T("phone"), &raw), 64);
}

// ------------------------------------------------------------- port editing

TEST(NewPort, FirstFreeNumberFromTheStart) {
  // A copy, so adding and removing ports leaves the catalogue row unchanged for other tests.
  Names ports = T("s-cisco").ports;
  auto next = nextPortName("s-cisco", ports);
  ASSERT_TRUE(next);
  // The numbers 1 to 14 are taken. The two gigabit ports have another prefix and do not count.
  EXPECT_EQ(*next, "FastEthernet0/15");
  ports.push_back(*next);
  EXPECT_EQ(nextPortName("s-cisco", ports), "FastEthernet0/16");

  std::erase(ports, "FastEthernet0/3");  // a removed port's number is given again
  EXPECT_EQ(nextPortName("s-cisco", ports), "FastEthernet0/3");

  struct Case {
    const char* type;
    const char* next;
  };
  // Numbering starts at 0 or 1 depending on the type, so the number does not always equal the
  // count of ports plus one: six ports give ge-0/0/6 on r-juniper, where they start at 0, but ge7
  // on r-zyxel, where they start at 1.
  const std::vector<Case> cases = {
      {"r-cisco", "GigabitEthernet0/6"}, {"r-juniper", "ge-0/0/6"},         {"r-mikrotik", "ether9"},
      {"r-huawei", "GigabitEthernet0/0/6"}, {"r-zyxel", "ge7"},             {"firewall", "port5"},
      {"s-juniper", "ge-0/0/16"},         {"s-huawei", "GigabitEthernet0/0/17"}, {"s-zyxel", "17"},
      {"s-aruba", "17"},                  {"h-netgear", "9"},              {"h-hp", "9"},
  };
  for (const auto& c : cases) EXPECT_EQ(nextPortName(c.type, T(c.type).ports), c.next) << c.type;

  Names zyxel = T("s-zyxel").ports;
  std::erase(zyxel, "1");
  EXPECT_EQ(nextPortName("s-zyxel", zyxel), "1");
  // With no ports the first number of the rule is given: 1 for s-zyxel, 0 for r-juniper.
  EXPECT_EQ(nextPortName("s-zyxel", {}), "1");
  EXPECT_EQ(nextPortName("r-juniper", {}), "ge-0/0/0");
}

TEST(NewPort, StopsAtFortyEightPorts) {
  Names ports = T("s-cisco").ports;
  while (auto next = nextPortName("s-cisco", ports)) ports.push_back(*next);
  // The limit applies to the whole list whatever the prefix: the 16 original ports leave room for
  // 32 more, so the numbering ends before it reaches 48. The empty result at the limit is also
  // what ends the loop.
  EXPECT_EQ(ports.size(), kMaxPorts);
  EXPECT_EQ(ports.back(), "FastEthernet0/46");  // 14 + 2 gigabit + 32 added
}

TEST(NewPort, OnlyListedTypes) {
  // Having numbered ports is not enough: bridge and s-poe have them, yet no rule. An unknown key
  // gives the same empty answer and no error.
  for (const char* type : {"pc", "bridge", "s-poe", "ap", "gw", "iot-pir", "nope"}) {
    EXPECT_EQ(newPortRule(type), nullptr) << type;
    EXPECT_EQ(nextPortName(type, {"eth0"}), std::nullopt) << type;
  }
  ASSERT_NE(newPortRule("s-huawei"), nullptr);
  EXPECT_EQ(newPortRule("s-huawei")->prefix, "GigabitEthernet0/0/");
  EXPECT_EQ(newPortRule("s-huawei")->first, 1);
  EXPECT_EQ(newPortRule("h-dlink")->prefix, "");
}

// ----------------------------------------------------------------- api form

TEST(TypeJson, NamedFieldsOnly) {
  auto r = typeJson(T("r-cisco"));
  // The JSON type keeps the order of insertion, so key must be the first field written.
  EXPECT_EQ(r.begin().key(), "key");
  EXPECT_EQ(r["key"], "r-cisco");
  // A field that is set is written even when it is false, while s-cisco below, where it is unset,
  // has no such field. Readers can tell the two apart.
  EXPECT_EQ(r["up"], false);
  EXPECT_EQ(r["ttl"], 255);
  EXPECT_EQ(r["ports"].size(), 6u);
  EXPECT_FALSE(r.contains("radios"));
  EXPECT_FALSE(r.contains("spec"));
  EXPECT_FALSE(r.contains("bridge"));

  auto s = typeJson(T("s-cisco"));
  EXPECT_FALSE(s.contains("up"));
  EXPECT_FALSE(s.contains("ttl"));

  auto phone = typeJson(T("phone"));
  // ports is written even when empty, unlike optional lists such as radios, which r-cisco lacks
  // altogether.
  EXPECT_TRUE(phone["ports"].is_array() && phone["ports"].empty());
  EXPECT_EQ(phone["mobile"], true);

  auto ext = typeJson(T("poe-ext"));
  // Comparing the dumped text fixes the order of the fields too, and shows that unset ones are
  // left out.
  EXPECT_EQ(ext["pd"].dump(), R"({"cls":4,"w":2,"port":"in","only":true})");
  EXPECT_EQ(ext["pse"].dump(), R"({"ports":["out"],"budget":22,"pass":true})");
  // The value is a fraction, so the field must not be turned into an integer on the way to JSON.
  EXPECT_EQ(typeJson(T("sensor-duo"))["pd"]["w"], 2.5);
  // Two bare strings in braces make an array here; the library would build an object only if each
  // element were itself a pair starting with a string.
  EXPECT_EQ(typeJson(T("ap"))["l2"], (nlohmann::ordered_json{"eth0", "radio"}));

  auto obj = typeJson(T("iot-vintercom"));
  EXPECT_EQ(obj["iot"], "vintercom");
  EXPECT_EQ(obj["icat"], "acc");
  EXPECT_EQ(obj["icls"], "vid");
  EXPECT_EQ(obj["cam"], "door");

  auto pc = typeJson(T("pc"));
  ASSERT_TRUE(pc.contains("spec"));
  ASSERT_EQ(pc["spec"].size(), 7u);
  EXPECT_EQ(pc["spec"][1]["key"], "os");
  EXPECT_EQ(pc["spec"][1]["def"], "win11");
  EXPECT_EQ(pc["spec"][1]["choices"][2].dump(), R"j({"value":"linux","shown":"Linux (Ubuntu)"})j");
}

// ----------------------------------------------------------- object table

TEST(IotTable, KeysClassesAndCategories) {
  // The expected class of each object, written out by hand so that a change in the table shows up
  // here. A new object needs a line in this map, and both counts of 56 must be raised.
  const std::map<std::string, std::string> cls = {
      {"pir", "al"},       {"pirx", "al"},      {"door", "al"},      {"vibr", "al"},       {"varco", "al"},
      {"panic", "al24"},   {"smoke", "al24"},   {"gas", "al24"},     {"co", "al24"},       {"water", "al24"},
      {"sos", "al24"},     {"siren", "sw"},     {"plug", "sw"},      {"appl", "sw"},       {"relay", "sw"},
      {"clima", "sw"},     {"robot", "sw"},     {"irrig", "sw"},     {"plc", "sw"},        {"evse", "sw"},
      {"keypad", "kp"},    {"bell", "ev"},      {"intercom", "ev"},  {"badge", "ev"},      {"rfid", "ev"},
      {"vintercom", "vid"}, {"gate-s", "open"}, {"gate-b", "open"},  {"lock", "open"},     {"shutter", "lvl"},
      {"thermo", "lvl"},   {"valve", "lvl"},    {"lamp", "lvl"},     {"lampione", "lvl"},  {"speaker", "ms"},
      {"smeter", "ms"},    {"occ", "ms"},       {"motor", "ms"},     {"logger", "ms"},     {"agv", "ms"},
      {"semaf", "ms"},     {"park", "ms"},      {"air", "ms"},       {"bin", "ms"},        {"wear", "ms"},
      {"med", "ms"},       {"soil", "ms"},      {"meteo", "ms"},     {"collar", "ms"},     {"inverter", "ms"},
      {"pvmeter", "ms"},   {"pvan", "ms"},      {"pvmeteo", "ms"},   {"battery", "ms"},    {"mbgw", "mb"},
      {"lgw", "lgw"},
  };
  ASSERT_EQ(cls.size(), 56u);
  const auto& table = iotTable();
  ASSERT_EQ(table.size(), 56u);
  std::set<std::string> names;
  for (const auto& e : table) {
    SCOPED_TRACE(e.key);
    auto it = cls.find(e.key);
    ASSERT_NE(it, cls.end()) << "unexpected key";
    EXPECT_EQ(e.cls, it->second);
    EXPECT_NE(special::iotCategory(e.cat), nullptr) << e.cat;
    EXPECT_TRUE(names.insert(e.name).second) << "duplicate name " << e.name;
    EXPECT_FALSE(e.mark.empty());
    // Comparing addresses rules out a repeated key, since the lookup could return only one of the
    // two rows. With equal counts and each key found in the map, table and map match one to one.
    EXPECT_EQ(special::iotEntry(e.key), &e);
    // a level needs its range, an opening object its travel time
    EXPECT_EQ(e.lo.has_value() && e.hi.has_value(), e.cls == "lvl");
    // The equality works both ways: the class open must have a run value, and other classes must
    // not have one.
    EXPECT_EQ(e.run.has_value(), e.cls == "open");
    // A default is optional, but when present it needs both bounds and must lie within them, the
    // ends included.
    if (e.def) {
      ASSERT_TRUE(e.lo && e.hi);
      EXPECT_LT(*e.lo, *e.hi);
      EXPECT_TRUE(*e.def >= *e.lo && *e.def <= *e.hi);
    }
    for (const auto& m : e.measures) {
      EXPECT_FALSE(m.label.empty());
      // An empty mode is allowed; otherwise it must be one of these three words, so a new mode has
      // to be added here.
      EXPECT_TRUE(m.mode.empty() || m.mode == "sun" || m.mode == "on" || m.mode == "grid") << m.mode;
      EXPECT_GE(m.amp, 0);
    }
    // traits that need a wire never sit on a WiFi-only object
    if (e.wifi) {
      EXPECT_FALSE(e.z || e.mb);
    }
  }
  EXPECT_EQ(special::iotEntry("nope"), nullptr);
  EXPECT_EQ(special::iotCategories().size(), 6u);
  EXPECT_EQ(special::iotCategory("cit")->name, "Città, salute e agricoltura");
  EXPECT_EQ(special::iotCategory("xyz"), nullptr);
}

TEST(IotTable, EntriesNamedByTheirBehaviour) {
  const auto& thermo = *special::iotEntry("thermo");
  EXPECT_EQ(thermo.name, "Termostato smart");
  // Fatal, because the following lines read the first measure.
  ASSERT_FALSE(thermo.measures.empty());
  EXPECT_EQ(thermo.measures[0].label, "temperatura");
  EXPECT_EQ(thermo.measures[0].unit, "°C");
  EXPECT_EQ(thermo.measures[0].base, 20);
  EXPECT_EQ(thermo.measures[0].amp, 1.5);
  EXPECT_EQ(*thermo.lo, 5);
  EXPECT_EQ(*thermo.hi, 30);
  EXPECT_EQ(*thermo.def, 20);
  EXPECT_EQ(thermo.unit, "°C");

  const auto& inv = *special::iotEntry("inverter");
  EXPECT_EQ(inv.name, "Inverter fotovoltaico con datalogger");
  ASSERT_EQ(inv.measures.size(), 3u);
  EXPECT_EQ(inv.measures[0].label, "potenza prodotta");
  EXPECT_EQ(inv.measures[0].base, 6000);
  EXPECT_EQ(inv.measures[0].mode, "sun");
  EXPECT_EQ(inv.measures[1].label, "tensione di stringa");
  EXPECT_EQ(inv.measures[1].base, 610);
  EXPECT_EQ(inv.measures[1].amp, 25);
  EXPECT_EQ(inv.measures[2].label, "energia di oggi");
  EXPECT_EQ(inv.measures[2].unit, "kWh");
  EXPECT_EQ(inv.measures[2].base, 18.4);
  EXPECT_TRUE(inv.mb && inv.pv);

  EXPECT_EQ(special::iotRun(*special::iotEntry("gate-s")), 12);
  EXPECT_EQ(special::iotRun(*special::iotEntry("gate-b")), 16);
  EXPECT_EQ(special::iotRun(*special::iotEntry("lock")), 1);
  // The shutter is of class lvl, so by the rule checked above its entry has no run value; 5 is
  // what iotRun returns in that case.
  EXPECT_EQ(special::iotRun(*special::iotEntry("shutter")), 5);

  for (const char* k : {"pir", "door", "vibr", "smoke", "siren"}) EXPECT_TRUE(special::iotEntry(k)->z) << k;
  for (const char* k : {"plc", "smeter", "inverter", "pvmeter", "battery", "logger"})
    EXPECT_TRUE(special::iotEntry(k)->mb) << k;
  for (const char* k : {"wear", "collar"}) EXPECT_TRUE(special::iotEntry(k)->wifi) << k;
  EXPECT_FALSE(special::iotEntry("keypad")->z);  // the keypad talks to the panel over the network
}

// The palette: group, name shown and kind name of sample rows.
TEST(Catalogue, PaletteGroupsNamesAndKinds) {
  // A null name or kind means that this column is not checked for the row; the group is checked
  // for each one.
  struct Case {
    const char* key;
    const char* group;
    const char* name;
    const char* kind;
  };
  const Case cases[] = {
      {"r-cisco", "rete", "Router Cisco", "router"},
      {"s-zyxel", "rete", "Switch Zyxel", "livello 2"},
      {"h-3com", "rete", "Hub 3Com", "livello 2"},
      {"bridge", "rete", "Bridge", "livello 2"},
      {"ap", "accesso", "Access point", "livello 2"},
      {"firewall", "accesso", "Firewall", "router"},
      {"gw", "accesso", nullptr, nullptr},
      {"server", "server", nullptr, "server"},
      {"pc", "pc", "PC", "host"},
      {"tablet", "pc", "Tablet", "host"},
      {"printer", "ufficio", nullptr, nullptr},
      {"voip-dect", "voce", nullptr, nullptr},
      {"s-poe", "poe", "Switch PoE", nullptr},
      {"cam-coax", "video", nullptr, nullptr},
      {"alarm", "video", nullptr, nullptr},
      {"sat-term", "sat", nullptr, nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.key);
    const DeviceType& t = T(c.key);
    EXPECT_EQ(paletteGroup(t), c.group);
    if (c.name) EXPECT_EQ(paletteName(t), c.name);
    // kindName does not simply repeat the type's kind field: the expected "livello 2" is none of
    // the three words router, switch and host that the field may hold.
    if (c.kind) EXPECT_EQ(kindName(t), c.kind);
  }
}

TEST(Catalogue, EveryTypeHasAListedPaletteGroup) {
  std::set<std::string_view> keys, used;
  for (auto& g : paletteGroups()) keys.insert(g.key);
  EXPECT_EQ(keys.size(), 10u);
  for (auto& t : allTypes()) {
    auto g = paletteGroup(t);
    EXPECT_TRUE(keys.count(g)) << t.key << " -> " << g;
    used.insert(g);
    EXPECT_FALSE(paletteName(t).empty()) << t.key;
  }
  // Equal sets rule out both errors: a type pointing to an unlisted group, and a listed group that
  // no type uses.
  EXPECT_EQ(used, keys);  // no group stays empty with the full catalogue
  // objects all go to their own group, whatever they imitate
  for (auto& t : allTypes())
    if (t.key.starts_with("iot-")) EXPECT_EQ(paletteGroup(t), "iot") << t.key;
}

}  // namespace
}  // namespace velicora::engine
