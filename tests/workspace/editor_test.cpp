// The editor's model: arranging without overlaps, groups, moving, aligning,
// duplicating, the cable tool's messages and the example network.
#include <gtest/gtest.h>

#include "api/api.hpp"
#include "cli/ios/ios.hpp"
#include "engine/radio.hpp"
#include "engine/world.hpp"
#include "workspace/editor.hpp"
#include "workspace/example.hpp"

using namespace velicora::engine;
using namespace velicora::workspace;
using velicora::api::call;

namespace {

// Tests the editor's functions on a world built by hand, and ends with a few operations through
// the api. The helpers place devices, text boxes and groups; a test then calls one editor function
// and checks positions, ids and the exact message the user reads. World and options are global, so
// SetUp restores both before each test. Device pointers stay usable while devices are added, but a
// reference to a note may not survive the next note, which is why box and group return ids and N
// looks them up again.
class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    resetWorld();
    W.opts = Options{};  // options outlive a reset
  }
  Device* at(const char* type, double x, double y) { return addDevice(type, x, y); }
  // Notes live in one list that grows: tests hold ids, not references.
  int box(double x, double y, double w, double h) {
    Json& n = noteAdd("box", x, y);
    noteSet(n, Json{{"w", w}, {"h", h}});
    return n["id"].get<int>();
  }
  int group(double x, double y, double w, double h) {
    // shapeAdd centres the shape on the point it is given; noteSet then fixes the exact corner and
    // size.
    Json& n = shapeAdd("rect", x + w / 2, y + h / 2);
    noteSet(n, Json{{"x", x}, {"y", y}, {"w", w}, {"h", h}});
    std::string why;
    EXPECT_TRUE(groupMake(n, why)) << why;
    return n["id"].get<int>();
  }
  static Json& N(int id) { return *noteById(id); }
};

// ---- arrangement ----

TEST_F(Editor, TidyNeedsTwoDevices) {
  // One device cannot overlap another, so even a table that is not empty gives the message that
  // there is nothing to arrange.
  at("pc", 0, 0);
  auto r = tidyDevs({});
  EXPECT_EQ(r.msg, "Sul tavolo non c'è niente da sistemare.");
  EXPECT_EQ(r.moved, 0);
}

// An icon counts as 56 wide and tidying leaves a gap of 8, so two devices at one point must end 64
// apart, half of it for each.
TEST_F(Editor, TidyPushesTwoDevicesAtOnePointApartBy32Each) {
  Device* a = at("pc", 100, 100);
  Device* b = at("pc", 100, 100);
  auto r = tidyDevs({});
  EXPECT_EQ(a->x, 68);  // the lower id goes left
  EXPECT_EQ(b->x, 132);
  EXPECT_EQ(a->y, 100);
  EXPECT_EQ(b->y, 100);
  EXPECT_EQ(r.moved, 2);
  EXPECT_EQ(r.msg, "Spostati 2 dispositivi: ora nessuno si sovrappone. Ctrl+Z li rimette dov'erano.");
}

TEST_F(Editor, TidyReportsStationsPushedOutOfRange) {
  Device* ap = at("ap", 0, 0);
  // An open network lets the laptop join by name alone, without a key.
  ap->cfg.wifi->sec = "open";
  at("pc", 190, 0);
  Device* lap = at("laptop", 190, 0);  // the higher id goes right, out of reach
  lap->cfg.ifs["wlan0"].ssid = ap->cfg.wifi->ssid;
  recalcRadio();
  // Makes sure the laptop is in range at 190, or losing the link at 222 would prove nothing.
  ASSERT_TRUE(assocOf(*lap, "wlan0"));
  auto r = tidyDevs({});
  EXPECT_EQ(lap->x, 222);
  // Tidying brings the radio state up to date itself; the test does not call recalcRadio again.
  EXPECT_FALSE(assocOf(*lap, "wlan0"));
  EXPECT_EQ(r.msg, "Spostati 2 dispositivi: ora nessuno si sovrappone. Ctrl+Z li rimette dov'erano. Attenzione: " +
                       lap->cfg.hostname + " è uscito dal raggio radio.");
  // The devices did move, yet the result is marked bad because a station lost its network.
  EXPECT_TRUE(r.bad);
}

