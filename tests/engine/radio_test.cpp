/*
 * Drives the simulated radio layer end to end: range, signal and loss figures, choice of
 * transmitter, association, WPA2 and RADIUS logins, mobile data, and clean-up of configuration
 * read from JSON. The fixtures build on each other: Air places devices by coordinates, Lab adds a
 * wired DHCP server behind a switch, and Eap adds a RADIUS login to that. Everything acts on the
 * shared world W, whose captures, flights, events and options the tests read or clear directly.
 * Placing a device or editing its fields does not re-evaluate associations by itself, so tests
 * call recalcRadio, radioKick or cfgChanged afterwards. Association to an open or WPA2 network is
 * complete when that call returns, while DHCP and RADIUS need simulated time from run.
 */
#include <gtest/gtest.h>

#include "engine/proto/wlan.hpp"
#include "engine/radio.hpp"
#include "l3topo.hpp"

using namespace velicora::engine;
using namespace velicora::engine::testing;

namespace {

// No test sets a pass phrase on the main network of an access point, so this must equal the one a
// new access point starts with. If that default changes, the WPA2 joins fail with "password
// errata".
const char* kPass = "tramonto482";

struct Air : Topo {
  // W outlives a single test, so options changed by one test are put back to their defaults here.
  // A test that wants its own options must set them after constructing the fixture.
  Air() { W.opts = Options{}; }
  Device& at(const std::string& type, const std::string& name, double x, double y) {
    Device& d = add(type, name);
    d.x = x;
    d.y = y;
    // Ties the SSID to the name, so "AP1" is on the air as "WiFi-AP1" and tests can spell out the
    // network to join. Devices without a wifi block are left alone.
    if (d.cfg.wifi) d.cfg.wifi->ssid = "WiFi-" + name;
    return d;
  }
  // A laptop set for a network, standing at (x, 0).
  Device& laptop(const std::string& name, double x, const std::string& ssid, const std::string& pass = kPass) {
    Device& d = at("laptop", name, x, 0);
    auto& w = d.cfg.ifs["wlan0"];
    w.ssid = ssid;
    w.pass = pass;
    return d;
  }
  // Both coordinates are set before the recalculation, so associations are judged once, at the
  // final position. Leaving out y puts the device back on the x axis.
  static void move(Device& d, double x, double y = 0) {
    d.x = x;
    d.y = y;
    recalcRadio();
  }
  // Management frames since capture `from`: "kind sender".
  static std::vector<std::string> mgmt(int64_t from = 0) {
    std::vector<std::string> out;
    for (auto& c : W.cap)
      if (c.no > from && c.mgmt) out.push_back(*c.mgmt + " " + dev(c.a)->cfg.hostname);
    return out;
  }
  static std::string ipOf(Device& d, const char* ifn = "wlan0") { return I(d.cfg.ifs[ifn].ip); }
  // Returns 0 for a detached station, so a test can compare ids directly without handling a null
  // transmitter.
  static int assocId(Device& d, const char* ifn = "wlan0") {
    Device* t = assocOf(d, ifn);
    return t ? t->id : 0;
  }
  // A scan has one entry per network, not per access point, hence the match on both device and
  // name. The result points into `scan`, so the caller must keep that vector alive while using it.
  static const ScanEntry* entry(const std::vector<ScanEntry>& scan, const Device& ap, const std::string& name) {
    for (auto& e : scan)
      if (e.ap == &ap && e.name == name) return &e;
    return nullptr;
  }
};

// A wired server with DHCP behind a switch, and an access point on it.
struct Lab : Air {
  // The three devices are initialised in declaration order, before the constructor body runs, so
  // the addressing and cabling there can rely on all of them.
  Device& srv = add("server", "SRV1");
  Device& s = sw("SW1");
  Device& ap = at("ap", "AP1", 0, 0);
  Lab() {
    addr(srv, "eth0", "10.0.0.1/24");
    DhcpdCfg c;
    c.on = true;
    c.start = A("10.0.0.100");
    c.count = 10;
    c.dns = A("10.0.0.53");
    srv.cfg.dhcpd = c;
    link(srv, "eth0", s, "ge-0/0/0");
    link(ap, "eth0", s, "ge-0/0/1");
  }
};

// The ten frames of a WPA2 join, in order: three request and response pairs opened by the station,
// then the four-way key handshake opened by the access point. Tests compare the whole list, so an
// extra, missing or reordered frame fails.
const std::vector<std::string> kJoinWpa2 = {"probe-req LAP1", "probe-resp AP1", "auth-req LAP1", "auth-resp AP1",
                                            "assoc-req LAP1", "assoc-resp AP1", "eapol1 AP1", "eapol2 LAP1",
                                            "eapol3 AP1", "eapol4 LAP1"};

}  // namespace

