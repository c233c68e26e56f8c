/*
 * Saves, loads and reopens projects and compares the result with what was in the world before.
 * Each fixture test starts from resetWorld, builds a table by engine calls or as a hand-written
 * record, then goes through serialize and load, or through the signed file text with fileText,
 * rfRead and rfOpen. All of them work on the global world W, so a load replaces the table that the
 * following checks read. The tests also fix what load refuses, what it corrects and how an altered
 * file is handled.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "engine/world.hpp"
#include "project/file.hpp"
#include "base/jsontext.hpp"
#include "project/serial.hpp"

using namespace velicora::engine;
namespace pj = velicora::project;

namespace {

constexpr const char* kSaved = "2026-12-21T03:09:37.123Z";

// Binary mode keeps line endings as stored, which the exact comparison needs. A missing fixture
// gives an empty string, so the test fails at the comparison and not here.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VELICORA_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct SerialTest : ::testing::Test {
  void SetUp() override { resetWorld(); }

  // Two PCs and a switch, one label.
  void small() {
    // The calls run in a fixed order because the fixture file holds the resulting record: moving
    // one can change ids and names, and with them the exact text.
    Device* sw = addDevice("s-cisco", 300.4, 200.5);
    Device* a = addDevice("pc", 100, 400);
    Device* b = addDevice("pc", 500, 400);
    a->cfg.ifs["eth0"].ip = ip2int("192.168.1.10");
    b->cfg.dhcp = true;
    cfgChanged(*a);
    connect(*a, "eth0", *sw, "FastEthernet0/1");
    connect(*b, "eth0", *sw, "FastEthernet0/2", "cross");
    // The note goes straight into W.notes, so it has to take its id from the shared counter itself
    // and pass through normNote first.
    W.notes.push_back(*pj::normNote(Json{{"kind", "label"}, {"id", W.nextId++}, {"x", 10}, {"y", 20}, {"text", "Aula 3"}}));
  }
};

// The integrity value depends on the key, which is a build setting.
std::string withoutSum(std::string s) {
  auto at = s.find("hmac-sha256:");
  // The prefix has 12 characters and the SHA-256 value 64 hex digits. Putting 64 marks in their
  // place hides just the digits, so the prefix and all the text around it are still compared.
  if (at != std::string::npos) s.replace(at + 12, 64, std::string(64, '#'));
  return s;
}

TEST_F(SerialTest, SavedFileTextIsExact) {
  small();
  auto text = pj::fileText("progetto", kSaved);
  EXPECT_EQ(withoutSum(text), withoutSum(fixture("small.velicora")));
  auto r = pj::rfRead(text, "small.velicora");
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.altered);
}

TEST_F(SerialTest, LoadThenSaveGivesTheSameRecord) {
  small();
  Json before = pj::serialize();
  ASSERT_EQ(pj::load(before), std::nullopt);
  EXPECT_EQ(pj::serialize(), before);
  // A load also leaves the clock at zero and no event waiting from the earlier table.
  EXPECT_EQ(W.t, 0);
  EXPECT_TRUE(W.events.empty());
}

// Random editing sequences, checked against a fresh load of the saved result.
TEST_F(SerialTest, RandomSequencesSurviveSaveAndLoad) {
  // The mix covers hosts, switches, routers and devices whose port list may be empty, which is why
  // the connect step checks ports before drawing one.
  const char* types[] = {"pc", "s-cisco", "r-cisco", "h-hp", "laptop", "gw", "ap", "alarm", "iot-pir", "server"};
  for (uint32_t seed : {1u, 2u, 3u, 20261222u}) {
    resetWorld();
    std::mt19937 rng(seed);
    for (int step = 0; step < 120; ++step) {
      // Out of ten draws, 0 to 3 add a device, 4 to 6 connect, 7 renames, 8 removes a device and 9
      // removes a link. Below two devices the step adds one whatever was drawn, so the later
      // modulo by W.devs.size() can't divide by zero.
      int what = int(rng() % 10);
      if (what < 4 || W.devs.size() < 2) {
        addDevice(types[rng() % std::size(types)], rng() % 900, rng() % 600);
      } else if (what < 7) {
        // Both draws may give the same device, or ports already in use. The result of connect
        // isn't checked, since the round trip has to hold whatever the table became.
        auto& a = *W.devs[rng() % W.devs.size()];
        auto& b = *W.devs[rng() % W.devs.size()];
        if (!a.ports.empty() && !b.ports.empty())
          connect(a, a.ports[rng() % a.ports.size()], b, b.ports[rng() % b.ports.size()]);
      } else if (what == 7) {
        // With 50 possible names in 120 steps, the same name can be asked for twice.
        renameDev(*W.devs[rng() % W.devs.size()], "n" + std::to_string(rng() % 50));
      } else if (what == 8) {
        removeDevice(*W.devs[rng() % W.devs.size()]);
      } else if (!W.links.empty()) {
        removeLink(*W.links[rng() % W.links.size()]);
      }
    }
    Json saved = pj::serialize();
    // Going through text and tryLoad puts the JSON writer and parser into the round trip, unlike
    // the test above, which hands the record to load directly.
    auto text = velicora::base::writeIndented(saved);
    ASSERT_EQ(pj::tryLoad(text), std::nullopt) << "seed " << seed;
    EXPECT_EQ(pj::serialize(), saved) << "seed " << seed;
  }
}

// Five refusals in a row, then one comparison: load has to reject a record before it touches the
// world, or the last check fails.
TEST_F(SerialTest, RefusedProjectsKeepTheTable) {
  small();
  Json before = pj::serialize();
  EXPECT_EQ(pj::load(Json{{"app", "altro"}, {"devs", Json::array()}}), "Il file non è una topologia di Velicora.");
  EXPECT_EQ(pj::load(Json::array()), "Il file non è una topologia di Velicora.");
  Json bad = before;
  // The unknown type comes after the valid devices, so a loader that built the table while reading
  // would already have replaced it by the time it got here.
  bad["devs"].push_back(Json{{"id", 90}, {"type", "astronave"}, {"cfg", {{"ifs", Json::object()}}}});
  EXPECT_EQ(pj::load(bad), "Dispositivo non riconosciuto nel file.");
  Json noIfs = before;
  noIfs["devs"][0]["cfg"].erase("ifs");
  EXPECT_EQ(pj::load(noIfs), "Dispositivo non riconosciuto nel file.");
  EXPECT_EQ(pj::tryLoad("{oops"), "Il testo non è un JSON valido.");
  EXPECT_EQ(pj::serialize(), before);
}

// Numbers far outside any id are clamped, not cast blindly.
TEST_F(SerialTest, HugeCountersAndIdsLoadClamped) {
  // want is the counter after the load: normally one above the largest id, so note 4 gives 5 even
  // with a hugely negative nextId. At the ceiling of 2000000000 it stays there and doesn't go one
  // further.
  struct Case {
    double nextId, noteId;
    int want;
  } cases[] = {
      {1e300, 4, 2000000000},
      {-1e300, 4, 5},
      {3, 1e300, 2000000000},
      {3, -1e300, 4},  // the note takes a fresh id, 3
  };
  for (auto& c : cases) {
    Json rec = {{"app", "velicora"},
                {"nextId", c.nextId},
                {"devs", {{{"id", 1}, {"type", "pc"}, {"cfg", {{"hostname", "PC1"}, {"ifs", {{"eth0", {{"up", true}}}}}}}}}},
                {"links", Json::array()},
                {"notes", {{{"kind", "label"}, {"id", c.noteId}, {"text", "x"}}}}};
    ASSERT_EQ(pj::load(rec), std::nullopt) << c.nextId << " " << c.noteId;
    EXPECT_EQ(W.nextId, c.want) << c.nextId << " " << c.noteId;
  }
}

TEST_F(SerialTest, LoadCorrectsWhatItCan) {
  Json rec = {
      {"app", "velicora"},
      {"nextId", 2},
      {"devs",
       {{{"id", 5}, {"type", "pc"}, {"x", 1}, {"y", 2}, {"cfg", {{"hostname", "PC1"}, {"ifs", {{"eth0", {{"up", true}}}}}}}},
        {{"id", 6},
         {"type", "s-cisco"},
         {"x", 1},
         {"y", 2},
         {"cfg",
          {{"hostname", "SW1"},
           {"ifs",
            {{"FastEthernet0/1", {{"up", true}, {"mode", "access"}, {"pvid", 10}}},
             {"FastEthernet0/2", {{"up", true}, {"mode", "trunk"}, {"pvid", 20}}}}}}}},
        {{"id", 7},
         {"type", "gw"},
         {"cfg", {{"hostname", "STAR1"}, {"model", "Starlink Standard"}, {"ifs", {{"wan", {{"up", true}}}}}}}}}},
      {"links",
       {{{"id", 8}, {"a", {{"dev", 5}, {"port", "eth0"}}}, {"b", {{"dev", 6}, {"port", "FastEthernet0/1"}}}, {"media", "laser"}, {"lossU", 150}},
        {{"id", 9}, {"a", {{"dev", 5}, {"port", "eth7"}}}, {"b", {{"dev", 6}, {"port", "FastEthernet0/3"}}}},
        {{"id", 10}, {"a", {{"dev", 99}, {"port", "eth0"}}}, {"b", {{"dev", 6}, {"port", "FastEthernet0/4"}}}}}},
      {"notes",
       {{{"kind", "shape"}, {"id", 30}, {"shape", "stella"}, {"w", 10}, {"rot", -90}, {"text", "via"}},
        {{"kind", "shape"}, {"id", 31}, {"shape", "square"}, {"group", true}, {"text", std::string(50, 'g')}},
        {{"kind", "label"}, {"id", 32}, {"text", 5}},
        {{"kind", "box"}, {"id", 33}, {"text", "nota"}, {"color", "fucsia"}}}},
      {"coll", false},
      {"quote", {{"labor", 10}}},
      {"alterato", {{"quando", "2026-12-01T10:00:00.000Z"}, {"file", "a.velicora"}, {"versione", "1.3.7"}, {"volte", 0}}}};
  ASSERT_EQ(pj::load(rec), std::nullopt);

  // The record says 2, but note 33 is in use, so the counter moves to 34.
  EXPECT_EQ(W.nextId, 34) << "one above the largest id in use";
  ASSERT_EQ(W.links.size(), 1u) << "links to missing ports or devices are dropped";
  // The medium "laser" is unknown and is dropped, while the link itself stays; its loss of 150 is
  // cut to 100.
  EXPECT_FALSE(W.links[0]->media);
  EXPECT_EQ(W.links[0]->lossU, 100);
  // The model name turns this "gw" into another type while it loads.
  EXPECT_EQ(dev(7)->type, "sat-term");
  // The one pvid value goes to acc on an access port and to nat on a trunk.
  EXPECT_EQ(dev(6)->ifc("FastEthernet0/1")->acc, 10);
  EXPECT_EQ(dev(6)->ifc("FastEthernet0/2")->nat, 20);

  // The label whose text is a number is dropped, so the box, fourth in the record, is at index 2
  // below.
  ASSERT_EQ(W.notes.size(), 3u);
  EXPECT_EQ(W.notes[0]["shape"], "rect");
  EXPECT_EQ(W.notes[0]["w"], 24);
  // Angles are brought into one turn: -90 becomes 270.
  EXPECT_EQ(W.notes[0]["rot"], 270);
  EXPECT_EQ(W.notes[0]["text"], "") << "only groups keep their text";
  EXPECT_EQ(W.notes[1]["text"], std::string(40, 'g'));
  EXPECT_EQ(W.notes[1]["group"], true);
  EXPECT_EQ(W.notes[2]["kind"], "box");
  EXPECT_EQ(W.notes[2]["color"], "giallo");
  // The box gave no width and gets the default, while the shape's width of 10 above was raised to
  // the minimum of 24.
  EXPECT_EQ(W.notes[2]["w"], 220);

  EXPECT_FALSE(W.opts.coll);
  // The quote in the record has labor alone; the missing vat is filled in.
  EXPECT_EQ((*W.quote)["vat"], 22);
  EXPECT_EQ((*W.integ)["volte"], 1);
  Json out = pj::serialize();
  EXPECT_EQ(out["coll"], false);
  EXPECT_EQ(out["alterato"]["file"], "a.velicora");
}

TEST_F(SerialTest, AlteredFileAcceptedThenSavedIsClean) {
  small();
  auto text = pj::fileText("progetto", kSaved);
  auto pos = text.find("\"SW1\"");
  ASSERT_NE(pos, std::string::npos);
  // The new name has the same length and the JSON stays valid, so the integrity value is the one
  // thing that no longer fits.
  text.replace(pos, 5, "\"SWX\"");

  // Without consent, rfOpen returns the question and leaves the table alone; the second call
  // passes true and loads the file.
  auto ask = pj::rfOpen(text, "lab.velicora", false, "2026-12-22T08:00:00.000Z", 60);
  EXPECT_TRUE(ask.confirm);
  EXPECT_EQ(ask.dialog.title, "File modificato fuori da Velicora");
  EXPECT_EQ(W.devs.size(), 3u);

  auto r = pj::rfOpen(text, "lab.velicora", true, "2026-12-22T08:00:00.000Z", 60);
  ASSERT_TRUE(r.err.empty()) << r.err;
  EXPECT_TRUE(r.notice.error);
  EXPECT_NE(r.notice.text.find("contiene modifiche fatte fuori da Velicora"), std::string::npos) << r.notice.text;
  EXPECT_EQ(r.fileName, "lab.velicora");
  ASSERT_NE(devByName("SWX"), nullptr);

  // Saving computes a new integrity value over the present content, so the file reads as
  // unaltered, but the alterato record stays in the body and still tells of the change.
  auto again = pj::fileText("progetto", kSaved);
  auto back = pj::rfRead(again, "lab.velicora");
  EXPECT_FALSE(back.altered);
  EXPECT_EQ(back.body["alterato"]["volte"], 1);
  EXPECT_EQ(back.body["alterato"]["file"], "lab.velicora");
}

TEST_F(SerialTest, CablingFileCutsTheProject) {
  // rack 9 and dev 3 point outside the cabling plan. A cabling file carries neither racks nor
  // devices, so both must come out null, and geo comes out empty.
  W.cab = Json{{"sites", {{{"id", 4}, {"floors", {{{"id", 5}, {"items", {{{"id", 6}, {"rack", 9}, {"dev", 3}}}}}}}}}},
               {"geo", {1, 2}}};
  auto text = pj::fileText("cablaggio", kSaved);
  auto r = pj::rfRead(text, "");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.kind, "cablaggio");
  auto& item = r.body["cab"]["sites"][0]["floors"][0]["items"][0];
  EXPECT_EQ(item["rack"], nullptr);
  EXPECT_EQ(item["dev"], nullptr);
  EXPECT_EQ(r.body["cab"]["geo"], Json::array());

  // This device must be gone after opening, because a cabling file replaces the whole table.
  addDevice("pc", 0, 0);
  auto o = pj::rfOpen(text, "piano.velicora", false, "", 0);
  ASSERT_TRUE(o.err.empty());
  EXPECT_TRUE(W.devs.empty());
  // One above 6, the largest id inside the nested sites, floors and items.
  EXPECT_EQ(W.nextId, 7);
  EXPECT_EQ(o.notice.text, "Piantine e cablaggio aperti: piano.velicora");
}

}  // namespace
