// The layer-2 operations of the api: raw frames, loss, media, port security
// and configuration changes by path, with their refusals.
#include <gtest/gtest.h>

#include "api/api.hpp"
#include "tests/api/api_fixture.hpp"
#include "engine/world.hpp"

using velicora::api::call;
using Json = velicora::api::Json;
namespace eng = velicora::engine;

namespace {

// Exercises the api below the forms: frames built by hand, forced loss, cable media, configuration
// fields reached by path and the reset of a port shut by port security. Requests go in as JSON,
// and results are read from replies, from the event and capture lists or straight from the
// engine's global world. SetUp resets that world because it outlives a test. A frame that is sent
// is only under way, so the tests advance simulated time before they look for its events or for
// what the switch has learnt.
struct L2Api : velicora::test::ApiFixture {
  void SetUp() override {
    call(Json{{"op", "reset"}});
    call(Json{{"op", "options"}, {"loss", false}, {"cable", false}, {"coll", true}});
  }
  // Returns the id of the link, which the loss and media ops need. With no media given the field
  // is left out altogether, so the api makes its own choice.
  int cable(int a, const char* pa, int b, const char* pb, const char* media = nullptr) {
    Json req{{"op", "connect"}, {"a", a}, {"pa", pa}, {"b", b}, {"pb", pb}};
    if (media) req["media"] = media;
    return ok(req)["id"];
  }
  // A complete, valid ARP request, built anew at each call, so a test may alter its copy without
  // touching the others.
  static Json arpFrame() {
    return Json{{"src", "02:00:5e:00:02:00"},
                {"dst", "ff:ff:ff:ff:ff:ff"},
                {"type", "arp"},
                {"arp", {{"op", "req"}, {"sip", "10.0.0.1"}, {"tip", "10.0.0.2"}}}};
  }
};

TEST_F(L2Api, SendPutsARawFrameOnAPort) {
  int sw = add("s-cisco");
  int pc = add("pc");
  cable(pc, "eth0", sw, "FastEthernet0/1");
  // The tag for VLAN 1 is deliberate: the frame goes to an access port, and the event's note must
  // remark on it. The TTL of 9 is there to be found again in the info text.
  Json icmp{{"src", "02:00:5e:00:02:00"},
            {"dst", "02:00:5e:00:01:00"},
            {"vlan", 1},
            {"type", "ip"},
            {"ip", {{"src", "10.0.0.1"}, {"dst", "10.0.0.2"}, {"ttl", 9}, {"icmp", {{"type", "echo"}, {"id", 3}, {"seq", 1}}}}}};
  EXPECT_EQ(ok({{"op", "send"}, {"id", pc}, {"port", "eth0"}, {"frame", arpFrame()}})["sent"], true);
  EXPECT_EQ(ok({{"op", "send"}, {"id", pc}, {"port", "eth0"}, {"frame", icmp}})["sent"], true);
  // Sending only starts the frames on their way; the switch has handled neither until time passes.
  ok({{"op", "advance"}, {"ms", 200}});
  Json ev = ok({{"op", "events"}})["events"];
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0]["info"], "Chi ha 10.0.0.2? Rispondere a 10.0.0.1");
  EXPECT_EQ(ev[0]["status"], "fwd");
  EXPECT_EQ(ev[1]["info"], "Echo request  10.0.0.1 → 10.0.0.2  TTL 9");
  EXPECT_EQ(ev[1]["note"], "frame con tag 802.1Q (VLAN 1) su porta access FastEthernet0/1");

  Json d = ok({{"op", "device"}, {"id", sw}});
  EXPECT_EQ(d["stp"]["isRoot"], true);
  // Both frames carry the same source address, so the switch learns one entry from the two of
  // them.
  EXPECT_EQ(d["mac"].size(), 1u);
  // The first figure adds up the sizes of the two frames, 64 + 98 = 162, and the second stays at
  // 0.
  EXPECT_EQ(d["pio"]["FastEthernet0/1"], Json::array({64 + 98, 0}));
  EXPECT_TRUE(d["chan"].is_object());
  EXPECT_TRUE(d["errdis"].is_array());
}