TEST(Radio, RangeByPowerAndBand) {
  Air t;
  Device& ap = t.at("ap", "AP1", 0, 0);
  Device& ant = t.at("antenna", "ANT1", 0, 0);
  struct Case {
    const char* power;
    const char* band;
    double wifi, cell;
  };
  // The expected values are multiples of the 200 units at "media": 0.65 gives 130 for "bassa" and
  // 1.45 gives 290 for "alta".
  for (auto c : {Case{"bassa", "", 130, 0}, Case{"media", "", 200, 0}, Case{"alta", "", 290, 0}}) {
    ap.cfg.wifi->power = c.power;
    EXPECT_DOUBLE_EQ(radioRange(ap), c.wifi) << c.power;
  }
  ap.cfg.wifi->power = "media";
  ap.cfg.wifi->band = "5";
  EXPECT_DOUBLE_EQ(radioRange(ap), 140);
  // The base here is 400 units at 1800 MHz and "media". Power and band multiply: 3500 MHz takes
  // 0.75 of it and "alta" 1.45, so 400 × 0.75 × 1.45 = 435.
  for (auto c : {Case{"media", "700", 0, 520}, Case{"media", "1800", 0, 400}, Case{"alta", "3500", 0, 435},
                 Case{"bassa", "1800", 0, 260}}) {
    ant.cfg.cell->power = c.power;
    ant.cfg.cell->band = c.band;
    EXPECT_DOUBLE_EQ(radioRange(ant), c.cell) << c.power << " " << c.band;
  }
  // A station 150 units from a 5 GHz access point at "media" sees nothing.
  Device& lap = t.laptop("LAP1", 150, "WiFi-AP1");
  EXPECT_TRUE(radioScan(lap, "wlan0").empty());
  // One unit inside the 140 of the 5 GHz band. The access point still has the power and band set
  // above.
  Air::move(lap, 139);
  EXPECT_EQ(radioScan(lap, "wlan0").size(), 1u);
}

TEST(Radio, LaptopWalksInPingsAndWalksOut) {
  Lab t;
  // 500 units is well beyond the 200 of a default access point, so the first recalculation must
  // leave the laptop detached.
  Device& lap = t.laptop("LAP1", 500, "WiFi-AP1");
  recalcRadio();
  EXPECT_EQ(Air::assocId(lap), 0);
  EXPECT_FALSE(radioUp(lap, "wlan0"));

  // Into range: association with its frames, then DHCP, then a ping.
  int64_t before = W.capn;
  Air::move(lap, 120);
  // No simulated time has passed since the move: recalcRadio completes the join itself. Only the
  // DHCP exchange that follows needs run.
  EXPECT_EQ(Air::assocId(lap), t.ap.id);
  EXPECT_EQ(Air::mgmt(before), kJoinWpa2);
  for (auto& c : W.cap)
    if (c.no > before && c.mgmt) {
      auto m = mgmtFrame(c);
      ASSERT_TRUE(m);
      if (*c.mgmt == "probe-req")
        EXPECT_EQ(mgmtSumm(*m), "802.11 Probe Request  " + lap.macs.find("wlan0")->str() + " → " +
                                    t.ap.macs.find("radio")->str() + "  SSID «WiFi-AP1»");
      EXPECT_EQ(c.media, "wifi");
      EXPECT_EQ(c.radio, t.ap.id);
      EXPECT_LT(*c.dt, 0);
    }
  t.run(3000);
  EXPECT_EQ(Air::ipOf(lap), "10.0.0.100");
  EXPECT_EQ(I(lap.cfg.ifs["wlan0"].dns), "10.0.0.53");
  EXPECT_EQ(I(hostDns(lap)), "10.0.0.53");
  auto echoes = t.pingAll(lap, "10.0.0.1", PingOpts{.count = 2});
  ASSERT_EQ(echoes.size(), 2u);
  EXPECT_TRUE(echoes[0].ok);
  EXPECT_TRUE(echoes[1].ok);
  EXPECT_FALSE(lap.arp.empty());
  // Frames on the air are captured with the access point as the link.
  bool aired = false;
  for (auto& c : W.cap)
    if (c.fr && c.radio && *c.radio == t.ap.id && c.a == lap.id) aired = true;
  EXPECT_TRUE(aired);
  ASSERT_EQ(stations(t.ap).size(), 1u);
  EXPECT_EQ(stations(t.ap)[0].dev, &lap);

  // Out again: address, gateway and DNS go, ARP empties, "deauth" recorded.
  before = W.capn;
  Air::move(lap, 500);
  EXPECT_EQ(Air::assocId(lap), 0);
  EXPECT_EQ(Air::ipOf(lap), "");
  EXPECT_FALSE(lap.cfg.ifs["wlan0"].dns);
  EXPECT_TRUE(lap.arp.empty());
  EXPECT_EQ(Air::mgmt(before), (std::vector<std::string>{"deauth LAP1"}));
  EXPECT_TRUE(stations(t.ap).empty());
}

TEST(Radio, StrongerAccessPointWinsAndTheStationRoams) {
  Air t;
  Device& ap1 = t.at("ap", "AP1", 0, 0);
  Device& ap2 = t.at("ap", "AP2", 300, 0);
  ap2.cfg.wifi->ssid = "WiFi-AP1";  // the same network on both
  // The laptop is 200 units from AP1, exactly at the limit of its range, and 100 from AP2. The
  // scan still lists both, so the limit itself counts as in range.
  Device& lap = t.laptop("LAP1", 200, "WiFi-AP1");
  recalcRadio();
  EXPECT_EQ(Air::assocId(lap), ap2.id);
  auto scan = radioScan(lap, "wlan0");
  ASSERT_EQ(scan.size(), 2u);
  EXPECT_EQ(scan[0].ap, &ap2);  // strongest first
  EXPECT_GT(scan[0].sig, scan[1].sig);

  int64_t before = W.capn;
  // Now 60 units from AP1 and 240 from AP2, which is out of range. The move to another access
  // point is recorded as "disassoc" followed by a full join, whereas leaving coverage altogether
  // is recorded as "deauth".
  Air::move(lap, 60);
  EXPECT_EQ(Air::assocId(lap), ap1.id);
  auto frames = Air::mgmt(before);
  ASSERT_GE(frames.size(), 7u);
  EXPECT_EQ(frames[0], "disassoc LAP1");
  EXPECT_EQ(frames[1], "probe-req LAP1");
  EXPECT_EQ(frames[2], "probe-resp AP1");
}

