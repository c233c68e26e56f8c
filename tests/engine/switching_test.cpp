// Layer-2 switching on small topologies: spanning tree, VLANs, learning and
// filtering, bundles and port security.
#include "tests/engine/l2topo.hpp"

namespace {

using namespace l2test;

// EXPECT_EQ compares event notes whole, so these constants must match the engine's Italian text to
// the letter. The tests that use kFlood put the sender in VLAN 1.
const std::string kFlood = "VLAN 1 → inoltro su tutte le porte (flood)";
const std::string kHub = "hub: ripetuto su tutte le altre porte, senza guardare gli indirizzi";
// A source address that none of the test hosts has. The port security tests put it on PC1's frames
// to act as a second, unknown station on the same cable.
const char* const kStranger = "02:00:5e:aa:bb:cc";

// A braced list can't be handed to EXPECT_EQ as it stands, because its type can't be deduced.
// These two helpers build the expected vectors of blocked ports instead.
std::vector<std::string> none() { return {}; }
std::vector<std::string> only(std::string p) { return {std::move(p)}; }

// The fixture is itself a topology, so tests call add, wire and run directly. Table-driven tests
// build a local Topo for each case instead, and so expect device names and times to start again
// from SW1 and 150 ms.
struct Sw : ::testing::Test, Topo {};

// ---- spanning tree ----

TEST_F(Sw, TwoSwitchesWithTwoCables) {
  struct Case {
    const char* name;
    // A cable's two ports may differ, which is how the crossed case is written.
    std::vector<std::pair<const char*, const char*>> cables;  // SW1 port, SW2 port
    // The value 32768 doubles as "leave SW2 unconfigured". Any other value also tells the loop
    // below that SW2 is the expected root.
    int rootPrio2;
    std::vector<std::string> block1, block2;
    std::string rp;  // the non-root's root port
    double rpc;
  } cases[] = {
      {"parallel", {{"FastEthernet0/1", "FastEthernet0/1"}, {"FastEthernet0/2", "FastEthernet0/2"}}, 32768, none(),
       only("FastEthernet0/2"), "FastEthernet0/1", 19},
      // Ties on cost and bridge id: the port facing the higher neighbour
      // port number blocks.
      {"crossed", {{"FastEthernet0/1", "FastEthernet0/2"}, {"FastEthernet0/2", "FastEthernet0/1"}}, 32768, none(),
       only("FastEthernet0/1"), "FastEthernet0/2", 19},
      {"cheaper uplink", {{"FastEthernet0/1", "FastEthernet0/1"}, {"GigabitEthernet0/1", "GigabitEthernet0/1"}},
       32768, none(), only("FastEthernet0/1"), "GigabitEthernet0/1", 4},
      {"priority wins over address", {{"FastEthernet0/1", "FastEthernet0/1"}, {"FastEthernet0/2", "FastEthernet0/2"}},
       4096, only("FastEthernet0/2"), none(), "FastEthernet0/1", 19},
  };
  for (auto& c : cases) {
    Topo t;
    Device& sw1 = t.add("s-cisco");
    Device& sw2 = t.add("s-cisco");
    // With no setting the priorities tie and SW1 wins on its lower address. At 4096 SW2 has the
    // lower priority and wins although its address is higher.
    if (c.rootPrio2 != 32768) sw2.cfg.stp = StpCfg{c.rootPrio2, {}};
    for (auto& [p1, p2] : c.cables) t.wire(sw1, p1, sw2, p2);
    EXPECT_EQ(blocked(sw1), c.block1) << c.name;
    EXPECT_EQ(blocked(sw2), c.block2) << c.name;
    // The root blocks nothing in these cases, so the detailed checks are made on the other switch,
    // whichever of the two that is.
    Device& other = c.rootPrio2 != 32768 ? sw1 : sw2;
    Device& root = c.rootPrio2 != 32768 ? sw2 : sw1;
    ASSERT_TRUE(other.stp && root.stp) << c.name;
    EXPECT_TRUE(root.stp->isRoot) << c.name;
    EXPECT_FALSE(other.stp->isRoot) << c.name;
    EXPECT_EQ(other.stp->root, root.id) << c.name;
    // In the crossed case SW2's FastEthernet0/2 faces SW1's FastEthernet0/1, so it becomes the
    // root port although its own number is the higher one. In the cheaper uplink case the gigabit
    // port wins with cost 4 against 19.
    EXPECT_EQ(other.stp->rp, c.rp) << c.name;
    EXPECT_EQ(other.stp->rpc, c.rpc) << c.name;
    EXPECT_EQ(other.stp->roles[c.rp], "root") << c.name;
    // The list of the non-root switch must name a port, since its first element is read without a
    // check. A new case in which that switch blocks nothing would read past the end.
    auto& blockedOnes = c.rootPrio2 != 32768 ? c.block1 : c.block2;
    EXPECT_EQ(other.stp->roles[blockedOnes[0]], "altn") << c.name;
    // A root bridge has no path to look for, so its ports in the tree are designated. The blocked
    // end of the redundant cable is on the other switch.
    for (auto& [p, role] : root.stp->roles) EXPECT_EQ(role, "desg") << c.name << " " << p;
  }
}

// Three switches in a triangle, all with the default priority. SW2 and SW3 both reach the root
// directly at the same cost, so the cable between them is the one that must be cut, and the bridge
// id decides at which end.
TEST_F(Sw, EqualPrioritiesTheLowerAddressIsRoot) {
  Device& sw1 = add("s-cisco");
  Device& sw2 = add("s-cisco");
  Device& sw3 = add("s-cisco");
  wire(sw1, "FastEthernet0/1", sw2, "FastEthernet0/1");
  wire(sw2, "FastEthernet0/2", sw3, "FastEthernet0/2");
  wire(sw3, "FastEthernet0/3", sw1, "FastEthernet0/3");
  for (Device* d : {&sw1, &sw2, &sw3}) {
    ASSERT_TRUE(d->stp);
    EXPECT_EQ(d->stp->root, sw1.id);
    EXPECT_EQ(d->stp->rootMac, "02:00:5e:00:01:00");
    EXPECT_EQ(d->stp->rootPrio, 32768);
  }
  EXPECT_TRUE(sw1.stp->isRoot);
  // The bridge id is written as priority, slash, address.
  EXPECT_EQ(stpBid(sw1), "32768/02:00:5e:00:01:00");
  EXPECT_EQ(sw3.stp->rp, "FastEthernet0/3");
  // Between the two equals the lower bridge id is designated.
  EXPECT_EQ(blocked(sw1), none());
  EXPECT_EQ(blocked(sw2), none());
  EXPECT_EQ(blocked(sw3), only("FastEthernet0/2"));
  EXPECT_EQ(sw2.stp->roles["FastEthernet0/2"], "desg");
  // A shut port takes its link out of the tree.
  sw2.cfg.ifs["FastEthernet0/2"].up = false;
  // Changing cfg alone is plain data; cfgChanged makes the engine take it up. With the cable
  // between SW2 and SW3 out of use no loop is left, so SW3 opens the port it had blocked.
  cfgChanged(sw2);
  EXPECT_EQ(blocked(sw3), none());
}

// Both cables end in the same hub, so the switch would hear its own frames come back. Being root
// doesn't spare it: it has to block one of its own ports, as the hub takes no part in the tree.
TEST_F(Sw, ALoopThroughAHubIsCutAtTheManagedSwitch) {
  Device& hub = add("h-hp");
  Device& sw = add("s-cisco");
  Device& pc = host("10.0.0.1");
  wire(sw, "FastEthernet0/1", hub, "1");
  wire(sw, "FastEthernet0/2", hub, "2");
  wire(pc, "eth0", hub, "3");
  // The hub has the lower address but does not speak spanning tree.
  EXPECT_TRUE(sw.stp->isRoot);
  EXPECT_EQ(hub.stp->prio, kStpSilentPrio);
  EXPECT_EQ(blocked(sw), only("FastEthernet0/2"));
  EXPECT_EQ(sw.stp->roles["FastEthernet0/2"], "altn");
  EXPECT_EQ(blocked(hub), none());

  inject(0, pc, "eth0", bcast(pc));
  run(5000);
  // The hub repeats the broadcast at 150 ms on both cables to the switch, which handles the copy
  // on FastEthernet0/1 at 300 ms and ignores the other. Running to 5000 ms shows that nothing
  // keeps circulating: a loop would add more events to the list.
  EXPECT_EQ(events(), (std::vector<Ev>{{150, "HUB1", "fwd", kHub}, {300, "SW1", "fwd", kFlood}}));
}

// Neither device here is a managed switch, yet the loop between them must still be cut. HUB2 gives
// up its second port, and HUB1 keeps both of its own.
TEST_F(Sw, ALoopOfTwoHubsBlocksTheNonDesignatedHub) {
  Device& hub1 = add("h-hp");
  Device& hub2 = add("h-hp");
  Device& pc = host("10.0.0.1");
  wire(hub1, "1", hub2, "1");
  wire(hub1, "2", hub2, "2");
  wire(pc, "eth0", hub1, "3");
  EXPECT_EQ(blocked(hub1), none());
  EXPECT_EQ(blocked(hub2), only("2"));

  inject(0, pc, "eth0", bcast(pc));
  run(5000);
  // The copy on the blocked port is not heard, so nothing collides.
  EXPECT_EQ(events(), (std::vector<Ev>{{150, "HUB1", "fwd", kHub}, {300, "HUB2", "fwd", kHub}}));
  EXPECT_EQ(W.coll, 0);
}

// ---- VLANs ----

TEST(SwVlan, MembershipAndTagging) {
  // Builds just the four settings that decide VLAN membership. An empty untag means that no
  // untagged list was given, which is different from a list with no VLANs in it.
  auto port = [](const char* mode, int pvid, std::optional<VlanSet> allowed, std::optional<std::vector<int>> untag) {
    InterfaceConfig c;
    c.mode = mode;
    c.pvid = pvid;
    c.allowed = allowed;
    c.untag = untag;
    return c;
  };
  struct Case {
    const char* name;
    InterfaceConfig pc;
    int vid;
    bool carried, tagged;
  } cases[] = {
      {"access, its VLAN", port("access", 10, VlanSet{}, {}), 10, true, false},
      {"access, another VLAN", port("access", 10, VlanSet{true, {}}, {}), 1, false, false},
      {"trunk all, native", port("trunk", 1, VlanSet{true, {}}, {}), 1, true, false},
      {"trunk all, other", port("trunk", 1, VlanSet{true, {}}, {}), 30, true, true},
      {"trunk list, native outside list", port("trunk", 1, VlanSet{false, {10, 20}}, {}), 1, true, false},
      {"trunk list, listed", port("trunk", 1, VlanSet{false, {10, 20}}, {}), 20, true, true},
      {"trunk list, not listed", port("trunk", 1, VlanSet{false, {10, 20}}, {}), 30, false, true},
      {"untag list, untagged member", port("trunk", 1, VlanSet{false, {1, 10}}, std::vector<int>{1}), 1, true, false},
      {"untag list, tagged member", port("trunk", 1, VlanSet{false, {1, 10}}, std::vector<int>{1}), 10, true, true},
      {"untag list, not a member", port("trunk", 20, VlanSet{false, {1, 10}}, std::vector<int>{1}), 20, false, true},
  };
  for (auto& c : cases) {
    // An access port goes by its pvid whatever its allowed set says. On a trunk the native VLAN is
    // carried even outside the list: pvid 1 passes with 10 and 20 listed. Once an untagged list is
    // given that exception ends: pvid 20 with 1 and 10 allowed is not carried.
    EXPECT_EQ(carries(c.pc, c.vid), c.carried) << c.name;
    // The tagging answer doesn't imply membership. VLAN 30 on a trunk that lists 10 and 20 is not
    // carried, yet egressTag still says tagged, so code that sends frames must ask carries as
    // well.
    EXPECT_EQ(egressTag(c.pc, c.vid), c.tagged) << c.name;
  }
}

// A VLAN nobody named gets VLAN and four digits; a named one keeps its name.
TEST(SwVlan, UnnamedVlansAreNamedByNumber) {
  for (auto [vid, name] : {std::pair{1, "VLAN0001"}, {10, "VLAN0010"}, {999, "VLAN0999"}, {4094, "VLAN4094"}})
    EXPECT_EQ(vlanDefName(vid), name);
  DeviceConfig cfg;
  // The configuration starts without a VLAN database, so this call must create it before the next
  // line can look inside. It returns true when it adds the VLAN and false when the VLAN is already
  // there, in which case a name given by the user stays.
  EXPECT_TRUE(vlanEnsure(cfg, 20));
  EXPECT_EQ(cfg.vlans->find("20")->name, "VLAN0020");
  cfg.vlans->find("20")->name = "UFFICI";
  EXPECT_FALSE(vlanEnsure(cfg, 20));
  EXPECT_EQ(cfg.vlans->find("20")->name, "UFFICI");
}

TEST_F(Sw, TheThreeVlanDrops) {
  struct Case {
    const char* name;
    // Spoils either the switch configuration or the frame, so that one PC's otherwise valid
    // broadcast is refused on arrival.
    std::function<void(Device& sw, Frame& fr)> set;
    std::string note;
  } cases[] = {
      {"tag on an access port", [](Device&, Frame& fr) { fr.vlan = 10; },
       "frame con tag 802.1Q (VLAN 10) su porta access FastEthernet0/1"},
      {"no tag on a trunk without native VLAN",
       [](Device& sw, Frame&) {
         auto& p = sw.cfg.ifs["FastEthernet0/1"];
         p.mode = "trunk";
         // A pvid of 0 leaves the trunk with no native VLAN, so an untagged frame has no VLAN to
         // belong to.
         p.pvid = 0;
       },
       "frame senza tag su trunk FastEthernet0/1 privo di VLAN nativa"},
      {"VLAN missing from the database", [](Device& sw, Frame&) { sw.cfg.ifs["FastEthernet0/1"].pvid = 20; },
       "VLAN 20 non ammessa sulla porta FastEthernet0/1"},
      {"VLAN not allowed on the trunk",
       [](Device& sw, Frame& fr) {
         auto& p = sw.cfg.ifs["FastEthernet0/1"];
         p.mode = "trunk";
         p.allowed = VlanSet{false, {10}};
         // VLAN 30 is put in the database so that the port's allowed list is the only reason left
         // for the drop. The note is worded the same as for a VLAN missing from the database.
         sw.cfg.vlans->set("30", VlanCfg{"trenta", {}});
         fr.vlan = 30;
       },
       "VLAN 30 non ammessa sulla porta FastEthernet0/1"},
  };
  for (auto& c : cases) {
    Topo t;
    Device& sw = t.add("s-cisco");
    Device& pc1 = t.host("10.0.0.1");
    Device& pc2 = t.host("10.0.0.2");
    t.wire(pc1, "eth0", sw, "FastEthernet0/1");
    t.wire(pc2, "eth0", sw, "FastEthernet0/2");
    Frame fr = bcast(pc1);
    // The frame is built first because the case may tag it. cfgChanged must follow before the
    // frame is sent, so that the switch works with the altered ports.
    c.set(sw, fr);
    cfgChanged(sw);
    t.inject(0, pc1, "eth0", fr);
    t.run(1000);
    EXPECT_EQ(events(), (std::vector<Ev>{{150, "SW1", "drop", c.note}})) << c.name;
    EXPECT_TRUE(txsFrom(sw).empty()) << c.name;
    // The VLAN check comes before learning: a refused frame must not leave its source address in
    // the table.
    EXPECT_TRUE(sw.mac.empty()) << c.name;
  }
}

// PC1 and PC2 are in VLAN 10 on different switches, while PC3 stays in VLAN 1. One broadcast from
// each VLAN crosses the same trunk, the first tagged and the second not.
TEST_F(Sw, TrunksTagEveryVlanButTheNative) {
  Device& sw1 = add("s-cisco");
  Device& sw2 = add("s-cisco");
  Device& pc1 = host("10.0.0.1");
  Device& pc2 = host("10.0.0.2");
  Device& pc3 = host("10.0.1.3");
  for (Device* s : {&sw1, &sw2}) {
    // VLAN 10 has to exist on both switches. Without this entry a port with pvid 10 would have its
    // frames dropped as not allowed.
    s->cfg.vlans->set("10", VlanCfg{"dieci", {}});
    s->cfg.ifs["GigabitEthernet0/1"].mode = "trunk";
    s->cfg.ifs["FastEthernet0/1"].pvid = 10;
    cfgChanged(*s);
  }
  wire(sw1, "GigabitEthernet0/1", sw2, "GigabitEthernet0/1");
  wire(pc1, "eth0", sw1, "FastEthernet0/1");
  wire(pc2, "eth0", sw2, "FastEthernet0/1");
  wire(pc3, "eth0", sw2, "FastEthernet0/2");

  inject(0, pc1, "eth0", bcast(pc1));
  inject(1000, pc3, "eth0", bcast(pc3));
  run(3000);
  struct Seen {
    Tx tx;
    std::optional<int> vlan;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  // Captures hold what was put on the cables, so the tag is seen as it travelled. Frames sent by
  // the PCs are skipped.
  for (auto& c : W.cap)
    if (c.a == sw1.id || c.a == sw2.id) seen.push_back(Seen{txOf(c), c.fr->vlan});
  // PC3's broadcast must account for just one of the three. The access ports of PC1 and PC2 are in
  // VLAN 10, so it crosses the trunk and goes no further.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].tx, (Tx{150, "SW1", "GigabitEthernet0/1", "SW2"}));
  EXPECT_EQ(seen[0].vlan, 10);
  EXPECT_EQ(seen[1].tx, (Tx{300, "SW2", "FastEthernet0/1", "PC2"}));
  EXPECT_EQ(seen[1].vlan, std::nullopt);
  EXPECT_EQ(seen[2].tx, (Tx{1150, "SW2", "GigabitEthernet0/1", "SW1"}));
  EXPECT_EQ(seen[2].vlan, std::nullopt);
  // SW1 logs a flood although no other port of VLAN 1 has a cable. The event records the decision,
  // not that a copy was sent.
  EXPECT_EQ(eventsAt(sw1).back(), (Ev{1300, "SW1", "fwd", kFlood}));
}

// ---- learning and filtering ----

TEST_F(Sw, LearnsThenSendsToTheKnownPortOnly) {
  Device& sw = add("s-cisco");
  Device& pc1 = host("10.0.0.1");
  Device& pc2 = host("10.0.0.2");
  Device& pc3 = host("10.0.0.3");
  wire(pc1, "eth0", sw, "FastEthernet0/1");
  wire(pc2, "eth0", sw, "FastEthernet0/2");
  wire(pc3, "eth0", sw, "FastEthernet0/3");
  inject(0, pc2, "eth0", bcast(pc2));
  inject(1000, pc1, "eth0", reply(pc1, pc2));
  // The third argument replaces PC2's address as the destination. No station has this address, so
  // the switch can't have learned it and must flood, even though it knows PC2.
  Frame unknown = reply(pc1, pc2, *Mac::parse("02:00:5e:99:99:99"));
  inject(2000, pc1, "eth0", unknown);
  run(3000);
  EXPECT_EQ(eventsAt(sw), (std::vector<Ev>{{150, "SW1", "fwd", kFlood},
                                           {1150, "SW1", "fwd", "VLAN 1 → porta FastEthernet0/2"},
                                           {2150, "SW1", "fwd", kFlood}}));
  EXPECT_EQ(txsFrom(sw), (std::vector<Tx>{{150, "SW1", "FastEthernet0/1", "PC1"},
                                          {150, "SW1", "FastEthernet0/3", "PC3"},
                                          {1150, "SW1", "FastEthernet0/2", "PC2"},
                                          {2150, "SW1", "FastEthernet0/2", "PC2"},
                                          {2150, "SW1", "FastEthernet0/3", "PC3"}}));
  // PC1 and PC2 are known because they have sent. The unknown address was only ever a destination,
  // and destinations are not learned.
  EXPECT_EQ(sw.mac.size(), 2u);
  // The table is keyed by VLAN and address together. The extra parentheses keep the macro from
  // splitting its arguments at the comma inside the braces.
  EXPECT_EQ((sw.mac[{1, mac(pc2)}]), "FastEthernet0/2");
  // Any configuration change reported this way empties the table, so a test must not expect
  // learned addresses to survive it.
  cfgChanged(sw);
  EXPECT_TRUE(sw.mac.empty());
}

TEST_F(Sw, AFrameForItsOwnArrivalPortIsFilteredNotSent) {
  Device& sw = add("s-cisco");
  Device& hub = add("h-hp");
  Device& pc1 = host("10.0.0.1");
  Device& pc2 = host("10.0.0.2");
  Device& pc3 = host("10.0.0.3");
  wire(hub, "3", sw, "FastEthernet0/1");
  wire(pc1, "eth0", hub, "1");
  wire(pc2, "eth0", hub, "2");
  wire(pc3, "eth0", sw, "FastEthernet0/2");
  inject(0, pc2, "eth0", bcast(pc2));  // the switch learns PC2 behind the hub
  // The hub repeats this frame to PC2 and to the switch alike. The switch knows PC2 behind the
  // port the frame came in on, and sending it back would give PC2 a second copy.
  inject(1000, pc1, "eth0", reply(pc1, pc2));
  run(3000);
  // The frame arrives at 1300 ms, after two hops of 150. The event still names the port found in
  // the table, so the filtering shows only in the empty list of transmissions.
  EXPECT_EQ(eventsAt(sw).back(), (Ev{1300, "SW1", "fwd", "VLAN 1 → porta FastEthernet0/1"}));
  EXPECT_TRUE(txsFrom(sw, 1000).empty());
}

TEST_F(Sw, TooManyHopsAtASwitch) {
  Device& sw = add("s-cisco");
  Device& pc = host("10.0.0.1");
  wire(pc, "eth0", sw, "FastEthernet0/1");
  Frame looped = bcast(pc);
  looped.hops = 41;
  // The frame is handed straight to the switch, with no cable in between, so the drop is recorded
  // at time 0.
  receive(sw, "FastEthernet0/1", looped, &pc);
  EXPECT_EQ(events(), (std::vector<Ev>{{0, "SW1", "drop", "troppi salti: possibile loop"}}));
}

TEST_F(Sw, RoutedVlanInterfaceTakesItsFramesAndBroadcasts) {
  Device& sw = add("s-cisco");
  Device& pc1 = host("10.0.0.2");
  Device& pc2 = host("10.0.0.3");
  wire(pc1, "eth0", sw, "FastEthernet0/1");
  wire(pc2, "eth0", sw, "FastEthernet0/2");
  auto& svi = sw.cfg.ifs["Vlan1"];
  // This number ties the interface to VLAN 1; the name Vlan1 is just the key in the map.
  svi.svi = 1;
  svi.ip = ip2int("10.0.0.1");
  cfgChanged(sw);
  ASSERT_TRUE(sw.cfg.svis.value_or(false));
  EXPECT_TRUE(ifUp(sw, "Vlan1"));
  EXPECT_EQ(sviName(sw, 1), "Vlan1");
  // The interface borrows the address of the first port. Frames sent to that address are meant for
  // the switch itself.
  EXPECT_EQ(sviMac(sw), mac(sw, "FastEthernet0/1"));

  inject(0, pc1, "eth0", bcast(pc1));                         // up to the interface, and on
  inject(1000, pc1, "eth0", reply(pc1, pc2, sviMac(sw)));     // for the interface only
  run(2000);
  // The broadcast gives two events at 150 ms, since the interface takes a copy and the other ports
  // get theirs. The frame for the interface's own address is received at 1150 ms and not
  // forwarded.
  EXPECT_EQ(eventsAt(sw), (std::vector<Ev>{{150, "SW1", "rx", ""}, {150, "SW1", "fwd", kFlood}, {1150, "SW1", "rx", ""}}));
  EXPECT_EQ(txsFrom(sw), (std::vector<Tx>{{150, "SW1", "FastEthernet0/2", "PC2"}}));

  // Down when no port carrying its VLAN is up.
  sw.cfg.ifs["FastEthernet0/1"].up = false;
  sw.cfg.ifs["FastEthernet0/2"].up = false;
  cfgChanged(sw);
  EXPECT_FALSE(ifUp(sw, "Vlan1"));
}

// ---- bundles ----

struct BundleNet : Topo {
  Device& sw1 = add("s-cisco");
  Device& sw2 = add("s-cisco");
  // Writes the configuration only; the caller must still wire the port or call cfgChanged for it
  // to count.
  void group(Device& d, const char* port, int id, const char* mode) {
    d.cfg.ifs[port].chan = ChanCfg{id, mode};
  }
  // Groups both ends before plugging the cable in, since it is the wiring that makes the engine
  // work the bundles out. The ids 1 and 5 differ on purpose: a group number has meaning only
  // within its own switch.
  void pair(const char* m1, const char* m2) {
    for (const char* p : {"FastEthernet0/1", "FastEthernet0/2"}) {
      group(sw1, p, 1, m1);
      group(sw2, p, 5, m2);
      wire(sw1, p, sw2, p);
    }
  }
};
struct Bundle : ::testing::Test, BundleNet {};

TEST_F(Bundle, ModesThatAgree) {
  struct Case {
    const char *m1, *m2;
    bool bundled;
  } cases[] = {{"active", "passive", true}, {"active", "active", true}, {"on", "on", true},
               {"passive", "passive", false}, {"on", "active", false}, {"passive", "on", false}};
  for (auto& c : cases) {
    BundleNet t;
    t.pair(c.m1, c.m2);
    std::string name = std::string(c.m1) + "/" + c.m2;
    // An active end is enough if the other negotiates too, but two passive ends both wait. The
    // mode "on" doesn't negotiate, so it agrees only with itself.
    EXPECT_EQ(chanOk(c.m1, c.m2), c.bundled) << name;
    if (c.bundled) {
      ASSERT_EQ(t.sw1.chan.size(), 2u) << name;
      // Any member's name leads to the whole bundle, and the lead is its first port, here
      // FastEthernet0/1 although the second was looked up.
      auto& b = t.sw1.chan["FastEthernet0/2"];
      EXPECT_EQ(b.id, 1);
      EXPECT_EQ(b.lead, "FastEthernet0/1");
      EXPECT_EQ(b.ports, (std::vector<std::string>{"FastEthernet0/1", "FastEthernet0/2"}));
      EXPECT_EQ(t.sw2.chan["FastEthernet0/1"].id, 5);
      EXPECT_EQ(W.BUND.size(), 2u);
      // One edge for the tree: nothing blocks, and the cost is the bundle's.
      EXPECT_EQ(blocked(t.sw2), none()) << name;
      // The bundle costs less than the 19 of a single FastEthernet cable, and both members carry
      // the same role.
      EXPECT_EQ(t.sw2.stp->rpc, 12);
      EXPECT_EQ(t.sw2.stp->roles["FastEthernet0/2"], "root");
      auto info = chanInfo(t.sw1);
      ASSERT_EQ(info.size(), 1u);
      EXPECT_TRUE(info[0].up);
    } else {
      EXPECT_TRUE(t.sw1.chan.empty()) << name;
      // Without a bundle these are two plain parallel cables, so spanning tree blocks the second
      // one as usual.
      EXPECT_EQ(blocked(t.sw2), only("FastEthernet0/2")) << name;
      auto info = chanInfo(t.sw1);
      ASSERT_EQ(info.size(), 1u);
      EXPECT_FALSE(info[0].up);
      EXPECT_EQ(info[0].ports[0].why, std::string("modalità incompatibili (") + c.m1 + " / " + c.m2 + ")");
    }
  }
}

// Eight ports of one group, prepared so that one joins and the other seven fail for different
// reasons. A single good member is enough to keep the bundle up.
TEST_F(Bundle, WhyAMemberStaysOut) {
  Device& pc = host("10.0.0.1");
  sw1.cfg.vlans->set("10", VlanCfg{"dieci", {}});
  for (int i = 1; i <= 8; ++i) group(sw1, ("FastEthernet0/" + std::to_string(i)).c_str(), 1, "active");
  // SW2's ports 3 to 6 stay out of any group. For port 6 that is the reason reported; port 7 is
  // grouped, but in a mode that doesn't agree.
  for (int i : {1, 2, 7, 8}) group(sw2, ("FastEthernet0/" + std::to_string(i)).c_str(), 2, i == 7 ? "on" : "passive");
  sw1.cfg.ifs["FastEthernet0/2"].pvid = 10;
  sw1.cfg.ifs["FastEthernet0/4"].up = false;
  sw2.cfg.ifs["FastEthernet0/8"].up = false;
  // Port 3 is left without a cable and port 5 goes to a PC. Port 4 faces an ungrouped port as
  // well, yet its own shutdown is what gets reported, so the order of the engine's checks matters.
  for (int i : {1, 2, 4, 6, 7, 8}) {
    auto p = "FastEthernet0/" + std::to_string(i);
    wire(sw1, p, sw2, p);
  }
  wire(sw1, "FastEthernet0/5", pc, "eth0");
  auto info = chanInfo(sw1);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].id, 1);
  EXPECT_EQ(info[0].mode, "active");
  EXPECT_TRUE(info[0].up);
  std::vector<std::pair<std::string, std::string>> why;
  for (auto& p : info[0].ports) why.emplace_back(p.port, p.in ? "in" : p.why);
  EXPECT_EQ(why, (std::vector<std::pair<std::string, std::string>>{
                     {"FastEthernet0/1", "in"},
                     {"FastEthernet0/2", "VLAN o modalità diverse dalle altre porte del gruppo"},
                     {"FastEthernet0/3", "nessun cavo"},
                     {"FastEthernet0/4", "porta spenta"},
                     {"FastEthernet0/5", "dall'altra parte non c'è uno switch"},
                     {"FastEthernet0/6", "la porta di fronte non è in un gruppo"},
                     {"FastEthernet0/7", "modalità incompatibili (active / on)"},
                     {"FastEthernet0/8", "collegamento giù"},
                 }));
  EXPECT_EQ(labelOf(CHMODE, info[0].mode), "active (LACP)");
}