TEST_F(Editor, TidyMovesAlongTheSideOfLeastOverlap) {
  // 5 apart horizontally, 45 vertically: vertical overlap 44 < horizontal 51.
  Device* a = at("pc", 100, 100);
  Device* b = at("pc", 105, 145);
  tidyDevs({});
  EXPECT_EQ(a->x, 100);
  EXPECT_EQ(b->x, 105);
  EXPECT_EQ(a->y, 74);  // (44 + 8) / 2 each, the upper one goes up
  EXPECT_EQ(b->y, 171);
}

// The map gives label widths by device id, and a device missing from it counts with its icon
// alone. That is why the first call, with an empty map, moves nothing.
TEST_F(Editor, TidyCountsWideLabels) {
  // Icons 60 apart do not touch, but 120-unit labels do.
  Device* a = at("pc", 100, 100);
  Device* b = at("pc", 160, 100);
  EXPECT_EQ(tidyDevs({}).moved, 0);
  auto r = tidyDevs({{a->id, 120}, {b->id, 120}});
  EXPECT_EQ(r.moved, 2);
  EXPECT_GE(b->x - a->x, 124);  // hw = 62 each
}

TEST_F(Editor, TidyWithNothingTouchingRestoresAndSaysSo) {
  Device* a = at("pc", 0, 0);
  at("pc", 300, 0);
  auto r = tidyDevs({});
  EXPECT_EQ(r.msg, "Nessun dispositivo si sovrappone a un altro: non c'è niente da spostare.");
  EXPECT_EQ(a->x, 0);
  // With no earlier positions recorded there is nothing to hand to tidyUndo.
  EXPECT_TRUE(r.before.empty());
}

TEST_F(Editor, TidyPushesADeviceOutOfATextBoxWithAGap) {
  // Tidying stops early with fewer than two devices, so this one is needed for the box to be
  // considered at all.
  at("pc", -500, -500);  // a second device, far away
  int b = box(0, 0, 230, 110);
  Device* d = at("pc", 20, 50);  // near the left side of the box
  tidyDevs({});
  // Cheapest exit is to the left: x + 28 = 0 - 8.
  EXPECT_EQ(d->x, -36);
  EXPECT_EQ(d->y, 50);
  EXPECT_EQ(N(b)["x"], 0);  // text boxes are obstacles, they do not move
}

// The device sits right on a shape and a label, so a single move here would mean that one of them
// had become an obstacle.
TEST_F(Editor, TidyIgnoresShapesAndLabels) {
  Device* a = at("pc", 0, 0);
  at("pc", 400, 0);
  shapeAdd("rect", 0, 0);
  noteAdd("label", 0, 0);
  EXPECT_EQ(tidyDevs({}).moved, 0);
  EXPECT_EQ(a->x, 0);
}

// tidyUndo compares the table with the positions recorded after tidying, and restores the earlier
// ones only when they agree. A device moved, added or removed in between makes it refuse and leave
// everything in place.
TEST_F(Editor, TidyUndoOnlyWhileNothingChanged) {
  Device* a = at("pc", 100, 100);
  Device* b = at("pc", 100, 100);
  auto r = tidyDevs({});
  bool ok = false;
  EXPECT_EQ(tidyUndo(r.before, r.after, ok), "Disposizione annullata: i dispositivi sono tornati dov'erano.");
  EXPECT_TRUE(ok);
  EXPECT_EQ(a->x, 100);
  EXPECT_EQ(b->x, 100);

  // The changes capture a and b by reference, because each round resets the world and assigns new
  // devices to them.
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"moved", [&] { a->x += 5; }},
      {"added", [&] { at("pc", 900, 900); }},
      {"removed", [&] { removeDevice(*b); }},
  };
  for (auto& c : cases) {
    resetWorld();
    a = at("pc", 100, 100);
    b = at("pc", 100, 100);
    auto again = tidyDevs({});
    c.change();
    // Read after the change, so the check below shows that a refused undo moves nothing, not even
    // the device shifted by hand.
    double ax = a->x;
    EXPECT_EQ(tidyUndo(again.before, again.after, ok),
              "Non posso annullare la disposizione: dopo hai cambiato lo schema.")
        << c.what;
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(a->x, ax) << c.what;
  }
}