TEST(Radio, ScanReasons) {
  Air t;
  Device& ap = t.at("ap", "AP1", 0, 0);
  // The guest network shares the radio of AP1, so a scan shows two entries for that access point,
  // each with its own verdict.
  ap.cfg.wifi->nets = std::vector<WifiNet>{{"Ospiti", "open", "", std::nullopt, {}}};
  Device& open = t.at("ap", "AP2", 0, 50);
  open.cfg.wifi->sec = "open";
  Device& lap = t.laptop("LAP1", 20, "WiFi-AP1", "sbagliata1");
  struct Case {
    std::string ssid, pass;
    const Device* ap;
    std::string name, why;
  };
  // The network name is checked before the pass phrase: a wrong phrase is reported only for the
  // network the station is set for, and other networks just say "altra rete". An open network
  // accepts whatever phrase is set, and an empty SSID matches nothing.
  for (const Case& c : {Case{"WiFi-AP1", "sbagliata1", &ap, "WiFi-AP1", "password errata"},
                        Case{"WiFi-AP1", kPass, &ap, "WiFi-AP1", ""},
                        Case{"WiFi-AP1", kPass, &ap, "Ospiti", "altra rete"},
                        Case{"Ospiti", "", &ap, "Ospiti", ""},
                        Case{"Ospiti", "", &ap, "WiFi-AP1", "altra rete"},
                        Case{"Nascosta", kPass, &ap, "WiFi-AP1", "altra rete"},
                        Case{"WiFi-AP2", "qualsiasi", &open, "WiFi-AP2", ""},
                        Case{"", "", &open, "WiFi-AP2", "altra rete"}}) {
    lap.cfg.ifs["wlan0"].ssid = c.ssid;
    lap.cfg.ifs["wlan0"].pass = c.pass;
    // The scan is worked out from the current configuration, so the edits above take effect
    // without recalcRadio. Associations do need it, as the steps after the loop show.
    auto scan = radioScan(lap, "wlan0");
    const ScanEntry* e = Air::entry(scan, *c.ap, c.name);
    ASSERT_NE(e, nullptr) << c.ssid << " / " << c.name;
    EXPECT_EQ(e->why, c.why) << c.ssid << " / " << c.name;
    EXPECT_EQ(e->ok, c.why.empty()) << c.ssid << " / " << c.name;
  }
  // A wrong pass phrase keeps the station detached.
  lap.cfg.ifs["wlan0"].ssid = "WiFi-AP1";
  lap.cfg.ifs["wlan0"].pass = "sbagliata1";
  recalcRadio();
  EXPECT_EQ(Air::assocId(lap), 0);
  // Airplane mode switches every radio off at once.
  lap.cfg.ifs["wlan0"].pass = kPass;
  recalcRadio();
  EXPECT_EQ(Air::assocId(lap), ap.id);
  lap.cfg.airplane = true;
  recalcRadio();
  EXPECT_EQ(Air::assocId(lap), 0);
  EXPECT_TRUE(radioScan(lap, "wlan0").empty() || !radioOn(lap, "wlan0"));
}

TEST(Radio, TwoNetworksOnTwoVlansThroughATrunkToARouterOnAStick) {
  Air t;
  Device& ap = t.at("ap", "AP1", 0, 0);
  Device& r = t.router("R1");
  ap.cfg.wifi->ssid = "Rete20";
  ap.cfg.wifi->vlan = 20;
  ap.cfg.wifi->nets = std::vector<WifiNet>{{"Rete30", "wpa2", "password30", 30, {}}};
  // Works out the wired side from the networks: with VLANs 20 and 30 on the air, eth0 becomes a
  // trunk and the VLAN table gains its entries. It has to run after the networks are set and
  // before these checks.
  apSync(ap);
  EXPECT_TRUE(apMulti(ap));
  EXPECT_EQ(ap.cfg.ifs["eth0"].mode, "trunk");
  EXPECT_EQ((*ap.cfg.vlans)["30"].name, "VLAN0030");
  // One subinterface per VLAN on the same physical port, each holding the gateway address of its
  // subnet. That is what lets the router pass traffic between the two networks over a single
  // cable.
  for (auto [sub, vid, cidr] : {std::tuple{"ether1.20", 20, "10.20.0.1/24"}, std::tuple{"ether1.30", 30, "10.30.0.1/24"}}) {
    auto& ic = r.cfg.ifs[sub];
    ic.parent = "ether1";
    ic.vid = vid;
    Topo::addr(r, sub, cidr);
  }
  t.link(ap, "eth0", r, "ether1");
  Device& a = t.laptop("LAP1", 50, "Rete20");
  Device& b = t.laptop("LAP2", -50, "Rete30", "password30");
  for (auto [d, cidr, gw] : {std::tuple{&a, "10.20.0.10/24", "10.20.0.1"}, std::tuple{&b, "10.30.0.10/24", "10.30.0.1"}}) {
    // DHCP is switched off before the static address is set, since no DHCP server is configured
    // here and the test depends on these exact addresses.
    d->cfg.ifs["wlan0"].dhcp = false;
    Topo::addr(*d, "wlan0", cidr);
    d->cfg.ifs["wlan0"].gw = A(gw);
  }
  recalcRadio();
  EXPECT_EQ(staVid(ap, &a), 20);
  EXPECT_EQ(staVid(ap, &b), 30);
  EXPECT_TRUE(t.pingAll(a, "10.20.0.1", PingOpts{.count = 1})[0].ok);
  EXPECT_TRUE(t.pingAll(b, "10.30.0.1", PingOpts{.count = 1})[0].ok);
  // Across the router, each from its own VLAN.
  EXPECT_TRUE(t.pingAll(a, "10.30.0.10", PingOpts{.count = 1})[0].ok);
  // A broadcast of VLAN 30 never reaches the station of VLAN 20.
  W.events.clear();
  Frame f = ipFrame(udpPacket(A("10.30.0.10"), 0xffffffffu, 64, 68, 67, DhcpMsg{}));
  l2send(b, "wlan0", BCAST, f);
  t.run(1000);
  for (auto& e : W.events) EXPECT_NE(e.at, "LAP1") << e.status << " " << e.note;
}