TEST_F(Bundle, TrafficTakesOneMemberAndLearnsOnTheLead) {
  pair("active", "passive");
  Device& pc1 = host("10.0.0.1");
  Device& pc2 = host("10.0.0.2");
  wire(pc1, "eth0", sw1, "FastEthernet0/3");
  wire(pc2, "eth0", sw2, "FastEthernet0/3");
  inject(0, pc1, "eth0", bcast(pc1));
  run(1000);
  auto out = txsFrom(sw1);
  // Even a broadcast leaves on one member only. A copy on both would reach PC2 twice.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].port, chanPick(sw1, sw1.chan["FastEthernet0/1"], bcast(pc1)));
  EXPECT_EQ(txsFrom(sw2), (std::vector<Tx>{{300, "SW2", "FastEthernet0/3", "PC2"}}));
  // The address is stored under the lead whichever member carried the frame, so the entry doesn't
  // depend on how traffic is spread.
  EXPECT_EQ((sw2.mac[{1, mac(pc1)}]), "FastEthernet0/1");

  // The spread: characters of the two addresses' last five, summed.
  ChanBundle b{1, "FastEthernet0/1", {"FastEthernet0/1", "FastEthernet0/2"}};
  Frame f;
  f.src = *Mac::parse("02:00:5e:00:01:00");
  f.dst = BCAST;  // 251 + 466 = 717, 205 mod 256: the second member
  // 205 divided among two members leaves 1, the second port; 248 in the next case leaves 0, the
  // first. The same pair of addresses thus keeps to the same cable.
  EXPECT_EQ(chanPick(sw1, b, f), "FastEthernet0/2");
  f.dst = *Mac::parse("02:00:5e:00:03:00");  // 251 + 253 = 504, 248: the first
  EXPECT_EQ(chanPick(sw1, b, f), "FastEthernet0/1");
}