// ---- groups ----

TEST_F(Editor, GroupMembership) {
  Device* in = at("pc", 50, 50);
  Device* out = at("pc", 250, 50);
  Device* edge = at("pc", 200, 100);  // on the border counts as inside
  int g = group(0, 0, 200, 200);
  int labIn = noteAdd("label", 190, 190)["id"].get<int>();  // anchor inside, text may overflow
  noteAdd("label", 210, 100);
  int boxIn = box(10, 120, 100, 60);
  box(150, 150, 100, 100);  // sticks out
  Json& rot = shapeAdd("rect", 100, 60);  // 240 × 150 turned 90°: 150 wide, fits
  noteSet(rot, Json{{"w", 180}, {"h", 60}, {"rot", 90}});
  // Puts the centre at (100, 100). Turned by 90 degrees the shape covers x from 70 to 130 and y
  // from 10 to 190, inside the group.
  noteSet(rot, Json{{"x", 10}, {"y", 70}});
  int rotId = rot["id"].get<int>();
  auto it = groupItems(N(g));
  EXPECT_EQ(it.devs, (std::vector<int>{in->id, edge->id}));
  EXPECT_EQ(it.notes, (std::vector<int>{labIn, boxIn, rotId}));
  (void)out;
}

// Dragging the outer group takes the inner one and the content of both. The first device lies in
// both frames and must still be listed once, or it would be moved twice.
TEST_F(Editor, NestedGroupsCarryTheirContentWhenDragged) {
  int outer = group(0, 0, 400, 400);
  int inner = group(20, 20, 150, 150);
  Device* a = at("pc", 50, 50);
  Device* b = at("pc", 300, 300);
  Device* far = at("pc", 900, 900);
  auto all = dragSet({}, {outer}, false);
  EXPECT_EQ(all.devs, (std::vector<int>{a->id, b->id}));
  EXPECT_EQ(all.notes, (std::vector<int>{outer, inner}));
  auto justInner = dragSet({}, {inner}, false);
  EXPECT_EQ(justInner.devs, (std::vector<int>{a->id}));
  // Alt moves the frame alone.
  auto alone = dragSet({far->id}, {outer}, true);
  EXPECT_EQ(alone.devs, (std::vector<int>{far->id}));
  EXPECT_EQ(alone.notes, (std::vector<int>{outer}));
}

// The zone leaves 68 on the left and right of the outermost devices, 86 above and 78 below. From
// (100, 100) to (300, 200) that gives x = 100 - 68 = 32 and w = 200 + 136 = 336.
TEST_F(Editor, GroupFromSelection) {
  Device* a = at("pc", 100, 100);
  Device* b = at("pc", 300, 200);
  // Not selected, but inside the resulting zone, so the message has to name it: it will move with
  // the group.
  at("pc", 200, 150);  // happens to lie inside
  std::string why;
  EXPECT_FALSE(groupSel({a->id}, why));
  EXPECT_EQ(why, "Per fare un gruppo seleziona almeno due dispositivi.");
  auto d = groupSel({a->id, b->id}, why);
  ASSERT_TRUE(d);
  Json* g = noteById(d->id);
  ASSERT_TRUE(g);
  EXPECT_TRUE(isGroup(*g));
  EXPECT_EQ((*g)["x"], 32);
  EXPECT_EQ((*g)["y"], 14);
  EXPECT_EQ((*g)["w"], 336);
  EXPECT_EQ((*g)["h"], 264);
  EXPECT_EQ(d->msg,
            "Gruppo «Gruppo 1» creato con 2 dispositivi: trascina la zona, o il suo nome, per spostarli insieme. "
            "Nella zona c'è anche PC3.");
  // The same devices can be grouped again; the new group takes the next free number.
  auto second = groupSel({a->id, b->id}, why);
  EXPECT_EQ((*noteById(second->id))["text"], "Gruppo 2");
}

