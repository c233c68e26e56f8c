/*
 * Sends JSON requests to the api and checks the replies, including the exact Italian sentence of a
 * refusal. Well-formed requests go through the fixture's helpers, while malformed ones go as raw
 * text through callLine. Requests in a test build on one another: a device added by one is named
 * by its id in the next, so their order matters. Tests that look at ids and counts read the
 * engine's global world directly, and the long-advance test rebuilds its network with `reset` to
 * compare several ways of moving the clock.
 */
#include <gtest/gtest.h>

#include "api/api.hpp"
#include "tests/api/api_fixture.hpp"
#include "engine/world.hpp"

using velicora::api::call;
using velicora::api::callLine;
using Json = velicora::api::Json;

namespace {

struct ApiTest : velicora::test::ApiFixture {
};

TEST_F(ApiTest, CatalogueHasEveryType) {
  Json r = ok({{"op", "catalogue"}});
  EXPECT_EQ(r["types"].size(), 131u);
  EXPECT_EQ(r["types"][0]["key"], "r-cisco");
}

TEST_F(ApiTest, RefusalsCarryTheItalianText) {
  int pc = add("pc");
  int sw = add("s-cisco");
  int cam = add("cam-coax");
  // Devices appear in the sentences by hostname (PC1, SW1, TVCC1), so these expectations depend on
  // the automatic names given to the three devices above.
  EXPECT_EQ(err({{"op", "addDevice"}, {"type", "astronave"}, {"x", 0}, {"y", 0}}),
            "tipo di dispositivo sconosciuto: astronave");
  EXPECT_EQ(err({{"op", "connect"}, {"a", pc}, {"pa", "eth0"}, {"b", pc}, {"pb", "eth0"}}),
            "i due capi sono sullo stesso dispositivo");
  EXPECT_EQ(err({{"op", "connect"}, {"a", pc}, {"pa", "eth3"}, {"b", sw}, {"pb", "FastEthernet0/1"}}),
            "PC1 non ha la porta eth3");
  EXPECT_EQ(err({{"op", "connect"}, {"a", cam}, {"pa", "video"}, {"b", sw}, {"pb", "FastEthernet0/1"}}),
            "TVCC1 video è una presa video BNC per il cavo coassiale; SW1 FastEthernet0/1 è una presa di rete RJ45. "
            "Una telecamera analogica entra in rete passando da un encoder video o da un DVR");
  // This cable has to succeed, because the next request needs FastEthernet0/1 taken. That request
  // also joins a coaxial socket to an RJ45 one, so its answer shows that an occupied port is
  // reported before a mismatched plug.
  ok({{"op", "connect"}, {"a", pc}, {"pa", "eth0"}, {"b", sw}, {"pb", "FastEthernet0/1"}});
  EXPECT_EQ(err({{"op", "connect"}, {"a", sw}, {"pa", "FastEthernet0/1"}, {"b", cam}, {"pb", "video"}}),
            "SW1 FastEthernet0/1 è già occupata");
  // The name in use is PC1 and the request says pc1, so names are compared without regard to case.
  EXPECT_EQ(err({{"op", "rename"}, {"id", sw}, {"name", "pc1"}}), "c'è già un dispositivo che si chiama pc1");
  EXPECT_EQ(err({{"op", "rename"}, {"id", sw}, {"name", " "}}), "il nome non può essere vuoto");
  // The space becomes a hyphen, and the reply carries the hostname as stored, not as typed.
  EXPECT_EQ(ok({{"op", "rename"}, {"id", sw}, {"name", "switch aula"}})["hostname"], "switch-aula");
}

TEST_F(ApiTest, BadRequestsLeaveTheWorldAlone) {
  add("pc");
  struct Case {
    std::string line;
    // Left empty where the wording is not pinned; the loop then asks only for some non-empty
    // sentence.
    std::string error;
  } cases[] = {
      {"{", ""},
      {"[1,2]", "la richiesta deve essere un oggetto JSON"},
      {"{\"op\":5}", "manca il campo «op» con il nome dell'operazione"},
      {"{\"op\":\"volare\"}", "operazione sconosciuta: volare"},
      {"{\"op\":\"addDevice\",\"type\":\"pc\",\"x\":\"a\",\"y\":0}", "il campo «x» deve essere un numero"},
      {"{\"op\":\"addDevice\",\"type\":\"pc\",\"x\":0}", "manca il campo «y»"},
      {"{\"op\":\"device\",\"id\":1.5}", "il campo «id» deve essere un numero intero"},
      {"{\"op\":\"device\",\"id\":99}", "non c'è un dispositivo con id 99"},
      {"{\"op\":\"power\",\"id\":1,\"on\":\"sì\"}", "il campo «on» deve essere true o false"},
      {"{\"op\":\"advance\",\"ms\":-1}", "il campo «ms» non può essere negativo"},
      {"{\"op\":\"connect\",\"a\":1,\"pa\":\"eth0\",\"b\":1,\"pb\":\"eth0\",\"media\":\"laser\"}",
       "il campo «media» vale \"fiber\", \"cross\" o niente"},
      {"{\"op\":\"removeLink\",\"id\":42}", "non c'è un collegamento con id 42"},
  };
  for (auto& c : cases) {
    Json r = Json::parse(callLine(c.line));
    EXPECT_EQ(r["ok"], false) << c.line;
    if (!c.error.empty()) EXPECT_EQ(r["error"], c.error) << c.line;
    else EXPECT_FALSE(r["error"].get<std::string>().empty());
  }
  EXPECT_EQ(velicora::engine::W.devs.size(), 1u);
  // The PC took id 1, which is the id the cases above use. A counter still at 2 shows that the
  // refused addDevice requests did not use up an id either.
  EXPECT_EQ(velicora::engine::W.nextId, 2);
}

TEST_F(ApiTest, DeviceShowsPortsMacsAndConfiguration) {
  int r = add("r-cisco");
  Json d = ok({{"op", "device"}, {"id", r}});
  EXPECT_EQ(d["cfg"]["hostname"], "R1");
  EXPECT_EQ(d["ports"].size(), 6u);
  EXPECT_EQ(d["macs"]["GigabitEthernet0/0"], "02:00:5e:00:01:00");
  EXPECT_EQ(d["ttl"], 255);
}

TEST_F(ApiTest, ClockThroughTheApi) {
  // With no devices in the world there is no target, and the answer is null, not 0.
  EXPECT_EQ(ok({{"op", "stepTarget"}})["t"], nullptr);
  EXPECT_EQ(ok({{"op", "advance"}, {"ms", 250}})["t"], 250);
}

// Six pings of 1000 echoes on one switch: one long advance must settle as
// many echoes as the same span in one-second steps, though it runs far more
// callbacks than a display frame allows; a display frame stops at the guard.
TEST_F(ApiTest, ALongAdvanceRunsAllOfItsSpan) {
  // Rebuilds the same network from nothing and returns how many of the six ping jobs finished and
  // how many echoes came back in all. `frame` has effect only together with `oneGo`.
  auto run = [&](bool oneGo, bool frame = false) {
    ok({{"op", "reset"}});
    int sw = add("s-cisco");
    std::vector<int> pcs;
    for (int i = 0; i < 6; ++i) {
      int pc = add("pc");
      ok({{"op", "cfg"}, {"id", pc}, {"path", {"ifs", "eth0", "ip"}}, {"value", "10.0.0." + std::to_string(i + 1)}});
      ok({{"op", "connect"}, {"a", pc}, {"pa", "eth0"}, {"b", sw}, {"pb", "FastEthernet0/" + std::to_string(i + 1)}});
      pcs.push_back(pc);
    }
    std::vector<int> jobs;
    for (int i = 0; i < 6; ++i)
      jobs.push_back(ok({{"op", "ping"}, {"id", pcs[i]}, {"dst", "10.0.0." + std::to_string((i + 1) % 6 + 1)},
                         {"count", 1000}})["job"]);
    if (oneGo) ok({{"op", "advance"}, {"ms", 1300000}, {"frame", frame}});
    else
      for (int s = 0; s < 1300; ++s) ok({{"op", "advance"}, {"ms", 1000}});
    // Advancing by 0 reads the clock without moving it. The frame run passes here too, so its
    // clock reaches the end of the span even with its jobs unfinished.
    EXPECT_EQ(ok({{"op", "advance"}, {"ms", 0}})["t"], 1300000);
    int replies = 0, done = 0;
    for (int j : jobs) {
      Json r = ok({{"op", "job"}, {"job", j}});
      done += r["done"] == true;
      replies += int(r["result"]["received"].get<int>());
    }
    return std::pair{done, replies};
  };
  auto stepped = run(false);
  EXPECT_EQ(stepped.first, 6);
  // Six jobs of 1000 echoes can give 6000 replies at most, so fewer than 100 may be lost.
  EXPECT_GT(stepped.second, 5900);
  EXPECT_EQ(run(true), stepped);
  auto frame = run(true, true);
  EXPECT_EQ(frame.first, 0) << "a display frame stops after its 20000 callbacks";
  EXPECT_LT(frame.second, stepped.second);
}

TEST_F(ApiTest, SpecificationsAndPorts) {
  int lap = add("laptop");
  Json r = ok({{"op", "spec"}, {"id", lap}, {"spec", {{"os", "linux"}}}});
  EXPECT_EQ(r["spec"]["os"], "linux");
  EXPECT_EQ(r["ttl"], 64);
  int sw = add("s-cisco");
  EXPECT_EQ(ok({{"op", "addPort"}, {"id", sw}})["port"], "FastEthernet0/15");
  // The same operation that just worked on the switch is refused on a laptop, whose ports are
  // fixed.
  EXPECT_EQ(err({{"op", "addPort"}, {"id", lap}}), "le porte di LAP1 non si possono cambiare");
  ok({{"op", "removePort"}, {"id", sw}, {"port", "FastEthernet0/15"}});
}

}  // namespace