TEST(Radio, MobileDataOperatorsTechnologiesAndPools) {
  Air t;
  // ANT1 offers 5G at signal 0.2, ANT2 4G at 0.5; ANT3 is another operator.
  Device& ant1 = t.at("antenna", "ANT1", 0, 0);
  Device& ant2 = t.at("antenna", "ANT2", 390, 0);
  Device& ant3 = t.at("antenna", "ANT3", 240, 10);
  ant2.cfg.cell->techs = std::vector<std::string>{"4G"};
  ant2.cfg.cell->tech = "4G";
  ant3.cfg.cell->op = "AltroOp";
  for (auto* a : {&ant1, &ant2}) {
    // The pool is .10 and .11, but .11 is the gateway, so a single address is left to lease. That
    // makes it easy to see both a reused lease and an exhausted pool.
    a->cfg.cell->start = A("10.64.0.10");
    a->cfg.cell->count = 2;
    a->cfg.cell->gw = A("10.64.0.11");  // the second address is the gateway
  }
  Device& tel = t.at("phone", "TEL1", 240, 0);
  tel.cfg.ifs["cell0"].op = "retemobile";  // operators compare without case
  recalcRadio();
  // The newer technology does not win here: 5G at 0.2 is under the 0.25 threshold, so the phone
  // takes 4G at 0.5.
  EXPECT_EQ(Air::assocId(tel, "cell0"), ant2.id);
  EXPECT_EQ(ratOf(tel, "cell0"), "4G");
  EXPECT_EQ(Air::ipOf(tel, "cell0"), "10.64.0.10");
  auto scan = radioScan(tel, "cell0");
  const ScanEntry* other = nullptr;
  for (auto& e : scan)
    if (e.ap == &ant3) other = &e;
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->why, "altro operatore");

  // Both under 0.25 (0.15 and 0.05): the stronger.
  Air::move(tel, 170, 190);
  EXPECT_EQ(Air::assocId(tel, "cell0"), ant1.id);
  EXPECT_EQ(ratOf(tel, "cell0"), "5G");
  // The lease on ANT2 was released: another phone gets that address there.
  Device& tel2 = t.at("phone", "TEL2", 390, 0);
  tel2.cfg.ifs["cell0"].op = "ReteMobile";
  recalcRadio();
  EXPECT_EQ(Air::assocId(tel2, "cell0"), ant2.id);
  EXPECT_EQ(Air::ipOf(tel2, "cell0"), "10.64.0.10");
  // A third on ANT2: the pool (one address besides the gateway) is used up.
  Device& tel3 = t.at("phone", "TEL3", 390, 5);
  tel3.cfg.ifs["cell0"].op = "ReteMobile";
  recalcRadio();
  // An exhausted pool does not prevent the association. The phone stays attached to ANT2 without
  // an address, and the antenna still holds just one lease.
  EXPECT_EQ(Air::assocId(tel3, "cell0"), ant2.id);
  EXPECT_EQ(Air::ipOf(tel3, "cell0"), "");
  EXPECT_EQ(ant2.leases.size(), 1u);
}

