// Cables, hubs and the embedded bridge, as timelines: at time t a frame goes
// in; these events and these transmissions follow.
#include "tests/engine/l2topo.hpp"

namespace {

using namespace l2test;

// Expected notes are compared in full with the event log, so a wording change in the engine has to
// be repeated here.
const std::string kFlood = "VLAN 1 → inoltro su tutte le porte (flood)";
const std::string kHub = "hub: ripetuto su tutte le altre porte, senza guardare gli indirizzi";
const std::string kDamaged = "frame rovinato da una collisione: la stazione lo scarta";
const std::string kCollision =
    "collisione su HUB1: due stazioni hanno trasmesso insieme sullo stesso mezzo. I due frame sono rovinati; "
    "ciascuna stazione attende un tempo casuale e ritrasmette (CSMA/CD)";

// Topo's constructor resets the global world and its options, so each test starts from an empty
// one at time 0. A test that creates a second Topo wipes that same world, and devices made before
// it must not be used afterwards.
struct Phys : ::testing::Test, Topo {};

// ---- hops and their records ----

TEST_F(Phys, CopperLandsAfter150AndFibreAfter90) {
  // One frame crosses copper, fibre and copper again. Arrival times add up hop by hop: 0 + 150 =
  // 150 at SW1, + 90 = 240 at SW2, + 150 = 390 at PC2. The switches forward at the instant of
  // arrival and add no delay.
  Device& pc1 = host("10.0.0.1");
  Device& sw1 = add("s-cisco");
  Device& sw2 = add("s-cisco");
  Device& pc2 = host("10.0.0.2");
  wire(pc1, "eth0", sw1, "FastEthernet0/1");
  wire(sw1, "GigabitEthernet0/1", sw2, "GigabitEthernet0/1", "fiber");
  wire(sw2, "FastEthernet0/1", pc2, "eth0");

  inject(0, pc1, "eth0", reply(pc1, pc2));
  // Stops in the middle of the first hop to see the frame while it travels; t1 is its landing
  // time. In this Topo, run() takes an absolute time.
  run(100);
  ASSERT_EQ(W.flights.size(), 1u);
  EXPECT_EQ(W.flights[0].from, pc1.id);
  EXPECT_EQ(W.flights[0].to, sw1.id);
  EXPECT_EQ(W.flights[0].t1, 150);
  run(1000);

  EXPECT_EQ(events(), (std::vector<Ev>{{150, "SW1", "fwd", kFlood}, {240, "SW2", "fwd", kFlood}, {390, "PC2", "rx", ""}}));
  EXPECT_EQ(txs(), (std::vector<Tx>{{0, "PC1", "eth0", "SW1"},
                                    {150, "SW1", "GigabitEthernet0/1", "SW2"},
                                    {240, "SW2", "FastEthernet0/1", "PC2"}}));
  ASSERT_EQ(W.cap.size(), 3u);
  EXPECT_EQ(W.cap[0].media, "wire");
  EXPECT_EQ(W.cap[1].media, "fiber");
  // A capture also names the receiving port, which the Tx comparison above leaves out.
  EXPECT_EQ(*W.cap[1].bp, "GigabitEthernet0/1");
  EXPECT_FALSE(W.cap[0].drop);
  EXPECT_EQ(W.events.back().fr.hops, 3);
  EXPECT_TRUE(W.flights.empty());
  // Counters: the sender's cable bytes, every device's port bytes.
  EXPECT_EQ(pc1.io.tx, 98);
  EXPECT_EQ(pc1.io.txw, 98);
  // The pair is bytes received, then bytes sent: the 98-byte frame enters on Fa0/1 and leaves on
  // Gi0/1.
  EXPECT_EQ(sw1.pio["FastEthernet0/1"], (std::pair<int64_t, int64_t>{98, 0}));
  EXPECT_EQ(sw1.pio["GigabitEthernet0/1"], (std::pair<int64_t, int64_t>{0, 98}));
  EXPECT_EQ(pc2.io.rx, 98);
  EXPECT_EQ(pc2.io.rxw, 98);
}

// Each case prepares one reason for refusal and returns the sender and its port. xmit must then
// return false before anything is recorded: no capture, flight, event or byte count.
TEST_F(Phys, RefusedTransmissionsLeaveNoTrace) {
  struct Case {
    const char* name;
    std::function<std::pair<Device*, std::string>(Topo&)> setUp;
  } cases[] = {
      {"no cable", [](Topo& t) { return std::pair{&t.host("10.0.0.1"), std::string("eth0")}; }},
      {"own port shut",
       [](Topo& t) {
         Device& pc = t.host("10.0.0.1");
         t.wire(pc, "eth0", t.add("s-cisco"), "FastEthernet0/1");
         // Written straight into the configuration without announcing it, so xmit has to read the
         // port state at the moment of sending.
         pc.cfg.ifs["eth0"].up = false;
         return std::pair{&pc, std::string("eth0")};
       }},
      {"peer port shut",
       [](Topo& t) {
         Device& pc = t.host("10.0.0.1");
         Device& sw = t.add("s-cisco");
         t.wire(pc, "eth0", sw, "FastEthernet0/1");
         sw.cfg.ifs["FastEthernet0/1"].up = false;
         return std::pair{&pc, std::string("eth0")};
       }},
      {"peer err-disabled",
       [](Topo& t) {
         Device& pc = t.host("10.0.0.1");
         Device& sw = t.add("s-cisco");
         t.wire(pc, "eth0", sw, "FastEthernet0/1");
         sw.errdis["FastEthernet0/1"] = true;
         return std::pair{&pc, std::string("eth0")};
       }},
      {"sender off",
       [](Topo& t) {
         Device& pc = t.host("10.0.0.1");
         t.wire(pc, "eth0", t.add("s-cisco"), "FastEthernet0/1");
         powerSet(pc, false);
         return std::pair{&pc, std::string("eth0")};
       }},
      {"receiver failed",
       [](Topo& t) {
         Device& pc = t.host("10.0.0.1");
         Device& sw = t.add("s-cisco");
         t.wire(pc, "eth0", sw, "FastEthernet0/1");
         powerSet(sw, false, true);
         return std::pair{&pc, std::string("eth0")};
       }},
      {"coaxial cable",
       [](Topo& t) {
         Device& enc = t.add("encoder");
         t.wire(t.add("cam-coax"), "video", enc, "video1");
         return std::pair{&enc, std::string("video1")};
       }},
      {"cable rule",
       [](Topo& t) {
         Device& pc = t.host("10.0.0.1");
         t.wire(pc, "eth0", t.host("10.0.0.2"), "eth0");
         // Two PCs on a straight cable break the wiring rule. The option is set here, inside the
         // case, because the Topo made for each case has just reset the options.
         W.opts.cable = true;
         return std::pair{&pc, std::string("eth0")};
       }},
  };
  for (auto& c : cases) {
    // A fresh world per case keeps shut ports, powered-off devices and options from leaking into
    // the next one.
    Topo t;
    auto [d, port] = c.setUp(t);
    // Whatever the set-up itself logged must not count against the transmission.
    W.events.clear();
    // The frame's contents don't matter here, since it must be refused before it leaves.
    EXPECT_FALSE(xmit(*d, port, reply(*d, *d, BCAST))) << c.name;
    EXPECT_TRUE(W.cap.empty()) << c.name;
    EXPECT_TRUE(W.flights.empty()) << c.name;
    EXPECT_TRUE(W.events.empty()) << c.name;
    EXPECT_EQ(d->io.tx, 0) << c.name;
  }
}

TEST_F(Phys, NoMoreThan500FlightsAtOnce) {
  Device& pc1 = host("10.0.0.1");
  Device& pc2 = host("10.0.0.2");
  wire(pc1, "eth0", pc2, "eth0");
  // The clock stands still during the loop, so nothing lands and the flights pile up. The 501st
  // send sees 500 travelling and still goes; the 502nd sees 501 and is refused.
  int sent = 0;
  for (int i = 0; i < 600; ++i) sent += xmit(pc1, "eth0", reply(pc1, pc2));
  EXPECT_EQ(sent, 501);  // refused only while more than 500 travel
  EXPECT_EQ(W.flights.size(), 501u);
  EXPECT_EQ(W.cap.size(), 501u);
}

// The change happens at 75 ms, halfway through a 150 ms hop. The frame is already captured as
// sent, so that one record stays, without a drop reason, while the arrival is silently cancelled.
TEST_F(Phys, FramesWhosePathGoesVanishWithoutALogLine) {
  struct Case {
    const char* name;
    std::function<void(Device& a, Device& b, Link& l)> midway;
  } cases[] = {
      {"cable removed", [](Device&, Device&, Link& l) { removeLink(l); }},
      {"receiver off", [](Device&, Device& b, Link&) { powerSet(b, false); }},
      {"sender off", [](Device& a, Device&, Link&) { powerSet(a, false); }},
      {"sender port shut",
       [](Device& a, Device&, Link&) {
         a.cfg.ifs["eth0"].up = false;
         cfgChanged(a);
       }},
      {"receiver removed", [](Device&, Device& b, Link&) { removeDevice(b); }},
      {"cable rule now enforced", [](Device&, Device&, Link&) { W.opts.cable = true; }},
  };
  for (auto& c : cases) {
    Topo t;
    Device& a = t.host("10.0.0.1");
    Device& b = t.host("10.0.0.2");
    Link& l = t.wire(a, "eth0", b, "eth0");
    t.inject(0, a, "eth0", reply(a, b));
    // The lambda borrows c, a, b and l by reference, which works because t.run() below fires it
    // within the same pass of the loop.
    t.at(75, [&] { c.midway(a, b, l); });
    t.run(1000);
    EXPECT_TRUE(W.events.empty()) << c.name;
    EXPECT_TRUE(W.flights.empty()) << c.name;
    EXPECT_EQ(W.cap.size(), 1u) << c.name;
    EXPECT_FALSE(W.cap[0].drop) << c.name;
  }
}

// ---- loss ----

TEST_F(Phys, ForcedLossOfAHundredPercentDropsAtTheReceiver) {
  Device& a = host("10.0.0.1");
  Device& b = host("10.0.0.2");
  Link& l = wire(a, "eth0", b, "eth0");
  // lossU is the forced percentage. It takes effect only while the loss option is on, so both are
  // set.
  l.lossU = 100;
  W.opts.loss = true;
  inject(0, a, "eth0", reply(a, b));
  run(1000);
  const std::string note = "perso lungo il collegamento, prima di arrivare (perdita simulata: 100 %, valore forzato)";
  // The loss is reported at the receiver and at the arrival time, 150, not when the frame leaves.
  EXPECT_EQ(events(), (std::vector<Ev>{{150, "PC2", "drop", note}}));
  EXPECT_EQ(W.lost, 1);
  ASSERT_EQ(W.cap.size(), 1u);
  // The capture record is completed afterwards with the same note as the event.
  EXPECT_EQ(W.cap[0].drop, note);

  // The same cable with the option off, or forced to 0 %, loses nothing.
  W.opts.loss = false;
  inject(1000, a, "eth0", reply(a, b));
  run(1200);
  W.opts.loss = true;
  l.lossU = 0;
  inject(1200, a, "eth0", reply(a, b));
  run(2000);
  // events(1000) takes lines strictly later than 1000, which leaves out the drop at 150. Both
  // frames arrive one hop after being sent: 1000 + 150 and 1200 + 150.
  EXPECT_EQ(events(1000), (std::vector<Ev>{{1150, "PC2", "rx", ""}, {1350, "PC2", "rx", ""}}));
  EXPECT_EQ(W.lost, 1);
}

// An estimate doesn't exist until linkLoss() is first asked for it. It is then drawn once, kept in
// lossE and written with the link, so a cable shows the same figure each time. Fibre's range is a
// tenth of copper's.
TEST_F(Phys, LossEstimatesAreDrawnOnceInTheirRangeAndSaved) {
  Device& a = add("s-cisco");
  Device& b = add("s-cisco");
  Link& cu = wire(a, "FastEthernet0/1", b, "FastEthernet0/1");
  Link& fo = wire(a, "GigabitEthernet0/1", b, "GigabitEthernet0/1", "fiber");
  struct Case {
    Link* l;
    double lo, hi;
  } cases[] = {{&cu, 0.01, 0.10}, {&fo, 0.001, 0.010}};
  for (auto& c : cases) {
    EXPECT_FALSE(c.l->lossE);
    double v = linkLoss(*c.l);
    EXPECT_GE(v, c.lo);
    EXPECT_LE(v, c.hi);
    // A value with three decimals times 1000 is a whole number, so rounding must not change it.
    EXPECT_DOUBLE_EQ(v * 1000, std::round(v * 1000));  // three decimals
    EXPECT_EQ(linkLoss(*c.l), v);
    EXPECT_EQ(writeValue(*c.l)["lossE"], v);
  }
  Device& cam = add("cam-coax");
  Device& enc = add("encoder");
  Link& coax = wire(cam, "video", enc, "video1");
  // Coaxial cable loses nothing and doesn't get an estimate stored either.
  EXPECT_EQ(linkLoss(coax), 0);
  EXPECT_FALSE(coax.lossE);

  cu.lossE = 0.05;
  EXPECT_EQ(lossNote(cu), "perso lungo il collegamento, prima di arrivare (perdita simulata: 0,05 %, stima)");
  // A forced value wins over the estimate, which stays in place. Notes use a decimal comma.
  cu.lossU = 20;
  EXPECT_EQ(lossNote(cu), "perso lungo il collegamento, prima di arrivare (perdita simulata: 20 %, valore forzato)");
  // At 0 and 100 the result doesn't depend on the random draw, so one call each is enough.
  EXPECT_FALSE(lossHit(0));
  EXPECT_TRUE(lossHit(100));
}

// ---- satellites ----

struct Sat : Phys {
  // A terminal and a ground station joined through one satellite. Members are initialised in the
  // order they are declared, so the devices must stay above the links that use them.
  Device& term = add("sat-term");
  Device& sat = add("sat");
  Device& gs = add("sat-gs");
  Link& up = wire(term, "wan", sat, "utente1");
  Link& down = wire(gs, "ant1", sat, "terra");
  // mac() looks at eth0 by default, while the terminal is cabled on "wan", so the source address
  // is set by hand. The broadcast destination makes both the satellite and the ground station
  // flood it.
  Frame frame() { return withSrc(reply(term, gs, BCAST), "02:00:5e:aa:00:01"); }
};

// The travel time shown is max(150, 120 + 0.19 x rtt), and the packet carries the remainder so
// that its measured delay stays true to the orbit. One hop is a quarter of the round trip, and the
// numbers here fit rtt / 4 - hop / 100: for 600 that is 150 - 2.34 = 147.66, for 45 it is 11.25 -
// 1.5 = 9.75.
TEST_F(Sat, HopTimeAndExtraDelayFollowTheOrbit) {
  EXPECT_EQ(up.media, "sat");
  (*sat.cfg.block("sat"))["rtt"] = 600;
  inject(0, term, "wan", frame());
  run(1000);
  // 120 + 0.19 x 600 = 234 ms on the table; the rest of 150 ms per hop rides
  // in the packet.
  EXPECT_EQ(events(), (std::vector<Ev>{{234, "SAT1", "fwd", kFlood}, {468, "TERRA1", "fwd", kFlood}}));
  ASSERT_EQ(W.events.size(), 2u);
  EXPECT_NEAR(*W.events[0].fr.ip->lat, 147.66, 1e-9);
  // The delay adds up along the path: twice 147.66 after two hops.
  EXPECT_NEAR(*W.events[1].fr.ip->lat, 295.32, 1e-9);
  ASSERT_EQ(W.cap.size(), 2u);
  EXPECT_EQ(W.cap[0].media, "sat");
  ASSERT_TRUE(W.cap[0].sat);
  EXPECT_EQ(W.cap[0].sat->orbit, "LEO");
  EXPECT_EQ(W.cap[0].sat->ms, 150);
  EXPECT_EQ(W.cap[0].sat->rtt, 600);

  // The default orbit: at least 150 ms on the table, one decimal in the record.
  auto h = satHop(up);
  ASSERT_TRUE(h);
  (*sat.cfg.block("sat"))["rtt"] = 45;
  // 120 + 0.19 x 45 = 128.55 would be under the minimum, so the hop takes 150.
  h = satHop(up);
  EXPECT_EQ(h->hop, 150);
  EXPECT_EQ(h->lat, 9.75);
  (*sat.cfg.block("sat"))["rtt"] = 1;  // below the floor of 5 ms
  EXPECT_EQ(satHop(up)->rtt, 5);
  (*sat.cfg.block("sat"))["rtt"] = 45;
  inject(1000, term, "wan", frame());
  run(1100);
  // A quarter of 45 is 11.25, recorded as 11.3.
  EXPECT_EQ(W.cap.back().sat->ms, 11.3);
}

TEST_F(Sat, LossComesFromTheSkyEvenWithTheOptionOff) {
  // Sky and band set the percentage. The forced value is added on top only with the option on:
  // rain in Ku gives 8, and 8 + 1.5 = 9.5 with it, but 8 again when the option is off.
  struct Case {
    const char* sky;
    const char* band;
    bool loss;
    std::optional<double> forced;
    double pct;
  } cases[] = {
      {"sereno", "Ka", false, {}, 0},   {"ostacoli", "Ku", false, {}, 12}, {"pioggia", "Ka", false, {}, 20},
      {"pioggia", "Ku", false, {}, 8},  {"pioggia", "C", false, {}, 0.5},  {"pioggia", "Ku", true, 1.5, 9.5},
      {"pioggia", "Ku", false, 1.5, 8},
  };
  for (auto& c : cases) {
    *term.cfg.block("sky") = c.sky;
    (*sat.cfg.block("sat"))["band"] = c.band;
    W.opts.loss = c.loss;
    up.lossU = c.forced;
    EXPECT_EQ(satLossPct(up, *satHop(up)), c.pct) << c.sky << " " << c.band;
  }
  W.opts.loss = false;
  up.lossU.reset();
  *term.cfg.block("sky") = "pioggia";
  (*sat.cfg.block("sat"))["band"] = "Ka";
  // Sixty frames at 20 % make both no loss and total loss practically impossible (0.8 to the 60th
  // is about 0.0000015), so the bounds below hold without fixing the random draws.
  for (int i = 0; i < 60; ++i) inject(i * 300.0, term, "wan", frame());
  run(60 * 300 + 1000);
  const std::string note = "perso sul collegamento satellitare (pioggia forte, banda Ka: perdita simulata 20 %)";
  int lost = 0;
  for (auto& e : eventsAt(sat)) lost += e.status == "drop" && e.note == note;
  EXPECT_GT(lost, 0);
  EXPECT_LT(lost, 60);
  // The total matches the satellite's own drops, so the second leg, from the satellite to the
  // ground station, has lost nothing.
  EXPECT_EQ(W.lost, lost);
  // The ground station has no sky of its own.
  SatHopInfo info = *satHop(down);
  // A copy of the hop's data with only the band changed. It still reads as clear sky although the
  // terminal is in the rain.
  info.band = "C";
  EXPECT_EQ(satLossNote(info, 0.5), "perso sul collegamento satellitare (cielo libero, banda C: perdita simulata 0,5 %)");
}

// ---- laying cables ----

TEST_F(Phys, SocketAndSatelliteRulesWhenLayingACable) {
  // The last two lists of a ModelRecord are the fibre-only ports and the combo ports. With both
  // empty, the model has copper sockets only.
  static const ModelRecord allCopper{"Modello X", {"1", "2"}, {}, "", "", {}, {}, {}, {}};
  static const ModelRecord withSfp{"Modello Y", {"1", "sfp1", "sfp2"}, {}, "", "", {}, {}, {"sfp1", "sfp2"}, {}};
  // Hostnames are numbered in the order of creation, and the expected messages contain them: m1
  // becomes SW3 and m2 SW4. Adding another switch further up would change those texts.
  Device& pc = host("10.0.0.1");
  Device& sw1 = add("s-cisco");
  Device& sw2 = add("s-cisco");
  Device& hub = add("h-hp");
  Device& ont = add("ont");
  Device& nvr = add("nvr");
  Device& m1 = add("s-cisco", &allCopper);
  Device& m2 = add("s-cisco", &withSfp);
  Device& sat1 = add("sat");
  Device& sat2 = add("sat");
  Device& gs = add("sat-gs");
  Device& term = add("sat-term");
  Device& phone = add("sat-phone");
  // No reason means the cable is allowed. Allowed rows are then really laid and stay in place, so
  // the order matters: their ports are not used again further down.
  struct Case {
    Device *a;
    const char* pa;
    Device* b;
    const char* pb;
    const char* media;
    std::optional<std::string> why;
  } cases[] = {
      {&pc, "eth0", &sw1, "FastEthernet0/1", "fiber",
       "PC1 non ha porte per la fibra ottica, ma solo una presa RJ45 in rame. La fibra si collega alle porte SFP o "
       "combo di switch, router e firewall"},
      {&nvr, "lan", &sw1, "GigabitEthernet0/1", "fiber",
       "NVR1 non ha porte per la fibra ottica, ma solo prese RJ45 in rame. La fibra si collega alle porte SFP o combo "
       "di switch, router e firewall"},
      {&sw1, "FastEthernet0/1", &sw2, "GigabitEthernet0/1", "fiber",
       "SW1 Fa0/1 è una presa RJ45 in rame. Su SW1 la fibra ottica entra solo in Gi0/1–2"},
      {&sw2, "GigabitEthernet0/1", &hub, "1", "fiber", "HUB1 1 è una presa RJ45 in rame"},
      {&m1, "1", &sw2, "GigabitEthernet0/1", "fiber", "SW3 (Modello X) 1 è una presa RJ45 in rame"},
      {&sw1, "FastEthernet0/2", &m2, "sfp1", "",
       "SW4 sfp1 è un alloggiamento per moduli SFP: nel simulatore accetta solo la fibra ottica"},
      {&pc, "eth0", &ont, "pon", "", "la presa PON dell'ONT accetta solo la fibra ottica"},
      {&pc, "eth0", &ont, "pon", "cross", "la presa PON dell'ONT accetta solo la fibra ottica"},
      {&sw1, "GigabitEthernet0/1", &ont, "pon", "fiber", std::nullopt},
      {&sw1, "GigabitEthernet0/2", &m2, "sfp2", "fiber", std::nullopt},
      {&sat1, "terra", &sat2, "utente1", "",
       "due satelliti non si collegano tra loro in questo simulatore: i collegamenti laser fra satelliti di una "
       "costellazione sono già compresi nel ritardo dell'orbita"},
      {&term, "wan", &gs, "ant1", "", "due antenne a terra non si parlano direttamente: in mezzo serve un satellite"},
      {&gs, "ant1", &sat1, "utente1", "",
       "la stazione di terra si collega alla porta «terra» di SAT1: le porte «utente» sono per i terminali"},
      {&sat1, "terra", &term, "wan", "",
       "i terminali si collegano a una porta «utente» di SAT1: la porta «terra» è per la stazione di terra"},
      {&phone, "eth0", &sat1, "terra", "",
       "i terminali si collegano a una porta «utente» di SAT1: la porta «terra» è per la stazione di terra"},
      {&term, "wan", &sat1, "utente1", "", std::nullopt},
      {&gs, "ant2", &sat1, "terra", "fiber", "questo collegamento non si fa in fibra"},
      {&gs, "ant2", &sat1, "terra", "", std::nullopt},
  };
  for (auto& c : cases) {
    EXPECT_EQ(connectWhy(*c.a, c.pa, *c.b, c.pb, c.media), c.why) << c.a->cfg.hostname << " " << c.pa;
    if (!c.why) {
      EXPECT_NE(connect(*c.a, c.pa, *c.b, c.pb, c.media), nullptr);
    }
  }
}

// The answers are 'c' for copper only, 'o' for fibre only and 'x' for a combo socket that takes
// either. A model's own lists decide when there is one, as the three s-cisco rows with a model
// show; an unknown type falls back to copper.
TEST(PhysText, SocketMedia) {
  static const ModelRecord model{"M", {"1", "2", "3"}, {}, "", "", {}, {}, {"2"}, {"3"}};
  struct Case {
    const char* type;
    const ModelRecord* model;
    const char* port;
    const char* med;
  } cases[] = {
      {"astronave", nullptr, "eth0", "c"},
      {"ont", nullptr, "pon", "o"},
      {"ont", nullptr, "lan", "c"},
      {"sat-gs", nullptr, "rete", "x"},
      {"sat-gs", nullptr, "ant1", "c"},
      {"s-cisco", &model, "1", "c"},
      {"s-cisco", &model, "2", "o"},
      {"s-cisco", &model, "3", "x"},
      {"r-cisco", nullptr, "GigabitEthernet0/0", "x"},
      {"firewall", nullptr, "port3", "x"},
      {"pc", nullptr, "eth0", "c"},
      {"gw", nullptr, "lan1", "c"},
      {"h-hp", nullptr, "8", "c"},
      {"s-cisco", nullptr, "FastEthernet0/14", "c"},
      {"s-cisco", nullptr, "GigabitEthernet0/2", "x"},
      {"s-poe", nullptr, "uplink1", "x"},
      {"s-poe", nullptr, "8", "c"},
      {"s-juniper", nullptr, "ge-0/0/14", "x"},
      {"s-juniper", nullptr, "ge-0/0/13", "c"},
      {"s-zyxel", nullptr, "16", "x"},
  };
  for (auto& c : cases) EXPECT_EQ(medOf(c.type, c.model, c.port), c.med) << c.type << " " << c.port;
}

// Neighbouring ports with the same prefix and consecutive numbers are merged, and a gap starts a
// new group: 1, 2, 3, 5 gives "1–3, 5". Names without a number are never merged, so a repeated
// "lan" is listed twice.
TEST(PhysText, CompactPortLists) {
  struct Case {
    std::vector<std::string> ports;
    const char* text;
  } cases[] = {
      {{"GigabitEthernet0/1", "GigabitEthernet0/2"}, "Gi0/1–2"},
      {{"FastEthernet0/1", "FastEthernet0/2", "FastEthernet0/3", "GigabitEthernet0/1"}, "Fa0/1–3, Gi0/1"},
      {{"wan", "lan1", "lan2", "lan4"}, "wan, lan1–2, lan4"},
      {{"1", "2", "3", "5"}, "1–3, 5"},
      {{"ge-0/0/14", "ge-0/0/15"}, "ge-0/0/14–15"},
      {{"eth0"}, "eth0"},
      {{"lan", "lan"}, "lan, lan"},
      {{}, ""},
  };
  for (auto& c : cases) EXPECT_EQ(portSpan(c.ports), c.text);
}

// Fibre-only ports come first, then combo ports. When one kind covers the whole device a short
// sentence replaces the list, except for a device with a single port, which is still named. An
// empty text means there is no line to show; that includes the ONT, despite its fibre-only socket.
TEST(PhysText, FibreLineOfThePanel) {
  static const ModelRecord mixed{"M", {"1", "sfp1", "sfp2"}, {}, "", "", {}, {}, {"sfp1", "sfp2"}, {"1"}};
  static const ModelRecord allSfp{"M", {"sfp1", "sfp2"}, {}, "", "", {}, {}, {"sfp1", "sfp2"}, {}};
  static const ModelRecord oneCombo{"M", {"p1"}, {}, "", "", {}, {}, {}, {"p1"}};
  struct Case {
    const char* type;
    const ModelRecord* model;
    const char* text;
  } cases[] = {
      {"r-cisco", nullptr, "Fibra ottica: tutte le porte sono combo, rame oppure fibra"},
      {"s-cisco", nullptr, "Fibra ottica: Gi0/1–2 (combo, rame oppure fibra)"},
      {"s-cisco", &mixed, "Fibra ottica: sfp1–2 (SFP, solo fibra) · 1 (combo, rame oppure fibra)"},
      {"s-cisco", &allSfp, "Fibra ottica: tutte le porte sono alloggiamenti per moduli ottici, solo fibra"},
      {"s-cisco", &oneCombo, "Fibra ottica: p1 (combo, rame oppure fibra)"},
      {"ont", nullptr, ""},
      {"pc", nullptr, ""},
  };
  for (auto& c : cases) {
    // A model's port list replaces the one of its type, which decides whether "all ports" applies.
    const auto& ports = c.model ? c.model->ports : typeOf(c.type)->ports;
    EXPECT_EQ(fibText(c.type, c.model, ports), c.text) << c.type;
  }
}

// Ports are wired as 'i' (stations and routers) or 'x' (switches and hubs). Two of the same kind
// need a crossover cable, two different kinds a straight one. Ports without a kind give no value.
TEST_F(Phys, WiringTypesAndTheStraightOrCrossoverRule) {
  struct Row {
    const char* type;
    const char* port;
    std::optional<char> mdi;
  } rows[] = {
      {"pc", "eth0", 'i'},       {"r-cisco", "GigabitEthernet0/0", 'i'}, {"firewall", "port1", 'i'},
      {"ap", "eth0", 'i'},       {"s-cisco", "FastEthernet0/1", 'x'},     {"h-hp", "1", 'x'},
      {"bridge", "1", 'x'},      {"gw", "lan1", 'x'},                      {"gw", "wan", 'i'},
      {"nvr", "poe1", 'x'},      {"modem", "lan", std::nullopt},           {"poe-inj", "poe", std::nullopt},
      {"sat", "utente1", std::nullopt},
  };
  for (auto& r : rows) EXPECT_EQ(mdiOf(add(r.type), r.port), r.mdi) << r.type << " " << r.port;

  // This resets the world, so the devices of the table above are gone and the names start again
  // from PC1 and SW1, as the messages below expect.
  Topo t;
  Device& pc1 = t.host("10.0.0.1");
  Device& pc2 = t.host("10.0.0.2");
  Device& sw = t.add("s-cisco");
  // Both cables are wrong on purpose: a straight one between two PCs and a crossover between a
  // switch and a PC.
  Link& straight = t.wire(pc1, "eth0", pc2, "eth0");
  Link& cross = t.wire(sw, "FastEthernet0/1", t.host("10.0.0.3"), "eth0", "cross");
  EXPECT_TRUE(physUp(pc1, "eth0"));  // the option off: every copper cable works
  W.opts.cable = true;
  EXPECT_EQ(cableWhy(straight),
            "tra PC1 e PC2 serve un cavo incrociato (cross): le due porte sono dello stesso tipo");
  EXPECT_EQ(cableWhy(cross), "tra SW1 e PC3 serve un cavo dritto: le due porte sono di tipo diverso");
  // A wrong cable takes the port down at both ends, not just at the one that sends.
  EXPECT_FALSE(physUp(pc1, "eth0"));
  EXPECT_FALSE(physUp(pc2, "eth0"));
  // Changing the cable in place is enough; the link needn't be laid again.
  straight.cross = true;
  EXPECT_EQ(cableWhy(straight), std::nullopt);
  EXPECT_TRUE(physUp(pc2, "eth0"));
  W.opts.cable = false;
  EXPECT_EQ(cableWhy(cross), std::nullopt);
}

// ---- hubs ----

struct Hub : Phys {
  // Three stations on ports 1 to 3 of one hub. A frame takes 150 ms to reach the hub and another
  // 150 to the far stations.
  Device& hub = add("h-netgear");
  Device& pc1 = host("10.0.0.1");
  Device& pc2 = host("10.0.0.2");
  Device& pc3 = host("10.0.0.3");
  Hub() {
    wire(pc1, "eth0", hub, "1");
    wire(pc2, "eth0", hub, "2");
    wire(pc3, "eth0", hub, "3");
  }
};

TEST_F(Hub, RepeatsOnEveryOtherPort) {
  inject(0, pc1, "eth0", reply(pc1, pc3));
  run(1000);
  // PC2 receives a copy too, but the frame isn't addressed to it and it logs nothing.
  EXPECT_EQ(events(), (std::vector<Ev>{{150, "HUB1", "fwd", kHub}, {300, "PC3", "rx", ""}}));
  EXPECT_EQ(txsFrom(hub), (std::vector<Tx>{{150, "HUB1", "2", "PC2"}, {150, "HUB1", "3", "PC3"}}));
}

// Both frames reach the hub at 150. The first has already been repeated when the second arrives,
// so its copies are spoiled on the way and land damaged at PC2 and PC3 at 300. The second is not
// repeated at all, which is why PC1 logs nothing.
TEST_F(Hub, TwoStationsTogetherCollideAndBothRetry) {
  inject(0, pc1, "eth0", reply(pc1, pc3));
  inject(0, pc2, "eth0", reply(pc2, pc3));
  run(300);
  EXPECT_EQ(events(), (std::vector<Ev>{{150, "HUB1", "fwd", kHub},
                                       {150, "HUB1", "drop", kCollision},
                                       {300, "PC2", "drop", kDamaged},
                                       {300, "PC3", "drop", kDamaged}}));
  EXPECT_EQ(W.coll, 1);
  EXPECT_EQ(hub.cd->n, 1);
  EXPECT_EQ(pc1.collN, 1);
  EXPECT_EQ(pc2.collN, 1);
  // Long enough for further rounds: if both stations draw the same k they collide again, so the
  // total number of transmissions isn't fixed.
  run(20000);
  // Each sender tried again 150 + k x 60 ms after the collision, k 0 or 1.
  for (Device* d : {&pc1, &pc2}) {
    auto sent = txsFrom(*d);
    ASSERT_GE(sent.size(), 2u);
    // Only the first retry has a known range. Later ones depend on whether the stations collided
    // again.
    EXPECT_TRUE(sent[1].t == 300 || sent[1].t == 360) << sent[1];
  }
  for (auto& c : W.cap)
    if (c.a == pc1.id && c.t > 0) {
      // Whatever PC1 sends after time 0 is a retry and must carry its attempt count, since that
      // count sets the next waiting range and the moment to give up.
      EXPECT_GE(c.fr->catt, 1);
    }
  // In the end both frames reach PC3, intact.
  int got = 0;
  for (auto& e : eventsAt(pc3)) got += e.status == "rx";
  EXPECT_EQ(got, 2);
}

TEST_F(Hub, ALateStationHearsTheMediumAndWaits) {
  inject(0, pc1, "eth0", reply(pc1, pc3));
  inject(40, pc2, "eth0", reply(pc2, pc3));
  run(2000);
  // PC2's frame arrives at 190, the medium is busy until 300: it goes at 301.
  EXPECT_EQ(eventsAt(hub), (std::vector<Ev>{{150, "HUB1", "fwd", kHub}, {301, "HUB1", "fwd", kHub}}));
  EXPECT_EQ(W.coll, 0);
  // Looking only after 300 isolates the delayed frame. It leaves on ports 1 and 3, not on port 2,
  // where it came in.
  EXPECT_EQ(txsFrom(hub, 300), (std::vector<Tx>{{301, "HUB1", "1", "PC1"}, {301, "HUB1", "3", "PC3"}}));
}

// The same two simultaneous frames as in the collision test. With the option off the hub repeats
// both at 150 and PC3 receives both intact at 300.
TEST_F(Hub, WithCollisionsOffEverythingIsRepeated) {
  W.opts.coll = false;
  inject(0, pc1, "eth0", reply(pc1, pc3));
  inject(0, pc2, "eth0", reply(pc2, pc3));
  run(1000);
  EXPECT_EQ(eventsAt(hub), (std::vector<Ev>{{150, "HUB1", "fwd", kHub}, {150, "HUB1", "fwd", kHub}}));
  EXPECT_EQ(eventsAt(pc3), (std::vector<Ev>{{300, "PC3", "rx", ""}, {300, "PC3", "rx", ""}}));
  EXPECT_EQ(W.coll, 0);
}

TEST_F(Hub, TheSixteenthAttemptIsAbandoned) {
  Frame last = reply(pc1, pc3);
  // The collision at 150 then makes this the sixteenth failed attempt, and PC1 gives up at once
  // instead of waiting again.
  last.catt = 15;  // fifteen retries already made
  inject(0, pc1, "eth0", last);
  inject(0, pc2, "eth0", reply(pc2, pc3));
  run(150);
  EXPECT_EQ(eventsAt(pc1), (std::vector<Ev>{{150, "PC1", "drop",
                                             "troppe collisioni di seguito (16 tentativi): il frame viene abbandonato"}}));
  run(20000);
  EXPECT_EQ(txsFrom(pc1).size(), 1u);  // never sent again
  EXPECT_GE(txsFrom(pc2).size(), 2u);  // PC2 retried
  int got = 0;
  for (auto& e : eventsAt(pc3)) got += e.status == "rx";
  // With PC1 out of the way PC2's retry has the medium to itself, so exactly one frame arrives.
  EXPECT_EQ(got, 1);
}

// The wait is HOP plus k slots of 60 ms, with k from 0 to 2^min(n, 10) - 1. For n = 1 the longest
// wait is HOP + 60, for n = 3 it is HOP + 420, and from n = 10 onwards it stays at HOP + 61380.
TEST_F(Hub, BackOffWindowDoublesUpToTenAndStops) {
  for (int att = 0; att < 15; ++att) {
    int n = att + 1;
    double hi = HOP + ((1 << std::min(n, 10)) - 1) * 60.0;
    for (int trial = 0; trial < 20; ++trial) {
      // The sender's record is built by hand and passed straight to collRetry(), so each attempt
      // number can be tried without staging that many collisions.
      auto rec = std::make_shared<CollSender>();
      rec->dev = pc1.id;
      rec->port = "eth0";
      rec->fr = reply(pc1, pc3);
      rec->att = att;
      double t0 = W.t;
      // The capture number reached so far; later records have higher ones, which separates this
      // trial's retry from earlier ones.
      int64_t before = W.capn;
      collRetry(hub, rec);
      // Runs one millisecond past the longest wait allowed, so a retry that comes too late is
      // missing from the list and fails the size check.
      run(t0 + hi + 1);
      std::vector<const CaptureRecord*> again;
      for (auto& c : W.cap)
        if (c.no > before && c.a == pc1.id) again.push_back(&c);
      ASSERT_EQ(again.size(), 1u) << "attempt " << n;
      double wait = again[0]->t - t0;
      EXPECT_GE(wait, HOP);
      EXPECT_LE(wait, hi);
      // The random part must fall on a whole number of slots.
      EXPECT_EQ(std::fmod(wait - HOP, 60.0), 0);
      EXPECT_EQ(again[0]->fr->catt, n);
      run(W.t + 1000);  // let it land before the next trial
    }
  }
}

TEST_F(Hub, TooManyHopsAndDamagedFrames) {
  Frame looped = reply(pc1, pc3);
  // One over the limit. The same frame with 40 hops is still repeated just below, which fixes the
  // boundary.
  looped.hops = 41;
  receive(hub, "1", looped, &pc1);
  EXPECT_EQ(events(), (std::vector<Ev>{{0, "HUB1", "drop", "troppi salti: possibile loop"}}));
  W.events.clear();
  looped.hops = 40;
  receive(hub, "1", looped, &pc1);
  EXPECT_EQ(events(), (std::vector<Ev>{{0, "HUB1", "fwd", kHub}}));

  // A frame spoiled by a collision: a hub drops it silently, anyone else says so.
  W.events.clear();
  Frame bad = reply(pc1, pc3);
  // The damage mark sits in a shared token, so copies of the frame point to the same one.
  bad.ctok = std::make_shared<CollToken>(CollToken{true});
  receive(hub, "2", bad, &pc2);
  Device& sw = add("s-cisco");
  receive(sw, "FastEthernet0/1", bad, &pc2);
  EXPECT_EQ(events(), (std::vector<Ev>{{W.t, "SW1", "drop", kDamaged}}));
}

// ---- the embedded bridge ----

struct Bridge : Phys {
  // PC1 and PC3 share the bridge port lan1 through the hub, while PC2 has lan2 to itself. Two
  // stations behind one port are needed to check that the bridge doesn't send a frame back where
  // it came from.
  Device& gw = add("gw");
  Device& pc1 = host("192.168.1.10");
  Device& pc2 = host("192.168.1.20");
  Device& hub = add("h-netgear");
  Device& pc3 = host("192.168.1.30");
  Bridge() {
    wire(hub, "1", gw, "lan1");
    wire(pc1, "eth0", hub, "2");
    wire(pc3, "eth0", hub, "3");
    wire(pc2, "eth0", gw, "lan2");
  }
};

TEST_F(Bridge, PortsAndTheInternalInterface) {
  // "lan" is the bridge's internal interface and "wan" is routed, so neither appears among the
  // bridge ports.
  EXPECT_EQ(brPorts(gw), (std::vector<std::string>{"lan1", "lan2", "lan3", "lan4", "radio"}));
  Device& nvr = add("nvr");
  EXPECT_EQ(brPorts(nvr), nvr.ports);
  EXPECT_TRUE(physUp(gw, "lan"));  // a bridge port is up
  gw.cfg.ifs["lan2"].up = false;
  // "lan" stays up as long as one bridge port works, so each has to go: lan2 is shut, lan1 loses
  // its powered-off neighbour, lan3 and lan4 have no cable, and the radio is shut next.
  hub.cfg.power = false;
  gw.cfg.ifs["radio"].up = false;  // the WiFi is a bridge port too
  EXPECT_FALSE(physUp(gw, "lan"));
}

TEST_F(Bridge, LearnsFloodsAndDeliversToItself) {
  // The frame passes the hub at 150 and reaches the bridge at 300. lan3 and lan4 have no cable, so
  // lan2 is the one port left to send on.
  inject(0, pc1, "eth0", bcast(pc1));
  run(1000);
  // The broadcast goes out of the other cabled bridge port and up to "lan".
  EXPECT_EQ(txsFrom(gw), (std::vector<Tx>{{300, "GW1", "lan2", "PC2"}}));
  // The table maps a sender's address to the port it was last heard on.
  EXPECT_EQ(gw.bmac[mac(pc1)], "lan1");
  ASSERT_FALSE(eventsAt(gw).empty());
  EXPECT_EQ(eventsAt(gw)[0], (Ev{300, "GW1", "rx", ""}));
  // The frame is counted once, although it is both delivered inside and forwarded.
  EXPECT_EQ(gw.io.rx, 98);

  // PC2 answers PC1: known on lan1, so only lan1 carries it.
  inject(1000, pc2, "eth0", reply(pc2, pc1));
  run(2000);
  EXPECT_EQ(txsFrom(gw, 1000), (std::vector<Tx>{{1150, "GW1", "lan1", "HUB1"}}));

  // PC3 to PC1 reaches the bridge through the hub, on the port PC1 is known
  // on: dropped without a word.
  size_t evs = W.events.size();
  inject(2000, pc3, "eth0", reply(pc3, pc1));
  run(3000);
  EXPECT_TRUE(txsFrom(gw, 2000).empty());
  // Checks the events added since the count was taken, so the bridge's earlier lines don't
  // interfere.
  for (size_t i = evs; i < W.events.size(); ++i) EXPECT_NE(W.events[i].at, "GW1");

  // A topology change empties the table: the same frame floods again.
  topoChanged();
  inject(3000, pc2, "eth0", reply(pc2, pc1));
  run(4000);
  EXPECT_EQ(txsFrom(gw, 3000), (std::vector<Tx>{{3150, "GW1", "lan1", "HUB1"}}));
  // PC2 is in the table again because its new frame was learned after the table was emptied.
  EXPECT_TRUE(gw.bmac.count(mac(pc2)));
}

// No cable is plugged into "lan" itself. A frame sent there leaves directly from the cabled bridge
// ports, at time 0 and under the port's own name in the capture.
TEST_F(Bridge, TheInternalInterfaceSendsThroughTheBridge) {
  Frame f = reply(pc1, pc1, BCAST);
  f.src = mac(gw, "lan");
  EXPECT_TRUE(xmit(gw, "lan", f));
  EXPECT_EQ(txs(), (std::vector<Tx>{{0, "GW1", "lan1", "HUB1"}, {0, "GW1", "lan2", "PC2"}}));
  powerSet(gw, false);
  EXPECT_FALSE(xmit(gw, "lan", f));
}

// ---- sizes and interface state ----

TEST(PhysSize, NominalFrameSizes) {
  // Wraps a packet filled in by the caller in a frame, so each case states only what affects its
  // size.
  auto ip = [](std::function<void(IpPacket&)> fill) {
    Frame f;
    auto p = std::make_shared<IpPacket>();
    fill(*p);
    f.ip = p;
    return f;
  };
  auto icmp = std::make_shared<IpPacket>();
  icmp->proto = IpProto::icmp;
  auto udp = [](UdpPayload msg) {
    auto u = std::make_shared<Udp>();
    u->msg = std::move(msg);
    return u;
  };
  Frame arp;
  arp.type = FrameType::arp;
  Frame bpdu;
  bpdu.type = FrameType::stp;
  struct Case {
    const char* what;
    Frame fr;
    int size;
  } cases[] = {
      {"arp", arp, 64},
      {"bpdu", bpdu, 64},
      {"icmp", ip([](IpPacket& p) { p.proto = IpProto::icmp; }), 98},
      {"tcp", ip([](IpPacket& p) {
         p.proto = IpProto::tcp;
         auto t = std::make_shared<Tcp>();
         // The payload length counts: 100 bytes plus 66 give 166.
         t->len = 100;
         p.tcp = t;
       }),
       166},
      {"gre", ip([&](IpPacket& p) {
         p.proto = IpProto::gre;
         // A tunnelled packet is sized from what it carries: the inner ICMP frame's 98 plus 24
         // give 122.
         p.inner = icmp;
       }),
       122},
      {"dhcp", ip([&](IpPacket& p) {
         p.proto = IpProto::udp;
         p.udp = udp(DhcpMsg{});
       }),
       342},
      {"dns", ip([&](IpPacket& p) {
         p.proto = IpProto::udp;
         p.udp = udp(DnsMsg{});
       }),
       110},
      {"rip", ip([&](IpPacket& p) {
         p.proto = IpProto::udp;
         p.udp = udp(RipMsg{});
       }),
       110},
      {"ospf", ip([](IpPacket& p) { p.proto = IpProto::ospf; }), 110},
  };
  for (auto& c : cases) EXPECT_EQ(frameSize(c.fr), c.size) << c.what;
}

TEST_F(Phys, InterfaceStateForTheIpLayer) {
  Device& r = add("r-cisco");
  Device& sw = add("s-cisco");
  wire(r, "GigabitEthernet0/0", sw, "FastEthernet0/1");
  // The entries are created before references to them are taken, so no insertion happens while g0,
  // sub and tun are in use.
  for (const char* n : {"GigabitEthernet0/0.10", "GigabitEthernet0/0.20", "Tunnel0", "Tunnel1", "Tunnel2"})
    r.cfg.ifs[n];
  auto& g0 = r.cfg.ifs["GigabitEthernet0/0"];
  g0.up = true;
  g0.ip = ip2int("10.0.0.1");
  auto& sub = r.cfg.ifs["GigabitEthernet0/0.10"];
  sub.parent = "GigabitEthernet0/0";
  sub.vid = 10;
  // Has a parent but no VLAN number, so it must stay down even with the parent up.
  r.cfg.ifs["GigabitEthernet0/0.20"].parent = "GigabitEthernet0/0";
  auto& tun = r.cfg.ifs["Tunnel0"];
  tun.tun = TunCfg{};
  // The source is given as an address, the one set on GigabitEthernet0/0. That ties the tunnel to
  // the state of that port.
  tun.tun->src = ip2int("10.0.0.1");
  tun.tun->dst = ip2int("10.9.9.9");
  auto& tunNoDst = r.cfg.ifs["Tunnel1"];
  tunNoDst.tun = TunCfg{};
  // Names its source interface but has no destination, which is enough to keep it down.
  tunNoDst.tun->srcIf = "GigabitEthernet0/0";
  auto& shut = r.cfg.ifs["Tunnel2"];
  // Copies the whole working tunnel, so the shut flag is the single difference from Tunnel0.
  shut = tun;
  shut.up = false;
  struct Case {
    const char* ifn;
    bool up;
  } cases[] = {{"GigabitEthernet0/0", true},    {"GigabitEthernet0/1", false}, {"GigabitEthernet0/0.10", true},
               {"GigabitEthernet0/0.20", false}, {"Tunnel0", true},             {"Tunnel1", false},
               {"Tunnel2", false},               {"Loopback9", false}};
  for (auto& c : cases) EXPECT_EQ(ifUp(r, c.ifn), c.up) << c.ifn;
  // The tunnel needs its source interface up.
  g0.up = false;
  EXPECT_FALSE(ifUp(r, "Tunnel0"));
  // A subinterface follows its parent, though its own settings haven't changed.
  EXPECT_FALSE(ifUp(r, "GigabitEthernet0/0.10"));
  // The port is put back up first, so that the missing power alone explains the last result.
  g0.up = true;
  powerSet(r, false);
  EXPECT_FALSE(ifUp(r, "GigabitEthernet0/0"));
}

}  // namespace