// ---- port security ----

struct PsecNet : Topo {
  Device& sw = add("s-cisco");
  Device& pc = host("10.0.0.1");
  Device& pc2 = host("10.0.0.2");
  PsecNet() {
    wire(pc, "eth0", sw, "FastEthernet0/1");
    wire(pc2, "eth0", sw, "FastEthernet0/2");
  }
  // Secures the port towards PC1 and applies it at once. The address limit keeps its default,
  // under which one learned address fills the port. The reference points into the live
  // configuration and is good only while that setting stays in place.
  PsecCfg& secure(const char* viol, bool sticky = false) {
    PsecCfg p;
    p.on = true;
    p.viol = viol;
    p.sticky = sticky;
    sw.cfg.ifs["FastEthernet0/1"].psec = p;
    cfgChanged(sw);
    return *sw.cfg.ifs["FastEthernet0/1"].psec;
  }
};
struct Psec : ::testing::Test, PsecNet {};

TEST_F(Psec, ShutdownErrDisablesThePortUntilReset) {
  secure("shutdown");
  inject(0, pc, "eth0", bcast(pc));
  inject(1000, pc, "eth0", withSrc(bcast(pc), kStranger));
  // The clock stops at the moment the second frame arrives, to catch the state between the
  // violation and the recalculation it brings about.
  run(1150);
  const std::string note =
      "port security: indirizzo 02:00:5e:aa:bb:cc non ammesso sulla porta FastEthernet0/1 → porta disattivata "
      "(err-disabled)";
  EXPECT_EQ(eventsAt(sw), (std::vector<Ev>{{150, "SW1", "fwd", kFlood}, {1150, "SW1", "drop", note}}));
  ASSERT_EQ(sw.gwLog.size(), 1u);
  EXPECT_EQ(sw.gwLog[0].text,
            "Sicurezza delle porte: sulla porta FastEthernet0/1 si è presentato l'indirizzo 02:00:5e:aa:bb:cc, non "
            "ammesso. Porta disattivata (err-disabled).");
  EXPECT_FALSE(adminUp(sw, "FastEthernet0/1"));  // at once
  EXPECT_EQ(sw.psecSt["FastEthernet0/1"].viol, 1);
  EXPECT_EQ(sw.psecSt["FastEthernet0/1"].last, kStranger);
  EXPECT_FALSE(sw.mac.empty());  // the tree follows a millisecond later
  run(1151);
  EXPECT_TRUE(sw.mac.empty());
  // The port is down for the PC too: its cable no longer accepts a frame.
  EXPECT_FALSE(xmit(pc, "eth0", bcast(pc)));
  auto info = psecInfo(sw, "FastEthernet0/1");
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->errdis);
  EXPECT_EQ(info->stat, 1);
  EXPECT_EQ(info->count, 1);

  // The reset also forgets the learned addresses. That is why the stranger, refused before, can
  // take the free place in the next step.
  psecReset(sw, "FastEthernet0/1");
  EXPECT_TRUE(adminUp(sw, "FastEthernet0/1"));
  EXPECT_TRUE(sw.psecSt["FastEthernet0/1"].dyn.empty());
  EXPECT_TRUE(xmit(pc, "eth0", withSrc(bcast(pc), kStranger)));  // now the first address learned
  run(2000);
  EXPECT_EQ(sw.psecSt["FastEthernet0/1"].dyn, (std::vector<std::string>{kStranger}));
}