TEST(Radio, MobileReasonsAndModes) {
  Air t;
  Device& ant = t.at("antenna", "ANT1", 0, 0);
  ant.cfg.cell->techs = std::vector<std::string>{"5G", "4G"};
  ant.cfg.cell->tech = "5G/4G";
  Device& tel = t.at("phone", "TEL1", 50, 0);
  auto& c = tel.cfg.ifs["cell0"];
  c.op = "ReteMobile";
  struct Case {
    const char* mode;
    const char* apn;
    const char* tech;
    const char* why;
  };
  // The mode narrows what the phone may use: "auto" picks 5G, while "4G" passes over it and takes
  // the slower one. APN names compare without case. When nothing suits, the entry still shows the
  // antenna's best technology together with the reason.
  for (auto k : {Case{"auto", "internet", "5G", ""}, Case{"4G", "INTERNET", "4G", ""},
                 Case{"3G", "internet", "5G", "il terminale accetta solo 3G e H+"},
                 Case{"E", "internet", "5G", "il terminale accetta solo 2G (E)"},
                 Case{"auto", "web", "5G", "APN errato"}}) {
    c.mode = k.mode;
    c.apn = k.apn;
    auto scan = radioScan(tel, "cell0");
    ASSERT_EQ(scan.size(), 1u);
    EXPECT_EQ(scan[0].tech, k.tech) << k.mode;
    EXPECT_EQ(scan[0].why, k.why) << k.mode;
  }
  // A mode covers a family of technologies, so "3G" also admits H+.
  EXPECT_TRUE(modeOk("3G", "H+"));
  EXPECT_FALSE(modeOk("4G", "5G"));
  // A label that disagrees with the list wins, limited to known technologies.
  ant.cfg.cell->tech = "3G/E/6G";
  EXPECT_EQ(cellTechs(ant), (std::vector<std::string>{"3G", "E"}));
}

TEST(Radio, HopsOverSlowTechnologiesTakeLonger) {
  Air t;
  Device& ant = t.at("antenna", "ANT1", 0, 0);
  Device& tel = t.at("phone", "TEL1", 50, 0);
  tel.cfg.ifs["cell0"].op = "ReteMobile";
  tel.cfg.ifs["cell0"].ip = A("10.64.0.5");
  struct Case {
    const char* tech;
    double ms;
  };
  // Hop times are multiples of the 150 ms of 4G: 1.3 for H+, 1.6 for 3G and 3 for E.
  for (auto k : {Case{"4G", 150}, Case{"H+", 195}, Case{"3G", 240}, Case{"E", 450}}) {
    ant.cfg.cell->techs = std::vector<std::string>{k.tech};
    ant.cfg.cell->tech = k.tech;
    // Re-evaluates the stations after the antenna's configuration changes. Without it the phone
    // would not be attached with the technology that the next check requires.
    radioKick(ant);
    ASSERT_EQ(ratOf(tel, "cell0"), k.tech);
    W.flights.clear();
    ASSERT_TRUE(radioXmit(tel, "cell0", ipFrame(udpPacket(1, 2, 64, 1, 2, DhcpMsg{}))));
    ASSERT_EQ(W.flights.size(), 1u);
    EXPECT_DOUBLE_EQ(W.flights.back().t1 - W.flights.back().t0, k.ms) << k.tech;
    EXPECT_TRUE(W.flights.back().radio);
  }
}

TEST(Radio, FlightCapAndDestinationTargets) {
  Air t;
  Device& ap = t.at("ap", "AP1", 0, 0);
  // An open network lets all three laptops join without a pass phrase or a server.
  ap.cfg.wifi->sec = "open";
  Device& a = t.laptop("LAP1", 20, "WiFi-AP1");
  Device& b = t.laptop("LAP2", 40, "WiFi-AP1");
  Device& c = t.laptop("LAP3", 60, "WiFi-AP1");
  recalcRadio();
  ASSERT_EQ(stations(ap).size(), 3u);
  // To one station's MAC: only that one; broadcast from a station: the others.
  Frame f = ipFrame(udpPacket(1, 2, 64, 1, 2, DhcpMsg{}));
  // The frame leaves the access point's radio but carries LAP1 as its source. This is the relay
  // case: a broadcast must reach LAP2 and LAP3 and not return to LAP1, which gives two flights.
  f.src = *a.macs.find("wlan0");
  f.dst = *b.macs.find("wlan0");
  W.flights.clear();
  EXPECT_TRUE(radioXmit(ap, "radio", f));
  ASSERT_EQ(W.flights.size(), 1u);
  EXPECT_EQ(W.flights.back().to, b.id);
  EXPECT_EQ(W.cap.back().b, b.id);
  f.dst = BCAST;
  W.flights.clear();
  EXPECT_TRUE(radioXmit(ap, "radio", f));
  EXPECT_EQ(W.flights.size(), 2u);
  EXPECT_FALSE(W.cap.back().b);  // several receivers: none named
  for (auto& fl : W.flights) EXPECT_NE(fl.to, a.id);
  // Beyond 500 frames in flight nothing more goes on the air.
  W.flights.clear();
  // Placeholder flights are enough because only their number matters to the limit. They are
  // cleared again right after the check.
  for (int i = 0; i < 501; ++i) W.flights.emplace_back();
  EXPECT_FALSE(radioXmit(c, "wlan0", f));
  W.flights.clear();
}

TEST(Radio, LossGrowsWithDistance) {
  EXPECT_DOUBLE_EQ(radioLossPct(true, 0, 200), 0.5);
  // For WiFi the loss is 0.5 + 2.5 × (distance / range)², so half the range gives 1.125, rounded
  // to 1.13. Beyond the range it stops at 3, as the next check shows.
  EXPECT_DOUBLE_EQ(radioLossPct(true, 100, 200), 1.13);
  EXPECT_DOUBLE_EQ(radioLossPct(true, 400, 200), 3);
  EXPECT_DOUBLE_EQ(radioLossPct(false, 200, 400), 1.75);
  // The WiFi steps are pinned right at a threshold: 0.55 earns three bars and 0.54 only two. A
  // weak but present mobile signal of 0.05 still shows one bar.
  EXPECT_EQ(sigSteps(true, 0.55), 3);
  EXPECT_EQ(sigSteps(true, 0.54), 2);
  EXPECT_EQ(sigSteps(true, 0.24), 1);
  EXPECT_EQ(sigSteps(false, 0.26), 2);
  EXPECT_EQ(sigSteps(false, 0.05), 1);
  EXPECT_EQ(sigSteps(false, 1), 4);
  EXPECT_EQ(sigDbm(true, 1), -30);
  EXPECT_EQ(sigDbm(true, 0.5), -61);
  // The exact value is -117.5. Rounding halves up gives -117, whereas std::round rounds away from
  // zero and would give -118.
  EXPECT_EQ(sigDbm(false, 0.05), -117);  // Math.round: halves go up
}