// A triangle is refused, and so is a rectangle turned by 15 degrees. The square is placed at
// (1000, 1000), away from any device, to get the message without a count.
TEST_F(Editor, ShapeBecomesGroup) {
  std::string why;
  EXPECT_FALSE(groupMake(shapeAdd("triangle", 0, 0), why));
  Json& rot = shapeAdd("rect", 0, 0);
  noteSet(rot, Json{{"rot", 15}});
  EXPECT_FALSE(groupMake(rot, why));

  EXPECT_EQ(groupMake(shapeAdd("square", 1000, 1000), why)->msg,
            "Ora la figura è il gruppo «Gruppo 1»: trascinala, o trascina il suo nome, e ciò che contiene la segue.");
  at("pc", 0, 0);
  Json& one = shapeAdd("rect", 0, 0);
  EXPECT_EQ(groupMake(one, why)->msg,
            "Ora la figura è il gruppo «Gruppo 2», con 1 dispositivo: trascinala, o trascina il suo nome, e ciò che "
            "contiene la segue.");
}

// ---- notes ----

TEST_F(Editor, NoteFieldsAreNormalised) {
  EXPECT_EQ(shapeAdd("cloud", 0, 0)["color"], "grigio");
  Json& s = shapeAdd("circle", 100, 100);
  EXPECT_EQ(s["x"], 15);  // centred: 170 × 170
  EXPECT_EQ(s["color"], "azzurro");
  // Out-of-range values are adjusted instead of refused: the width rises to 24, the height is
  // rounded to one decimal and the angle is brought into 0 to 360.
  noteSet(s, Json{{"w", 10}, {"h", 50.26}, {"rot", -30}});
  EXPECT_EQ(s["w"], 24);
  EXPECT_DOUBLE_EQ(s["h"].get<double>(), 50.3);
  EXPECT_EQ(s["rot"], 330);
  Json& b = noteAdd("box", 0, 0);  // s is not used past this point
  EXPECT_EQ(b["text"], "Scrivi qui un commento allo schema.");
  // A text box has larger minimums than a shape, 90 by 44.
  noteSet(b, Json{{"w", 20}, {"h", 20}});
  EXPECT_EQ(b["w"], 90);
  EXPECT_EQ(b["h"], 44);
  // Empty text and unknown colours cannot be adjusted, so noteSet answers with the reason.
  EXPECT_EQ(noteSet(b, Json{{"text", "  "}}), "Il testo non può essere vuoto.");
  EXPECT_EQ(noteSet(b, Json{{"color", "blu"}}), "colore sconosciuto");
  Json& g = shapeAdd("rect", 0, 0);
  std::string why;
  groupMake(g, why);
  // A name that is too long is cut to 40 characters, not refused.
  EXPECT_FALSE(groupRename(g, std::string(60, 'x')));
  EXPECT_EQ(g["text"].get<std::string>().size(), 40u);
}

// Without shift an angle close to a quarter turn snaps to it, and others are rounded to one
// decimal. With shift the angle goes to the nearest multiple of 15: 52 is nearer to 45 and 53 to
// 60. Results wrap, so 358 and 359 become 0 and never 360, and -10 is taken as 350 and gives 345.
TEST(RotSnap, Cases) {
  struct {
    double deg;
    bool shift;
    double want;
  } cases[] = {{3, false, 0},  {87, false, 90}, {95, false, 95}, {358, false, 0},   {-2, false, 0},
               {52.34, false, 52.3}, {52, true, 45}, {53, true, 60}, {-10, true, 345}, {359, true, 0}};
  for (auto& c : cases) EXPECT_DOUBLE_EQ(rotSnap(c.deg, c.shift), c.want) << c.deg << (c.shift ? " shift" : "");
}

// ---- align, duplicate ----

TEST_F(Editor, AlignUsesTheRoundedMean) {
  Device* a = at("pc", 0, 10);
  Device* b = at("pc", 50, 21);
  Json& s = shapeAdd("rect", 100, 100);  // centre at y 100
  alignSel('h', {a->id, b->id}, {s["id"].get<int>()});
  EXPECT_EQ(a->y, 44);  // (10 + 21 + 100) / 3 = 43.67
  EXPECT_EQ(b->y, 44);
  EXPECT_EQ(notePoint(s).second, 44);
  alignSel('v', {a->id, b->id}, {});
  EXPECT_EQ(a->x, 25);
  EXPECT_EQ(b->x, 25);
  // A single item stays where it is.
  alignSel('v', {a->id}, {});
  EXPECT_EQ(a->x, 25);
}

