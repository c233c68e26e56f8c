// The wireless panels through the api: settings applied with their
// confirmations, every refusal with its sentence and nothing changed.
#include <gtest/gtest.h>

#include "api/api.hpp"
#include "tests/api/api_fixture.hpp"

using velicora::api::call;
using Json = velicora::api::Json;

namespace {

// Drives the wireless forms as the panels do and reads the effect back through other ops, so a
// setting must reach the configuration and the radio links, not just the reply.
struct RadioApi : velicora::test::ApiFixture {
  void SetUp() override {
    // Replaces the base fixture's set-up and does not call it: the world is emptied here and two
    // options are switched off before a test places its devices.
    call(Json{{"op", "reset"}});
    call(Json{{"op", "options"}, {"loss", false}, {"cable", false}});
  }
  // The position is part of the test, since distance decides which radios hear each other.
  int at(const char* type, double x, double y) {
    return ok({{"op", "addDevice"}, {"type", type}, {"x", x}, {"y", y}})["id"];
  }
  Json cfg(int id) { return ok({{"op", "device"}, {"id", id}})["cfg"]; }
  Json info(int id) { return ok({{"op", "radioInfo"}, {"id", id}}); }
  // Moves a device as a drag does; the radio links follow from the new distance with no further
  // call.
  void place(int id, double x, double y) {
    ok({{"op", "placeItems"}, {"devs", Json::array({Json{{"id", id}, {"x", x}, {"y", y}}})}});
  }
  // Refused with `msg`, and the configuration as it was.
  void refused(Json req, const std::string& msg, int id) {
    // The whole configuration is compared, so a form that stored its first fields before refusing
    // a later one would be caught.
    Json before = cfg(id);
    EXPECT_EQ(err(req), msg) << req.dump();
    EXPECT_EQ(cfg(id), before) << req.dump();
  }
};

// Lays the changes over a copy of the base. A key in both takes the new value whole: nested
// objects and lists are replaced, not merged.
Json with(Json base, const Json& more) {
  for (auto& [k, v] : more.items()) base[k] = v;
  return base;
}

TEST_F(RadioApi, AccessPointSettingsAndRefusals) {
  int ap = at("ap", 0, 0);
  // Valid as it stands, so each case below spoils one thing and the sentence comes from that rule.
  Json base{{"op", "wifiForm"}, {"id", ap}, {"ssid", "Aula"}, {"sec", "wpa2"}, {"pass", "password1"}};
  struct Case {
    // Values sit just past the limits where there are any: a password of 7 characters when 8 are
    // needed, channels 0 and 14 around 1-13, 166 after 165, VLANs 1 and 4095 around 2-4094. The
    // extra networks count together with the main one, so Aula with B, C, D and E makes five
    // against a maximum of four.
    Json more;
    const char* msg;
  } cases[] = {
      {{{"ssid", "  "}}, "Dai un nome (SSID) alla rete."},
      {{{"pass", "corta"}}, "La password WPA e WPA2 deve avere almeno 8 caratteri."},
      {{{"sec", "wpa"}, {"pass", "1234567"}}, "La password WPA e WPA2 deve avere almeno 8 caratteri."},
      {{{"sec", "wpa2e"}, {"radIp", "10.0.0.1"}}, "Per WPA2 Enterprise servono l'indirizzo del server di autenticazione e il segreto condiviso."},
      {{{"sec", "wpa2e"}, {"radSecret", "x"}}, "Per WPA2 Enterprise servono l'indirizzo del server di autenticazione e il segreto condiviso."},
      {{{"mgmtIp", "10.0.0.300"}}, "Indirizzo di gestione, maschera o gateway non validi. Esempio: 192.168.1.2 e 255.255.255.0"},
      {{{"mgmtIp", "10.0.0.2"}, {"mgmtMask", "255.0.255.0"}}, "Indirizzo di gestione, maschera o gateway non validi. Esempio: 192.168.1.2 e 255.255.255.0"},
      {{{"mgmtIp", "10.0.0.2"}, {"mgmtGw", "gw"}}, "Indirizzo di gestione, maschera o gateway non validi. Esempio: 192.168.1.2 e 255.255.255.0"},
      {{{"sec", "wpa2e"}, {"radIp", "10.0.0.1"}, {"radSecret", "x"}},
       "Con WPA2 Enterprise l'access point deve avere un indirizzo IP di gestione: gli serve per interrogare il server di autenticazione."},
      {{{"channel", "0"}}, "Canale non valido: 1-13 per 2,4 GHz, 36-165 per 5 GHz."},
      {{{"channel", "14"}}, "Canale non valido: 1-13 per 2,4 GHz, 36-165 per 5 GHz."},
      {{{"band", "5"}, {"channel", "6"}}, "Canale non valido: 1-13 per 2,4 GHz, 36-165 per 5 GHz."},
      {{{"band", "5"}, {"channel", "166"}}, "Canale non valido: 1-13 per 2,4 GHz, 36-165 per 5 GHz."},
      {{{"vlan", "1"}}, "La VLAN va da 2 a 4094 (vuoto: nessuna)."},
      {{{"vlan", "4095"}}, "La VLAN va da 2 a 4094 (vuoto: nessuna)."},
      {{{"nets", "Ospiti"}},
       "Riga non valida nelle altre reti: «Ospiti». Servono nome, password di almeno 8 caratteri (oppure - per una rete aperta) e, se vuoi, la VLAN."},
      {{{"nets", "Ospiti corta"}},
       "Riga non valida nelle altre reti: «Ospiti corta». Servono nome, password di almeno 8 caratteri (oppure - per una rete aperta) e, se vuoi, la VLAN."},
      {{{"nets", "Ospiti - 1"}},
       "Riga non valida nelle altre reti: «Ospiti - 1». Servono nome, password di almeno 8 caratteri (oppure - per una rete aperta) e, se vuoi, la VLAN."},
      {{{"nets", "Aula - 20"}}, "Due reti non possono avere lo stesso nome."},
      {{{"nets", "B -\nB -"}}, "Due reti non possono avere lo stesso nome."},
      {{{"nets", "B -\nC -\nD -\nE -"}}, "Questo access point trasmette al massimo 4 reti."},
  };
  // One access point serves all the cases, which works because a refusal leaves its configuration
  // as it was.
  for (auto& c : cases) refused(with(base, c.more), c.msg, ap);

  // Accepted: networks on their VLANs, a management address.
  auto r = ok(with(base, {{"nets", "Ospiti - 30\nDocenti segreta99 40"}, {"vlan", "20"}, {"mgmtIp", "10.0.0.2"},
                          {"mgmtMask", "24"}, {"mgmtGw", "10.0.0.1"}, {"channel", "11"}, {"power", "alta"}}));
  EXPECT_EQ(r["message"], "AP1: rete «Aula» aggiornata, 0 terminali agganciati");
  Json c = cfg(ap);
  // The list holds the additional networks alone; the main one, Aula, is kept apart from it.
  EXPECT_EQ(c["wifi"]["nets"].size(), 2u);
  // A "-" in place of the password makes the network open.
  EXPECT_EQ(c["wifi"]["nets"][0]["sec"], "open");
  EXPECT_EQ(c["wifi"]["nets"][1]["vlan"], 40);
  // The networks lie on VLANs 20, 30 and 40, so the wired port must carry several at once and has
  // turned into a trunk.
  EXPECT_EQ(c["ifs"]["eth0"]["mode"], "trunk");
  // The management address lives on an interface of its own, made by the form on VLAN 1.
  EXPECT_EQ(c["ifs"]["Vlan1"]["svi"], 1);
  // The panel gets back the same text that was typed, rebuilt from the stored networks, so saving
  // again changes nothing.
  EXPECT_EQ(info(ap)["wifi"]["nets"], "Ospiti - 30\nDocenti segreta99 40");
  // The reach with the power at "alta"; an access point left at its default reaches 200, as the
  // coverage check in the station test shows.
  EXPECT_EQ(info(ap)["range"], 290);
  // Removing the management address removes the interface.
  ok(with(base, {{"mgmtIp", ""}}));
  EXPECT_FALSE(cfg(ap)["ifs"].contains("Vlan1"));
  // A home gateway carries one network only.
  int gw = at("gw", 0, 0);
  // Casa is the one network allowed, so a single extra line is already too many.
  refused({{"op", "wifiForm"}, {"id", gw}, {"ssid", "Casa"}, {"nets", "B -"}, {"pass", "password1"}},
          "Questo access point trasmette al massimo 1 reti.", gw);
}

TEST_F(RadioApi, AntennaSettingsAndRefusals) {
  int ant = at("antenna", 0, 0);
  // Numbers go in as text, the way the form's fields hold them, and an empty DNS is accepted.
  Json base{{"op", "cellForm"}, {"id", ant}, {"operator", "ReteMobile"}, {"start", "10.64.0.10"}, {"count", "20"},
            {"mask", "24"}, {"gw", "10.64.0.1"}, {"dns", ""}, {"techs", Json::array({"4G", "5G"})}};
  struct Case {
    // The count is tried at 0 and 251, just outside 1 to 250. A list holding only an unknown
    // technology is refused like an empty one.
    Json more;
    const char* msg;
  } cases[] = {
      {{{"operator", ""}}, "Indica il nome dell'operatore."},
      {{{"start", "10.64.0"}}, "Primo indirizzo non valido. Esempio: 10.64.0.10"},
      {{{"count", "0"}}, "Il numero di indirizzi deve essere tra 1 e 250."},
      {{{"count", "251"}}, "Il numero di indirizzi deve essere tra 1 e 250."},
      {{{"mask", "255.0.255.0"}}, "Maschera non valida."},
      {{{"gw", "x"}}, "Gateway o DNS non validi."},
      {{{"dns", "1.2.3.999"}}, "Gateway o DNS non validi."},
      {{{"techs", Json::array()}}, "Scegli almeno una tecnologia."},
      {{{"techs", Json::array({"6G"})}}, "Scegli almeno una tecnologia."},
  };
  for (auto& c : cases) refused(with(base, c.more), c.msg, ant);
  // The technologies are named newest first, whatever the order in which they were sent.
  EXPECT_EQ(ok(base)["message"], "ANT1: cella 5G/4G di ReteMobile aggiornata, 0 terminali agganciati");

  // A phone walks in and takes an address from the pool.
  int tel = at("phone", 500, 0);
  // The settings are stored even when no antenna is in reach: the message reports the missing
  // service, and the call is not an error.
  EXPECT_EQ(ok({{"op", "staCellForm"}, {"id", tel}, {"operator", "ReteMobile"}, {"mode", "4G"}})["message"],
            "TEL1: nessun servizio di rete mobile");
  EXPECT_EQ(ok({{"op", "radioScan"}, {"id", tel}, {"kind", "cell"}})["empty"],
            "Nessuna antenna nel raggio: avvicina il dispositivo a un'antenna.");
  place(tel, 100, 0);
  // The cell offers 5G too, but the phone's mode holds it to 4G.
  EXPECT_EQ(ok({{"op", "staCellForm"}, {"id", tel}, {"operator", "ReteMobile"}, {"mode", "4G"}})["message"],
            "TEL1: in rete 4G con ReteMobile (ANT1)");
  Json radios = info(tel)["radios"];
  // A phone has two radios, and the cellular one is second in the list.
  ASSERT_EQ(radios.size(), 2u);
  EXPECT_EQ(radios[1]["ip"], "10.64.0.10");
  EXPECT_EQ(radios[1]["tech"], "4G");
  EXPECT_EQ(info(ant)["stations"][0]["name"], "TEL1");
  // An unknown mode is refused before the operator is stored, so the phone keeps ReteMobile.
  refused({{"op", "staCellForm"}, {"id", tel}, {"operator", "x"}, {"mode", "6G"}},
          "Modalità non valida: auto, 5G, 4G, 3G oppure E.", tel);
  // The shell shows the attachment.
  auto rep = ok({{"op", "term"}, {"id", tel}, {"line", "ipconfig"}})["out"].get<std::string>();
  EXPECT_NE(rep.find("   Network. . . . . . . . . . . . .  : ReteMobile 4G (ANT1)\n"), std::string::npos) << rep;
}

TEST_F(RadioApi, StationWifiListDragAndAirplane) {
  // The laptop starts 600 from the access point, well outside its reach of 200; the server is
  // wired to the access point and will hand out addresses.
  int srv = at("server", -200, 0), ap = at("ap", 0, 0), lap = at("laptop", 600, 0);
  ok({{"op", "connect"}, {"a", ap}, {"pa", "eth0"}, {"b", srv}, {"pb", "eth0"}});
  ok({{"op", "hostForm"}, {"id", srv}, {"ip", "192.168.1.1"}, {"mask", "24"}});
  ok({{"op", "dhcpdForm"}, {"id", srv}, {"on", true}});
  // The access point is never configured in this test, so the name and password here have to match
  // the ones it is created with.
  Json base{{"op", "staWifiForm"}, {"id", lap}, {"ssid", "WiFi-AP1"}, {"pass", "tramonto482"}, {"dhcp", true}};
  // As with the phone, settings given out of range are kept, and the laptop joins later without
  // sending the form again.
  EXPECT_EQ(ok(base)["message"], "LAP1: WiFi impostato, nessuna rete agganciata");
  EXPECT_EQ(ok({{"op", "radioScan"}, {"id", lap}})["empty"],
            "Nessuna rete WiFi nel raggio: avvicina il dispositivo a un access point.");
  struct Case {
    Json more;
    const char* msg;
  } cases[] = {
      {{{"dhcp", false}, {"ip", "192.168.1.300"}}, "Indirizzo IP o maschera non validi. Esempio: 192.168.1.20 e 255.255.255.0"},
      {{{"dhcp", false}, {"ip", "192.168.1.20"}, {"mask", "255.0.255.0"}},
       "Indirizzo IP o maschera non validi. Esempio: 192.168.1.20 e 255.255.255.0"},
      {{{"dhcp", false}, {"ip", "192.168.1.255"}, {"mask", "24"}},
       "Indirizzo IP o maschera non validi. Esempio: 192.168.1.20 e 255.255.255.0"},
      {{{"dhcp", false}, {"ip", "192.168.1.20"}, {"gw", "router"}}, "Gateway o DNS non validi."},
      {{{"dhcp", false}, {"ip", "192.168.1.20"}, {"dns", "8.8.8"}}, "Gateway o DNS non validi."},
  };
  for (auto& c : cases) refused(with(base, c.more), c.msg, lap);

  // Dragged into range: the network list, then the attachment.
  place(lap, 100, 0);
  Json scan = ok({{"op", "radioScan"}, {"id", lap}})["networks"];
  ASSERT_EQ(scan.size(), 1u);
  EXPECT_EQ(scan[0]["apName"], "AP1");
  EXPECT_EQ(scan[0]["secName"], "WPA2");
  // At a distance of 100 from an access point that reaches 200, the signal reads 50 percent and
  // shows as 2 bars.
  EXPECT_EQ(scan[0]["pct"], 50);
  EXPECT_EQ(scan[0]["bars"], 2);
  EXPECT_EQ(scan[0]["cur"], true);
  // Joining the network is immediate, but the address comes by DHCP and needs simulated time for
  // the exchange with the server.
  ok({{"op", "advance"}, {"ms", 3000}});
  EXPECT_EQ(info(lap)["radios"][0]["ip"], "192.168.1.100");
  Json cov = ok({{"op", "coverage"}});
  EXPECT_EQ(cov["tx"][0]["r"], 200);
  EXPECT_EQ(cov["sta"][0]["steps"], 2);
  EXPECT_EQ(cov["sta"][0]["assoc"], ap);
  EXPECT_EQ(ok({{"op", "device"}, {"id", ap}})["radio"]["stations"][0]["name"], "LAP1");
  auto rep = ok({{"op", "term"}, {"id", lap}, {"line", "ipconfig"}})["out"].get<std::string>();
  // The line is matched with its exact spacing and line end, as the terminal prints it.
  EXPECT_NE(rep.find("   SSID. . . . . . . . . . . . . .   : WiFi-AP1 (AP1)\n"), std::string::npos) << rep;
  EXPECT_NE(rep.find("   IPv4 Address. . . . . . . . . .   : 192.168.1.100\n"), std::string::npos) << rep;
  // The same form as at the start, now answered from within range.
  EXPECT_EQ(ok(base)["message"], "LAP1: collegato alla rete «WiFi-AP1»");

  // Airplane mode: every radio off, the list says so.
  ok({{"op", "airplane"}, {"id", lap}, {"on", true}});
  EXPECT_EQ(ok({{"op", "radioScan"}, {"id", lap}})["empty"], "Radio spenta.");
  EXPECT_TRUE(ok({{"op", "coverage"}})["sta"][0]["assoc"].is_null());
  ok({{"op", "airplane"}, {"id", lap}, {"on", false}});
  // Switching the radio back on is enough to rejoin: the stored network is used and neither the
  // form nor a move is needed.
  EXPECT_EQ(ok({{"op", "coverage"}})["sta"][0]["assoc"], ap);
  ok({{"op", "radioBadge"}, {"id", lap}, {"dbm", true}});
  // The badge was switched to dBm, so the coverage gives the signal as a level: -61 at this
  // distance.
  EXPECT_EQ(ok({{"op", "coverage"}})["sta"][0]["dbmVal"], -61);
}

TEST_F(RadioApi, RadiusServiceUsersAndRefusals) {
  int srv = at("server", 0, 0);
  Json base{{"op", "raddForm"}, {"id", srv}, {"on", true}, {"secret", "condiviso"}, {"users", "Anna pw1\nbruno pw2"}};
  refused(with(base, {{"secret", ""}}), "Scrivi il segreto condiviso: lo stesso va messo sull'access point.", srv);
  refused(with(base, {{"users", "anna pw1\n\ncarlo"}}), "Riga 3: scrivi «utente password».", srv);
  // A line must hold exactly two words; a third is refused and not taken as part of the password.
  refused(with(base, {{"users", "anna pw1 extra"}}), "Riga 1: scrivi «utente password».", srv);
  EXPECT_EQ(ok(base)["message"], "SRV1: autenticazione WiFi attiva, 2 utenti");
  EXPECT_EQ(info(srv)["radd"]["users"], "anna pw1\nbruno pw2");  // names are kept lower-case
  // The secret is required only while the service is on. Switching it off with an empty one is
  // accepted, and the users are kept.
  EXPECT_EQ(ok(with(base, {{"on", false}, {"secret", ""}}))["message"], "SRV1: autenticazione WiFi spenta, 2 utenti");
  EXPECT_EQ(err({{"op", "raddForm"}, {"id", at("pc", 0, 0)}, {"on", false}}), "PC1 non è un server");
}

}  // namespace
