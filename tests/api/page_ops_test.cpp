// What the page's store, driver and tools ask of the api: which records
// changed, the records by id, the step through time, the resize of a note,
// the quick ping.
#include <gtest/gtest.h>

#include <set>

#include "api/fast.hpp"
#include "api_fixture.hpp"
#include "base/num.hpp"
#include "engine/world.hpp"

namespace {

using velicora::test::ApiFixture;
using velicora::test::Json;
namespace api = velicora::api;

// Starts listening for changes and empties the list before each test, so the first drain in a test
// names only what that test did.
struct PageOps : ApiFixture {
  void SetUp() override {
    ApiFixture::SetUp();
    api::listen();
    // Must come after the base set-up and after listen(), or changes made while preparing the
    // world would be counted as the test's own.
    api::drain();
  }
  // The world is a global that outlives the test, so the hooks have to be taken off it or they
  // would still be there for the next one.
  void TearDown() override { velicora::engine::W.hooks.clear(); }
  // Joins two ports with copper and returns the id of the new link.
  int cable(int a, const char* pa, int b, const char* pb) {
    return ok({{"op", "cable"}, {"a", a}, {"pa", pa}, {"b", b}, {"pb", pb}, {"media", "copper"}})["id"];
  }
  // Writes the address straight into the configuration as a 32-bit number, first octet highest:
  // 0x0A000001 is 10.0.0.1.
  void ip(int id, uint32_t addr) { ok({{"op", "cfg"}, {"id", id}, {"path", {"ifs", "eth0", "ip"}}, {"value", addr}}); }
  int note() { return ok({{"op", "noteAdd"}, {"kind", "label"}, {"x", 10}, {"y", 10}})["note"]["id"]; }
};

using Ids = std::set<int>;

// Each drain returns what changed since the one before and empties the list, so the steps are
// judged one at a time. The sets are compared whole where nothing else may be named, and by
// membership where other records may change as well.
TEST_F(PageOps, NotificationsNameTheDevicesLinksAndNotesThatChanged) {
  int pc1 = add("pc"), pc2 = add("pc"), sw = add("s-cisco");
  auto p = api::drain();
  EXPECT_TRUE(p.names.count("change"));
  EXPECT_EQ(p.devs, (Ids{pc1, pc2, sw}));
  EXPECT_TRUE(p.links.empty());

  int l1 = cable(pc1, "eth0", sw, "FastEthernet0/1");
  p = api::drain();
  EXPECT_EQ(p.links, Ids{l1});
  EXPECT_FALSE(p.devs.count(pc2));  // nothing of it changed
  EXPECT_TRUE(p.notes.empty());

  int n = note();
  p = api::drain();
  EXPECT_EQ(p.notes, Ids{n});
  EXPECT_TRUE(p.links.empty());
  ok({{"op", "noteSet"}, {"id", n}, {"text", "Aula 3"}});
  p = api::drain();
  EXPECT_EQ(p.notes, Ids{n});
  EXPECT_TRUE(p.devs.empty());

  // the second holder of an address changes the first one's lamp too
  ip(pc1, 0x0A000001);
  api::drain();
  ip(pc2, 0x0A000001);
  p = api::drain();
  EXPECT_TRUE(p.devs.count(pc2));
  EXPECT_TRUE(p.devs.count(pc1));

  // A removed device is still named by its id. That is how the page learns to drop the record,
  // which it can no longer fetch.
  ok({{"op", "removeItems"}, {"devs", {pc1}}});
  p = api::drain();
  EXPECT_TRUE(p.devs.count(pc1));
  EXPECT_EQ(p.links, Ids{l1});  // its cable went with it

  // Nothing happened since the last drain, so a second one finds the list empty.
  p = api::drain();
  EXPECT_TRUE(p.names.empty());
  EXPECT_TRUE(p.devs.empty() && p.links.empty() && p.notes.empty());
}

TEST_F(PageOps, RecordsByIdWithTheGoneAndTheTableOrder) {
  int pc = add("pc"), sw = add("s-cisco");
  int l = cable(pc, "eth0", sw, "FastEthernet0/1");
  int n = note();
  // 999 and 998 belong to nothing. Unknown ids do not make the request fail: they come back under
  // "gone", while the known ones are answered as usual.
  auto r = ok({{"op", "records"}, {"devs", {sw, 999}}, {"links", {l}}, {"notes", {n, 998}}});
  ASSERT_EQ(r["devs"].size(), 1u);
  EXPECT_EQ(r["devs"][0]["id"], sw);
  EXPECT_EQ(r["devs"][0]["type"], "s-cisco");
  EXPECT_TRUE(r["devs"][0].contains("lamp"));
  EXPECT_EQ(r["links"][0]["show"]["a"], "eth0");
  // The label shown on a link uses the short form of the port name, FastEthernet0/1 as Fa0/1,
  // while eth0 stays as it is.
  EXPECT_EQ(r["links"][0]["show"]["b"], "Fa0/1");
  EXPECT_EQ(r["notes"][0]["id"], n);
  EXPECT_EQ(r["gone"]["devs"], Json::array({999}));
  EXPECT_EQ(r["gone"]["notes"], Json::array({998}));
  // The order covers the whole table, not just what was asked for: pc is listed although only the
  // switch was requested.
  EXPECT_EQ(r["order"]["devs"], Json::array({pc, sw}));
  EXPECT_EQ(r["order"]["links"], Json::array({l}));

  // after every record was fetched, the next look names only what changes after
  ok({{"op", "records"}, {"all", true}});
  api::drain();
  ok({{"op", "rename"}, {"id", sw}, {"name", "SW-Aula"}});
  auto p = api::drain();
  EXPECT_EQ(p.devs, Ids{sw});
  // The ids must come as a list; a text is refused even when it holds a number.
  EXPECT_NE(err({{"op", "records"}, {"devs", "1"}}).find("lista di id"), std::string::npos);
}

TEST_F(PageOps, TheDriverRunsAndStepsThroughTime) {
  auto plan = ok({{"op", "stepPlan"}});
  // An empty network has nothing to step to, so the plan's time is null and not zero.
  EXPECT_TRUE(plan["t"].is_null());
  int a = add("pc"), b = add("pc");
  cable(a, "eth0", b, "eth0");
  ip(a, 0x0A000001);
  ip(b, 0x0A000002);
  double t0 = ok({{"op", "advance"}, {"elapsed", 16}})["t"];
  // The elapsed time is first cut to 120 ms and then multiplied by the speed: 5000 becomes 120,
  // times 2 is 240.
  double t1 = ok({{"op", "advance"}, {"elapsed", 5000}, {"speed", 2}})["t"];
  EXPECT_EQ(t1 - t0, 240);  // one frame counts 120 ms at most
  // With running off and no step target the clock stands still, whatever time has elapsed.
  EXPECT_EQ(ok({{"op", "advance"}, {"elapsed", 50}, {"running", false}})["t"], t1);

  ok({{"op", "ping"}, {"id", a}, {"dst", "10.0.0.2"}, {"count", 1}});
  plan = ok({{"op", "stepPlan"}});
  ASSERT_TRUE(plan["t"].is_number());
  double target = plan["t"], span = plan["span"];
  // The span is the distance from now to the target, but at least 1, so a target that is due at
  // once still has a span above zero.
  EXPECT_EQ(span, std::max(1.0, target - t1));
  Json step{{"op", "advance"}, {"running", false}, {"stepTo", target}, {"stepSpan", span}};
  // The same step is sent again frame by frame with the same target and span. A short frame of 10
  // ms must leave it unfinished, with the clock short of the target.
  step["elapsed"] = 10;
  auto d = ok(step);
  EXPECT_FALSE(d["stepDone"].get<bool>());
  EXPECT_LT(d["t"].get<double>(), target);
  step["elapsed"] = 120;
  // The count bounds the loop, so a step that never finishes fails the check below instead of
  // hanging the test.
  for (int i = 0; i < 10 && !d["stepDone"].get<bool>(); ++i) d = ok(step);
  EXPECT_TRUE(d["stepDone"].get<bool>());
  // The last frame stops exactly on the target and does not run past it, although its 120 ms might
  // have allowed more.
  EXPECT_EQ(d["t"], target);
  EXPECT_NE(err({{"op", "advance"}, {"elapsed", 10}, {"speed", 0}}).find("positivo"), std::string::npos);
}

TEST_F(PageOps, ResizingANoteFromWhereTheDragBegan) {
  int s = ok({{"op", "noteAdd"}, {"kind", "shape"}, {"shape", "rect"}, {"x", 200}, {"y", 200}})["note"]["id"];
  auto n = ok({{"op", "notes"}})["notes"][0];
  // The geometry when the drag began, taken once and sent unchanged with each move.
  Json from{{"x", n["x"]}, {"y", n["y"]}, {"w", n["w"]}, {"h", n["h"]}};
  auto r = ok({{"op", "noteResize"}, {"id", s}, {"handle", "e"}, {"dx", 33.333}, {"dy", 0}, {"from", from}});
  EXPECT_EQ(r["note"]["w"], n["w"].get<double>() + 33.3);  // sizes in tenths
  // The "e" handle moves the right edge alone, so the left edge stays put.
  EXPECT_EQ(r["note"]["x"], n["x"]);
  // measured from the start, not from the last move
  r = ok({{"op", "noteResize"}, {"id", s}, {"handle", "e"}, {"dx", 10}, {"dy", 0}, {"from", from}});
  // The note was already 33.3 wider from the first call. Measured from the start the result is the
  // old width plus 10; adding to the last move would give 43.3.
  EXPECT_EQ(r["note"]["w"], n["w"].get<double>() + 10);

  int box = ok({{"op", "noteAdd"}, {"kind", "box"}, {"x", 0}, {"y", 0}})["note"]["id"];
  r = ok({{"op", "noteResize"}, {"id", box}, {"dx", -1000}, {"dy", -1000},
          {"from", {{"x", 0}, {"y", 0}, {"w", 230}, {"h", 110}}}});
  // 230 - 1000 and 110 - 1000 are both negative, so the smallest size of a box is kept instead: 90
  // by 44.
  EXPECT_EQ(r["note"]["w"], 90);
  EXPECT_EQ(r["note"]["h"], 44);

  int label = note();
  struct Bad {
    Json req;
    // A fragment that the refusal must contain, enough to tell the four reasons apart: a label has
    // no size to drag, a handle this shape does not take, no starting geometry, an id that belongs
    // to no note.
    const char* says;
  };
  const Bad bad[] = {
      {{{"op", "noteResize"}, {"id", label}, {"dx", 1}, {"dy", 1}, {"from", from}}, "etichetta"},
      {{{"op", "noteResize"}, {"id", s}, {"handle", "ne"}, {"dx", 1}, {"dy", 1}, {"from", from}}, "maniglia"},
      {{{"op", "noteResize"}, {"id", s}, {"dx", 1}, {"dy", 1}}, "from"},
      {{{"op", "noteResize"}, {"id", 777}, {"dx", 1}, {"dy", 1}, {"from", from}}, "777"},
  };
  for (auto& b : bad) EXPECT_NE(err(b.req).find(b.says), std::string::npos) << b.req.dump();
}

TEST_F(PageOps, TheQuickPingTakesTheFirstAddressAndSaysHowItWent) {
  int a = add("pc"), b = add("pc"), c = add("pc");
  ok({{"op", "rename"}, {"id", a}, {"name", "PC-A"}});
  ok({{"op", "rename"}, {"id", b}, {"name", "PC-B"}});
  ok({{"op", "rename"}, {"id", c}, {"name", "PC-C"}});
  // Without an address on the target no job is started, and the sentence tells the user which
  // device lacks one.
  EXPECT_EQ(err({{"op", "quickPing"}, {"from", a}, {"to", b}}),
            "PC-B non ha un indirizzo IP: assegnane uno prima del ping.");
  cable(a, "eth0", b, "eth0");
  ip(a, 0x0A000001);
  ip(b, 0x0A000002);
  ip(c, 0x0A000003);  // not cabled: no answer
  auto q = ok({{"op", "quickPing"}, {"from", a}, {"to", b}});
  EXPECT_EQ(q["ip"], "10.0.0.2");
  EXPECT_EQ(q["b"], "PC-B");
  // Started before time moves on, so that the answered ping and the lost one run side by side and
  // a single advance settles both.
  int lost = ok({{"op", "quickPing"}, {"from", a}, {"to", c}})["job"];
  EXPECT_EQ(ok({{"op", "quickPingDone"}, {"job", q["job"]}})["done"], false);
  // Long enough for the ping without an answer to give up, not only for the other to come back.
  ok({{"op", "advance"}, {"ms", 30000}});
  auto job = ok({{"op", "job"}, {"job", q["job"]}});
  // The delay is read from the job itself, so the sentence can be compared whole without fixing a
  // time that depends on the simulation.
  double ms = job["result"]["replies"][0]["ms"];
  auto d = ok({{"op", "quickPingDone"}, {"job", q["job"]}});
  EXPECT_EQ(d["answered"], true);
  EXPECT_EQ(d["text"], "PC-A → PC-B: risposta ricevuta in " + velicora::base::commaNum(ms) + " ms");
  d = ok({{"op", "quickPingDone"}, {"job", lost}});
  EXPECT_EQ(d["answered"], false);
  EXPECT_EQ(d["text"], "PC-A → PC-C: nessuna risposta. Controlla indirizzi, gateway e route.");
  // a ping typed in a terminal is not a quick ping
  int plain = ok({{"op", "ping"}, {"id", a}, {"dst", "10.0.0.2"}, {"count", 1}})["job"];
  EXPECT_NE(err({{"op", "quickPingDone"}, {"job", plain}}).find("ping rapido"), std::string::npos);
}

}  // namespace