TEST_F(Psec, RestrictAndProtectDropAndKeepThePort) {
  // "restrict" counts and logs the violations, "protect" does neither. Both discard the frame and
  // leave the port up.
  struct Case {
    const char* viol;
    int count;
    size_t notices;
  } cases[] = {{"restrict", 2, 2}, {"protect", 0, 0}};
  for (auto& c : cases) {
    PsecNet t;
    t.secure(c.viol);
    t.inject(0, t.pc, "eth0", bcast(t.pc));
    t.inject(1000, t.pc, "eth0", withSrc(bcast(t.pc), kStranger));
    t.inject(2000, t.pc, "eth0", withSrc(bcast(t.pc), kStranger));
    t.run(3000);
    const std::string note = std::string("port security (") + c.viol +
                             "): indirizzo 02:00:5e:aa:bb:cc non ammesso sulla porta FastEthernet0/1, frame scartato";
    EXPECT_EQ(eventsAt(t.sw), (std::vector<Ev>{{150, "SW1", "fwd", kFlood},
                                               {1150, "SW1", "drop", note},
                                               {2150, "SW1", "drop", note}}))
        << c.viol;
    EXPECT_TRUE(adminUp(t.sw, "FastEthernet0/1")) << c.viol;
    EXPECT_EQ(t.sw.psecSt["FastEthernet0/1"].viol, c.count) << c.viol;
    // The last offending address is kept even under "protect", where the counter stays at 0.
    EXPECT_EQ(t.sw.psecSt["FastEthernet0/1"].last, kStranger) << c.viol;
    ASSERT_EQ(t.sw.gwLog.size(), c.notices) << c.viol;
    if (c.notices) {
      EXPECT_EQ(t.sw.gwLog[1].text,
                "Sicurezza delle porte: frame da 02:00:5e:aa:bb:cc scartato sulla porta FastEthernet0/1 (violazione n. "
                "2).");
    }
  }
}

