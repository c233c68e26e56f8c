/*
 * Exercises the engine's world model through its public functions: address parsing, device naming,
 * MAC allocation, loading saved JSON, cabling rules, power and port editing. Tests on devices work
 * on shared state under W, so they run on a fixture that resets it first; the address and field
 * tests are pure and need no reset. A typical test adds devices, changes one thing, then reads the
 * outcome back from the configuration, the lookups or the JSON written out. Functions that can
 * refuse return a message for the user, and an empty optional means success, so the Italian texts
 * are part of the checked behaviour.
 */
#include <gtest/gtest.h>

#include "engine/services/httpd.hpp"
#include "engine/world.hpp"

using namespace velicora::engine;

namespace {

// The reset before each test restarts ids and name numbering, which is why the tests can expect
// exact names such as PC1 or SW1.
struct WorldTest : ::testing::Test {
  void SetUp() override { resetWorld(); }
  // Hooks survive a reset: the ones a test sets must not outlive it.
  void TearDown() override { W.hooks.clear(); }
  // The type must be one addDevice knows. A fatal ASSERT cannot be used in a function that returns
  // a value, so a null result is reported with EXPECT. Tests keep the returned reference while
  // adding more devices, so a device must not move in memory when others join it.
  Device& add(const std::string& type) {
    Device* d = addDevice(type, 0, 0);
    EXPECT_NE(d, nullptr) << type;
    return *d;
  }
};

// ---- addresses ----

TEST(Addr, Ip2intAcceptsOnlyFourDecimalParts) {
  struct Case {
    const char* text;
    std::optional<uint32_t> want;
  } cases[] = {
      {"192.168.1.1", 0xc0a80101},
      {"010.0.0.1", 0x0a000001},  // leading zeros read as decimal
      {"0.0.0.0", 0},
      {"255.255.255.255", 0xffffffff},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1.2.3.256", std::nullopt},
      {"1.2.3.0004", std::nullopt},
      {"1..3.4", std::nullopt},
      {"1.2.3.4.", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"a.b.c.d", std::nullopt},
      {"", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(ip2int(c.text), c.want) << c.text;
}

TEST(Addr, MasksAndNetworks) {
  // Length 0 is an edge case of its own: shifting a 32-bit value by 32 is undefined in C++, so a
  // plain shift cannot be relied on to give 0.
  EXPECT_EQ(len2mask(0), 0u);
  EXPECT_EQ(len2mask(24), 0xffffff00u);
  EXPECT_EQ(len2mask(32), 0xffffffffu);
  EXPECT_EQ(mask2len(0xffffff00u), 24);
  EXPECT_EQ(mask2len(0), 0);
  // The one bits must be contiguous from the top. Here they stop after 8 and start again, so no
  // prefix length describes the mask.
  EXPECT_EQ(mask2len(0xff00ff00u), std::nullopt);
  EXPECT_EQ(netOf(*ip2int("10.1.2.3"), 16), *ip2int("10.1.0.0"));
  EXPECT_EQ(I(*ip2int("10.1.2.3")), "10.1.2.3");
  EXPECT_EQ(I(Ip{}), "");
}

TEST(Addr, ParseCidrKeepsTheHostPart) {
  // The address comes back unmasked, not as 10.0.0.0. An interface needs its own address as well
  // as the length, and netOf derives the network when that is wanted.
  EXPECT_EQ(parseCidr("10.1.2.3/8"), (Cidr{*ip2int("10.1.2.3"), 8}));
  EXPECT_EQ(parseCidr("10.0.0.0/32"), (Cidr{*ip2int("10.0.0.0"), 32}));
  EXPECT_EQ(parseCidr("10.0.0.0/33"), std::nullopt);
  EXPECT_EQ(parseCidr("10.0.0.0/123"), std::nullopt);
  EXPECT_EQ(parseCidr("10.0.0.0/"), std::nullopt);
  EXPECT_EQ(parseCidr("10.0.0/8"), std::nullopt);
}

TEST(Addr, MacAllocation) {
  EXPECT_EQ(mkMac(3, 0).str(), "02:00:5e:00:03:00");
  // The device number fills two bytes, 12 and 34, but the interface index keeps just its low byte:
  // 0x1ff becomes ff. Indexes 256 apart on one device would therefore give the same MAC.
  EXPECT_EQ(mkMac(0x1234, 0x1ff).str(), "02:00:5e:12:34:ff");
  EXPECT_EQ(BCAST.str(), "ff:ff:ff:ff:ff:ff");
  // Parsing takes either case and printing gives lower case, so text comparisons of MACs should
  // use str() on both sides.
  EXPECT_EQ(Mac::parse("02:00:5E:00:03:0a")->str(), "02:00:5e:00:03:0a");
  EXPECT_FALSE(Mac::parse("02:00:5e:00:03"));
}

// ---- naming ----

TEST_F(WorldTest, FreeNamesReuseGaps) {
  add("r-cisco");
  Device& r2 = add("r-juniper");
  add("r-huawei");
  EXPECT_EQ(r2.cfg.hostname, "R2");
  // Routers of different makes share the R numbering. Removing R2 leaves R1 and R3, and the next
  // router takes the gap rather than R4. The PC counts separately and starts at 1.
  removeDevice(r2);
  EXPECT_EQ(add("r-mikrotik").cfg.hostname, "R2");
  EXPECT_EQ(add("pc").cfg.hostname, "PC1");
}

TEST_F(WorldTest, RenameRules) {
  Device& a = add("pc");
  Device& b = add("pc");
  // Names are compared ignoring case, so pc1 clashes with PC1. The message repeats the name as
  // typed, and a refused rename leaves the old name in place.
  EXPECT_EQ(renameDev(b, "pc1"), "c'è già un dispositivo che si chiama pc1");
  EXPECT_EQ(b.cfg.hostname, "PC2");
  EXPECT_EQ(renameDev(a, "PC1"), std::nullopt);  // its own name: nothing happens
  EXPECT_EQ(renameDev(a, "   "), "il nome non può essere vuoto");
  // Blanks are every white-space character of a browser's \s.
  struct Blank {
    const char* typed;
    const char* name;
  } blanks[] = {
      {"  aula  \t magna  ", "aula-magna"},
      {"a\u2003b", "a-b"},
      {"\u00a0a\u1680\u2000\u200ab\u3000", "a-b"},
      {"a\u2028b\u2029c\u202fd\u205fe\ufefff", "a-b-c-d-e-f"},
      {"a\u200bb", "a\u200bb"},  // a zero-width space is not a blank there
  };
  // Blanks at the ends are dropped and each inner run becomes one hyphen, so the spaces and tab
  // between aula and magna give a single one. The cases run on the same device, each renaming it
  // from the previous result.
  for (auto& c : blanks) {
    EXPECT_EQ(renameDev(a, c.typed), std::nullopt) << c.typed;
    EXPECT_EQ(a.cfg.hostname, c.name) << c.typed;
  }
  // The emptiness test has to come after trimming with the same wide set of blanks; otherwise this
  // text would pass as a name and end up empty.
  EXPECT_EQ(renameDev(a, "\u2003\ufeff"), "il nome non può essere vuoto");
  // Cut to 32 characters as a browser counts them: accents count once.
  EXPECT_EQ(renameDev(b, std::string(31, 'x') + "èèè"), std::nullopt);
  // Of 34 characters typed, 31 x and the first è remain. That is 32 characters but 33 bytes in
  // UTF-8, so a cut at byte 32 would split the accented letter in two.
  EXPECT_EQ(b.cfg.hostname, std::string(31, 'x') + "è");
  // Ignoring case folds accented letters too.
  EXPECT_EQ(renameDev(a, "SALA-È"), std::nullopt);
  // A byte-wise lower-casing would leave È and è different and let both names in.
  EXPECT_EQ(renameDev(b, "sala-è"), "c'è già un dispositivo che si chiama sala-è");
}

// A server's page made for its name follows a rename; a page the student
// wrote stays as it is.
TEST_F(WorldTest, TheDefaultPageFollowsTheServersName) {
  Device& web = add("server");
  Device& mine = add("server");
  // The page is replaced before the rename, so at that moment it no longer matches the one
  // generated for the server's name.
  mine.cfg.httpd->html = "<h1>La mia pagina</h1>";
  ASSERT_EQ(renameDev(web, "Server-Web"), std::nullopt);
  ASSERT_EQ(renameDev(mine, "Server-Mio"), std::nullopt);
  cfgChanged(web);
  EXPECT_EQ(web.cfg.httpd->html, httpdPage("Server-Web"));
  EXPECT_EQ(mine.cfg.httpd->html, "<h1>La mia pagina</h1>");
}

// ---- MAC indexes ----

TEST_F(WorldTest, InterfaceIndexesWrapAt250) {
  Device& sw = add("s-cisco");
  ASSERT_EQ(sw.ports.size(), 16u);
  EXPECT_EQ(sw.macs.find("FastEthernet0/1")->str(), mkMac(sw.id, 0).str());
  // pseq counts the indexes handed out so far. The sixteen built-in ports used 0 to 15, so the
  // next one would be 16.
  EXPECT_EQ(sw.cfg.pseq, 16);
  // Ports added and removed keep consuming indexes; the 251st reuses 0.
  sw.cfg.pseq = 250;
  auto p = addPort(sw);
  ASSERT_TRUE(p);
  // The index is the counter modulo 250: 250 gives 0, the same index and so the same MAC as
  // FastEthernet0/1. The counter itself does not wrap and goes on to 251.
  EXPECT_EQ(*sw.cfg.pix.find(*p), 0);
  EXPECT_EQ(sw.macs.find(*p)->str(), mkMac(sw.id, 0).str());
  EXPECT_EQ(sw.cfg.pseq, 251);
}

TEST_F(WorldTest, RadiosAndInternalInterfacesGetMacs) {
  Device& lap = add("laptop");
  EXPECT_TRUE(lap.macs.has("eth0"));
  EXPECT_TRUE(lap.macs.has("wlan0"));
  Device& gw = add("gw");
  // The list is compared in order: cabled ports first, then the radio, then the internal interface
  // lan, which has no socket of its own.
  EXPECT_EQ(gw.macs.keys(), (std::vector<std::string>{"wan", "lan1", "lan2", "lan3", "lan4", "radio", "lan"}));
}

// ---- defaults and normalising ----

TEST_F(WorldTest, PortDefaultsByKind) {
  // Defaults follow the device type, not just the kind of port: this router's ports start down,
  // while the Juniper ones start up. Switches differ in the same way, access mode on one and trunk
  // with VLAN 1 untagged on another.
  Device& r = add("r-cisco");
  EXPECT_FALSE(r.ifc("GigabitEthernet0/0")->up);
  EXPECT_EQ(r.ifc("GigabitEthernet0/0")->len, 24);
  EXPECT_TRUE(add("r-juniper").ifc("ge-0/0/0")->up);
  Device& cs = add("s-cisco");
  EXPECT_EQ(cs.ifc("FastEthernet0/1")->mode, "access");
  EXPECT_TRUE(cs.ifc("FastEthernet0/1")->allowed->all);
  Device& zs = add("s-zyxel");
  EXPECT_EQ(zs.ifc("1")->mode, "trunk");
  EXPECT_EQ(zs.ifc("1")->untag, std::vector<int>{1});
  EXPECT_EQ(zs.cfg.vlans->find("1")->name, "1");
  EXPECT_EQ(add("s-aruba").cfg.vlans->find("1")->name, "DEFAULT_VLAN");
  Device& pc = add("pc");
  EXPECT_EQ(pc.cfg.dhcp, false);
  EXPECT_EQ(pc.ttl, 128);
  EXPECT_EQ(add("r-cisco").ttl, 255);
}

TEST_F(WorldTest, AccessRouterGetsItsHomeNetwork) {
  Device& gw = add("gw");
  // ASSERT stops the test here if the block is absent, since the lines below dereference it.
  ASSERT_TRUE(gw.cfg.acc);
  EXPECT_EQ(gw.cfg.acc->tech, "FTTH");
  EXPECT_EQ(I(gw.ifc("lan")->ip), "192.168.1.1");
  ASSERT_TRUE(gw.cfg.dhcpd);
  EXPECT_TRUE(gw.cfg.dhcpd->on);
  // With 100 addresses from .100 the pool ends at .199, clear of the router's own 192.168.1.1.
  EXPECT_EQ(I(gw.cfg.dhcpd->start), "192.168.1.100");
  EXPECT_EQ(gw.cfg.dhcpd->count, 100);
  EXPECT_EQ(writeValue(*gw.cfg.nat)["out"], Json::array({"wan"}));
  // The network name is built from the hostname given on creation, here GW1.
  EXPECT_EQ(gw.cfg.wifi->ssid, "WiFi-GW1");
  EXPECT_EQ(add("gw-pro").cfg.acc->tech, "5G");
  EXPECT_EQ(add("sat-term").cfg.acc->tech, "SAT");
}

TEST_F(WorldTest, NewDevicesThatLiveOnDhcp) {
  EXPECT_EQ(add("printer").cfg.dhcp, true);
  EXPECT_EQ(add("cam").cfg.dhcp, true);
  EXPECT_EQ(add("pc").cfg.dhcp, false);
  EXPECT_EQ(add("cam").cfg.pwr, "poe");  // starts powered over Ethernet
  EXPECT_EQ(add("voip").cfg.pwr, "local");
}

TEST_F(WorldTest, OldInterfaceMapsAreRebuiltInPortOrder) {
  // The saved map names two of the router's six ports, out of order, and has no list of ports.
  // Loading must fill in the absent ones with defaults, sort the ports, and put interfaces that
  // are not ports, such as Tunnel0, after them. The number 167772161 is 10 × 2^24 + 1, that is
  // 10.0.0.1.
  Json saved = {{"id", 7},
                {"type", "r-cisco"},
                {"cfg",
                 {{"hostname", "R9"},
                  {"ifs",
                   {{"GigabitEthernet0/2", {{"up", true}, {"ip", 167772161}, {"len", 8}}},
                    {"Tunnel0", {{"up", true}}},
                    {"GigabitEthernet0/0", {{"up", true}}}}}}}};
  Device* r = addDevice("r-cisco", 0, 0, &saved);
  ASSERT_NE(r, nullptr);
  auto keys = r->cfg.ifs.keys();
  EXPECT_EQ(keys, (std::vector<std::string>{"GigabitEthernet0/0", "GigabitEthernet0/1", "GigabitEthernet0/2",
                                            "GigabitEthernet0/3", "GigabitEthernet0/4", "GigabitEthernet0/5",
                                            "Tunnel0"}));
  EXPECT_EQ(I(r->ifc("GigabitEthernet0/2")->ip), "10.0.0.1");
  EXPECT_FALSE(r->ifc("GigabitEthernet0/1")->up);

  // A saved list of ports wins over the model's own set: three are named, so three exist instead
  // of six. The id changes because 7 is already taken by the first router.
  Json withPorts = saved;
  withPorts["id"] = 8;
  withPorts["cfg"]["ports"] = {"GigabitEthernet0/0", "GigabitEthernet0/1", "GigabitEthernet0/2"};
  Device* r2 = addDevice("r-cisco", 0, 0, &withPorts);
  EXPECT_EQ(r2->cfg.ifs.keys(),
            (std::vector<std::string>{"GigabitEthernet0/0", "GigabitEthernet0/1", "GigabitEthernet0/2", "Tunnel0"}));
  EXPECT_EQ(r2->ifc("GigabitEthernet0/2")->len, 8);
}

TEST_F(WorldTest, UnknownBlocksAndKeysSurvive) {
  Json saved = {{"id", 3},
                {"type", "pc"},
                {"cfg",
                 {{"hostname", "PC7"},
                  {"ifs", {{"eth0", {{"up", true}, {"ip6", {{"addr", "2001:db8::1"}}}}}}},
                  {"httpd", {{"on", true}, {"html", "<h1>ciao</h1>"}}},
                  {"power", "forse"}}}};
  Device* pc = addDevice("pc", 0, 0, &saved);
  Json out = writeValue(pc->cfg);
  EXPECT_EQ(out["httpd"], saved["cfg"]["httpd"]);
  EXPECT_EQ(out["ifs"]["eth0"]["ip6"], saved["cfg"]["ifs"]["eth0"]["ip6"]);
  // Preservation covers keys the loader does not know. A known key with a value of the wrong type
  // is dropped instead, and an unset power counts as switched on.
  EXPECT_FALSE(out.contains("power")) << "a wrong value falls back to the default";
  EXPECT_TRUE(powered(*pc));
}

// One field definition reads files and form texts alike.
TEST(Fields, OneDefinitionForFilesAndForms) {
  // Files and forms treat a number out of range differently: loading pulls it to the nearest
  // limit, while a form refuses it with a message and leaves the field alone, as the count cases
  // below show.
  auto ps = fromJson<PsecCfg>(Json{{"on", true}, {"max", 99999}, {"viol", "boom"}});
  EXPECT_EQ(ps.max, 8192) << "clamped on load";
  EXPECT_EQ(ps.viol, "shutdown") << "a value outside the choices keeps the default";

  struct Case {
    const char* key;
    const char* text;
    std::optional<std::string> why;
    const char* shown;
  } cases[] = {
      {"start", "10.0.0.50", std::nullopt, "10.0.0.50"},
      {"start", "10.0.0", "Primo indirizzo non valido. Esempio: 192.168.1.100", ""},
      {"gw", "", std::nullopt, ""},
      {"count", "250", std::nullopt, "250"},
      {"count", "0", "Il numero di indirizzi deve essere tra 1 e 250.", "50"},
      {"count", "-3", "Il numero di indirizzi deve essere tra 1 e 250.", "50"},
  };
  // A fresh DhcpdCfg for each case means that a refused text shows the default afterwards: 50 for
  // the count and nothing for the first address.
  for (auto& c : cases) {
    DhcpdCfg svc;
    EXPECT_EQ(setFromText(svc, c.key, c.text), c.why) << c.key << " " << c.text;
    EXPECT_EQ(textOf(svc, c.key), c.shown) << c.key << " " << c.text;
  }
  StpCfg stp;
  // 4097 is one more than 4096, so it is refused and the default 32768, which is 8 × 4096, stays.
  // 61440 is 15 × 4096 and is accepted.
  EXPECT_TRUE(setFromText(stp, "prio", "4097").has_value()) << "a multiple of 4096";
  EXPECT_EQ(stp.prio, 32768);
  EXPECT_EQ(setFromText(stp, "prio", "61440"), std::nullopt);
  EXPECT_EQ(stp.prio, 61440);
}

TEST_F(WorldTest, UnknownTypeGivesNoDevice) {
  EXPECT_EQ(addDevice("astronave", 0, 0), nullptr);
  EXPECT_TRUE(W.devs.empty());
  // A refused type must not use up an id, so the next valid device still gets 1.
  EXPECT_EQ(W.nextId, 1);
}

// ---- links ----

struct ConnectCase {
  // Used as the suffix of the test's name, so it must be unique in the table and hold just
  // letters, digits or underscores, as googletest requires.
  const char* name;
  const char* ta;
  const char* pa;
  const char* tb;
  const char* pb;
  // Empty asks for no particular medium. The fibre case shows that a medium can turn an otherwise
  // allowed pair of sockets into a refusal.
  const char* media;
  const char* want;  // nullptr: allowed
};

// WorldTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ConnectWhy : public WorldTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectWhy, Message) {
  auto& c = GetParam();
  // The order of these two lines matters: with two devices of one type, end a becomes number 1 and
  // end b number 2, and the expected messages name them so.
  Device& a = add(c.ta);
  Device& b = add(c.tb);
  auto why = connectWhy(a, c.pa, b, c.pb, c.media);
  if (c.want) EXPECT_EQ(why, std::string(c.want));
  else EXPECT_EQ(why, std::nullopt);
}

// Pairs that are refused sit beside the nearest pair that is allowed. Messages lead with the
// special socket whichever end it is on: in rjToTel the PC is end a, yet the text begins with
// ATA1. The alarm panel's terminals have a direction, so a siren fits sir but not a zone, and a
// sensor the reverse.
INSTANTIATE_TEST_SUITE_P(
    Rules, ConnectWhy,
    ::testing::Values(
        ConnectCase{"missingA", "pc", "eth9", "pc", "eth0", "", "PC1 non ha la porta eth9"},
        ConnectCase{"missingB", "pc", "eth0", "pc", "eth9", "", "PC2 non ha la porta eth9"},
        ConnectCase{"noSockets", "phone", "eth0", "pc", "eth0", "",
                    "TEL1 non ha prese per i cavi: si collega solo senza fili"},
        ConnectCase{"coaxToRj", "cam-coax", "video", "pc", "eth0", "",
                    "TVCC1 video è una presa video BNC per il cavo coassiale; PC1 eth0 è una presa di rete RJ45. "
                    "Una telecamera analogica entra in rete passando da un encoder video o da un DVR"},
        ConnectCase{"rjToTel", "pc", "eth0", "ata", "tel1", "",
                    "ATA1 tel1 è una presa telefonica RJ11; PC1 eth0 è una presa di rete RJ45. Un telefono "
                    "analogico entra in rete passando dalla presa «tel» di un adattatore ATA"},
        ConnectCase{"twoAdapters", "ata", "tel1", "ata", "tel2", "",
                    "due adattatori non si collegano tra loro dalle prese telefoniche"},
        ConnectCase{"twoPhones", "tel-an", "tel", "tel-an", "tel", "",
                    "due telefoni analogici non si collegano tra loro: serve la presa «tel» di un adattatore ATA"},
        ConnectCase{"phoneToAdapter", "tel-an", "tel", "ata", "tel2", "", nullptr},
        ConnectCase{"twoCameras", "cam-coax", "video", "cam-coax-dome", "video", "",
                    "due telecamere analogiche non si collegano tra loro: il cavo coassiale va a un ingresso "
                    "dell'encoder o del DVR"},
        ConnectCase{"twoInputs", "encoder", "video1", "dvr", "video3", "",
                    "due ingressi video non si collegano tra loro: serve l'uscita di una telecamera analogica"},
        ConnectCase{"cameraToDvr", "cam-coax", "video", "dvr", "video2", "", nullptr},
        ConnectCase{"cameraToDvrFibre", "cam-coax", "video", "dvr", "video2", "fiber",
                    "questo collegamento non si fa in fibra"},
        ConnectCase{"twoPanels", "alarm", "z1", "alarm", "z2", "", "due centrali non si collegano tra loro dai morsetti"},
        ConnectCase{"twoSensors", "iot-pir", "z", "iot-door", "z", "",
                    "il cavo dell'allarme va da un sensore a una zona della centrale, non da sensore a sensore"},
        ConnectCase{"sensorToZone", "iot-pir", "z", "alarm", "z3", "", nullptr},
        ConnectCase{"sirenOnZone", "iot-siren", "z", "alarm", "z3", "",
                    "la sirena va sul morsetto «sir» di CEN1, che è un'uscita"},
        ConnectCase{"sensorOnSirenOutput", "iot-pir", "z", "alarm", "sir", "",
                    "il morsetto «sir» è l'uscita per la sirena: PIR1 va su una zona (z1 … z8)"},
        ConnectCase{"sirenOnOutput", "iot-siren", "z", "alarm", "sir", "", nullptr},
        ConnectCase{"twoGateways", "iot-mbgw", "rs485-1", "iot-mbgw", "rs485-2", "",
                    "due gateway non si collegano tra loro dal bus"},
        ConnectCase{"twoBusDevices", "iot-plc", "rs485", "iot-smeter", "rs485", "",
                    "il bus RS485 va da un dispositivo a un gateway Modbus"},
        ConnectCase{"busToGateway", "iot-plc", "rs485", "iot-mbgw", "rs485-4", "", nullptr},
        ConnectCase{"copper", "pc", "eth0", "s-cisco", "FastEthernet0/1", "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldTest, ConnectWhyOrder) {
  Device& pc = add("pc");
  Device& pc2 = add("pc");
  Device& sw = add("s-cisco");
  // Port eth9 does not exist either, so this fixes the order: the same-device check comes before
  // the one for missing ports.
  EXPECT_EQ(connectWhy(pc, "eth0", pc, "eth9"), "i due capi sono sullo stesso dispositivo");
  ASSERT_TRUE(connect(pc, "eth0", sw, "FastEthernet0/1"));
  ASSERT_TRUE(connect(pc2, "eth0", sw, "FastEthernet0/2"));
  // Both ends occupied: end a is named first; a missing port beats occupation.
  EXPECT_EQ(connectWhy(pc2, "eth0", pc, "eth0"), "PC2 eth0 è già occupata");
  EXPECT_EQ(connectWhy(pc, "eth0", sw, "FastEthernet0/99"), "SW1 non ha la porta FastEthernet0/99");
  EXPECT_EQ(connectWhy(sw, "FastEthernet0/3", pc, "eth0"), "PC1 eth0 è già occupata");
}

TEST_F(WorldTest, ConnectSetsMediaAndTheLinkLookups) {
  Device& pc = add("pc");
  Device& sw = add("s-cisco");
  Device& cam = add("cam-coax");
  Device& dvr = add("dvr");
  Link* l = connect(pc, "eth0", sw, "GigabitEthernet0/1", "cross");
  ASSERT_TRUE(l);
  // Asking for a crossed cable sets a flag and leaves the medium unset, so code reading the medium
  // must cope with its absence.
  EXPECT_EQ(l->cross, true);
  EXPECT_FALSE(l->media);
  Link* coax = connect(cam, "video", dvr, "video1");
  ASSERT_TRUE(coax);
  // No medium was asked for; the BNC sockets at both ends decide it. Such a link carries video,
  // not network traffic, which noNet reports.
  EXPECT_EQ(coax->media, "coax");
  EXPECT_TRUE(coax->noNet());
  EXPECT_EQ(linkOf(sw, "GigabitEthernet0/1"), l);
  auto peer = peerOf(sw, "GigabitEthernet0/1");
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->dev, &pc);
  EXPECT_EQ(peer->port, "eth0");
  EXPECT_FALSE(peerOf(sw, "FastEthernet0/1"));
  EXPECT_EQ(connect(pc, "eth0", sw, "FastEthernet0/1"), nullptr);
  // Removing a device takes its cables along and frees the socket at the other end. The coaxial
  // link between camera and DVR is untouched, hence the one link left.
  removeDevice(pc);
  EXPECT_EQ(linkOf(sw, "GigabitEthernet0/1"), nullptr);
  EXPECT_EQ(W.links.size(), 1u);
}

TEST_F(WorldTest, PortClasses) {
  // The class depends on device and port together: wan is a satellite port on sat-term, while lan1
  // on the same device is RJ45. The siren output shares the class of the zones, so the class alone
  // cannot tell which alarm wiring is allowed.
  EXPECT_EQ(portCls(add("sat"), "terra"), "sat");
  Device& gs = add("sat-gs");
  EXPECT_EQ(portCls(gs, "ant1"), "sat");
  EXPECT_EQ(portCls(gs, "rete"), "rj");
  Device& term = add("sat-term");
  EXPECT_EQ(portCls(term, "wan"), "sat");
  EXPECT_EQ(portCls(term, "lan1"), "rj");
  EXPECT_EQ(portCls(add("alarm"), "sir"), "zone");
  EXPECT_EQ(portCls(add("pc"), "eth0"), "rj");
}

// ---- power ----

TEST_F(WorldTest, PowerAndMains) {
  Device& pc = add("pc");
  pc.cfg.dhcp = true;
  // The address is set by hand to stand for a lease. With the DHCP flag on, switching off must
  // clear it along with the ARP table.
  pc.ifc("eth0")->ip = ip2int("10.0.0.5");
  pc.arp[1] = ArpEntry{mkMac(9, 0), "eth0"};
  powerSet(pc, false);
  EXPECT_FALSE(powered(pc));
  EXPECT_EQ(pc.cfg.power, false);
  EXPECT_TRUE(pc.arp.empty());
  EXPECT_FALSE(pc.ifc("eth0")->ip) << "a DHCP host loses its address when switched off";

  // Mains off and back: the user's switch decides.
  darkSet(pc, true);
  darkSet(pc, false);
  EXPECT_FALSE(powered(pc));
  powerSet(pc, true);
  EXPECT_TRUE(powered(pc));
  darkSet(pc, true);
  EXPECT_FALSE(powered(pc));
  // Being without mains is kept apart from the user's switch: the device is off, yet cfg.power
  // stays unset, which means on. That is why it comes back by itself when the mains return.
  EXPECT_FALSE(pc.cfg.power.has_value());
  darkSet(pc, false);
  EXPECT_TRUE(powered(pc));

  // The third argument marks the shutdown as a fault, which is stored in the configuration.
  // Switching on again clears the mark and restarts the uptime from the current time, 500.
  powerSet(pc, false, true);
  EXPECT_EQ(pc.cfg.fault, true);
  EXPECT_FALSE(powered(pc));
  W.t = 500;
  powerSet(pc, true);
  EXPECT_FALSE(pc.cfg.fault.has_value());
  EXPECT_EQ(pc.upT, 500);
}

TEST_F(WorldTest, ChangesRaiseOneNotification) {
  int changes = 0;
  // The lambda holds a reference to a local variable that dies with the test body, so leaving the
  // hook installed would leave a dangling reference for the next test.
  W.hooks["change"] = [&](const HookArg&) { ++changes; };
  Device& pc = add("pc");
  Device& sw = add("s-cisco");
  // The counter is zeroed after the devices are added so that it measures the connection alone.
  changes = 0;
  sw.mac[{1, mkMac(1, 0)}] = "FastEthernet0/1";
  connect(pc, "eth0", sw, "FastEthernet0/1");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(sw.mac.empty()) << "a topology change clears MAC tables";
  resetWorld();
  EXPECT_TRUE(W.hooks.count("change")) << "hooks survive a reset";
}

// ---- terminal specifications and ports ----

TEST_F(WorldTest, SpecificationsChangeTtlAndRadios) {
  Json saved = {{"id", 1}, {"type", "pc"}, {"cfg", {{"hostname", "PC1"}, {"ifs", {{"eth0", {{"up", true}}}}}, {"spec", {{"os", "win95"}}}}}};
  Device* pc = addDevice("pc", 0, 0, &saved);
  auto spec = specOf(*pc);
  // The saved win95 is not among the choices, so the list shows the default win11, and the TTL
  // follows that system.
  EXPECT_EQ(std::find(spec.begin(), spec.end(), std::pair<std::string, std::string>{"os", "win11"}) != spec.end(), true);
  EXPECT_EQ(pc->ttl, 128);

  Device& lap = add("laptop");
  // specOf returns the full list of key and value pairs. The caller edits one value and hands the
  // whole list back to specSet, which then adjusts what depends on it: here the TTL drops from 128
  // to 64.
  auto ls = specOf(lap);
  for (auto& kv : ls)
    if (kv.first == "os") kv.second = "linux";
  specSet(lap, ls);
  EXPECT_EQ(lap.ttl, 64);

  auto ps = specOf(*pc);
  for (auto& kv : ps)
    if (kv.first == "wifi") kv.second = "si";
  specSet(*pc, ps);
  // Turning Wi-Fi on creates the interface, with DHCP enabled, and its MAC. Turning it off must
  // remove both, or the MAC table would list an interface that no longer exists.
  ASSERT_TRUE(pc->ifc("wlan0"));
  EXPECT_EQ(pc->ifc("wlan0")->dhcp, true);
  EXPECT_TRUE(pc->macs.has("wlan0"));
  for (auto& kv : ps)
    if (kv.first == "wifi") kv.second = "no";
  specSet(*pc, ps);
  EXPECT_FALSE(pc->ifc("wlan0"));
  EXPECT_FALSE(pc->macs.has("wlan0"));

  Device& tab = add("tablet");
  auto ts = specOf(tab);
  for (auto& kv : ts)
    if (kv.first == "cell") kv.second = "no";
  specSet(tab, ts);
  EXPECT_EQ(radiosOf(tab), std::vector<std::string>{"wlan0"});
  EXPECT_FALSE(tab.ifc("cell0"));
}

TEST_F(WorldTest, AddingAndRemovingPorts) {
  Device& sw = add("s-cisco");
  EXPECT_TRUE(canEditPorts(sw));
  EXPECT_EQ(addPort(sw), "FastEthernet0/15");
  EXPECT_EQ(addPort(sw), "FastEthernet0/16");
  // The sixteen original ports hold positions 0 to 15, so the first added port is at 16, ahead of
  // interfaces that are not ports.
  EXPECT_EQ(sw.cfg.ifs.items[16].first, "FastEthernet0/15") << "ports stay first, in port order";
  // The work is in the condition: addPort returns an empty optional once kMaxPorts is reached,
  // which ends the loop.
  while (addPort(sw)) {
  }
  EXPECT_EQ(sw.ports.size(), kMaxPorts);

  Device& pc = add("pc");
  connect(pc, "eth0", sw, "FastEthernet0/1");
  EXPECT_FALSE(removePort(sw, "FastEthernet0/1")) << "a port with a cable stays";
  EXPECT_FALSE(removePort(sw, "FastEthernet0/99"));
  // The switch is full at this point, so the removal also makes the room that the next addPort
  // needs.
  EXPECT_TRUE(removePort(sw, "FastEthernet0/2"));
  EXPECT_FALSE(sw.ifc("FastEthernet0/2"));
  EXPECT_EQ(addPort(sw), "FastEthernet0/2") << "the first free number from the start";

  Device& hub = add("h-hp");
  while (hub.ports.size() > 1) ASSERT_TRUE(removePort(hub, hub.ports.back()));
  EXPECT_FALSE(removePort(hub, hub.ports.front())) << "the last port stays";

  Device& r = add("r-cisco");
  // Indexing creates the subinterface entry; its parent field is what ties it to the port removed
  // below.
  r.cfg.ifs["GigabitEthernet0/1.10"].parent = "GigabitEthernet0/1";
  r.cfg.ospf = fromJson<OspfCfg>(Json{{"on", true},
                                      {"ifs", {{"GigabitEthernet0/1", 0}, {"GigabitEthernet0/0", 0}}},
                                      {"passive", {"GigabitEthernet0/1"}},
                                      {"costs", {{"GigabitEthernet0/1", 10}}}});
  EXPECT_TRUE(removePort(r, "GigabitEthernet0/1"));
  EXPECT_FALSE(r.ifc("GigabitEthernet0/1.10")) << "subinterfaces go with their port";
  // The port was named in three places, the interface map, the passive list and the costs, and has
  // to go from each. The emptied containers are still written, and nets, absent from the input,
  // appears last with its default.
  EXPECT_EQ(writeValue(*r.cfg.ospf),
            (Json{{"on", true}, {"ifs", {{"GigabitEthernet0/0", 0}}}, {"passive", Json::array()}, {"costs", Json::object()},
                  {"nets", Json::array()}}))
      << "routing forgets the port; the keys keep their order, new ones come after";

  EXPECT_FALSE(canEditPorts(add("pc")));
}

}  // namespace