// The copy is placed 46 to the right and below, and takes the next free name. The address is
// repeated, hence the warning in the message, while the fault is left behind.
TEST_F(Editor, DuplicateCopiesTheConfiguration) {
  Device* a = at("pc", 10, 20);
  a->ifc("eth0")->ip = ip2int("10.0.0.5");
  // Switched off with a fault, to tell the two apart: the copy must also be off but must not be
  // faulty.
  powerSet(*a, false, true);
  std::string msg;
  Device* c = duplicateDev(*a, msg);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->cfg.hostname, "PC2");
  EXPECT_EQ(c->x, 56);
  EXPECT_EQ(c->y, 66);
  EXPECT_EQ(I(c->ifc("eth0")->ip), "10.0.0.5");
  EXPECT_FALSE(c->cfg.fault.value_or(false));
  EXPECT_EQ(c->cfg.power, a->cfg.power);  // the rest of the configuration is a copy
  EXPECT_EQ(msg, "PC2 è una copia di PC1: cambia gli indirizzi IP per evitare duplicati.");
}

// ---- cables ----

TEST_F(Editor, PortMenuAndCableMessages) {
  Device* pc = at("pc", 0, 0);
  Device* sw = at("s-cisco", 100, 0);
  Device* cam = at("cam-coax", 0, 100);
  Device* sensor = at("sensor", 0, 200);

  // The last argument is the device where the cable starts, here the same PC.
  EXPECT_EQ(portMenu(*pc, "", "", pc->id).error, "Scegli un dispositivo diverso da quello di partenza.");
  if (sensor->ports.empty()) {
    EXPECT_EQ(portMenu(*sensor, "", "", std::nullopt).error,
              sensor->cfg.hostname +
                  " non ha prese Ethernet: si collega con il WiFi o con la rete dati mobile, dalla scheda Configurazione.");
  }
  EXPECT_EQ(portMenu(*pc, "coax", "", std::nullopt).error, "Cavo coassiale: PC1 non ha una presa video BNC per il cavo coassiale.");
  auto cm = portMenu(*cam, "coax", "", std::nullopt);
  EXPECT_EQ(cm.title, "Cavo coassiale · " + cam->cfg.hostname + ": scegli la porta");
  // A coaxial cable must be offered nothing but video sockets.
  for (auto& p : cm.ports) EXPECT_EQ(portCls(*cam, p.port), "bnc");

  std::string msg;
  bool bad = false;
  ASSERT_TRUE(cableLay(*pc, "eth0", *sw, "FastEthernet0/1", "", "copper", msg, bad));
  EXPECT_EQ(msg, "Collegati PC1 eth0 e SW1 Fa0/1");
  EXPECT_FALSE(bad);
  auto m = portMenu(*sw, "", "", std::nullopt);
  EXPECT_EQ(m.title, "SW1: scegli la porta");
  EXPECT_TRUE(m.mediaChoice);
  EXPECT_EQ(m.ports[0].shortName, "Fa0/1");
  // The first port is now in use: it stays in the menu with the name of its neighbour, but cannot
  // be chosen.
  EXPECT_EQ(m.ports[0].note, "→ PC1");
  EXPECT_TRUE(m.ports[0].disabled);
  EXPECT_EQ(m.ports[1].note, "libera");

  Device* pc2 = at("pc", 0, 300);
  EXPECT_FALSE(cableLay(*pc2, "eth0", *sw, "FastEthernet0/1", "", "copper", msg, bad));
  // The refusal spells the port name in full, while the messages on success shorten it.
  EXPECT_EQ(msg, "Non si può: SW1 FastEthernet0/1 è già occupata.");
  EXPECT_TRUE(bad);
  ASSERT_TRUE(cableLay(*pc2, "eth0", *sw, "FastEthernet0/2", "incrociato", "", msg, bad));
  EXPECT_EQ(msg, "Collegati PC2 eth0 e SW1 Fa0/2 con il cavo incrociato");

  std::string why, used;
  // cableFirst checks the first end and returns the prompt for the second; it lays nothing.
  EXPECT_EQ(cableFirst(*pc, "eth0", "", "copper", why, used), "Cavo da PC1 eth0: ora fai clic sul dispositivo di arrivo");
  EXPECT_EQ(cableFirst(*sw, "GigabitEthernet0/1", "dritto", "", why, used),
            "Cavo dritto da SW1 Gi0/1: ora fai clic sul dispositivo di arrivo");
}

