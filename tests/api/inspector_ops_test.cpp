// The inspector's form operations: values applied as the terminal would
// apply them, refusals with the Italian sentence and nothing changed.
#include <gtest/gtest.h>

#include "api/api.hpp"
#include "engine/addr.hpp"
#include "tests/api/api_fixture.hpp"

using velicora::api::call;
using Json = velicora::api::Json;

namespace {

// Drives the inspector's forms through JSON requests to the api and reads the outcome back through
// other ops, so a form counts as working when the configuration, the terminal or the inspect reply
// shows its effect. The tests share one simulated world, which SetUp empties; after that each test
// adds its own devices and cables. Refusal tests take a snapshot of the configuration, send
// requests with one fault in each and compare both the Italian sentence and the snapshot.
// Simulated time moves with the advance op, so traffic has to be sent first, then given time, then
// checked. The last tests turn the devViews reply into short strings and compare tabs and menus
// whole.
struct FormApi : velicora::test::ApiFixture {
  // The reset comes first because devices and links left by an earlier test would otherwise stay
  // in the world. Simulated loss is then switched off, since a ping test that expects 4 replies
  // out of 4 can't depend on chance.
  void SetUp() override {
    call(Json{{"op", "reset"}});
    call(Json{{"op", "options"}, {"loss", false}, {"cable", false}});
  }
  void cable(int a, const char* pa, int b, const char* pb) {
    ok({{"op", "connect"}, {"a", a}, {"pa", pa}, {"b", b}, {"pb", pb}});
  }
  // Asks for the device again at every call, so two results taken at different moments can be
  // compared to prove that nothing changed in between.
  Json cfg(int id) { return ok({{"op", "device"}, {"id", id}})["cfg"]; }
  // Returns what the command prints at once. A ping goes on in simulated time, so its replies have
  // to be read later from the termState buffer, after an advance.
  std::string term(int id, const std::string& line) { return ok({{"op", "term"}, {"id", id}, {"line", line}})["out"]; }
};

TEST_F(FormApi, HostFormActsLikeIpconfig) {
  int a = add("pc"), b = add("pc");
  cable(a, "eth0", b, "eth0");
  // The two hosts use the two spellings of a mask, dotted and prefix length, and the second
  // address has spaces around it. The ping further down gets its answers only if both forms were
  // read as the same /24 network and the spaces were dropped.
  ok({{"op", "hostForm"}, {"id", a}, {"ip", "10.0.0.1"}, {"mask", "255.255.255.0"}, {"gw", "10.0.0.254"}, {"dns", ""}});
  ok({{"op", "hostForm"}, {"id", b}, {"ip", " 10.0.0.2 "}, {"mask", "24"}});
  Json c = cfg(a);
  EXPECT_EQ(c["ifs"]["eth0"]["ip"], 0x0a000001u);
  EXPECT_EQ(c["gw"], 0x0a0000feu);
  EXPECT_EQ(c["dhcp"], false);
  // The terminal reports what the form set, and the address answers.
  auto report = term(a, "ipconfig");
  EXPECT_NE(report.find("   IPv4 Address. . . . . . . . . .   : 10.0.0.1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("   Default Gateway. . . . . . . . .  : 10.0.0.254\n"), std::string::npos) << report;
  // The command only starts the ping. The 6000 ms that follow leave room for all four echoes and
  // the closing statistics, which is why the buffer is read after the advance and not before.
  ok({{"op", "term"}, {"id", a}, {"line", "ping 10.0.0.2"}});
  ok({{"op", "advance"}, {"ms", 6000}});
  auto buf = ok({{"op", "termState"}, {"id", a}})["buf"].get<std::string>();
  EXPECT_NE(buf.find("Packets: Sent = 4, Received = 4, Lost = 0 (0% loss),"), std::string::npos) << buf;

  // Switching to DHCP keeps the address fields and starts the client.
  ok({{"op", "hostForm"}, {"id", b}, {"dhcp", true}});
  EXPECT_EQ(cfg(b)["dhcp"], true);
  // A switch is refused by its kind even though the address and mask sent are valid, and the
  // sentence points to the place where other devices are set up.
  EXPECT_EQ(err({{"op", "hostForm"}, {"id", add("s-cisco")}, {"ip", "10.0.0.3"}, {"mask", "24"}}),
            "Questo dispositivo non ha una scheda Ethernet: WiFi e rete mobile si impostano nella scheda Configurazione.");
}

TEST_F(FormApi, BadFieldsAreRefusedAndChangeNothing) {
  int pc = add("pc");
  // Starts from a complete valid configuration, gateway included, so that a refused form which had
  // already written or cleared one field would differ from the snapshot.
  ok({{"op", "hostForm"}, {"id", pc}, {"ip", "192.168.1.10"}, {"mask", "24"}, {"gw", "192.168.1.1"}});
  Json before = cfg(pc);
  struct Case {
    Json fields;
    const char* msg;
  } cases[] = {
      {{{"ip", "192.168.1.300"}, {"mask", "24"}}, "Indirizzo IP non valido. Esempio: 192.168.1.10"},
      {{{"ip", "192.168.1"}, {"mask", "24"}}, "Indirizzo IP non valido. Esempio: 192.168.1.10"},
      {{{"ip", "192.168.1.11"}, {"mask", "255.0.255.0"}}, "Maschera non valida. Esempio: 255.255.255.0 oppure 24"},
      {{{"ip", "192.168.1.11"}, {"mask", "33"}}, "Maschera non valida. Esempio: 255.255.255.0 oppure 24"},
      {{{"ip", "192.168.1.11"}, {"mask", ""}}, "Maschera non valida. Esempio: 255.255.255.0 oppure 24"},
      {{{"ip", "192.168.1.11"}, {"mask", "24"}, {"gw", "router"}}, "Gateway non valido. Esempio: 192.168.1.1"},
      {{{"ip", "192.168.1.11"}, {"mask", "24"}, {"dns", "8.8.8"}}, "Server DNS non valido. Esempio: 192.168.1.3"},
      {{{"ip", "192.168.1.255"}, {"mask", "24"}, {"gw", "192.168.1.1"}},
       "192.168.1.255 è l'indirizzo di broadcast della rete 192.168.1.0/24: nessun dispositivo può averlo. Scegli un indirizzo da 192.168.1.1 a 192.168.1.254."},
      {{{"ip", "10.0.0.127"}, {"mask", "255.255.255.128"}},
       "10.0.0.127 è l'indirizzo di broadcast della rete 10.0.0.0/25: nessun dispositivo può averlo. Scegli un indirizzo da 10.0.0.1 a 10.0.0.126."},
  };
  for (auto& c : cases) {
    // Works on a copy, so the messages below print just the fields of the row, without the op and
    // id added here.
    Json req = c.fields;
    req["op"] = "hostForm";
    req["id"] = pc;
    EXPECT_EQ(err(req), c.msg) << c.fields.dump();
    // Compared after each row and not once at the end, so a partial write is reported against the
    // row that caused it.
    EXPECT_EQ(cfg(pc), before) << c.fields.dump();
  }
}

// Addresses at the edges of a network, on a host and on a router port: the
// broadcast address is refused, a gateway off the network only warns.
TEST_F(FormApi, BroadcastAddressRefusedGatewayOffTheNetworkWarned) {
  int pc = add("pc"), r = add("r-cisco");
  const std::string warn24 =
      "Attenzione: il gateway 192.168.2.1 è fuori dalla rete 192.168.1.0/24, quindi non viene usato: il dispositivo raggiunge solo la sua rete.";
  struct Case {
    const char* ip;
    const char* mask;
    const char* gw;
    std::string error;    // empty: applied
    std::string warning;  // empty: no warning
  } cases[] = {
      {"192.168.1.10", "24", "192.168.2.1", "", warn24},
      {"192.168.1.10", "24", "192.168.1.1", "", ""},
      {"192.168.1.10", "24", "", "", ""},
      {"192.168.1.0", "24", "192.168.1.1", "", ""},  // the network address is left to the user
      {"10.1.255.255", "16", "10.1.0.1", "10.1.255.255 è l'indirizzo di broadcast della rete 10.1.0.0/16: nessun dispositivo può averlo. Scegli un indirizzo da 10.1.0.1 a 10.1.255.254.", ""},
      {"10.0.0.1", "31", "10.0.0.0", "", ""},  // point-to-point: both addresses are usable
      {"10.0.0.7", "32", "", "", ""},
      {"10.0.0.7", "30", "10.0.0.5", "10.0.0.7 è l'indirizzo di broadcast della rete 10.0.0.4/30: nessun dispositivo può averlo. Scegli un indirizzo da 10.0.0.5 a 10.0.0.6.", ""},
      {"172.16.0.10", "255.255.0.0", "172.17.0.1", "", "Attenzione: il gateway 172.17.0.1 è fuori dalla rete 172.16.0.0/16, quindi non viene usato: il dispositivo raggiunge solo la sua rete."},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.ip) + "/" + c.mask + " gw " + c.gw);
    // Taken anew for each row, because accepted rows do change the host. A refused row must leave
    // what the last accepted one wrote.
    Json before = cfg(pc);
    // Sent with call, not with ok or err, because the row decides which outcome is right. The same
    // address goes to a host and to a router port, so both forms are held to one rule and one
    // sentence.
    Json host = call(Json{{"op", "hostForm"}, {"id", pc}, {"ip", c.ip}, {"mask", c.mask}, {"gw", c.gw}});
    Json port = call(Json{{"op", "ifForm"}, {"id", r}, {"port", "GigabitEthernet0/0"}, {"ip", c.ip}, {"mask", c.mask}});
    if (!c.error.empty()) {
      // A reply without an error reads as empty text here, so a form that wrongly accepts the
      // address fails the comparison instead of throwing on the missing key.
      EXPECT_EQ(host.value("error", ""), c.error);
      EXPECT_EQ(port.value("error", ""), c.error);
      EXPECT_EQ(cfg(pc), before);
      continue;
    }
    // ASSERT ends the test at once, since the checks below make no sense on a refused form; the
    // dump shows the refusal that came back.
    ASSERT_EQ(host["ok"], true) << host.dump();
    ASSERT_EQ(port["ok"], true) << port.dump();
    // The empty default lets the same line check both cases: a row with no warning also fails if
    // one turns up.
    EXPECT_EQ(host.value("warning", ""), c.warning);
    EXPECT_FALSE(port.contains("warning"));  // routers take no gateway here
    // The dereference needs an address that parses, which holds here because rows with a refusal
    // have already left the loop.
    EXPECT_EQ(cfg(pc)["ifs"]["eth0"]["ip"], *velicora::engine::ip2int(c.ip));
  }
  // The router's port keeps its last good address after a refusal.
  ok({{"op", "ifForm"}, {"id", r}, {"port", "GigabitEthernet0/0"}, {"ip", "192.168.1.1"}, {"mask", "24"}});
  EXPECT_EQ(err({{"op", "ifForm"}, {"id", r}, {"port", "GigabitEthernet0/0"}, {"ip", "192.168.1.255"}, {"mask", "24"}}),
            "192.168.1.255 è l'indirizzo di broadcast della rete 192.168.1.0/24: nessun dispositivo può averlo. Scegli un indirizzo da 192.168.1.1 a 192.168.1.254.");
  EXPECT_EQ(cfg(r)["ifs"]["GigabitEthernet0/0"]["ip"], 0xc0a80101u);
}

TEST_F(FormApi, SwitchPortVlansSpanningTreeAndPortSecurity) {
  int sw = add("s-cisco");
  // Form values arrive as text, as a page would send them; the configuration must hold the number
  // 10, not the string.
  ok({{"op", "swPortForm"}, {"id", sw}, {"port", "FastEthernet0/1"}, {"mode", "access"}, {"vlan", "10"}});
  Json c = cfg(sw);
  EXPECT_EQ(c["ifs"]["FastEthernet0/1"]["pvid"], 10);
  EXPECT_EQ(c["vlans"]["10"]["name"], "VLAN0010");  // the VLAN joins the database

  // A range includes both its ends, so 10,20-22 is stored as the four numbers 10, 20, 21 and 22.
  Json t = ok({{"op", "swPortForm"}, {"id", sw}, {"port", "GigabitEthernet0/1"}, {"mode", "trunk"}, {"trunk", "10,20-22"}});
  EXPECT_EQ(t["mode"], "trunk");
  EXPECT_EQ(cfg(sw)["ifs"]["GigabitEthernet0/1"]["allowed"], Json::array({10, 20, 21, 22}));
  ok({{"op", "vlanForm"}, {"id", sw}, {"vid", "20"}, {"name", "UFFICI"}});
  EXPECT_EQ(cfg(sw)["vlans"]["20"]["name"], "UFFICI");
  ok({{"op", "stpForm"}, {"id", sw}, {"prio", "4096"}});
  EXPECT_EQ(cfg(sw)["stp"]["prio"], 4096);

  // Taken after the valid changes on purpose: the rows below count on FastEthernet0/1 being an
  // access port and GigabitEthernet0/1 a trunk.
  Json before = cfg(sw);
  // Several rows sit just past a limit. 4095 is one above the highest VLAN, and 30-20 is a range
  // that runs backwards. 1000 is in range but not a multiple of 4096, while 65536 is a multiple
  // (16 x 4096) but above 61440. Port security on GigabitEthernet0/1 is refused for the trunk set
  // up above, whereas FastEthernet0/1 is an access port, so its rows get as far as the count and
  // the reaction.
  struct Case {
    Json req;
    const char* msg;
  } cases[] = {
      {{{"op", "swPortForm"}, {"port", "FastEthernet0/2"}, {"mode", "access"}, {"vlan", "4095"}}, "VLAN non valida: scrivi un numero da 1 a 4094."},
      {{{"op", "swPortForm"}, {"port", "FastEthernet0/2"}, {"mode", "access"}, {"vlan", "dieci"}}, "VLAN non valida: scrivi un numero da 1 a 4094."},
      {{{"op", "swPortForm"}, {"port", "FastEthernet0/2"}, {"mode", "trunk"}, {"trunk", "30-20"}}, "Elenco di VLAN non valido. Esempio: 10,20-30 (vuoto per tutte)."},
      {{{"op", "swPortForm"}, {"port", "FastEthernet0/2"}, {"mode", "hybrid"}}, "Modalità non valida: scegli access oppure trunk."},
      {{{"op", "vlanForm"}, {"vid", "1"}, {"remove", true}}, "La VLAN 1 è quella predefinita e non si può togliere."},
      {{{"op", "vlanForm"}, {"vid", "99"}, {"remove", true}}, "La VLAN 99 non c'è."},
      {{{"op", "vlanForm"}, {"vid", "30"}, {"name", "due parole"}}, "Nome della VLAN non valido: al massimo 32 caratteri, senza spazi."},
      {{{"op", "stpForm"}, {"prio", "1000"}}, "Priorità non valida: un multiplo di 4096 da 0 a 61440 (predefinita 32768)."},
      {{{"op", "stpForm"}, {"prio", "65536"}}, "Priorità non valida: un multiplo di 4096 da 0 a 61440 (predefinita 32768)."},
      {{{"op", "psecForm"}, {"port", "GigabitEthernet0/1"}, {"on", true}, {"max", "1"}}, "La sicurezza della porta vale solo sulle porte access."},
      {{{"op", "psecForm"}, {"port", "FastEthernet0/1"}, {"on", true}, {"max", "0"}}, "Numero di indirizzi non valido: da 1 a 8192."},
      {{{"op", "psecForm"}, {"port", "FastEthernet0/1"}, {"on", true}, {"max", "2"}, {"viol", "boom"}}, "Reazione non valida: shutdown, restrict oppure protect."},
  };
  for (auto& c : cases) {
    Json req = c.req;
    // The id is added here because the rows are written without it; each one targets the same
    // switch.
    req["id"] = sw;
    EXPECT_EQ(err(req), c.msg) << c.req.dump();
    // One snapshot serves all the rows, so a refused VLAN must not be left in the database either,
    // even where the port itself stayed as it was.
    EXPECT_EQ(cfg(sw), before) << c.req.dump();
  }
}

TEST_F(FormApi, PortSecurityShutsAPortAndSwitchingItOffReenablesIt) {
  int sw = add("s-cisco"), a = add("pc"), b = add("pc");
  // The hub puts both PCs behind one switch port. Cabled straight to the switch, each would have a
  // port of its own and the limit of one address would never be passed.
  int hub = add("h-netgear");
  cable(hub, "1", sw, "FastEthernet0/1");
  cable(a, "eth0", hub, "2");
  cable(b, "eth0", hub, "3");
  ok({{"op", "hostForm"}, {"id", a}, {"ip", "10.0.0.1"}, {"mask", "24"}});
  ok({{"op", "hostForm"}, {"id", b}, {"ip", "10.0.0.2"}, {"mask", "24"}});
  ok({{"op", "psecForm"}, {"id", sw}, {"port", "FastEthernet0/1"}, {"on", true}, {"max", "1"}, {"viol", "shutdown"}});
  term(a, "ping 10.0.0.9");
  ok({{"op", "advance"}, {"ms", 3000}});
  // The first PC has had 3000 ms alone, so its address has taken the single place allowed. The
  // second PC's request then brings a second address, which is the violation. Without the advance
  // in between, the order of the two would not be settled.
  term(b, "ping 10.0.0.9");
  ok({{"op", "advance"}, {"ms", 3000}});
  // The first socket in the list belongs to FastEthernet0/1, and the next line confirms it before
  // its state is judged.
  Json port = ok({{"op", "inspect"}, {"id", sw}})["sockets"][0];
  EXPECT_EQ(port["port"], "FastEthernet0/1");
  EXPECT_EQ(port["admin"], false) << "the second address shuts the port";
  // Only the protection is switched off; no request turns the port on. That it comes back must
  // therefore be the work of this form.
  ok({{"op", "psecForm"}, {"id", sw}, {"port", "FastEthernet0/1"}, {"on", false}});
  port = ok({{"op", "inspect"}, {"id", sw}})["sockets"][0];
  EXPECT_EQ(port["admin"], true);
  // Checked apart from admin: the port must also have a live line to the hub again, not merely be
  // enabled.
  EXPECT_EQ(port["up"], true);
}

TEST_F(FormApi, StaticRoutesAddAndRemove) {
  int r = add("r-cisco");
  cable(r, "GigabitEthernet0/0", add("pc"), "eth0");
  ok({{"op", "ifForm"}, {"id", r}, {"port", "GigabitEthernet0/0"}, {"ip", "192.168.1.1"}, {"mask", "24"}, {"up", true}});
  Json got = ok({{"op", "routeForm"}, {"id", r}, {"net", "10.20.0.7"}, {"mask", "255.255.0.0"}, {"gw", "192.168.1.2"}});
  ASSERT_EQ(got["routes"].size(), 1u);
  EXPECT_EQ(got["routes"][0]["net"], "10.20.0.0");  // reduced to the network
  // The routing table takes it: its next hop is on a connected network.
  auto table = ok({{"op", "device"}, {"id", r}})["routes"].dump();
  EXPECT_NE(table.find("10.20.0.0"), std::string::npos) << table;
  // The network and mask match the stored route but the next hop ends in 3 and not 2. A removal
  // has to match all three, because a router may hold several routes to one network.
  EXPECT_EQ(err({{"op", "routeForm"}, {"id", r}, {"net", "10.20.0.0"}, {"mask", "16"}, {"gw", "192.168.1.3"}, {"remove", true}}),
            "Questa route statica non c'è.");
  // An empty gateway is fine on a host's form but not here, where a route without a next hop would
  // lead nowhere.
  EXPECT_EQ(err({{"op", "routeForm"}, {"id", r}, {"net", "10.20.0.0"}, {"mask", "16"}, {"gw", ""}}),
            "Prossimo salto non valido. Esempio: 192.168.1.2");
  EXPECT_EQ(err({{"op", "routeForm"}, {"id", r}, {"net", "rete"}, {"mask", "16"}, {"gw", "192.168.1.2"}}),
            "Rete di destinazione non valida. Esempio: 192.168.2.0");
  ok({{"op", "routeForm"}, {"id", r}, {"net", "10.20.0.0"}, {"mask", "16"}, {"gw", "192.168.1.2"}, {"remove", true}});
  // Accepts either form of having no routes, the key gone or an empty list. The contains test goes
  // first, so the list is looked at only where there is one.
  EXPECT_FALSE(cfg(r).contains("routes") && !cfg(r)["routes"].empty());
  EXPECT_EQ(err({{"op", "ifForm"}, {"id", r}, {"port", "GigabitEthernet0/0"}, {"ip", "1.2.3.4.5"}, {"mask", "24"}}),
            "Indirizzo IP non valido. Esempio: 192.168.1.10");
}

TEST_F(FormApi, DhcpServerServiceForm) {
  int srv = add("server");
  // The switch alone is not enough yet: the default range is worked out from the server's own
  // address, and a new server has none.
  EXPECT_EQ(err({{"op", "dhcpdForm"}, {"id", srv}, {"on", true}}), "Dai prima un indirizzo fisso al server: senza, non sa quale rete servire.");
  ok({{"op", "hostForm"}, {"id", srv}, {"ip", "192.168.1.2"}, {"mask", "24"}, {"gw", "192.168.1.1"}});
  // Switched on without a range: the server's own network, its gateway.
  Json on = ok({{"op", "dhcpdForm"}, {"id", srv}, {"on", true}});
  EXPECT_EQ(on["message"], "SRV1: servizio DHCP attivo");
  // The last byte 0x64 is 100, so the default range starts at .100 of the server's network and,
  // with 50 addresses, ends at .149. The gateway is the one given in the host form.
  EXPECT_EQ(on["dhcpd"]["start"], 0xc0a80164u);  // 192.168.1.100
  EXPECT_EQ(on["dhcpd"]["count"], 50);
  EXPECT_EQ(on["dhcpd"]["gw"], 0xc0a80101u);

  Json before = cfg(srv);
  // 251 is one above the limit, and an empty count is refused as well when a start is given. In
  // the relay row the first line is good and the second lacks its prefix length; the sentence
  // quotes the second alone, and the snapshot proves that the good line was not kept.
  struct Case {
    Json f;
    const char* msg;
  } cases[] = {
      {{{"start", "192.168.1"}, {"count", "20"}}, "Primo indirizzo non valido. Esempio: 192.168.1.100"},
      {{{"start", "192.168.1.50"}, {"count", "251"}}, "Il numero di indirizzi deve essere tra 1 e 250."},
      {{{"start", "192.168.1.50"}, {"count", ""}}, "Il numero di indirizzi deve essere tra 1 e 250."},
      {{{"start", "192.168.1.50"}, {"count", "20"}, {"gw", "x"}}, "Gateway non valido. Esempio: 192.168.1.1"},
      {{{"start", "192.168.1.50"}, {"count", "20"}, {"dns", "1.1.1.1.1"}}, "Server DNS non valido. Esempio: 192.168.1.3"},
      {{{"start", "192.168.1.50"}, {"count", "20"}, {"relay", "10.20.0.100/24 50 10.20.0.1\n10.30.0.100 20"}},
       "Riga non valida nelle altre reti: «10.30.0.100 20». Esempio: 10.20.0.100/24 50 10.20.0.1"},
  };
  for (auto& c : cases) {
    Json req = c.f;
    req["op"] = "dhcpdForm";
    req["id"] = srv;
    // Each row asks for a service that is already on, so the snapshot shows that a refusal neither
    // alters the range nor switches the service off.
    req["on"] = true;
    EXPECT_EQ(err(req), c.msg) << c.f.dump();
    EXPECT_EQ(cfg(srv), before) << c.f.dump();
  }
  // The relay field holds one network per line: first address with prefix, then count, then
  // gateway. The empty middle line is skipped, and the last line leaves out both count and
  // gateway, so three lines give two pools.
  Json set = ok({{"op", "dhcpdForm"}, {"id", srv}, {"on", true}, {"start", "192.168.1.50"}, {"count", "20"}, {"gw", "192.168.1.1"},
                 {"dns", ""}, {"relay", "10.20.0.100/24 30 10.20.0.1\n\n10.30.0.100/16"}});
  EXPECT_EQ(set["dhcpd"]["pools"].size(), 2u);
  EXPECT_EQ(set["dhcpd"]["pools"][0]["count"], 30);
  // The text is written again from the stored pools, not echoed: the empty line is gone, the
  // missing count shows as its default of 50 and the missing gateway stays out.
  EXPECT_EQ(ok({{"op", "inspect"}, {"id", srv}})["form"]["dhcpd"]["relay"], "10.20.0.100/24 30 10.20.0.1\n10.30.0.100/16 50");
  EXPECT_EQ(ok({{"op", "dhcpdForm"}, {"id", srv}, {"on", false}})["message"], "SRV1: servizio DHCP spento");
  // «Servizio attivo» sends only the switch: the range and the relayed ones stay.
  Json again = ok({{"op", "dhcpdForm"}, {"id", srv}, {"on", true}})["dhcpd"];
  // 0x32 is 50, the start typed earlier. Had the form filled in its defaults again, this would be
  // 0x64 and the count 50 instead of 20.
  EXPECT_EQ(again["start"], 0xc0a80132u);  // 192.168.1.50
  EXPECT_EQ(again["count"], 20);
  EXPECT_EQ(again["pools"], set["dhcpd"]["pools"]);
  // The whole block, nulls included, through the cfg op.
  Json block{{"on", false}, {"start", nullptr}, {"count", 50}, {"gw", nullptr}, {"dns", nullptr}};
  // The block carries no pools, and the value read back equals it exactly. The op thus replaces
  // the whole block instead of merging it, and keeps the nulls as they are.
  EXPECT_EQ(ok({{"op", "cfg"}, {"id", srv}, {"path", {"dhcpd"}}, {"value", block}})["value"], block);
}

// Only a managed switch has VLAN, spanning-tree, port and port-security
// forms; inspect lists the forms so that the page shows just those.
TEST_F(FormApi, SwitchFormsOnlyOnManagedSwitches) {
  // The order inside each list matters, because lists are compared element by element. Devices
  // without forms need Json::array(), since empty braces would make a null and not an empty list.
  struct Case {
    const char* type;
    Json forms;
  } cases[] = {
      {"s-cisco", {"vlans", "stp", "swport", "psec", "l3", "acl"}},
      {"s-poe", {"vlans", "stp", "swport", "psec", "l3", "acl"}},
      {"modem", Json::array()},
      {"ont", Json::array()},
      {"bridge", Json::array()},
      {"h-hp", Json::array()},
      {"ap", Json::array()},
      {"pc", {"host", "mailc"}},
      {"server", {"host", "dhcpd", "httpd", "dnsd", "maild", "ftpd"}},
      {"r-cisco", {"ifs", "routes", "acl", "nat"}},
      {"firewall", {"ifs", "routes", "fw", "acl", "nat"}},
  };
  for (auto& c : cases) {
    int id = add(c.type);
    EXPECT_EQ(ok({{"op", "inspect"}, {"id", id}})["forms"], c.forms) << c.type;
    // The managed switches are told apart by their first form and leave here, because they would
    // accept the requests below. The test for empty has to precede the look at element 0.
    if (!c.forms.empty() && c.forms[0] == "vlans") continue;
    Json before = cfg(id);
    auto name = before["hostname"].get<std::string>();
    // The requests are valid in themselves, so the device's kind is the one reason to refuse them.
    // A PC has no port 1, yet the sentence is still about the kind, so that check comes before the
    // search for the port.
    for (Json req : {Json{{"op", "vlanForm"}, {"vid", "20"}, {"name", "X"}}, Json{{"op", "stpForm"}, {"prio", "4096"}},
                     Json{{"op", "psecForm"}, {"port", "1"}, {"on", true}, {"max", "1"}},
                     Json{{"op", "swPortForm"}, {"port", "1"}, {"mode", "access"}, {"vlan", "10"}}}) {
      req["id"] = id;
      EXPECT_EQ(err(req), name + " non è uno switch gestito") << c.type << " " << req.dump();
    }
    EXPECT_EQ(cfg(id), before) << c.type;
  }
}

TEST_F(FormApi, InspectGivesSocketLampsAndSpecificationChoices) {
  int pc = add("pc"), sw = add("s-cisco");
  cable(pc, "eth0", sw, "FastEthernet0/3");
  Json s = ok({{"op", "inspect"}, {"id", pc}});
  ASSERT_EQ(s["sockets"].size(), 1u);
  EXPECT_EQ(s["sockets"][0]["up"], true);
  EXPECT_EQ(s["sockets"][0]["peer"]["port"], "FastEthernet0/3");
  // Sockets are listed in port order, so index 2 is the third FastEthernet port, the one cabled
  // above.
  EXPECT_EQ(ok({{"op", "inspect"}, {"id", sw}})["sockets"][2]["short"], "Fa0/3");
  Json os;
  // Looked up by key, so that the place of the entry in the form is free to change. If there is
  // none, os stays null and the ASSERT below stops the test.
  for (auto& e : s["specForm"])
    if (e["key"] == "os") os = e;
  ASSERT_TRUE(os.is_object());
  EXPECT_EQ(os["value"], "win11");
  // A choice is a pair: the value that is stored, then the label that is shown.
  EXPECT_EQ(os["choices"][2], Json::array({"linux", "Linux (Ubuntu)"}));
  // The form fields come back as typed: dotted quads and masks.
  ok({{"op", "hostForm"}, {"id", pc}, {"ip", "10.1.2.3"}, {"mask", "16"}, {"gw", "10.1.0.1"}});
  Json f = ok({{"op", "inspect"}, {"id", pc}})["form"];
  EXPECT_EQ(f["ifs"]["eth0"]["ip"], "10.1.2.3");
  EXPECT_EQ(f["ifs"]["eth0"]["mask"], "255.255.0.0");
  EXPECT_EQ(f["gw"], "10.1.0.1");
  // The form above sent no dns, and the field reads as empty text and not as null, ready for an
  // input box.
  EXPECT_EQ(f["dns"], "");
  // The PC and its cable are left alone; the lamp must go out just because the device at the other
  // end has no power.
  ok({{"op", "power"}, {"id", sw}, {"on", false}});
  EXPECT_EQ(ok({{"op", "inspect"}, {"id", pc}})["sockets"][0]["up"], false) << "the far end is off";
  EXPECT_FALSE(ok({{"op", "inspect"}, {"id", sw}}).contains("specForm"));
}

// The panel's tabs and the context menu come from one rule per device kind.
// The menu reads as its keys, "|" for a separator, "-" after an entry shown
// but not usable.
std::string menuText(const Json& a) {
  std::string out;
  for (auto& e : a["menu"]) {
    auto k = e["key"].get<std::string>();
    // The space goes before each entry except the first, so the text has none at its ends and can
    // be compared exactly.
    if (!out.empty()) out += ' ';
    out += k == "sep" ? "|" : k;
    // An entry without the off field counts as usable. The dash is joined to the key with no
    // space, as in "risorse-".
    if (e.value("off", false)) out += '-';
  }
  return out;
}

std::string tabsText(const Json& a) {
  std::string out;
  // Tabs are plain strings, unlike menu entries, which are objects with a key and flags.
  for (auto& t : a["tabs"]) out += (out.empty() ? "" : " ") + t.get<std::string>();
  return out;
}

TEST_F(FormApi, DevViewsListTabsAndMenuPerKind) {
  // The closing entries are the same for each kind and are joined to the row's menu below. The
  // leading space and bar are part of the text, so the rows must end without a space.
  const char* tail = " | rename duplicate copy remove";
  struct Case {
    const char* type;
    const char* tabs;
    const char* menu;  // up to the power entries
  } cases[] = {
      {"pc", "pannello config term cheat browser posta",
       "pannello term config browser posta | cable ping anaDev radio | off fault"},
      {"laptop", "pannello config term cheat browser posta",
       "pannello term config browser posta | cable ping anaDev radio | off fault"},
      {"server", "pannello config term cheat", "pannello term config risorse- | cable ping anaDev radio | off fault"},
      {"srv-web", "pannello config term cheat", "pannello term config risorse- | cable ping anaDev radio | off fault"},
      {"r-cisco", "pannello config term cheat", "pannello term config | cable ping anaDev radio | off fault"},
      {"s-cisco", "pannello config term cheat", "pannello term config | cable ping anaDev radio | off fault"},
      // no command line
      {"h-netgear", "pannello config", "pannello config | cable ping anaDev radio | off fault"},
      {"firewall", "pannello config", "pannello config | cable ping anaDev radio | off fault"},
      {"ap", "pannello config", "pannello config | cable ping anaDev radio | off fault"},
      {"antenna", "pannello config", "pannello config | cable ping anaCell radio | off fault"},
      // a host without a command line still has its applications; no sockets, no cable
      {"printer", "pannello config browser posta", "pannello config browser posta | cable ping anaDev radio | off fault"},
      {"sensor", "pannello config browser posta", "pannello config browser posta | ping anaDev radio | off fault"},
  };
  for (auto& c : cases) {
    int id = add(c.type);
    Json a = ok({{"op", "devViews"}, {"id", id}});
    EXPECT_EQ(tabsText(a), c.tabs) << c.type;
    // The whole text is compared, so an entry that moves, a lost separator or a changed dash fails
    // as surely as a missing entry.
    EXPECT_EQ(menuText(a), std::string(c.menu) + tail) << c.type;
  }
}

TEST_F(FormApi, DevViewsMenuFollowsPowerAndFault) {
  int pc = add("pc");
  // the power entries: between the separators after "radio"
  auto powerItems = [&] {
    auto m = menuText(ok({{"op", "devViews"}, {"id", pc}}));
    // Skips the 8 characters of "radio | " and takes what stands before the next bar. From "radio
    // | off fault | rename" it gets "off fault".
    auto from = m.find("radio | ") + 8;
    return m.substr(from, m.find(" |", from) - from);
  };
  // Off with a fault is the case that differs: a restart is offered in place of on, and the fault
  // entry is shown but can't be used.
  struct Step {
    bool on, fault;
    const char* items;
  } steps[] = {
      {false, false, "on fault"},
      {false, true, "restart fault-"},
      {true, false, "off fault"},
  };
  EXPECT_EQ(powerItems(), "off fault");
  for (auto& s : steps) {
    // Both flags are sent at each step, so a step does not depend on the one before it; the last
    // one brings the PC back to its starting state.
    ok({{"op", "power"}, {"id", pc}, {"on", s.on}, {"fault", s.fault}});
    EXPECT_EQ(powerItems(), s.items) << "on " << s.on << " fault " << s.fault;
  }
}

}  // namespace