TEST_F(L2Api, SendRefusesBadInputAndChangesNothing) {
  int sw = add("s-cisco");
  int pc = add("pc");
  cable(pc, "eth0", sw, "FastEthernet0/1");
  // Takes a good frame and applies one change to it, so the refusal can only be about that field.
  auto with = [](std::function<void(Json&)> f) {
    Json fr = arpFrame();
    f(fr);
    return fr;
  };
  // The sentences give the full path of the field, such as frame.arp.sip. With the type turned to
  // ip, the ARP part is still there but the ip part is missing, and that is what gets refused.
  struct Case {
    Json req;
    std::string error;
  } cases[] = {
      {{{"op", "send"}, {"id", pc}, {"port", "eth0"}}, "manca il campo «frame»"},
      {{{"op", "send"}, {"id", pc}, {"port", "eth0"}, {"frame", "ciao"}}, "il campo «frame» deve essere un oggetto"},
      {{{"op", "send"}, {"id", pc}, {"port", "eth0"}, {"frame", with([](Json& f) { f.erase("src"); })}},
       "manca il campo «frame.src»"},
      {{{"op", "send"}, {"id", pc}, {"port", "eth0"}, {"frame", with([](Json& f) { f["dst"] = "ff:ff"; })}},
       "il campo «frame.dst» deve essere un indirizzo MAC come 02:00:5e:00:01:00"},
      {{{"op", "send"}, {"id", pc}, {"port", "eth0"}, {"frame", with([](Json& f) { f["type"] = "ip6"; })}},
       "il campo «frame.type» vale \"arp\", \"ip\""},
      {{{"op", "send"}, {"id", pc}, {"port", "eth0"}, {"frame", with([](Json& f) { f["vlan"] = 5000; })}},
       "il campo «frame.vlan» deve essere un intero da 1 a 4094"},
      {{{"op", "send"}, {"id", pc}, {"port", "eth0"}, {"frame", with([](Json& f) { f["arp"]["sip"] = "10.0.0.256"; })}},
       "il campo «frame.arp.sip» deve essere un indirizzo IPv4 come 192.168.1.10"},
      {{{"op", "send"}, {"id", pc}, {"port", "eth0"}, {"frame", with([](Json& f) { f.erase("arp"); })}},
       "il campo «frame.arp» deve essere un oggetto"},
      {{{"op", "send"}, {"id", pc}, {"port", "eth0"}, {"frame", with([](Json& f) { f["type"] = "ip"; })}},
       "il campo «frame.ip» deve essere un oggetto"},
      {{{"op", "send"}, {"id", pc}, {"port", "eth9"}, {"frame", arpFrame()}}, "PC1 non ha la porta eth9"},
      {{{"op", "send"}, {"id", 99}, {"port", "eth0"}, {"frame", arpFrame()}}, "non c'è un dispositivo con id 99"},
  };
  for (auto& c : cases) EXPECT_EQ(err(c.req), c.error) << c.req.dump();
  // Looks into the engine itself: no capture, no frame in flight and a sequence number still at
  // its start, so the frames were refused before anything was created.
  EXPECT_TRUE(eng::W.cap.empty());
  EXPECT_TRUE(eng::W.flights.empty());
  EXPECT_EQ(eng::W.seq, 0);

  // A switched-off device refuses in silence, as the simulation does.
  ok({{"op", "power"}, {"id", pc}, {"on", false}});
  // The reply is still a success, with sent false; an error is kept for requests that are wrong in
  // themselves.
  EXPECT_EQ(ok({{"op", "send"}, {"id", pc}, {"port", "eth0"}, {"frame", arpFrame()}})["sent"], false);
  EXPECT_TRUE(eng::W.cap.empty());
}

TEST_F(L2Api, LossForcedAndBack) {
  int a = add("pc");
  int b = add("pc");
  int l = cable(a, "eth0", b, "eth0");
  // At 100 % the frame is lost for certain, so the test does not depend on chance.
  Json r = ok({{"op", "setLoss"}, {"link", l}, {"pct", 100}});
  EXPECT_EQ(r["loss"], 100);
  EXPECT_EQ(r["forced"], true);
  // SetUp switched simulated loss off; it has to be on here for the frame to be lost on the link.
  ok({{"op", "options"}, {"loss", true}});
  ok({{"op", "send"}, {"id", a}, {"port", "eth0"}, {"frame", arpFrame()}});
  ok({{"op", "advance"}, {"ms", 200}});
  Json ev = ok({{"op", "events"}})["events"];
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["note"], "perso lungo il collegamento, prima di arrivare (perdita simulata: 100 %, valore forzato)");
  // The capture must give the same reason as the event, so the two views of one frame agree.
  EXPECT_EQ(ok({{"op", "captures"}})["captures"][0]["drop"], ev[0]["note"]);

  // Null drops the forced value and goes back to the estimate, which for this cable is at most
  // 0.1.
  r = ok({{"op", "setLoss"}, {"link", l}, {"pct", nullptr}});
  EXPECT_EQ(r["forced"], false);
  EXPECT_LE(r["loss"].get<double>(), 0.1);
  EXPECT_EQ(err({{"op", "setLoss"}, {"link", l}, {"pct", 150}}), "il campo «pct» va da 0 a 100");
  // A missing field is not taken as null: forgetting it is an error, while null is a request.
  EXPECT_EQ(err({{"op", "setLoss"}, {"link", l}}),
            "manca il campo «pct»: una percentuale da 0 a 100, o null per tornare alla stima");
  EXPECT_EQ(err({{"op", "setLoss"}, {"link", 77}, {"pct", 5}}), "non c'è un collegamento con id 77");
}