TEST_F(Psec, StickyAddressesAreSavedWithTheConfiguration) {
  secure("shutdown", true);
  inject(0, pc, "eth0", bcast(pc));
  run(1000);
  auto& p = *sw.cfg.ifs["FastEthernet0/1"].psec;
  // A sticky address goes into the configuration instead of the learned list. It can therefore
  // pass through the JSON text and back, as the next lines check.
  EXPECT_EQ(p.macs, (std::vector<std::string>{mac(pc).str()}));
  EXPECT_TRUE(sw.psecSt["FastEthernet0/1"].dyn.empty());
  DeviceConfig back = fromJson<DeviceConfig>(writeValue(sw.cfg));
  EXPECT_EQ(back.ifs.find("FastEthernet0/1")->psec->macs, p.macs);
  // Unplugging forgets learned addresses, never sticky ones.
  removeLink(*linkOf(sw, "FastEthernet0/1"));
  EXPECT_EQ(sw.cfg.ifs["FastEthernet0/1"].psec->macs.size(), 1u);
}

TEST_F(Psec, LearnedAddressesGoWithTheCableAndTrunksAreNotChecked) {
  secure("shutdown");
  inject(0, pc, "eth0", bcast(pc));
  run(500);
  EXPECT_EQ(sw.psecSt["FastEthernet0/1"].dyn.size(), 1u);
  removeLink(*linkOf(sw, "FastEthernet0/1"));
  EXPECT_TRUE(sw.psecSt["FastEthernet0/1"].dyn.empty());

  wire(pc, "eth0", sw, "FastEthernet0/1");
  // Port security stays switched on here; the trunk mode alone exempts the port. The stranger's
  // frame at 2000 ms would otherwise be the second address and shut the port.
  sw.cfg.ifs["FastEthernet0/1"].mode = "trunk";
  cfgChanged(sw);
  inject(1000, pc, "eth0", bcast(pc));
  inject(2000, pc, "eth0", withSrc(bcast(pc), kStranger));
  run(3000);
  EXPECT_EQ(eventsAt(sw), (std::vector<Ev>{{150, "SW1", "fwd", kFlood}, {1150, "SW1", "fwd", kFlood},
                                           {2150, "SW1", "fwd", kFlood}}));
}

TEST_F(Psec, SwitchingItOffReenablesThePort) {
  secure("shutdown");
  inject(0, pc, "eth0", bcast(pc));
  inject(1000, pc, "eth0", withSrc(bcast(pc), kStranger));
  run(2000);
  ASSERT_FALSE(adminUp(sw, "FastEthernet0/1"));
  // The settings object stays and only its switch is turned off. cfgChanged then lifts the
  // err-disabled state without a call to psecReset.
  sw.cfg.ifs["FastEthernet0/1"].psec->on = false;
  cfgChanged(sw);
  EXPECT_TRUE(adminUp(sw, "FastEthernet0/1"));
  // No information is given for a port whose security is off, although its settings are still
  // stored.
  EXPECT_FALSE(psecInfo(sw, "FastEthernet0/1"));
  EXPECT_EQ(labelOf(PSECV, "protect"), "scarta in silenzio (protect)");
}

}  // namespace
