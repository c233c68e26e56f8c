// Copy and paste on the table: the names of copies, the links and notes
// that come along, the references re-pointed to the copies.
#include <gtest/gtest.h>

#include "../api/api_fixture.hpp"
#include "engine/world.hpp"
#include "workspace/clip.hpp"
#include "workspace/editor.hpp"

using namespace velicora::engine;
using namespace velicora::workspace;

namespace {

// Checks how copies are named, first by calling the name functions directly, then by copying and
// pasting through api operations. The Names tests fill the world with taken names and compare the
// next name chosen. The Paste tests build a table with requests, copy device and note ids into the
// clipboard, paste, and use the ids in the answer to inspect the copies in W. World and clipboard
// are global state, so Names resets the world before each case and Paste empties the clipboard
// before each test.
struct Names : ::testing::Test {
  void SetUp() override { resetWorld(); }
  void devices(std::initializer_list<const char*> names) {
    for (auto n : names) addDevice("pc", 0, 0)->cfg.hostname = n;
  }
  void groups(std::initializer_list<const char*> names) {
    for (auto n : names) {
      Json& s = shapeAdd("rect", 0, 0);
      std::string why;
      // groupMake gives the new group a name of its own, so the wanted text is set after it.
      groupMake(s, why);
      s["text"] = n;
    }
  }
  void racks(std::initializer_list<const char*> names) {
    for (auto n : names) W.racks.push_back(Json{{"id", W.nextId++}, {"name", n}});
  }
};

// A name made of the prefix and digits takes the lowest free number: with PC2 alone taken the copy
// is PC1. Other names get a dash and a count from 2, replacing a count already there, so
// Server-web-2 leads to Server-web-3 and not Server-web-2-2. Long names are cut to 28 characters
// to end at 30 with the suffix; the accented case shows that characters are counted, not UTF-8
// bytes.
TEST_F(Names, PasteName) {
  struct Case {
    std::initializer_list<const char*> taken;
    const char *name, *prefix, *want;
  } cases[] = {
      {{"PC1", "PC2"}, "PC1", "PC", "PC3"},
      {{"PC2"}, "PC2", "PC", "PC1"},
      {{"Server-web"}, "Server-web", "SRV", "Server-web-2"},
      {{"Server-web", "Server-web-2"}, "Server-web-2", "SRV", "Server-web-3"},
      {{"Server-web", "Server-web-3"}, "Server-web", "SRV", "Server-web-2"},
      {{"PCaula"}, "PCaula", "PC", "PCaula-2"},
      {{"R-1"}, "R-1", "R", "R-2"},
      {{}, "Laboratorio-informatica-primo-piano", "PC", "Laboratorio-informatica-prim-2"},
      {{}, "Aula-è-pronta-per-la-lezione-di-oggi", "PC", "Aula-è-pronta-per-la-lezione-2"},
  };
  for (auto& c : cases) {
    // Without this reset the names of the case before would still be taken: PC1 from the first
    // case would spoil the second, which expects PC1.
    SetUp();
    devices(c.taken);
    EXPECT_EQ(pasteName(c.name, c.prefix), c.want) << c.name;
  }
}

// A trailing number moves to the next free one, so Aula 9 gives Aula 10, and a text without a
// number gets a count in brackets. The long text is cut to 34 characters before the count is
// added, which makes the copy 38 long.
TEST_F(Names, GroupCopyName) {
  struct Case {
    std::initializer_list<const char*> taken;
    const char *text, *want;
  } cases[] = {
      {{"Aula 1"}, "Aula 1", "Aula 2"},
      {{"Aula 1", "Aula 2"}, "Aula 1", "Aula 3"},
      {{"Aula 9"}, "Aula 9", "Aula 10"},
      {{"Laboratorio"}, "Laboratorio", "Laboratorio (2)"},
      {{"Laboratorio", "Laboratorio (2)"}, "Laboratorio (2)", "Laboratorio (3)"},
      {{"Zona rossa"}, "Zona verde", "Zona verde"},  // no group has it: unchanged
      {{"Sala server al piano terra con rack"}, "Sala server al piano terra con rack",
       "Sala server al piano terra con rac (2)"},
  };
  for (auto& c : cases) {
    SetUp();
    groups(c.taken);
    EXPECT_EQ(groupCopyName(c.text), c.want) << c.text;
  }
  // A label with the same text is no group.
  SetUp();
  noteAdd("label", 0, 0, "Aula 1");
  EXPECT_EQ(groupCopyName("Aula 1"), "Aula 1");
}

// A single capital after the name moves to the first free letter from A, not to the letter after
// it: with only C taken the copy is A. A small letter or a pair such as AB is plain text and gets
// the bracketed count.
TEST_F(Names, RackCopyName) {
  struct Case {
    std::initializer_list<const char*> taken;
    const char *name, *want;
  } cases[] = {
      {{"Armadio A", "Armadio B"}, "Armadio A", "Armadio C"},
      {{"Armadio C"}, "Armadio C", "Armadio A"},
      {{"Rack"}, "Rack", "Rack (2)"},
      {{"Rack", "Rack (2)"}, "Rack (2)", "Rack (3)"},
      {{"Armadio a"}, "Armadio a", "Armadio a (2)"},
      {{"Armadio AB"}, "Armadio AB", "Armadio AB (2)"},
  };
  for (auto& c : cases) {
    SetUp();
    racks(c.taken);
    EXPECT_EQ(rackCopyName(c.name), c.want) << c.name;
  }
  // With every letter taken the count takes over.
  SetUp();
  for (char c = 'A'; c <= 'Z'; ++c) W.racks.push_back(Json{{"name", std::string("Armadio ") + c}});
  EXPECT_EQ(rackCopyName("Armadio B"), "Armadio B (2)");
}

struct Paste : velicora::test::ApiFixture {
  int pc(double x, double y) { return ok({{"op", "addDevice"}, {"type", "pc"}, {"x", x}, {"y", y}})["id"]; }
  Json copy(Json devs, Json notes = Json::array()) {
    return ok({{"op", "clipCopy"}, {"view", "tav"}, {"devs", devs}, {"notes", notes}});
  }
  Json paste() { return ok({{"op", "clipPaste"}, {"view", "tav"}}); }
  void SetUp() override {
    ApiFixture::SetUp();
    // The clipboard outlives a reset of the world, so a copy made by an earlier test would still
    // be there to paste.
    CLIP = {};
  }
};

// Each paste from one copy lands 56 further right and down than the one before. The first device
// goes from 100 to 156 on the first paste, and the second device from 200 to 200 + 2 * 56 = 312 on
// the second.
TEST_F(Paste, TwoPcsWithTheirCableTwice) {
  int a = pc(100, 100), b = pc(200, 100);
  ok({{"op", "connect"}, {"a", a}, {"pa", "eth0"}, {"b", b}, {"pb", "eth0"}});
  EXPECT_EQ(copy({a, b})["message"],
            "Copiati 2 dispositivi, 1 collegamento: Incolla (Ctrl+V, o tasto destro sul tavolo) li ripete, anche più "
            "volte.");
  Json p1 = paste();
  Json p2 = paste();
  EXPECT_EQ(p1["message"], "Incollati 2 dispositivi, con i collegamenti che avevano tra loro.");
  std::vector<std::string> names;
  for (auto& d : W.devs) names.push_back(d->cfg.hostname);
  EXPECT_EQ(names, (std::vector<std::string>{"PC1", "PC2", "PC3", "PC4", "PC5", "PC6"}));
  Device* c1 = dev(p1["devs"][0]);
  Device* c2 = dev(p2["devs"][1]);
  EXPECT_EQ(c1->x, 156);
  EXPECT_EQ(c1->y, 156);
  EXPECT_EQ(c2->x, 312);
  ASSERT_EQ(W.links.size(), 3u);
  for (auto& [pasted, k] : {std::pair{p1, 1}, std::pair{p2, 2}}) {
    // Link 0 is the original cable, so the first paste owns link 1 and the second link 2. Both
    // ends must be copies from the same paste, in the original order.
    auto& l = *W.links[size_t(k)];
    EXPECT_EQ(l.a.dev, pasted["devs"][0]);
    EXPECT_EQ(l.b.dev, pasted["devs"][1]);
  }
  // New MACs on the copies.
  EXPECT_NE(c1->macs.find("eth0")->str(), dev(a)->macs.find("eth0")->str());
}

TEST_F(Paste, MessagesAndRefusals) {
  EXPECT_EQ(err({{"op", "clipPaste"}, {"view", "tav"}}),
            "Non c'è niente da incollare: prima seleziona e copia (Ctrl+C).");
  EXPECT_EQ(err({{"op", "clipCopy"}, {"view", "tav"}, {"devs", Json::array()}}),
            "Seleziona prima che cosa copiare: un clic, il riquadro di selezione oppure «Seleziona tutto».");
  EXPECT_EQ(err({{"op", "clipCopy"}, {"view", "xx"}}), "il campo «view» vale \"tav\", \"rk\" o \"cb\"");

  int a = pc(0, 0);
  // Gives the host a fixed address, which is what adds the warning about addresses to the paste
  // messages below.
  ok({{"op", "hostForm"}, {"id", a}, {"ip", "192.168.1.10"}, {"mask", "255.255.255.0"}});
  Json note = ok({{"op", "noteAdd"}, {"kind", "label"}, {"x", 10}, {"y", 10}});
  int n = note["note"]["id"];
  EXPECT_EQ(copy({a})["message"],
            "Copiato 1 dispositivo: Incolla (Ctrl+V, o tasto destro sul tavolo) li ripete, anche più volte.");
  EXPECT_EQ(paste()["message"],
            "Incollato 1 dispositivo, con i collegamenti che avevano tra loro. Gli indirizzi IP sono quelli degli "
            "originali: cambiali prima di unire le due reti.");
  EXPECT_EQ(copy({a}, {n})["message"],
            "Copiati 1 dispositivo, 1 annotazione: Incolla (Ctrl+V, o tasto destro sul tavolo) li ripete, anche più "
            "volte.");
  EXPECT_EQ(paste()["message"],
            "Incollati 1 dispositivo e 1 annotazione, con i collegamenti che avevano tra loro. Gli indirizzi IP sono "
            "quelli degli originali: cambiali prima di unire le due reti.");
  // The copy keeps the address it warns about.
  EXPECT_EQ(W.devs.back()->cfg.ifs.find("eth0")->ip, dev(a)->cfg.ifs.find("eth0")->ip);
}

// The centre of the copied devices, (200, 150), is moved to the requested point. That shifts both
// by (800, 850), so the first lands on (900, 950).
TEST_F(Paste, AtAPointTheCopiesAreCentredOnIt) {
  int a = pc(100, 100), b = pc(300, 200);
  copy({a, b});
  Json p = ok({{"op", "clipPaste"}, {"view", "tav"}, {"x", 1000}, {"y", 1000}});
  EXPECT_EQ(dev(p["devs"][0])->x, 900);
  EXPECT_EQ(dev(p["devs"][0])->y, 950);
  EXPECT_EQ(dev(p["devs"][1])->x, 1100);
  // and the next paste without a point is still the first step
  Json q = paste();
  EXPECT_EQ(dev(q["devs"][0])->x, 156);
}

// The copied group note is renamed by the same rule as groupCopyName and moves by the same 56 as
// the devices.
TEST_F(Paste, GroupsTakeTheNextName) {
  int a = pc(100, 100), b = pc(200, 100);
  Json g = ok({{"op", "groupSel"}, {"devs", {a, b}}});
  int gid = g["id"];
  noteById(gid)->operator[]("text") = "Aula 1";
  copy({a, b}, {gid});
  Json p = paste();
  Json* copyNote = noteById(p["notes"][0]);
  ASSERT_TRUE(copyNote);
  EXPECT_EQ((*copyNote)["text"], "Aula 2");
  EXPECT_EQ((*copyNote)["x"], (*noteById(gid))["x"].get<double>() + 56);
}

TEST_F(Paste, ReferencesFollowTheCopies) {
  int a = pc(0, 0);
  int sw = ok({{"op", "addDevice"}, {"type", "s-cisco"}, {"x", 100}, {"y", 0}})["id"];
  Device& s = *dev(sw);
  std::string macA = dev(a)->macs.find("eth0")->str();
  auto& port = s.cfg.ifs.items.front().second;
  port.psec = PsecCfg{};
  // One address belongs to the PC that is copied along, the other to no device on the table. The
  // first must be rewritten to the MAC of the copy and the second kept.
  port.psec->macs = {macA, "02:00:5e:99:99:99"};
  // A block nothing interprets yet names devices in `dev` fields.
  Json cfg = writeValue(s.cfg);
  // PC1 is in the selection, so its name must become that of its copy; Altro names nothing copied
  // and must stay.
  cfg["ctl"] = Json{{"objs", Json::array({Json{{"dev", "PC1"}}, Json{{"dev", "Altro"}}})}};
  // Reading the configuration back keeps the unknown block, so it reaches the clipboard with the
  // rest.
  s.cfg = fromJson<DeviceConfig>(cfg);

  copy({a, sw});
  Json p = paste();
  Device& pcCopy = *dev(p["devs"][0]);
  Device& swCopy = *dev(p["devs"][1]);
  EXPECT_EQ(pcCopy.cfg.hostname, "PC2");
  auto& macs = swCopy.cfg.ifs.items.front().second.psec->macs;
  EXPECT_EQ(macs, (std::vector<std::string>{pcCopy.macs.find("eth0")->str(), "02:00:5e:99:99:99"}));
  Json ctl = writeValue(swCopy.cfg)["ctl"];
  EXPECT_EQ(ctl["objs"][0]["dev"], "PC2");
  EXPECT_EQ(ctl["objs"][1]["dev"], "Altro");
  // the original is untouched
  EXPECT_EQ(writeValue(s.cfg)["ctl"]["objs"][0]["dev"], "PC1");
}

// The copy must have its own DHCP exchange under way right after the paste. The message has no
// address warning here, since the original was given no fixed address.
TEST_F(Paste, PastedHostsOnDhcpAskForAnAddress) {
  int a = pc(0, 0);
  ok({{"op", "hostForm"}, {"id", a}, {"dhcp", true}});
  copy({a});
  Json p = paste();
  Device& c = *dev(p["devs"][0]);
  ASSERT_TRUE(c.dh);
  EXPECT_EQ(c.dh->state, "disc");
  EXPECT_EQ(p["message"], "Incollato 1 dispositivo, con i collegamenti che avevano tra loro.");
}

TEST_F(Paste, FaultsAreNotCopiedAndClipboardsOutliveLoads) {
  int a = pc(0, 0);
  ok({{"op", "power"}, {"id", a}, {"on", false}, {"fault", true}});
  copy({a});
  // The paste below has to work from the clipboard alone, because the device it was copied from is
  // gone.
  ok({{"op", "reset"}});
  Json p = paste();
  // An unset fault counts as no fault.
  EXPECT_FALSE(dev(p["devs"][0])->cfg.fault.value_or(false));
}

}  // namespace