TEST_F(L2Api, MediaBetweenCopperAndFibre) {
  int pc = add("pc");
  int sw1 = add("s-cisco");
  int sw2 = add("s-cisco");
  // The three links differ in their ends. The first ends at a PC, which has no fibre port at all;
  // the second has one copper-only end at FastEthernet0/2; the third joins two ports that both
  // take fibre. The two refusals therefore differ, and only the third link can change.
  int l1 = cable(pc, "eth0", sw1, "FastEthernet0/1");
  int l2 = cable(sw1, "FastEthernet0/2", sw2, "GigabitEthernet0/1");
  int l3 = cable(sw1, "GigabitEthernet0/1", sw2, "GigabitEthernet0/2");
  EXPECT_EQ(err({{"op", "media"}, {"link", l1}, {"media", "fiber"}}),
            "Non si può: PC1 non ha porte per la fibra ottica, ma solo una presa RJ45 in rame. La fibra si collega "
            "alle porte SFP o combo di switch, router e firewall.");
  EXPECT_EQ(err({{"op", "media"}, {"link", l2}, {"media", "fiber"}}),
            "Non si può: SW1 Fa0/2 è una presa RJ45 in rame. Su SW1 la fibra ottica entra solo in Gi0/1–2. Per "
            "usare la fibra scollega questo cavo e posane uno nuovo tra due porte che la accettano.");
  EXPECT_EQ(err({{"op", "media"}, {"link", l3}, {"media", "glass"}}),
            "il campo «media» vale \"fiber\", \"copper\" o \"cross\"");
  Json r = ok({{"op", "media"}, {"link", l3}, {"media", "fiber"}});
  EXPECT_EQ(r["media"], "fiber");
  r = ok({{"op", "media"}, {"link", l3}, {"media", "cross"}});
  // Crossed copper is told by its own flag and the media field disappears, so no trace of the
  // fibre chosen before may remain.
  EXPECT_FALSE(r.contains("media"));
  EXPECT_EQ(r["cross"], true);
  r = ok({{"op", "media"}, {"link", l3}, {"media", "copper"}});
  EXPECT_FALSE(r.contains("cross"));
}