TEST_F(Editor, PortMenuFollowsTheSocketMedia) {
  Device* pc = at("pc", 0, 0);
  Device* sw = at("s-cisco", 100, 0);
  Device* ont = at("ont", 200, 0);
  // Gives the note shown for one port, with a mark when it is disabled, or a question mark when
  // the port is not in the menu, so that a missing port fails the comparison too.
  auto note = [](const PortMenu& m, const std::string& port) {
    for (auto& r : m.ports)
      if (r.port == port) return r.note + (r.disabled ? " [off]" : "");
    return std::string("?");
  };
  // A generic cable can change to suit a fibre-only socket, so that socket stays enabled. A cable
  // of a named type cannot, and the same socket is switched off.
  struct {
    Device* d;
    const char* kind;
    const char* media;
    const char* port;
    const char* want;
  } cases[] = {
      {sw, "", "copper", "GigabitEthernet0/1", "libera · rame o fibra"},
      {sw, "", "copper", "FastEthernet0/1", "libera"},
      {sw, "", "fiber", "FastEthernet0/1", "solo rame [off]"},
      {sw, "fibra", "", "FastEthernet0/1", "solo rame [off]"},
      {ont, "", "copper", "pon", "solo fibra ottica"},  // the generic cable turns to fibre
      {ont, "dritto", "", "pon", "solo fibra ottica [off]"},
  };
  for (auto& c : cases)
    EXPECT_EQ(note(portMenu(*c.d, c.kind, c.media, std::nullopt), c.port), c.want) << c.port << " " << c.kind << c.media;

  EXPECT_EQ(portMenu(*pc, "fibra", "", std::nullopt).error,
            "Non si può: PC1 non ha porte per la fibra ottica, ma solo una presa RJ45 in rame. La fibra si collega alle "
            "porte SFP o combo di switch, router e firewall.");

  // A fibre-only socket makes this one generic cable fibre; the choice stays copper.
  std::string why, used;
  // Reports the medium really used through the last argument, apart from the choice passed in.
  cableFirst(*ont, "pon", "", "copper", why, used);
  EXPECT_EQ(used, "fiber");
  std::string msg;
  bool bad = false;
  ASSERT_TRUE(cableLay(*ont, "pon", *sw, "GigabitEthernet0/2", "", "copper", msg, bad)) << msg;
  EXPECT_EQ(msg, "Collegati " + ont->cfg.hostname + " pon e SW1 Gi0/2 in fibra ottica");
  // The copper port refuses a fibre cable: the prompt is empty and the reason is left in why.
  EXPECT_FALSE(cableFirst(*ont, "lan", "fibra", "", why, used).size());
  // Searching from position 0 checks that the reason begins with these words.
  EXPECT_EQ(why.rfind("Non si può: ", 0), 0u);
}

// The cable is laid, so the return value is true, but bad is set because the link stays down. The
// generic copper cable counts as straight, and two equal ports need a crossed one under this rule.
TEST_F(Editor, StraightCableBetweenTwoPcsStaysDownWhenTheRuleIsOn) {
  W.opts.cable = true;
  Device* a = at("pc", 0, 0);
  Device* b = at("pc", 100, 0);
  std::string msg;
  bool bad = false;
  ASSERT_TRUE(cableLay(*a, "eth0", *b, "eth0", "", "copper", msg, bad));
  EXPECT_TRUE(bad);
  EXPECT_EQ(msg, "Collegati PC1 eth0 e PC2 eth0, ma il collegamento resta spento: tra PC1 e PC2 serve un cavo "
                 "incrociato (cross): le due porte sono dello stesso tipo");
  // The option would outlive a reset, so it is switched off again for tests that do not restore
  // the options.
  W.opts.cable = false;
}

// ---- the api door and the example ----