namespace {

// WPA2 Enterprise: a RADIUS server beside the access point.
struct Eap : Lab {
  // Starts out of range, so a test can still change the configuration before the first login
  // attempt. The phrase is the user's RADIUS password, not that of the network. Lab is complete by
  // the time this member is initialised.
  Device& lap = laptop("LAP1", 500, "WiFi-AP1", "segreta123");
  Eap() {
    RaddCfg r;
    r.on = true;
    r.secret = "condiviso";
    r.users = {RadUser{"anna", "segreta123", {}}};
    srv.cfg.radd = r;
    Json cert{{"cn", "radius.lab"}, {"issuer", "CA di laboratorio"}, {"caFp", "SHA256:0badc0de"}, {"serial", 1001}};
    // The signature covers the fields present at this point, so it must be added last. A field
    // changed afterwards would no longer match it.
    cert["sig"] = certSig(cert);
    srv.cfg.ensureBlock("tls", Json{{"cert", cert}});
    // The station accepts the server's certificate because this fingerprint equals the `caFp` in
    // the certificate. The "untrusted" case empties this list.
    lap.cfg.ensureBlock("trust", Json::array({Json{{"name", "CA di laboratorio"}, {"fp", "SHA256:0badc0de"}}}));
    // Differs in case from the user stored on the server. The login still succeeds, and the log
    // shows "anna".
    lap.cfg.ifs["wlan0"].user = "Anna";
    ap.cfg.wifi->sec = "wpa2e";
    ap.cfg.wifi->rad = RadRef{A("10.0.0.1"), "condiviso", {}};
    apMgmt(ap, A("10.0.0.2"), 24, std::nullopt);
    cfgChanged(ap);
  }
  // Gives the reason shown for the only network on the air, or "-" when the station is out of
  // range and the scan is empty.
  std::string why() {
    auto scan = radioScan(lap, "wlan0");
    return scan.empty() ? "-" : scan[0].why;
  }
  std::vector<std::string> radLog() {
    std::vector<std::string> out;
    for (auto& l : srv.cfg.radd->log) out.push_back(l.user + " " + (l.ok ? "ok" : "no") + " " + l.why);
    return out;
  }
  size_t radiusFrames() { return caps("RADIUS").size(); }
};

}  // namespace

TEST(Radio, EnterpriseAcceptsTheUserAndLogsIt) {
  Eap t;
  Air::move(t.lap, 100);
  // Unlike a WPA2 join, this one is still pending after the move, because the answer has to come
  // back from the server over the wire.
  EXPECT_EQ(Air::assocId(t.lap), 0);
  EXPECT_EQ(t.why(), "autenticazione in corso…");
  t.run(3000);
  EXPECT_EQ(Air::assocId(t.lap), t.ap.id);
  EXPECT_EQ(t.ap.eap[t.lap.id].state, "ok");
  // The first entry is a normal step and not a refusal: the server answers the identity with its
  // certificate, and only the second round checks the password. Two rounds of request and response
  // give the minimum of four frames below.
  EXPECT_EQ(t.radLog(), (std::vector<std::string>{"anna no identità ricevuta: certificato inviato", "anna ok accesso consentito"}));
  EXPECT_GE(t.radiusFrames(), 4u);
  t.run(3000);
  EXPECT_EQ(Air::ipOf(t.lap), "10.0.0.100");
}

TEST(Radio, EnterpriseRefusals) {
  struct Case {
    std::string name;
    std::function<void(Eap&)> setup;
    std::string why;
    std::string log;  // the server's last entry, "" when nothing reached it
  };
  std::vector<Case> cases = {
      {"wrong password", [](Eap& t) { t.lap.cfg.ifs["wlan0"].pass = "sbagliata9"; }, "nome utente o password non validi",
       "anna no credenziali errate"},
      {"unknown user", [](Eap& t) { t.lap.cfg.ifs["wlan0"].user = "bruno"; }, "nome utente o password non validi",
       "bruno no credenziali errate"},
      {"wrong secret", [](Eap& t) { t.ap.cfg.wifi->rad->secret = "altro"; },
       "il server di autenticazione 10.0.0.1 non risponde all'access point",
       "anna no richiesta scartata: il segreto condiviso non coincide"},
      {"untrusted", [](Eap& t) { t.lap.cfg.block("trust")->clear(); },
       "certificato del server di autenticazione non verificabile: firmato da «CA di laboratorio», che questo "
       "dispositivo non conosce",
       "anna no il terminale non si fida del certificato"},
      {"no certificate", [](Eap& t) { t.srv.cfg.extra.erase("tls"); },
       "il server di autenticazione non ha un certificato firmato da un'autorità",
       "anna no manca un certificato firmato da un'autorità"},
      {"service off", [](Eap& t) { t.srv.cfg.radd->on = false; },
       "il server di autenticazione 10.0.0.1 non risponde all'access point", ""},
  };
  for (auto& c : cases) {
    // Each case gets a new fixture, since a refusal leaves state behind that would hold back the
    // next attempt. The setup runs while the laptop is still out of range.
    Eap t;
    c.setup(t);
    Air::move(t.lap, 100);
    t.run(6000);
    EXPECT_EQ(Air::assocId(t.lap), 0) << c.name;
    EXPECT_EQ(t.why(), c.why) << c.name;
    auto log = t.radLog();
    EXPECT_EQ(log.empty() ? "" : log.back(), c.log) << c.name;
    // A refused station does not ask again before 30 s.
    size_t n = t.radiusFrames();
    // Only about 6 s have passed since the station came into range, so a recalculation must not
    // start another login. An unchanged frame count proves it.
    recalcRadio();
    t.run(1000);
    EXPECT_EQ(t.radiusFrames(), n) << c.name;
  }
}

