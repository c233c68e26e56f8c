// The filtering panels driven through the api: what they change, and every
// refusal with its sentence and nothing changed.
#include "tests/api/api_fixture.hpp"

namespace {

using velicora::test::ApiFixture;
using velicora::test::Json;

// Wraps the panel operations so that a test states only the fields that matter. `form` expects
// success and returns the panel's new state, `refused` expects a given sentence and an untouched
// configuration, and `cfg` reads what is really stored, which can differ in shape from what the
// panel shows.
struct FiltApi : ApiFixture {
  Json cfg(int id) { return ok({{"op", "device"}, {"id", id}})["cfg"]; }
  // `fields` is taken by value, so adding the operation and the id does not touch the caller's
  // object.
  Json form(const char* op, int id, Json fields) {
    fields["op"] = op;
    fields["id"] = id;
    return ok(fields);
  }
  // Reads the configuration on both sides of the request, so a form that stores part of its fields
  // before refusing fails here even when its sentence is right. The device must exist, since `cfg`
  // itself expects success.
  void refused(const char* op, int id, Json fields, const std::string& why) {
    fields["op"] = op;
    fields["id"] = id;
    Json before = cfg(id);
    EXPECT_EQ(err(fields), why) << fields.dump();
    EXPECT_EQ(cfg(id), before) << fields.dump();
  }
  // The mask is sent as prefix text, as in the panel's field, and the port is switched on in the
  // same request.
  void setIp(int id, const char* port, const char* ip) {
    ok({{"op", "ifForm"}, {"id", id}, {"port", port}, {"ip", ip}, {"mask", "24"}, {"up", true}});
  }
};

// One sentence serves both the firewall and the access-list panels, for an address with too few
// parts (10.0.0) as well as for a prefix beyond 32.
const char* const kBadAddr =
    "Indirizzo non valido: lascia vuoto per «qualsiasi», oppure scrivi una rete (192.168.1.0/24) o un indirizzo.";
// Covers two mistakes: a port given with a protocol that has none, such as icmp or ip, and a
// number out of range such as 65536.
const char* const kBadPort = "La porta vale solo con TCP o UDP ed è un numero tra 1 e 65535.";

TEST_F(FiltApi, PanelsRefuseWithTheirSentenceAndChangeNothing) {
  int fw = add("firewall"), r = add("r-cisco"), sw = add("s-cisco");
  struct Case {
    const char* op;
    int id;
    Json fields;
    std::string why;
  } cases[] = {
      {"fwForm", fw, {{"what", "add"}, {"src", "10.0.0"}}, kBadAddr},
      {"fwForm", fw, {{"what", "add"}, {"dst", "10.0.0.0/33"}}, kBadAddr},
      {"fwForm", fw, {{"what", "add"}, {"proto", "icmp"}, {"port", "80"}}, kBadPort},
      {"fwForm", fw, {{"what", "add"}, {"proto", "tcp"}, {"port", "65536"}}, kBadPort},
      {"aclForm", r, {{"what", "add"}, {"list", " "}}, "Indica il numero o il nome della lista."},
      {"aclForm", r, {{"what", "add"}, {"list", "100"}, {"src", "qualcosa"}}, kBadAddr},
      {"aclForm", r, {{"what", "add"}, {"list", "100"}, {"proto", "ip"}, {"port", "22"}}, kBadPort},
      {"aclForm", r, {{"what", "add"}, {"list", "100"}, {"proto", "udp"}, {"est", true}},
       "«Solo risposte» vale soltanto per il protocollo TCP."},
      {"natForm", r, {{"what", "pool"}, {"start", "203.0.113.1"}, {"end", "203.0.113.9"}}, "Prima segna un'interfaccia come esterna."},
      {"natForm", r, {{"what", "static"}, {"in", "192.168.1.5"}, {"out", "203.0.113.5"}}, "Prima segna un'interfaccia come esterna."},
      {"natForm", r, {{"what", "fwd"}, {"proto", "tcp"}, {"port", "8080"}, {"to", "192.168.1.5"}},
       "Prima segna un'interfaccia come esterna: l'inoltro vale sul suo indirizzo."},
      {"natForm", r, {{"what", "fwd"}, {"proto", "tcp"}, {"port", "0"}, {"to", "192.168.1.5"}}, "Le porte sono numeri tra 1 e 65535."},
      {"natForm", r, {{"what", "fwd"}, {"proto", "udp"}, {"port", "53"}, {"to", "192.168.1"}},
       "Indica l'indirizzo interno, ad esempio 192.168.1.20."},
      {"l3Form", sw, {{"what", "add"}, {"vlan", "4095"}, {"addr", "10.0.0.1/24"}}, "L'ID della VLAN è un numero tra 1 e 4094."},
      {"l3Form", sw, {{"what", "add"}, {"vlan", "10"}, {"addr", "10.0.0.1"}}, "Scrivi l'indirizzo con il prefisso, ad esempio 192.168.10.1/24."},
      {"l3Form", sw, {{"what", "route"}, {"net", "10.9.0.0"}, {"gw", "10.0.0.254"}},
       "Indica la rete con il prefisso (0.0.0.0/0 per la route predefinita) e l'indirizzo del prossimo salto."},
  };
  // No interface of the router is outside yet, and the NAT cases rely on it. They also fix an
  // order of checks for forwarding: port 0 and the incomplete address 192.168.1 get their own
  // sentences, while a well-formed forwarding is told about the missing outside interface. Marking
  // an interface before this loop would break four of them... three with the sentence about the
  // outside interface.
  for (auto& c : cases) refused(c.op, c.id, c.fields, c.why);

  // With an outside interface: the pool, static and forwarding checks proper.
  form("natForm", r, {{"what", "side"}, {"ifn", "GigabitEthernet0/1"}, {"side", "out"}});
  // The range runs backwards, from .9 to .1.
  refused("natForm", r, {{"what", "pool"}, {"start", "203.0.113.9"}, {"end", "203.0.113.1"}},
          "Indica il primo e l'ultimo indirizzo pubblico del gruppo (al massimo 254 indirizzi).");
  refused("natForm", r, {{"what", "pool"}, {"start", "203.0.113.1"}, {"end", "203.0.114.1"}},
          "Indica il primo e l'ultimo indirizzo pubblico del gruppo (al massimo 254 indirizzi).");
  refused("natForm", r, {{"what", "static"}, {"in", "192.168.1.5"}, {"out", ""}}, "Indica l'indirizzo interno e l'indirizzo pubblico.");
  // Has to be stored for the next refusal to have something to clash with.
  form("natForm", r, {{"what", "static"}, {"in", "192.168.1.5"}, {"out", "203.0.113.5"}});
  // The inside address is new and only the public one repeats, so a clash on one side is enough to
  // refuse.
  refused("natForm", r, {{"what", "static"}, {"in", "192.168.1.6"}, {"out", "203.0.113.5"}},
          "Uno dei due indirizzi è già usato in un'altra corrispondenza.");
  form("natForm", r, {{"what", "fwd"}, {"proto", "tcp"}, {"port", "8080"}, {"to", "192.168.1.20"}, {"toPort", "80"}});
  // The inside host differs from the one already stored; what must be unique is the public port
  // together with its protocol.
  refused("natForm", r, {{"what", "fwd"}, {"proto", "tcp"}, {"port", "8080"}, {"to", "192.168.1.21"}},
          "La porta pubblica 8080/TCP è già inoltrata.");

  // A hub has no layer-3 panel; a switch binds lists to its VLAN interfaces only.
  int hub = add("hub");
  // Only the refusal is checked here, not its wording.
  EXPECT_NE(err({{"op", "l3Form"}, {"id", hub}, {"what", "routing"}, {"on", true}}), "");
  refused("aclForm", sw, {{"what", "bind"}, {"ifn", "FastEthernet0/1"}, {"dir", "in"}, {"list", "10"}},
          "Su uno switch le liste si applicano alle interfacce VLAN.");
}

TEST_F(FiltApi, FirewallRulesAreAppendedMovedAndRemoved) {
  int fw = add("firewall");
  form("fwForm", fw, {{"what", "add"}, {"act", "deny"}, {"proto", "tcp"}, {"port", "23"}, {"src", "10.0.0.0/8"}});
  Json out = form("fwForm", fw, {{"what", "add"}, {"act", "allow"}, {"proto", "icmp"}, {"from", "@lan"}, {"dst", "8.8.8.8"}});
  ASSERT_EQ(out["rules"].size(), 2u);
  EXPECT_EQ(out["rules"][0]["src"], "10.0.0.0/8");
  EXPECT_EQ(out["rules"][1]["dst"], "8.8.8.8");
  // `i` is the rule's position counted from 0, so moving rule 1 up swaps it with rule 0 and the
  // icmp rule comes first.
  out = form("fwForm", fw, {{"what", "up"}, {"i", 1}});
  EXPECT_EQ(out["rules"][0]["proto"], "icmp");
  EXPECT_EQ(out["rules"][0]["from"], "@lan");
  // Position 0 is now the icmp rule. The one left is the first rule added, and its port, sent as
  // the text "23", comes back as a number.
  out = form("fwForm", fw, {{"what", "remove"}, {"i", 0}});
  ASSERT_EQ(out["rules"].size(), 1u);
  EXPECT_EQ(out["rules"][0]["port"], 23);
  out = form("fwForm", fw, {{"what", "def"}, {"def", "deny"}});
  EXPECT_EQ(out["def"], "deny");
  out = form("fwForm", fw, {{"what", "zone"}, {"ifn", "port1"}, {"zone", "lan"}});
  EXPECT_EQ(out["zones"], Json({{"port1", "lan"}}));
  EXPECT_EQ(cfg(fw)["fw"]["rules"][0], Json({{"act", "deny"}, {"proto", "tcp"}, {"src", {{"net", 167772160}, {"len", 8}}}, {"port", 23}}));
  // One rule is left, so position 5 does not exist and must be refused.
  EXPECT_NE(err({{"op", "fwForm"}, {"id", fw}, {"what", "remove"}, {"i", 5}}), "");
}

TEST_F(FiltApi, AccessListLinesAndBindings) {
  int r = add("r-cisco");
  Json f = ok({{"op", "filt"}, {"id", r}});
  // On a router without lists the panel proposes 100; once a list exists it proposes that one, as
  // checked further down.
  EXPECT_EQ(f["acl"]["defList"], "100");
  // The space in the name becomes a hyphen. The next request writes web-only directly and must
  // land in this same list, which is why a single list is expected.
  form("aclForm", r, {{"what", "add"}, {"list", "web only"}, {"act", "permit"}, {"proto", "tcp"}, {"port", "80"}});
  Json out = form("aclForm", r, {{"what", "add"}, {"list", "web-only"}, {"act", "deny"}, {"proto", "icmp"}});
  ASSERT_EQ(out["lists"].size(), 1u);
  EXPECT_EQ(out["lists"][0]["name"], "web-only");
  EXPECT_EQ(out["lists"][0]["rules"][0]["text"], "permit tcp any any eq 80");
  EXPECT_EQ(out["defList"], "web-only");
  // Lines are matched in order, so the panel must be able to change it: the deny at position 1
  // moves to the top.
  out = form("aclForm", r, {{"what", "up"}, {"list", "web-only"}, {"i", 1}});
  EXPECT_EQ(out["lists"][0]["rules"][0]["text"], "deny icmp any any");
  out = form("aclForm", r, {{"what", "bind"}, {"ifn", "GigabitEthernet0/0"}, {"dir", "in"}, {"list", "web-only"}});
  EXPECT_EQ(out["bind"], Json({{"GigabitEthernet0/0", {{"in", "web-only"}}}}));
  // An empty list name removes the binding. The interface's own entry goes with it, so `bind` is
  // an empty object and not one holding an empty interface.
  out = form("aclForm", r, {{"what", "bind"}, {"ifn", "GigabitEthernet0/0"}, {"dir", "in"}, {"list", ""}});
  EXPECT_EQ(out["bind"], Json::object());
}

// PC - R (Gi0/0 inside, Gi0/1 outside) - SRV, through the panels and a ping.
TEST_F(FiltApi, NatPanelShowsTheLiveTableAndEmptiesItOnChange) {
  int r = add("r-cisco"), p = add("pc"), s = add("pc");
  setIp(r, "GigabitEthernet0/0", "192.168.1.1");
  setIp(r, "GigabitEthernet0/1", "203.0.113.1");
  // Each host uses the router's address on its own side as gateway, so the ping has to cross the
  // router and be translated.
  ok({{"op", "hostForm"}, {"id", p}, {"ip", "192.168.1.10"}, {"mask", "24"}, {"gw", "192.168.1.1"}});
  ok({{"op", "hostForm"}, {"id", s}, {"ip", "203.0.113.10"}, {"mask", "24"}, {"gw", "203.0.113.1"}});
  ok({{"op", "connect"}, {"a", p}, {"pa", "eth0"}, {"b", r}, {"pb", "GigabitEthernet0/0"}});
  ok({{"op", "connect"}, {"a", s}, {"pa", "eth0"}, {"b", r}, {"pb", "GigabitEthernet0/1"}});
  // Marking the outside interface comes before the ping, since an entry in the table is expected
  // from that traffic.
  form("natForm", r, {{"what", "side"}, {"ifn", "GigabitEthernet0/1"}, {"side", "out"}});
  ok({{"op", "ping"}, {"id", p}, {"dst", "203.0.113.10"}, {"count", 1}});
  // `ping` only starts a job; the packets travel when the clock moves.
  ok({{"op", "advance"}, {"ms", 5000}});
  Json nat = ok({{"op", "filt"}, {"id", r}})["nat"];
  ASSERT_EQ(nat["recent"].size(), 1u);
  EXPECT_EQ(nat["recent"][0]["proto"], "icmp");
  // The public side is the router's own outside address. ICMP has no ports, yet the entry is shown
  // with a number after the address like the others.
  EXPECT_EQ(nat["recent"][0]["public"], "203.0.113.1:40001");
  Json dev = ok({{"op", "device"}, {"id", r}});
  EXPECT_EQ(dev["natt"]["rows"].size(), 1u);
  // A pool, then back to PAT: each change empties the table.
  nat = form("natForm", r, {{"what", "pool"}, {"start", "203.0.113.100"}, {"end", "203.0.113.101"}, {"overload", false}});
  EXPECT_EQ(nat["recent"].size(), 0u);
  EXPECT_EQ(nat["mode"], "pool");
  // The request gave neither a name nor a prefix length: both PUB and the 24 checked below are
  // filled in by the panel.
  EXPECT_EQ(nat["pool"]["name"], "PUB");
  EXPECT_EQ(cfg(r)["nat"]["pools"]["PUB"]["len"], 24);
  nat = form("natForm", r, {{"what", "pat"}});
  // Plain PAT is shown as no mode at all, and the pool is gone from the panel.
  EXPECT_TRUE(nat["mode"].is_null());
  EXPECT_TRUE(nat["pool"].is_null());
}

TEST_F(FiltApi, FirewallMemoryShowsInTheDeviceAndEmptiesOnARuleChange) {
  int fw = add("firewall"), p = add("pc"), s = add("pc");
  setIp(fw, "port1", "192.168.1.1");
  setIp(fw, "port2", "203.0.113.1");
  ok({{"op", "hostForm"}, {"id", p}, {"ip", "192.168.1.10"}, {"mask", "24"}, {"gw", "192.168.1.1"}});
  ok({{"op", "hostForm"}, {"id", s}, {"ip", "203.0.113.10"}, {"mask", "24"}, {"gw", "203.0.113.1"}});
  ok({{"op", "connect"}, {"a", p}, {"pa", "eth0"}, {"b", fw}, {"pb", "port1"}});
  ok({{"op", "connect"}, {"a", s}, {"pa", "eth0"}, {"b", fw}, {"pb", "port2"}});
  // The firewall lies between the two subnets, so one echo and its answer pass through it and
  // leave an entry for each direction.
  ok({{"op", "ping"}, {"id", p}, {"dst", "203.0.113.10"}, {"count", 1}});
  ok({{"op", "advance"}, {"ms", 5000}});
  Json mem = ok({{"op", "device"}, {"id", fw}})["fwst"];
  ASSERT_EQ(mem.size(), 2u);  // the conversation both ways
  // rfind with position 0 is a test for the beginning of the key. The first entry is the one from
  // the PC to the server; what follows the last bar is left open.
  EXPECT_EQ(mem[0]["key"].get<std::string>().rfind("icmp|192.168.1.10|203.0.113.10|", 0), 0u) << mem.dump();
  // Changing the default action counts as a rule change, though no rule is added or removed, and
  // the remembered conversations must go.
  form("fwForm", fw, {{"what", "def"}, {"def", "deny"}});
  EXPECT_EQ(ok({{"op", "device"}, {"id", fw}})["fwst"].size(), 0u);
}

TEST_F(FiltApi, LayerThreePanelAddsSvisWithTheirStates) {
  int sw = add("s-cisco"), p = add("pc");
  // Creates the interface Vlan10 from the VLAN number. It exists at once, but its state stays down
  // until some port of the VLAN is active.
  Json l3 = form("l3Form", sw, {{"what", "add"}, {"vlan", "10"}, {"addr", "10.10.0.1/24"}});
  ASSERT_EQ(l3["svis"].size(), 1u);
  EXPECT_EQ(l3["svis"][0]["ifn"], "Vlan10");
  EXPECT_EQ(l3["svis"][0]["state"], "nessuna porta attiva nella VLAN");
  ok({{"op", "swPortForm"}, {"id", sw}, {"port", "FastEthernet0/1"}, {"mode", "access"}, {"vlan", "10"}});
  // The port was put in VLAN 10 just above; with a live PC on the cable the VLAN has an active
  // port, and the interface comes up without being touched again.
  ok({{"op", "connect"}, {"a", p}, {"pa", "eth0"}, {"b", sw}, {"pb", "FastEthernet0/1"}});
  l3 = ok({{"op", "filt"}, {"id", sw}})["l3"];
  EXPECT_EQ(l3["svis"][0]["state"], "attiva");
  EXPECT_EQ(l3["svis"][0]["addr"], "10.10.0.1/24");
  l3 = form("l3Form", sw, {{"what", "routing"}, {"on", true}});
  EXPECT_EQ(l3["on"], true);
  // The panel's switch is stored as the plain flag `l3` in the configuration.
  EXPECT_EQ(cfg(sw)["l3"], true);
  l3 = form("l3Form", sw, {{"what", "route"}, {"net", "0.0.0.0/0"}, {"gw", "10.10.0.254"}});
  EXPECT_EQ(l3["routes"][0]["net"], "0.0.0.0/0");
  l3 = form("l3Form", sw, {{"what", "remove"}, {"ifn", "Vlan10"}});
  EXPECT_EQ(l3["svis"].size(), 0u);
  // Checks the stored configuration too: the interface must disappear from it, not only from the
  // panel's list.
  EXPECT_FALSE(cfg(sw)["ifs"].contains("Vlan10"));
}

}  // namespace