TEST_F(Editor, ExampleIsTwoLansBehindARouter) {
  auto ans = call(Json{{"op", "example"}});
  ASSERT_TRUE(ans["ok"]) << ans.dump();
  Device* pick = dev(ans["pick"].get<int>());
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->type, "pc");
  Device* r = devByName("R-Scuola");
  ASSERT_TRUE(r);
  EXPECT_EQ(I(r->ifc("GigabitEthernet0/0")->ip), "192.168.10.1");
  EXPECT_EQ(I(r->ifc("GigabitEthernet0/1")->ip), "192.168.20.1");
  // The router was configured by typed lines: its running configuration
  // reads as they were typed, and its own terminal is still unused.
  auto run = velicora::cli::ios::runningConfig(*r);
  std::string text;
  for (auto& l : run) text += l + "\n";
  // Looks for one unbroken piece of text, so the order of the interfaces and the separators
  // between them count as well. The third interface was left alone and must read as shut down
  // without an address.
  EXPECT_NE(text.find("!\nhostname R-Scuola\n!\n"
                      "interface GigabitEthernet0/0\n description Laboratorio\n ip address 192.168.10.1 255.255.255.0\n!\n"
                      "interface GigabitEthernet0/1\n description Segreteria\n ip address 192.168.20.1 255.255.255.0\n!\n"
                      "interface GigabitEthernet0/2\n no ip address\n shutdown\n!\n"),
            std::string::npos)
      << text;
  EXPECT_FALSE(r->term);
  int switches = 0;
  for (auto& d : W.devs) {
    if (d->kind == "switch") ++switches;
    if (d->kind != "host") continue;
    // Every host is cabled and addressed inside its router's subnet.
    auto* e = d->ifc("eth0");
    // Stops here when the port or its address is missing, since both are dereferenced below.
    ASSERT_TRUE(e && e->ip) << d->cfg.hostname;
    EXPECT_TRUE(peerOf(*d, "eth0")) << d->cfg.hostname;
    ASSERT_TRUE(d->cfg.gw) << d->cfg.hostname;
    // Host and gateway must fall in the same /24, or the host could not reach its router directly.
    EXPECT_EQ(netOf(*e->ip, 24), netOf(*d->cfg.gw, 24)) << d->cfg.hostname;
  }
  EXPECT_EQ(switches, 2);
  Device* srv = devByName("Server");
  ASSERT_TRUE(srv && srv->cfg.dhcpd);
  EXPECT_TRUE(srv->cfg.dhcpd->on);
  EXPECT_EQ(W.links.size(), 7u);
  int groups = 0;
  for (auto& n : W.notes)
    if (isGroup(n)) ++groups;
  EXPECT_EQ(groups, 2);
}

// Work means at least one device, one note or one site in the cabling, in a document whose app
// field matches. Text that is empty, malformed or not an object must give false and not an
// exception.
TEST_F(Editor, HasWorkReadsOutsideTextSafely) {
  struct {
    const char* text;
    bool work;
  } cases[] = {
      {"", false},
      {"{non json", false},
      {"[]", false},
      {"{\"app\":\"velicora\",\"devs\":[]}", false},
      {"{\"app\":\"altro\",\"devs\":[{}]}", false},
      {"{\"app\":\"velicora\",\"devs\":[{\"id\":1}]}", true},
      {"{\"app\":\"velicora\",\"devs\":[],\"notes\":[{}]}", true},
      {"{\"app\":\"velicora\",\"devs\":[],\"cab\":{\"sites\":[{}]}}", true},
  };
  for (auto& c : cases) {
    auto ans = call(Json{{"op", "hasWork"}, {"text", c.text}});
    EXPECT_EQ(ans["work"], c.work) << c.text;
  }
}

// A bad request comes back as an answer that is not ok, with a message where one is checked. The
// third passes a number where the positions should be, and the fourth asks for a frame when a
// fresh world has recorded none.
TEST_F(Editor, ApiRefusesBadArguments) {
  EXPECT_EQ(call(Json{{"op", "noteSet"}, {"id", 999}})["error"], "non c'è un'annotazione con id 999");
  EXPECT_EQ(call(Json{{"op", "align"}, {"axis", "z"}})["error"], "il campo «axis» vale \"h\" o \"v\"");
  EXPECT_EQ(call(Json{{"op", "tidyUndo"}, {"before", 1}})["ok"], false);
  EXPECT_EQ(call(Json{{"op", "pdu"}, {"n", 5}})["error"], "questo frame non è più nell'elenco");
}

}  // namespace