TEST(Radio, EnterpriseWithoutAWayToTheServer) {
  struct Case {
    const char* name;
    std::function<void(Eap&)> setup;
    const char* why;
  };
  for (const Case& c :
       {Case{"no server", [](Eap& t) { t.ap.cfg.wifi->rad.reset(); }, "l'access point non ha un server di autenticazione"},
        Case{"no management address", [](Eap& t) { apMgmt(t.ap, std::nullopt, 24, std::nullopt); },
             "l'access point non ha un indirizzo IP di gestione (o un gateway) con cui raggiungere il server di "
             "autenticazione"},
        Case{"server elsewhere", [](Eap& t) { t.ap.cfg.wifi->rad->ip = A("10.9.0.1"); },
             "l'access point non ha un indirizzo IP di gestione (o un gateway) con cui raggiungere il server di "
             "autenticazione"}}) {
    Eap t;
    c.setup(t);
    Air::move(t.lap, 100);
    t.run(5000);
    EXPECT_EQ(t.why(), c.why) << c.name;
    EXPECT_EQ(t.radiusFrames(), 0u) << c.name;
    EXPECT_EQ(Air::assocId(t.lap), 0) << c.name;
  }
}

TEST(Radio, BadInputFromAFileIsBroughtBackInRange) {
  Air t;
  // Each field is wrong in its own way: unknown words fall back to defaults, such as "wep" to
  // "wpa2", while numbers out of range go to the nearest limit, such as channel 999 to 13 and VLAN
  // 9999 to 4094.
  Json ap = {{"id", 40}, {"type", "ap"}, {"x", 0}, {"y", 0},
             {"cfg", {{"hostname", "AP9"}, {"ifs", {{"eth0", {{"up", true}}}}},
                      {"wifi", {{"ssid", "Lab"}, {"sec", "wep"}, {"band", "7"}, {"channel", 999}, {"power", "enorme"},
                                {"vlan", 9999},
                                {"nets", Json::array({Json{{"ssid", ""}, {"pass", "x"}}, Json{{"ssid", "Lab"}},
                                                      Json{{"ssid", "B"}, {"sec", "wpa3"}, {"vlan", -4}},
                                                      Json{{"ssid", "C"}}, Json{{"ssid", "D"}}, Json{{"ssid", "E"}}})},
                                {"rad", "nonsense"}}}}}};
  Device* d = addDevice("ap", 0, 0, &ap);
  ASSERT_NE(d, nullptr);
  const WifiCfg& w = *d->cfg.wifi;
  EXPECT_EQ(w.sec, "wpa2");
  EXPECT_EQ(w.band, "2.4");
  EXPECT_EQ(w.channel, 13);
  EXPECT_EQ(w.power, "media");
  EXPECT_EQ(w.vlan, 4094);
  ASSERT_TRUE(w.nets);
  std::vector<std::string> names;
  for (auto& n : *w.nets) names.push_back(n.ssid + "/" + n.sec + "/" + std::to_string(n.vlan.value_or(0)));
  // The main network counts towards the four, which leaves room for three more. The unnamed one
  // and the second "Lab" are dropped first, then B, C and D fill the places and E is left out.
  // VLAN -4 is raised to 2.
  EXPECT_EQ(names, (std::vector<std::string>{"B/wpa2/2", "C/wpa2/0", "D/wpa2/0"}));  // at most four networks
  EXPECT_FALSE(w.rad);

  Json ant = {{"id", 41}, {"type", "antenna"}, {"x", 0}, {"y", 0},
              {"cfg", {{"hostname", "ANT9"}, {"ifs", {{"eth0", {{"up", true}}}}},
                       {"cell", {{"op", 7}, {"techs", {"6G", "4G", "4G", 3}}, {"band", "900"}, {"count", 9000}}}}}};
  Device* a = addDevice("antenna", 0, 0, &ant);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->cfg.cell->op, "ReteMobile");
  // The unknown "6G", the repeated "4G" and the number 3 are all dropped, leaving a single valid
  // entry.
  EXPECT_EQ(*a->cfg.cell->techs, (std::vector<std::string>{"4G"}));
  EXPECT_EQ(a->cfg.cell->band, "3500");
  EXPECT_EQ(a->cfg.cell->count, 250);

  Json tel = {{"id", 42}, {"type", "phone"}, {"x", 0}, {"y", 0},
              {"cfg", {{"hostname", "TEL9"}, {"ifs", {{"cell0", {{"up", true}, {"radio", "cell"}, {"mode", "7G"}}}}}}}};
  Device* p = addDevice("phone", 0, 0, &tel);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->cfg.ifs["cell0"].mode, "auto");
  // The input lists only cell0. The WiFi interface that a phone should have is added on loading.
  EXPECT_TRUE(p->cfg.ifs.has("wlan0"));
}