TEST_F(L2Api, CfgChangesOneFieldByPath) {
  int sw = add("s-cisco");
  Json r = ok({{"op", "cfg"}, {"id", sw}, {"path", {"ifs", "FastEthernet0/1", "pvid"}}, {"value", 10}});
  EXPECT_EQ(r["value"], 10);
  r = ok({{"op", "cfg"}, {"id", sw}, {"path", {"ifs", "FastEthernet0/1", "ip"}}, {"value", "10.0.0.9"}});
  EXPECT_EQ(r["value"], 0x0a000009);
  ok({{"op", "cfg"}, {"id", sw}, {"path", {"ifs", "FastEthernet0/1", "desc"}}, {"value", "aula"}});
  // A path with no value removes the field. That is not the same as a null value, which the
  // address below is given to clear it.
  ok({{"op", "cfg"}, {"id", sw}, {"path", {"ifs", "FastEthernet0/1", "desc"}}});
  ok({{"op", "cfg"},
      {"id", sw},
      {"path", {"ifs", "FastEthernet0/2", "psec"}},
      {"value", {{"on", true}, {"max", 2}, {"viol", "protect"}, {"sticky", false}, {"macs", Json::array()}}}});
  ok({{"op", "cfg"}, {"id", sw}, {"path", {"stp"}}, {"value", {{"prio", 4096}}}});
  r = ok({{"op", "cfg"}, {"id", sw}, {"path", {"ifs", "FastEthernet0/1", "ip"}}, {"value", nullptr}});
  EXPECT_TRUE(r["value"].is_null());
  // Reads the engine's own device and not a reply, to prove that the changes reached the running
  // simulation.
  auto& d = *eng::dev(sw);
  EXPECT_EQ(d.cfg.ifs.find("FastEthernet0/1")->pvid, 10);
  EXPECT_FALSE(d.cfg.ifs.find("FastEthernet0/1")->desc);
  EXPECT_EQ(d.cfg.ifs.find("FastEthernet0/2")->psec->max, 2);
  EXPECT_EQ(d.stp->prio, 4096);  // recomputed by the change

  Json before = ok({{"op", "device"}, {"id", sw}})["cfg"];
  // An absent value stands for a removal. The second row fails because the description was already
  // removed above, and hostname.x because a text has no fields inside it. In the last row the path
  // holds true, which is not a key.
  struct Case {
    Json path;
    std::optional<Json> value;
    std::string error;
  } cases[] = {
      {{"ifs", "Fa9", "pvid"}, Json(3), "la configurazione di SW1 non ha «ifs.Fa9.pvid»"},
      {{"ifs", "FastEthernet0/1", "desc"}, std::nullopt, "la configurazione di SW1 non ha «ifs.FastEthernet0/1.desc»"},
      {{"ifs", "FastEthernet0/1", "pvid"}, Json("dieci"), "il valore di «ifs.FastEthernet0/1.pvid» non è valido per SW1"},
      {{"ifs", "FastEthernet0/1", "pvid"}, Json(5000), "il valore di «ifs.FastEthernet0/1.pvid» non è valido per SW1"},
      {{"ifs", "FastEthernet0/1", "ip"}, Json("10.0.0"), "il valore di «ifs.FastEthernet0/1.ip» non è valido per SW1"},
      {{"hostname", "x"}, Json(1), "la configurazione di SW1 non ha «hostname.x»"},
      {Json::array(), Json(1), "il campo «path» deve essere una lista non vuota di chiavi"},
      {{"ifs", true}, Json(1), "il campo «path» deve essere una lista non vuota di chiavi"},
  };
  for (auto& c : cases) {
    Json req{{"op", "cfg"}, {"id", sw}, {"path", c.path}};
    // The field is left out, not sent as null, since the op treats the two differently.
    if (c.value) req["value"] = *c.value;
    EXPECT_EQ(err(req), c.error) << c.path.dump();
  }
  EXPECT_EQ(ok({{"op", "device"}, {"id", sw}})["cfg"], before);
}

TEST_F(L2Api, PortSecurityReset) {
  int sw = add("s-cisco");
  int pc = add("pc");
  cable(pc, "eth0", sw, "FastEthernet0/1");
  // With room for one address and the shutdown reaction, the second source address seen on the
  // port must close it.
  ok({{"op", "cfg"},
      {"id", sw},
      {"path", {"ifs", "FastEthernet0/1", "psec"}},
      {"value", {{"on", true}, {"max", 1}, {"viol", "shutdown"}, {"sticky", false}, {"macs", Json::array()}}}});
  Json first = arpFrame();
  Json second = arpFrame();
  // The frames differ in the source alone, so the port can only be shut because of the new
  // address.
  second["src"] = "02:00:5e:aa:bb:cc";
  ok({{"op", "send"}, {"id", pc}, {"port", "eth0"}, {"frame", first}});
  // Lets the switch learn the first address before the second frame leaves.
  ok({{"op", "advance"}, {"ms", 200}});
  ok({{"op", "send"}, {"id", pc}, {"port", "eth0"}, {"frame", second}});
  ok({{"op", "advance"}, {"ms", 200}});
  Json d = ok({{"op", "device"}, {"id", sw}});
  EXPECT_EQ(d["errdis"], Json::array({"FastEthernet0/1"}));
  EXPECT_EQ(d["psec"]["FastEthernet0/1"]["stat"], 1);
  // The address kept is the one that broke the limit, not the one already admitted.
  EXPECT_EQ(d["psec"]["FastEthernet0/1"]["last"], "02:00:5e:aa:bb:cc");
  Json r = ok({{"op", "psecReset"}, {"id", sw}, {"port", "FastEthernet0/1"}});
  EXPECT_EQ(r["psec"]["errdis"], false);
  // The device is asked again, so the port must have left the switch's own list and not just the
  // reply to the reset.
  EXPECT_EQ(ok({{"op", "device"}, {"id", sw}})["errdis"], Json::array());
  EXPECT_EQ(err({{"op", "psecReset"}, {"id", sw}, {"port", "Fa9"}}), "SW1 non ha la porta Fa9");
}

}  // namespace
