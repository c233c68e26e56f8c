// Configuration diagnostics: small broken networks and the exact warnings
// each device shows.
#include <gtest/gtest.h>

#include <functional>

#include "engine/diagnose.hpp"
#include "engine/radio.hpp"
#include "engine/switching.hpp"
#include "tests/engine/l3topo.hpp"

namespace velicora::engine::testing {
namespace {

using Warnings = std::vector<std::string>;

// One row of the table. The test compares each listed device's warnings as a whole vector, so
// text, count and order all matter. An empty list demands silence, and a device missing from
// expect is not judged at all, which is why some rows leave out their switch.
struct Case {
  const char* name;
  std::function<void(Topo&)> build;
  // device name -> its warnings
  std::vector<std::pair<std::string, Warnings>> expect;
};

Device& named(const std::string& n) {
  Device* d = devByName(n);
  EXPECT_NE(d, nullptr) << n;
  return *d;
}

// Two Cisco switches cabled on GigabitEthernet0/1.
void twoSwitches(Topo& t, const std::function<void(InterfaceConfig&, InterfaceConfig&)>& set) {
  Device& a = t.add("s-cisco", "SW1");
  Device& b = t.add("s-cisco", "SW2");
  // Both VLANs exist on both switches, so a port moved to 10 or 20 cannot add an undefined VLAN
  // warning to the mismatch a row is about.
  vlanEnsure(a.cfg, 10), vlanEnsure(a.cfg, 20), vlanEnsure(b.cfg, 10), vlanEnsure(b.cfg, 20);
  set(*a.ifc("GigabitEthernet0/1"), *b.ifc("GigabitEthernet0/1"));
  // The cable comes after set has configured both ports, so the link is made between ports already
  // in their final mode.
  t.link(a, "GigabitEthernet0/1", b, "GigabitEthernet0/1");
}

// An access point at (x, 0) with its network "Aula", cabled to a switch.
Device& ap(Topo& t, const std::string& name, double x = 0) {
  // Only the radio side is set here. Callers draw the eth0 cable themselves, and a row can leave
  // it out to get the missing cable warning.
  Device& a = t.add("ap", name);
  a.x = x;
  a.cfg.wifi->ssid = "Aula";
  return a;
}

// A station radio set for a network (WiFi) or an operator (mobile data).
void tune(Device& d, const char* ifn, const char* net, const char* pass = "tramonto482") {
  // The interface name decides which fields are written: cell0 takes net as its operator and
  // ignores pass, while other names take it as the SSID together with the pass phrase.
  auto& w = d.cfg.ifs[ifn];
  if (std::string(ifn) == "cell0") w.op = net;
  else w.ssid = net, w.pass = pass;
}

// The "off" key is written only for a disabled rule, so an active rule has no such key. The strict
// firewall row uses this to show that a disabled allow does not count as allowing.
Json rule(const char* act, bool off = false) {
  Json r = {{"act", act}, {"proto", "any"}};
  if (off) r["off"] = true;
  return r;
}

// A native VLAN of 0 stands for none: trunk(b, 0) against trunk(a, 10) is reported as "assente" on
// one side and 10 on the other.
void trunk(InterfaceConfig& c, int native) {
  c.mode = "trunk";
  c.pvid = native;
  c.allowed = VlanSet{true, {}};
}

// The table is built once, on the first call, and lives until the program ends. The parameterized
// tests pick rows by index, so references into it stay valid and a new row becomes a new test
// without further registration.
const std::vector<Case>& cases() {
  static const std::vector<Case> k = {
      {"duplicate address, both sides",
       [](Topo& t) {
         Device& s = t.sw("SW");
         t.link(t.pc("PC1", "10.0.0.5/24"), "eth0", s, "ge-0/0/0");
         t.link(t.pc("PC2", "10.0.0.5/24"), "eth0", s, "ge-0/0/1");
         // PC3 has the same address but is switched off. It must neither show a warning nor be
         // named as an owner by PC1 and PC2, which name only each other.
         t.pc("PC3", "10.0.0.5/24").cfg.power = false;
       },
       {{"PC1", {"eth0: l'indirizzo 10.0.0.5 è usato anche da PC2"}},
        {"PC2", {"eth0: l'indirizzo 10.0.0.5 è usato anche da PC1"}},
        {"PC3", {}},
        {"SW", {}}}},
      {"access and trunk on one cable",
       [](Topo& t) { twoSwitches(t, [](InterfaceConfig& a, InterfaceConfig& b) { a.pvid = 10, trunk(b, 1); }); },
       {{"SW1", {"GigabitEthernet0/1: qui la porta è access, su SW2 è trunk"}},
        {"SW2", {"GigabitEthernet0/1: qui la porta è trunk, su SW1 è access"}}}},
      {"access ports in different VLANs",
       [](Topo& t) { twoSwitches(t, [](InterfaceConfig& a, InterfaceConfig& b) { a.pvid = 10, b.pvid = 20; }); },
       {{"SW1", {"GigabitEthernet0/1: VLAN 10 da questo lato, VLAN 20 su SW2"}},
        {"SW2", {"GigabitEthernet0/1: VLAN 20 da questo lato, VLAN 10 su SW1"}}}},
      {"trunks with different native VLANs",
       [](Topo& t) { twoSwitches(t, [](InterfaceConfig& a, InterfaceConfig& b) { trunk(a, 10), trunk(b, 0); }); },
       {{"SW1", {"GigabitEthernet0/1: VLAN nativa 10 qui, assente su SW2"}},
        {"SW2", {"GigabitEthernet0/1: VLAN nativa assente qui, 10 su SW1"}}}},
      {"matching trunks are fine",
       [](Topo& t) { twoSwitches(t, [](InterfaceConfig& a, InterfaceConfig& b) { trunk(a, 1), trunk(b, 1); }); },
       {{"SW1", {}}, {"SW2", {}}}},
      {"access VLAN not defined",
       [](Topo& t) {
         Device& s = t.add("s-cisco", "SW");
         // VLAN 30 is never passed to vlanEnsure, which is what triggers the warning. Setting the
         // port's pvid does not define the VLAN.
         s.ifc("FastEthernet0/1")->pvid = 30;
         t.link(t.pc("PC1", "10.0.0.1/24"), "eth0", s, "FastEthernet0/1");
         s.ifc("FastEthernet0/2")->pvid = 31;  // no cable: not judged
       },
       {{"SW", {"FastEthernet0/1: la VLAN 30 non è definita su questo switch"}}, {"PC1", {}}}},
      {"router port cabled without address, and a port switched off",
       [](Topo& t) {
         Device& r = t.router("R1");
         Device& s = t.sw("SW");
         t.link(r, "ether1", s, "ge-0/0/0");
         // ether2 gets an address so that its only problem is being switched off. The warning
         // about a missing address belongs to ether1 alone.
         t.addr(r, "ether2", "10.0.2.1/24");
         r.ifc("ether2")->up = false;
         t.link(r, "ether2", s, "ge-0/0/1");
       },
       {{"R1", {"ether1: collegata ma senza indirizzo IP", "ether2: c'è un cavo collegato ma la porta è spenta"}}}},
      {"different networks on one cable",
       [](Topo& t) {
         Device& a = t.router("R1");
         Device& b = t.router("R2");
         t.addr(a, "ether1", "10.0.0.1/30");
         t.addr(b, "ether1", "10.0.0.6/30");
         t.link(a, "ether1", b, "ether1");
       },
       {{"R1", {"ether1: 10.0.0.1/30 non è nella stessa rete di R2 (10.0.0.6/30)"}},
        {"R2", {"ether1: 10.0.0.6/30 non è nella stessa rete di R1 (10.0.0.1/30)"}}}},
      {"unreachable static gateway, and a subinterface without VLAN",
       [](Topo& t) {
         Device& r = t.router("R1");
         t.addr(r, "ether1", "10.0.0.1/24");
         t.link(r, "ether1", t.pc("PC1", "10.0.0.2/24", "10.0.0.1"), "eth0");
         t.route(r, "172.16.0.0/16", "10.9.9.9");
         t.route(r, "172.17.0.0/16", "10.0.0.2");
         // Indexing the map creates the subinterface. It gets a parent but no VLAN, and its
         // warning is expected after the one about the route.
         r.cfg.ifs["ether1.5"].parent = "ether1";
       },
       {{"R1", {"route verso 172.16.0.0/16: il gateway 10.9.9.9 non è raggiungibile", "ether1.5: sottointerfaccia senza VLAN"}},
        {"PC1", {}}}},
      {"hosts: no address, gateway outside, DHCP silent",
       [](Topo& t) {
         Device& s = t.sw("SW");
         t.link(t.pc("PC1"), "eth0", s, "ge-0/0/0");
         t.link(t.pc("PC2", "10.0.0.2/24", "10.0.1.1"), "eth0", s, "ge-0/0/1");
         Device& p3 = t.pc("PC3");
         p3.cfg.dhcp = true;
         t.link(p3, "eth0", s, "ge-0/0/2");
         t.pc("PC4");  // no cable: nothing to say
         // The request starts only once PC3 is cabled, and the run then gives it time to go
         // unanswered. PC1, with DHCP left alone, gets the plain missing address message instead.
         dhcpStart(p3);
         Topo::run(15000);
       },
       {{"PC1", {"eth0: cavo collegato ma nessun indirizzo IP"}},
        {"PC2", {"eth0: il gateway 10.0.1.1 non è nella rete 10.0.0.0/24"}},
        {"PC3", {"eth0: nessun server DHCP ha risposto"}},
        {"PC4", {}}}},
      {"server: services without address, pool outside its network",
       [](Topo& t) {
         Device& a = t.add("server", "SRV1");
         a.cfg.dhcpd = DhcpdCfg{};
         a.cfg.dhcpd->on = true;
         a.cfg.dhcpd->start = A("10.0.0.100");
         Device& b = t.add("server", "SRV2");
         t.addr(b, "eth0", "192.168.1.2/24");
         b.cfg.dhcpd = a.cfg.dhcpd;
       },
       {{"SRV1", {"servizi attivi ma il server non ha un indirizzo IP"}},
        {"SRV2", {"DHCP: gli indirizzi da distribuire non sono nella rete del server"}}}},
      {"VLAN interface of a switch",
       [](Topo& t) {
         Device& s = t.add("s-cisco", "SW");
         // VLAN 10 is defined but no port is active in it, while VLAN 20 is not defined at all.
         // The two interfaces therefore fail for different reasons, and Vlan20 is not also blamed
         // for having no active port.
         vlanEnsure(s.cfg, 10);
         s.cfg.ifs["Vlan10"].svi = 10;
         t.addr(s, "Vlan10", "10.0.10.1/24");
         s.cfg.ifs["Vlan20"].svi = 20;
       },
       {{"SW", {"Vlan10: nessuna porta attiva nella VLAN 10", "Vlan20: la VLAN 20 non esiste sullo switch"}}}},
      {"home gateway: only the WAN warning",
       [](Topo& t) {
         Device& g = t.add("gw", "GW");
         t.addr(g, "lan", "10.0.0.1/30");
         t.link(g, "lan1", t.pc("PC1", "10.0.0.6/30"), "eth0");
       },
       {{"GW", {"presa WAN senza collegamento: manca la linea verso l'operatore"}}}},
      {"WiFi security: TKIP, short pass phrase, no cable, Enterprise without management address",
       [](Topo& t) {
         Device& a = ap(t, "AP1");
         a.cfg.wifi->sec = "wpa";
         // Five characters, below the minimum of eight. AP1 also uses TKIP and has no cable, so
         // its three warnings fix the order: security mode, pass phrase, cable.
         a.cfg.wifi->pass = "corta";
         Device& b = ap(t, "AP2", 2000);
         b.cfg.wifi->sec = "wpa2e";
         b.cfg.wifi->pass = "x";  // not used by Enterprise
         t.link(b, "eth0", t.sw("SW"), "ge-0/0/0");
       },
       {{"AP1",
         {"WiFi: WPA con TKIP è una protezione superata, da usare solo per apparecchi vecchi. Meglio WPA2",
          "la password WPA2 deve avere almeno 8 caratteri", "nessun cavo verso la rete cablata"}},
        {"AP2",
         {"WiFi Enterprise: l'access point non ha un indirizzo IP di gestione, quindi non può interrogare il server "
          "di autenticazione"}}}},
      {"RADIUS: wrong secret last, no signed certificate",
       [](Topo& t) {
         Device& s = t.add("server", "SRV1");
         t.addr(s, "eth0", "10.0.0.1/24");
         RaddCfg r;
         r.on = true;
         // The diagnosis depends on the log, not on comparing secrets: this discarded request is
         // the last entry of SRV1, so the secret is reported as wrong.
         r.log.push_back(RadLog{1, "AP1", "LAP1", "anna", false, "richiesta scartata: il segreto condiviso non coincide", {}});
         s.cfg.radd = r;
         Device& s2 = t.add("server", "SRV2");
         t.addr(s2, "eth0", "10.0.0.2/24");
         // The entry is appended to the same r, so SRV2's log holds the discarded request followed
         // by a good one. Only the last entry counts, which leaves SRV2 with the certificate
         // warning alone.
         r.log.push_back(RadLog{2, "AP1", "LAP1", "anna", false, "identità ricevuta: certificato inviato", {}});
         s2.cfg.radd = r;  // the secret was right the last time
       },
       {{"SRV1",
         {"Autenticazione WiFi: l'ultima richiesta è stata scartata perché il segreto condiviso non coincide con "
          "quello dell'access point",
          "Autenticazione WiFi: manca un certificato firmato da un'autorità, i terminali non si fidano di questo "
          "server"}},
        {"SRV2",
         {"Autenticazione WiFi: manca un certificato firmato da un'autorità, i terminali non si fidano di questo "
          "server"}}}},
      {"stations: wrong pass phrase, out of range, cabled elsewhere, phones without a way out",
       [](Topo& t) {
         Device& s = t.sw("SW");
         t.link(ap(t, "AP1"), "eth0", s, "ge-0/0/0");
         Device& l1 = t.add("laptop", "LAP1");
         l1.x = 50;
         // At x = 50 LAP1 hears AP1, so the wrong pass phrase is the reason shown. The stations at
         // 5000 are beyond range and never get as far as a password check.
         tune(l1, "wlan0", "Aula", "sbagliata");
         Device& l2 = t.add("laptop", "LAP2");
         l2.x = 5000;
         tune(l2, "wlan0", "Aula");
         Device& l3 = t.add("laptop", "LAP3");  // out of range, but cabled with an address
         l3.x = 5000;
         tune(l3, "wlan0", "Aula");
         t.addr(l3, "eth0", "10.0.0.7/24");
         t.link(l3, "eth0", s, "ge-0/0/1");
         Device& p1 = t.add("phone", "TEL1");
         // TEL1 is tuned to nothing, unlike TEL2 below, so it gets the general hint to configure
         // WiFi or mobile data. A tablet in airplane mode is just as unconnected but stays silent.
         p1.x = 5000;
         t.add("tablet", "TAB1").cfg.airplane = true;
         Device& p2 = t.add("phone", "TEL2");
         p2.x = 5000;
         tune(p2, "cell0", "ReteMobile");
         // Positions and radio settings were written directly into the devices, so the radio state
         // is worked out again once all of them are in place.
         recalcRadio();
       },
       {{"LAP1", {"WiFi: password errata per la rete «Aula»"}},
        {"LAP2", {"WiFi: la rete «Aula» non è nel raggio"}},
        {"LAP3", {}},
        {"TEL1", {"nessuna connessione: configura il WiFi o la rete dati mobile"}},
        {"TAB1", {}},
        {"TEL2", {"rete mobile: nessuna antenna di ReteMobile nel raggio"}}}},
      {"stations attached without an address, mobile data with a wrong APN",
       [](Topo& t) {
         Device& a = ap(t, "AP1");
         t.link(a, "eth0", t.sw("SW"), "ge-0/0/0");
         Device& l1 = t.add("laptop", "LAP1");  // fixed configuration, no address
         tune(l1, "wlan0", "Aula");
         // With DHCP off nobody is expected to answer, so LAP1 is told only that it has no
         // address. LAP2 keeps asking and gets the message about the silent server.
         l1.cfg.ifs["wlan0"].dhcp = false;
         Device& l2 = t.add("laptop", "LAP2");  // asks, nobody answers
         tune(l2, "wlan0", "Aula");
         Device& ant = t.add("antenna", "ANT1");
         ant.cfg.cell->start = A("10.64.0.10");
         ant.cfg.cell->gw = A("10.64.0.1");
         Device& p1 = t.add("phone", "TEL1");
         p1.x = 3000;
         Device& ant2 = t.add("antenna", "ANT2");
         ant2.x = 3000;
         ant2.cfg.cell->start = A("10.65.0.10");
         // TEL1 stands at the same x as ANT2, and tune sets only its operator. Its APN therefore
         // does not match "aziendale", and the warning names the antenna that refuses it.
         ant2.cfg.cell->apn = "aziendale";
         tune(p1, "cell0", "ReteMobile");
         recalcRadio();
         Topo::run(30000);
       },
       {{"LAP1", {"WiFi: collegato ma senza indirizzo IP"}},
        {"LAP2", {"WiFi: collegato ma nessun server DHCP ha risposto"}},
        {"TEL1", {"rete mobile: APN errato (antenna ANT2)"}}}},
      {"server: web, DNS and mail need an address too",
       [](Topo& t) {
         // No service is switched on here, yet the warning is expected: a srv-web device starts
         // with its web service on. WEB2 has to switch it off to become silent.
         t.add("srv-web", "WEB1");
         t.add("srv-dns", "DNS1").cfg.dnsd->on = true;
         t.add("srv-mail", "MAIL1").cfg.maild->on = true;
         Device& s = t.add("srv-web", "WEB2");
         s.cfg.httpd->on = false;
       },
       {{"WEB1", {"servizi attivi ma il server non ha un indirizzo IP"}},
        {"DNS1", {"servizi attivi ma il server non ha un indirizzo IP"}},
        {"MAIL1", {"servizi attivi ma il server non ha un indirizzo IP"}},
        {"WEB2", {}}}},
      {"firewall: strict without allowing rules, DMZ without outside and inside",
       [](Topo& t) {
         Device& a = t.add("firewall", "FW1");
         a.cfg.fw->strict = true;
         // A deny rule and a disabled allow leave nothing that lets traffic through, so the strict
         // firewall blocks everything between zones. FW2 needs just one active allow to avoid the
         // warning.
         a.cfg.fw->rules = Json::array({rule("deny"), rule("allow", true)});
         // The zone on port9 is ignored because the port does not exist. Only the DMZ remains, so
         // both the outside and the inside are reported as missing.
         a.cfg.fw->zones = {{"port3", "dmz"}, {"port9", "wan"}};  // port9 does not exist
         Device& b = t.add("firewall", "FW2");
         b.cfg.fw->strict = true;
         b.cfg.fw->rules = Json::array({rule("allow")});
         b.cfg.fw->zones = {{"port1", "lan"}, {"port2", "wan"}, {"port3", "dmz"}};
       },
       {{"FW1",
         {"nessuna regola che consente: questo firewall blocca tutto il traffico tra zone diverse (rifiuto implicito)",
          "DMZ definita ma nessuna interfaccia è segnata come esterna",
          "DMZ definita ma nessuna interfaccia è segnata come interna"}},
        {"FW2", {}}}},
      {"access lists bound but not defined, NAT without outside address",
       [](Topo& t) {
         Device& r = t.add("r-cisco", "R1");
         for (auto& [n, ic] : r.cfg.ifs) ic.up = true;
         // List 10 has no rules but still counts as defined. Its name is a string here and a
         // number in the binding below, and the two must match for the "in" side of
         // GigabitEthernet0/0 to stay silent.
         r.cfg.acl->lists = Json::array({{{"name", "10"}, {"rules", Json::array()}}});
         r.cfg.acl->bind = {{"GigabitEthernet0/0", {{"in", 10}, {"out", "WEB"}}},
                            {"GigabitEthernet0/1", {{"in", "CLIENTI"}, {"out", "CLIENTI"}}},
                            {"Serial9/9", {{"in", "ALTRO"}}}};  // no such interface
         t.addr(r, "GigabitEthernet0/0", "203.0.113.2/30");
         // Both ports are outside interfaces, but only GigabitEthernet0/0 was given an address, so
         // NAT complains about GigabitEthernet0/1 alone.
         r.cfg.nat->out = {"GigabitEthernet0/0", "GigabitEthernet0/1"};
         Device& r2 = t.add("r-cisco", "R2");
         r2.cfg.nat->fwd = Json::array({{{"proto", "tcp"}, {"port", 80}, {"to", "10.0.0.5"}}});
       },
       {{"R1",
         {"ACL WEB applicata a GigabitEthernet0/0 ma non definita: passa tutto",
          "ACL CLIENTI applicata a GigabitEthernet0/1 ma non definita: passa tutto",
          "NAT: l'interfaccia esterna GigabitEthernet0/1 non ha un indirizzo IP"}},
        {"R2", {"NAT: ci sono inoltri di porte ma nessuna interfaccia esterna"}}}},
      {"two hubs in a loop: the one held back says so",
       [](Topo& t) {
         Device& a = t.add("h-netgear", "HUB1");
         Device& b = t.add("h-netgear", "HUB2");
         t.link(a, "1", b, "1");
         // The second cable between the same two hubs closes the loop. Only HUB2, whose port is
         // held back, shows the warning; HUB1 at the other end of the cable does not.
         t.link(a, "2", b, "2");
         t.link(t.add("h-netgear", "HUB3"), "1", a, "3");  // no loop there
       },
       {{"HUB1", {}},
        {"HUB2",
         {"anello tra hub: un hub vero non lo impedirebbe e la rete andrebbe in tempesta di broadcast; il simulatore "
          "tiene ferma una porta"}},
        {"HUB3", {}}}},
      {"Enterprise stations: no server, no management address, a server that never answers",
       [](Topo& t) {
         Device& s = t.sw("SW");
         Device& srv = t.add("server", "SRV");
         t.addr(srv, "eth0", "10.0.0.1/24");
         RaddCfg r;
         r.on = true;
         r.secret = "del-server";
         srv.cfg.radd = r;
         t.link(srv, "eth0", s, "ge-0/0/0");
         // Builds one Enterprise access point per failure, each with its own network name and
         // switch port. The returned reference lets each call add just the part of the
         // authentication setup that its case needs.
         auto enterprise = [&](const char* name, const char* ssid, double x, int port) -> Device& {
           Device& a = ap(t, name, x);
           a.cfg.wifi->ssid = ssid;
           a.cfg.wifi->sec = "wpa2e";
           t.link(a, "eth0", s, "ge-0/0/" + std::to_string(port));
           return a;
         };
         enterprise("AP1", "Aula", 0, 1);
         // AP2 knows the server and the right secret but has no management address to ask from, so
         // its laptop must hear about the address and not about the server.
         enterprise("AP2", "Lab", 3000, 2).cfg.wifi->rad = RadRef{A("10.0.0.1"), "del-server", {}};
         Device& a3 = enterprise("AP3", "Segreteria", 6000, 3);
         // AP3 has an address but the wrong secret. The server discards its request, so the laptop
         // sees a server that does not respond, while the server's own log gives the real reason.
         a3.cfg.wifi->rad = RadRef{A("10.0.0.1"), "un-altro", {}};
         apMgmt(a3, A("10.0.0.3"), 24, std::nullopt);
         const char* nets[] = {"Aula", "Lab", "Segreteria"};
         for (int i = 0; i < 3; ++i) {
           Device& l = t.add("laptop", "LAP" + std::to_string(i + 1));
           // Gives x = 50, 3050 and 6050, each 50 from the access point of the network with the
           // same index, so every laptop hears its own.
           l.x = 3000 * i + 50;
           tune(l, "wlan0", nets[i], "segreta123");
           l.cfg.ifs["wlan0"].user = "anna";
         }
         // The configurations were edited in place, so each device is told of the change before
         // time runs. The run then lets LAP3's request go unanswered and reach the server's log.
         for (auto& d : W.devs) cfgChanged(*d);
         Topo::run(6000);
       },
       {{"LAP1", {"WiFi: l'access point non ha un server di autenticazione per la rete «Aula»"}},
        {"LAP2",
         {"WiFi: l'access point non ha un indirizzo IP di gestione (o un gateway) con cui raggiungere il server di "
          "autenticazione per la rete «Lab»"}},
        {"LAP3",
         {"WiFi: il server di autenticazione 10.0.0.1 non risponde all'access point per la rete «Segreteria»"}},
        {"SRV",
         {"Autenticazione WiFi: l'ultima richiesta è stata scartata perché il segreto condiviso non coincide con "
          "quello dell'access point",
          "Autenticazione WiFi: manca un certificato firmato da un'autorità, i terminali non si fidano di questo "
          "server"}}}},
      {"antennas: no pool, gateway outside the pool, no cable",
       [](Topo& t) {
         t.add("antenna", "ANT1").cfg.cell->start = std::nullopt;
         Device& b = t.add("antenna", "ANT2");
         b.cfg.cell->start = A("10.64.0.10");
         b.cfg.cell->gw = A("10.65.0.1");
         t.link(b, "eth0", t.sw("SW"), "ge-0/0/0");
       },
       {{"ANT1", {"nessun indirizzo da assegnare ai terminali", "nessun cavo verso la rete dell'operatore"}},
        {"ANT2", {"il gateway non è nella rete degli indirizzi assegnati"}}}},
  };
  return k;
}

// Runs one table row per test, with the row index as parameter. The simulator's options are
// global, so they return to their defaults after each row and cannot leak into the next.
struct DiagnoseTest : ::testing::TestWithParam<size_t> {
  void TearDown() override { W.opts = Options{}; }
};

TEST_P(DiagnoseTest, ExactWarnings) {
  const Case& c = cases()[GetParam()];
  Topo t;
  c.build(t);
  // The builders write many settings straight into the devices, so the topology is refreshed
  // before anything is judged. The address index comes after this, since it must describe the
  // finished network.
  topoChanged();
  auto owners = addrOwners();
  for (auto& [name, want] : c.expect) {
    Device& d = named(name);
    EXPECT_EQ(diagnose(d), want) << c.name << ": " << name;
    // The table's variant, sharing one address index, says the same.
    EXPECT_EQ(diagnose(d, owners), want) << c.name << ": " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, DiagnoseTest, ::testing::Range<size_t>(0, cases().size()));

// A school network done right: a server with DHCP, DNS, web and mail, an
// access point with a laptop and a phone on it, a firewall translating
// towards the provider and publishing the web server.
TEST(Diagnose, WellMadeNetworkHasNoWarnings) {
  Topo t;
  Device& srv = t.add("server", "SRV1");
  t.addr(srv, "eth0", "10.0.0.1/24");
  srv.cfg.gw = A("10.0.0.254");
  DhcpdCfg pool;
  pool.on = true;
  pool.start = A("10.0.0.100");
  pool.count = 20;
  pool.gw = A("10.0.0.254");
  pool.dns = A("10.0.0.1");
  srv.cfg.dhcpd = pool;
  srv.cfg.httpd->on = true;
  srv.cfg.dnsd->on = true;
  srv.cfg.maild->on = true;
  Device& s = t.sw("SW");
  t.link(srv, "eth0", s, "ge-0/0/0");
  Device& a = ap(t, "AP1");
  t.link(a, "eth0", s, "ge-0/0/1");
  Device& lap = t.add("laptop", "LAP1");
  lap.x = 60;
  tune(lap, "wlan0", "Aula");
  Device& tel = t.add("phone", "TEL1");
  tel.y = 60;
  tune(tel, "wlan0", "Aula");

  Device& fw = t.add("firewall", "FW1");
  t.addr(fw, "port1", "10.0.0.254/24");
  t.addr(fw, "port2", "203.0.113.2/30");
  t.link(fw, "port1", s, "ge-0/0/2");
  fw.cfg.fw->zones = {{"port1", "lan"}, {"port2", "wan"}};
  fw.cfg.nat->out = {"port2"};
  fw.cfg.nat->fwd = Json::array({{{"proto", "tcp"}, {"port", 80}, {"to", "10.0.0.1"}}});
  t.route(fw, "0.0.0.0/0", "203.0.113.1");
  Device& isp = t.router("ISP");
  t.addr(isp, "ether1", "203.0.113.1/30");
  t.link(fw, "port2", isp, "ether1");

  topoChanged();
  // Gives both stations time to get a lease. The address index is built only afterwards, so it
  // includes the leased addresses.
  Topo::run(5000);
  ASSERT_TRUE(lap.cfg.ifs["wlan0"].ip) << "the laptop got its address over WiFi";
  ASSERT_TRUE(tel.cfg.ifs["wlan0"].ip) << "the phone got its address over WiFi";
  auto owners = addrOwners();
  // Every device is checked, including the switch and the provider's router, so a new diagnostic
  // that misfires on a sound network shows up here with the host name.
  for (auto& d : W.devs) EXPECT_EQ(diagnose(*d, owners), Warnings{}) << d->cfg.hostname;
}

// Judging an Enterprise station reads the scan without starting the 802.1X
// exchange that the scan of the radio itself would start.
TEST(Diagnose, EnterpriseStationStartsNothing) {
  Topo t;
  Device& s = t.sw("SW");
  Device& srv = t.add("server", "SRV");
  t.addr(srv, "eth0", "10.0.0.1/24");
  t.link(srv, "eth0", s, "ge-0/0/0");
  Device& a = ap(t, "AP1");
  a.cfg.wifi->sec = "wpa2e";
  a.cfg.wifi->rad = RadRef{A("10.0.0.1"), "segreto", {}};
  // The server reference and the management address are both present, so neither can be given as
  // the reason and the station is left simply waiting to authenticate.
  apMgmt(a, A("10.0.0.2"), 24, std::nullopt);
  t.link(a, "eth0", s, "ge-0/0/1");
  Device& l = t.add("laptop", "LAP1");
  l.x = 50;
  tune(l, "wlan0", "Aula");
  for (auto& d : W.devs) cfgChanged(*d);
  // Clears the exchanges that the configuration changes may have started, so that anything found
  // in a.eap later comes from the calls below.
  eapForget(0);
  // Takes the event counter before diagnosing. If it is unchanged afterwards, neither diagnose nor
  // radioSee scheduled anything.
  auto events = W.evn;
  EXPECT_EQ(diagnose(l), Warnings{});  // about to authenticate: nothing to say yet
  auto seen = radioSee(l, "wlan0");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].why, kEapPending);
  EXPECT_TRUE(a.eap.empty());
  EXPECT_EQ(W.evn, events);
  // The radio's own scan does start it.
  EXPECT_EQ(radioScan(l, "wlan0")[0].why, kEapPending);
  // The exchange is stored on the access point under the station's id. This also shows that the
  // empty map above was due to how the scan was read, not to a setup unable to authenticate.
  EXPECT_EQ(a.eap.count(l.id), 1u);
}

TEST(Diagnose, WrongCableTypeWhenChecked) {
  Topo t;
  Device& a = t.pc("PC1", "10.0.0.1/24");
  Device& b = t.pc("PC2", "10.0.0.2/24");
  Link& l = t.link(a, "eth0", b, "eth0");
  EXPECT_TRUE(diagnose(a).empty()) << "Auto-MDIX: any cable works";
  // The same link becomes wrong only through this option: the cable type is not judged by default.
  // The reason is then taken from cableWhy, so the expected text follows its wording.
  W.opts.cable = true;
  auto why = cableWhy(l);
  ASSERT_TRUE(why) << "two PCs on a straight cable";
  EXPECT_EQ(diagnose(a), Warnings{"Cavo sbagliato sulla porta eth0: " + *why + ". Il collegamento resta spento"});
  // A plain TEST has no TearDown from the fixture above, so the global options are put back by
  // hand.
  W.opts = Options{};
}

TEST(Diagnose, SwitchingOneOffClearsTheOthersWarning) {
  Topo t;
  Device& s = t.sw("SW");
  Device& a = t.pc("PC1", "10.0.0.5/24");
  Device& b = t.pc("PC2", "10.0.0.5/24");
  t.link(a, "eth0", s, "ge-0/0/0");
  t.link(b, "eth0", s, "ge-0/0/1");
  ASSERT_EQ(diagnose(a).size(), 1u);
  // Power goes through powerSet here, at run time, instead of through the configuration field.
  // PC1's warning must vanish at once, without a call to topoChanged.
  powerSet(b, false);
  EXPECT_TRUE(diagnose(a).empty());
  EXPECT_TRUE(diagnose(b).empty()) << "a device switched off shows nothing";
}

TEST(Diagnose, LampStatesAndTooltips) {
  Topo t;
  Device& s = t.sw("SW");
  Device& ok = t.pc("PC1", "10.0.0.1/24");
  t.link(ok, "eth0", s, "ge-0/0/0");
  Device& warn = t.pc("PC2");
  t.link(warn, "eth0", s, "ge-0/0/1");
  // A gateway without an address of its own cannot be checked against a network, so the tooltip
  // must show only the missing address.
  warn.cfg.gw = A("10.9.9.9");
  Device& off = t.pc("PC3");
  off.cfg.power = false;
  Device& broken = t.pc("PC4");
  broken.cfg.fault = true;
  // Serves the four devices that exist so far. PC5 is added later and shares PC1's address, so its
  // check builds a new index; this one would not know about it.
  auto owners = addrOwners();
  struct Row {
    Device* d;
    const char* state;
    const char* tip;
  } rows[] = {
      {&ok, "ok", "Acceso, nessun avviso"},
      {&warn, "warn", "Avvisi: eth0: cavo collegato ma nessun indirizzo IP"},
      {&off, "off", "Spento"},
      {&broken, "fault", "Guasto: il dispositivo è bloccato"},
  };
  for (auto& r : rows) {
    auto l = lampOf(*r.d, owners);
    EXPECT_EQ(l.state, r.state) << r.d->cfg.hostname;
    EXPECT_EQ(l.tip, r.tip) << r.d->cfg.hostname;
  }
  // Several warnings are joined by a middle dot.
  Device& two = t.pc("PC5", "10.0.0.1/24", "10.9.9.9");
  t.link(two, "eth0", s, "ge-0/0/2");
  EXPECT_EQ(lampOf(two, addrOwners()).tip,
            "Avvisi: eth0: l'indirizzo 10.0.0.1 è usato anche da PC1 · eth0: il gateway 10.9.9.9 non è nella rete "
            "10.0.0.0/24");
}

}  // namespace
}  // namespace velicora::engine::testing