TEST(Radio, OddConfigurationsNeverCrash) {
  Lab t;
  // The access point asks itself for 802.1X.
  t.ap.cfg.wifi->sec = "wpa2e";
  apMgmt(t.ap, A("10.0.0.2"), 24, A("10.0.0.2"));
  t.ap.cfg.wifi->rad = RadRef{A("10.0.0.2"), "x", {}};
  cfgChanged(t.ap);
  Device& lap = t.laptop("LAP1", 50, "WiFi-AP1");
  // A second WiFi radio of the same kind.
  InterfaceConfig second = lap.cfg.ifs["wlan0"];
  lap.cfg.ifs["wlan1"] = second;
  syncPorts(lap);
  recalcRadio();
  t.run(6000);
  auto scan = radioScan(lap, "wlan1");
  ASSERT_EQ(scan.size(), 1u);
  // The access point waits for an answer from its own address. This must end in the ordinary
  // timeout instead of a loop or a hang.
  EXPECT_EQ(scan[0].why, "il server di autenticazione 10.0.0.2 non risponde all'access point");
  t.ap.cfg.wifi->sec = "wpa2";
  // Back on WPA2 there is no server to wait for, so both radios of the laptop are attached as soon
  // as this returns.
  radioKick(t.ap);
  EXPECT_EQ(Air::assocId(lap, "wlan0"), t.ap.id);
  EXPECT_EQ(Air::assocId(lap, "wlan1"), t.ap.id);
  t.run(4000);
  EXPECT_TRUE(t.pingAll(lap, "10.0.0.1", PingOpts{.count = 1})[0].ok);
  // The transmitter removed under its stations.
  removeDevice(t.ap);
  EXPECT_EQ(Air::assocId(lap, "wlan0"), 0);
  // Lets whatever was still queued for the removed access point and its stations play out, which
  // is where a stale reference would show.
  t.run(2000);
}

TEST(Radio, HomeGatewayServesItsWifi) {
  Air t;
  Device& gw = t.at("gw", "GW1", 0, 0);
  gw.cfg.wifi->sec = "open";
  Device& lap = t.laptop("LAP1", 80, "WiFi-GW1");
  recalcRadio();
  ASSERT_EQ(Air::assocId(lap), gw.id);
  t.run(4000);
  // The lease comes from the gateway itself: there is no other device in this scene, and the ping
  // goes to the same box at 192.168.1.1.
  EXPECT_EQ(Air::ipOf(lap), "192.168.1.100");
  EXPECT_TRUE(t.pingAll(lap, "192.168.1.1", PingOpts{.count = 1})[0].ok);
  // One network only: further networks of a gateway are not on the air.
  gw.cfg.wifi->nets = std::vector<WifiNet>{{"Ospiti", "open", "", std::nullopt, {}}};
  EXPECT_EQ(apNets(gw).size(), 1u);
  EXPECT_EQ(apMax(gw), 1);
}

TEST(Radio, FramesLostOnTheAirAreLoggedWithTheirEstimate) {
  Air t;
  // Set after the fixture is built, because the Air constructor resets the options.
  W.opts.loss = true;
  Device& ap = t.at("ap", "AP1", 0, 0);
  ap.cfg.wifi->sec = "open";
  // 195 of 200 units gives 0.5 + 2.5 × 0.975² = 2.88 %, the figure that the log text must show
  // with a decimal comma.
  Device& a = t.laptop("LAP1", 195, "WiFi-AP1");  // at the edge: about 2.9 %
  Device& b = t.laptop("LAP2", -195, "WiFi-AP1");
  recalcRadio();
  // Stops the laptops from asking for addresses, since nothing here would answer and the requests
  // would add to the losses counted.
  for (auto* d : {&a, &b}) d->cfg.ifs["wlan0"].dhcp = false;
  Frame f = ipFrame(udpPacket(1, 2, 64, 1, 2, DhcpMsg{}));
  f.src = *a.macs.find("wlan0");
  f.dst = *b.macs.find("wlan0");
  for (int i = 0; i < 400; ++i) {
    W.flights.clear();
    radioXmit(a, "wlan0", f);
    t.run(200);
  }
  int logged = 0;
  for (auto& e : W.events)
    if (e.status == "drop" && e.note.starts_with("perso via radio")) {
      EXPECT_EQ(e.note, "perso via radio (perdita simulata: 2,88 %, stima che cresce con la distanza)");
      ++logged;
    }
  // 800 hops at 2.88 %: about 23 lost.
  ASSERT_TRUE(W.lost);
  // Losses are random, so the limits are kept far from the expected 23 on both sides.
  EXPECT_GT(*W.lost, 5);
  EXPECT_LT(*W.lost, 60);
  EXPECT_GT(logged, 0);
}
