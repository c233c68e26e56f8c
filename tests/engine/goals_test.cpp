// Lab goals judged by the engine: one table per kind (met, not met with its
// reason, a device that is not there).
#include <gtest/gtest.h>

#include "engine/goals.hpp"
#include "engine/routing.hpp"
#include "engine/switching.hpp"
#include "tests/engine/l3topo.hpp"
#include "tests/engine/svclab.hpp"

namespace velicora::engine::testing {
namespace {

// PC1 - SW1 - R1 ===(10.0.12.0/30, OSPF)=== R2 - PC2; R2 also learns
// 10.0.1.0/24 by OSPF, R1 reaches 10.0.2.0/24 by OSPF too. PC3 sits on SW1
// without an address. SW1's ports 4 and 5 are an access port in VLAN 10
// and a trunk carrying 10 and 20.
struct Lab : Topo {
  Device *pc1, *pc2, *pc3, *sw1, *r1, *r2;
  // Configures every device first, then cables them, then lets time pass. Goals are judged against
  // the settled state, so a test that changes something the protocols must react to has to run the
  // world again.
  Lab() {
    pc1 = &pc("PC1", "10.0.1.2/24", "10.0.1.1");
    pc2 = &pc("PC2", "10.0.2.2/24", "10.0.2.1");
    pc3 = &pc("PC3");
    sw1 = &add("s-cisco", "SW1");
    r1 = &router("R1");
    r2 = &router("R2");
    addr(*r1, "ether1", "10.0.1.1/24");
    addr(*r1, "ether2", "10.0.12.1/30");
    addr(*r2, "ether2", "10.0.12.2/30");
    addr(*r2, "ether1", "10.0.2.1/24");
    // Both VLANs are defined on the switch itself, not just named on ports. That lets the VLAN
    // goal tell "defined but not on this port" (20 on port 4) from "not defined at all" (30).
    vlanEnsure(sw1->cfg, 10);
    vlanEnsure(sw1->cfg, 20);
    sw1->ifc("FastEthernet0/4")->pvid = 10;
    auto& tr = *sw1->ifc("FastEthernet0/5");
    tr.mode = "trunk";
    tr.allowed = VlanSet{false, {10, 20}};
    for (Device* r : {r1, r2}) {
      dynNet(r->cfg, "ospf", A("10.0.0.0"), 8, 0u, false);
      cfgChanged(*r);
    }
    link(*pc1, "eth0", *sw1, "FastEthernet0/1");
    link(*pc3, "eth0", *sw1, "FastEthernet0/2");
    link(*sw1, "GigabitEthernet0/1", *r1, "ether1");
    link(*r1, "ether2", *r2, "ether2");
    link(*r2, "ether1", *pc2, "eth0");
    // Gives OSPF the time to find the neighbour and exchange routes. Without it the pings between
    // the two LANs would be judged before the routes exist.
    run(kGoalSettle);
  }
};

// A goal as it is stored, the expected verdict and the exact reason; a goal that is met has an
// empty reason.
struct Row {
  Json goal;
  bool met;
  std::string why;
};

// goalJudge receives only the goal and finds the devices by name in the current world, so the lab
// must still be alive when this is called. The goal is printed with each failure because the rows
// have no names.
void judgeRows(const std::vector<Row>& rows) {
  for (auto& r : rows) {
    auto res = goalJudge(r.goal);
    EXPECT_EQ(res.met, r.met) << r.goal.dump() << ": " << res.why;
    EXPECT_EQ(res.why, r.why) << r.goal.dump();
  }
}

// A DHCP server and a PC asking it, both on SW1.
Device& pcOnDhcp(Lab& lab) {
  Device& srv = lab.add("server", "SRV");
  Topo::addr(srv, "eth0", "10.0.1.3/24");
  srv.cfg.dhcpd = DhcpdCfg{};
  srv.cfg.dhcpd->on = true;
  srv.cfg.dhcpd->start = A("10.0.1.100");
  srv.cfg.dhcpd->gw = A("10.0.1.1");
  cfgChanged(srv);
  Device& pc = lab.pc("PC4");
  pc.cfg.dhcp = true;
  // Ports 3 and 6 are used because 1 and 2 are taken by the PCs and 4 and 5 have the VLAN settings
  // that would keep this traffic apart.
  lab.link(srv, "eth0", *lab.sw1, "FastEthernet0/3");
  lab.link(pc, "eth0", *lab.sw1, "FastEthernet0/6");
  dhcpStart(pc);
  Topo::run(10000);
  return pc;
}

// The same sentence is expected for each kind of goal, whichever of its fields names the missing
// device.
const std::string kNoPc9 = "Il dispositivo «PC9» non è sul tavolo";

TEST(Goals, Reachability) {
  {
    // The gateway's side of the cable gone: the request for it goes unanswered.
    Lab lab;
    // PC1 keeps its address, its gateway and its own cable to the switch, so the failure moves to
    // the ARP request for 10.0.1.1.
    removeLink(*linkOf(*lab.r1, "ether1"));
    judgeRows({{{{"kind", "ping"}, {"from", "PC1"}, {"to", "10.0.2.2"}}, false,
                "PC1 non raggiunge 10.0.2.2: la richiesta ARP per il gateway 10.0.1.1 non ha risposta"}});
  }
  // A new lab with the cable in place; the one above has gone out of scope with its block.
  Lab lab;
  judgeRows({
      {{{"kind", "ping"}, {"from", "PC1"}, {"to", "10.0.2.2"}}, true, ""},
      {{{"kind", "ping"}, {"from", "PC1"}, {"to", "PC2"}}, true, ""},
      {{{"kind", "ping"}, {"from", "PC1"}, {"to", "10.0.2.99"}}, false,
       "PC1 non raggiunge 10.0.2.99: R2: la richiesta ARP per 10.0.2.99 non ha risposta"},
      {{{"kind", "ping"}, {"from", "PC1"}, {"to", "172.16.0.1"}}, false,
       "PC1 non raggiunge 172.16.0.1: R1: nessuna route verso 172.16.0.1"},
      {{{"kind", "ping"}, {"from", "PC3"}, {"to", "PC2"}}, false,
       "PC3 non raggiunge PC2 (10.0.2.2): PC3 non ha un indirizzo IP"},
      {{{"kind", "ping"}, {"from", "PC1"}, {"to", "PC3"}}, false, "PC1 non raggiunge PC3: PC3 non ha un indirizzo IP"},
      {{{"kind", "ping"}, {"from", "PC9"}, {"to", "10.0.2.2"}}, false, kNoPc9},
      {{{"kind", "ping"}, {"from", "PC1"}, {"to", "PC9"}}, false, kNoPc9},
  });
}

TEST(Goals, ReachabilityTheAnswerThatDoesNotReturn) {
  Lab lab;
  // The request still reaches PC2, since only its way out is gone. The goal needs the whole round
  // trip, and the reason must say that it is the answer that gets lost.
  lab.pc2->cfg.gw = std::nullopt;
  cfgChanged(*lab.pc2);
  judgeRows({{{{"kind", "ping"}, {"from", "PC1"}, {"to", "10.0.2.2"}}, false,
              "PC1 non raggiunge 10.0.2.2: la risposta non torna indietro, PC2: nessun gateway per uscire dalla "
              "propria rete"}});
}

TEST(Goals, Address) {
  Lab lab;
  // Must come before the table: the last but one row takes the name from this device and needs its
  // lease.
  Device& d = pcOnDhcp(lab);
  judgeRows({
      {{{"kind", "addr"}, {"dev", "PC1"}, {"ifn", "eth0"}, {"net", "10.0.1.0/24"}}, true, ""},
      {{{"kind", "addr"}, {"dev", "PC1"}, {"ifn", "eth0"}, {"net", "10.0.7.0/24"}}, false,
       "l'indirizzo di eth0 di PC1 non è nella rete richiesta"},
      {{{"kind", "addr"}, {"dev", "PC1"}, {"ifn", "eth0"}, {"net", "10.0.1.0/24"}, {"dhcp", true}}, false,
       "l'indirizzo di eth0 di PC1 è scritto a mano, non ottenuto da un server DHCP"},
      {{{"kind", "addr"}, {"dev", "PC3"}, {"ifn", "eth0"}, {"net", "10.0.1.0/24"}}, false,
       "eth0 di PC3 non ha un indirizzo IP"},
      {{{"kind", "addr"}, {"dev", "PC1"}, {"ifn", "eth7"}, {"net", "10.0.1.0/24"}}, false,
       "PC1 non ha l'interfaccia eth7"},
      {{{"kind", "addr"}, {"dev", d.cfg.hostname}, {"ifn", "eth0"}, {"net", "10.0.1.0/24"}, {"dhcp", true}}, true, ""},
      {{{"kind", "addr"}, {"dev", "PC9"}, {"ifn", "eth0"}, {"net", "10.0.1.0/24"}}, false, kNoPc9},
  });
}

TEST(Goals, RouteAndNeighbour) {
  Lab lab;
  // A typed route to a network that no router has, so the goal for it can only be met by this
  // entry. It shows that a route goal without "via" accepts any origin, whereas "via" demands the
  // named protocol: the same OSPF route passes as ospf and fails as rip.
  Topo::route(*lab.r1, "192.168.5.0/24", "10.0.12.2");
  cfgChanged(*lab.r1);
  judgeRows({
      {{{"kind", "route"}, {"dev", "R1"}, {"net", "10.0.2.0/24"}}, true, ""},
      {{{"kind", "route"}, {"dev", "R1"}, {"net", "10.0.2.0/24"}, {"via", "ospf"}}, true, ""},
      {{{"kind", "route"}, {"dev", "R1"}, {"net", "10.0.2.0/24"}, {"via", "rip"}}, false,
       "la route di R1 verso 10.0.2.0/24 non è appresa con RIP"},
      {{{"kind", "route"}, {"dev", "R1"}, {"net", "192.168.5.0/24"}}, true, ""},
      {{{"kind", "route"}, {"dev", "R1"}, {"net", "172.16.0.0/16"}}, false, "R1 non ha una route verso 172.16.0.0/16"},
      {{{"kind", "route"}, {"dev", "PC9"}, {"net", "10.0.2.0/24"}}, false, kNoPc9},
      {{{"kind", "ospf"}, {"dev", "R1"}, {"peer", "R2"}}, true, ""},
      {{{"kind", "ospf"}, {"dev", "R2"}, {"peer", "R1"}}, true, ""},
      {{{"kind", "ospf"}, {"dev", "R1"}, {"peer", "PC1"}}, false, "R1 non vede PC1 come vicino OSPF"},
      {{{"kind", "ospf"}, {"dev", "R1"}, {"peer", "PC9"}}, false, kNoPc9},
  });
  // R2 then has no neighbours at all, and the reason says so. This differs from the PC1 row above,
  // where R1 does have a neighbour, just not the one asked for.
  lab.r2->cfg.ospf->on = false;
  cfgChanged(*lab.r2);
  // Turning the protocol off is a configuration change; the goal looks at the neighbours that
  // remain after the world has had time to react.
  Topo::run(kGoalSettle);
  judgeRows({{{{"kind", "ospf"}, {"dev", "R2"}, {"peer", "R1"}}, false, "R2 non ha vicini OSPF"}});
}

TEST(Goals, VlanWarningsAndConfiguration) {
  Lab lab;
  // An access port carries its own VLAN and a trunk those it allows. In the configuration goals
  // the value is always text, compared with the setting as it would be written: "true" for a flag,
  // dotted form for the gateway, which is held as a number. A path with nothing stored gives a
  // different reason from a wrong value.
  judgeRows({
      {{{"kind", "vlan"}, {"dev", "SW1"}, {"port", "FastEthernet0/4"}, {"vlan", 10}}, true, ""},
      {{{"kind", "vlan"}, {"dev", "SW1"}, {"port", "FastEthernet0/5"}, {"vlan", 20}}, true, ""},
      {{{"kind", "vlan"}, {"dev", "SW1"}, {"port", "FastEthernet0/4"}, {"vlan", 20}}, false,
       "la porta FastEthernet0/4 di SW1 non porta la VLAN 20"},
      {{{"kind", "vlan"}, {"dev", "SW1"}, {"port", "FastEthernet0/4"}, {"vlan", 30}}, false,
       "la VLAN 30 non è definita su SW1"},
      {{{"kind", "vlan"}, {"dev", "SW1"}, {"port", "Fa0/99"}, {"vlan", 10}}, false, "SW1 non ha la porta Fa0/99"},
      {{{"kind", "vlan"}, {"dev", "PC9"}, {"port", "FastEthernet0/4"}, {"vlan", 10}}, false, kNoPc9},
      {{{"kind", "nowarn"}, {"dev", "PC1"}}, true, ""},
      {{{"kind", "nowarn"}, {"dev", "PC3"}}, false, "PC3 ha ancora un avviso (spia gialla)"},
      {{{"kind", "nowarn"}, {"dev", "PC9"}}, false, kNoPc9},
      {{{"kind", "cfg"}, {"dev", "PC1"}, {"path", "hostname"}, {"value", "PC1"}}, true, ""},
      {{{"kind", "cfg"}, {"dev", "PC1"}, {"path", "gw"}, {"value", "10.0.1.1"}}, true, ""},
      {{{"kind", "cfg"}, {"dev", "R1"}, {"path", "ospf.on"}, {"value", "true"}}, true, ""},
      {{{"kind", "cfg"}, {"dev", "PC1"}, {"path", "gw"}, {"value", "10.0.1.254"}}, false,
       "il valore di «gw» su PC1 non è quello richiesto"},
      {{{"kind", "cfg"}, {"dev", "PC1"}, {"path", "ifs.eth0.desc"}, {"value", "Aula"}}, false,
       "PC1 non ha ancora «ifs.eth0.desc» nella configurazione"},
      {{{"kind", "cfg"}, {"dev", "PC9"}, {"path", "hostname"}, {"value", "PC9"}}, false, kNoPc9},
  });
}

// The services lab with a second PC beside the servers, and a mail
// account on each PC: anna on PC1, luca on PC2.
struct Svc : SvcLab {
  Device* pc2;
  Svc() {
    pc2 = &pc("PC2", "10.0.2.20/24", "10.0.2.1");
    // Needed by the mail goals: the account below names its server as mail.scuola.lab, which PC2
    // must be able to resolve.
    pc2->cfg.dns = A("10.0.2.3");
    link(*pc2, "eth0", *sw1, "ge-0/0/4");
    account(*pc1, "anna", "qbzt");
    account(*pc2, "luca", "wvkx");
    cfgChanged(*pc2);
    run(kGoalSettle);
  }
  static void account(Device& d, const char* user, const char* pass) {
    auto& c = d.cfg.mailc.emplace();
    c.addr = std::string(user) + "@scuola.lab";
    c.user = user;
    c.pass = pass;
    c.smtp = c.incoming = "mail.scuola.lab";
  }
};

TEST(Goals, TcpPort) {
  Svc lab;
  judgeRows({
      {{{"kind", "tcp"}, {"from", "PC1"}, {"to", "WEB1"}, {"port", 80}}, true, ""},
      {{{"kind", "tcp"}, {"from", "PC1"}, {"to", "10.0.2.6"}, {"port", 25}}, true, ""},
      {{{"kind", "tcp"}, {"from", "PC1"}, {"to", "WEB1"}, {"port", 25}}, false,
       "PC1 non apre una connessione TCP con WEB1 (10.0.2.5) sulla porta 25: risponde, ma nessun servizio ascolta su "
       "quella porta"},
      {{{"kind", "tcp"}, {"from", "PC1"}, {"to", "10.0.9.9"}, {"port", 80}}, false,
       "PC1 non apre una connessione TCP con 10.0.9.9 sulla porta 80: R1: nessuna route verso 10.0.9.9"},
      {{{"kind", "tcp"}, {"from", "PC9"}, {"to", "WEB1"}, {"port", 80}}, false, kNoPc9},
      {{{"kind", "tcp"}, {"from", "PC1"}, {"to", "PC9"}, {"port", 80}}, false, kNoPc9},
  });
  // R1 still remembers the server's address from the connections before.
  powerSet(*lab.web1, false);
  judgeRows({{{{"kind", "tcp"}, {"from", "PC1"}, {"to", "10.0.2.5"}, {"port", 80}}, false,
              "PC1 non apre una connessione TCP con 10.0.2.5 sulla porta 80: R1: nessun dispositivo risponde a 10.0.2.5"}});
}

TEST(Goals, DnsName) {
  Svc lab;
  judgeRows({
      {{{"kind", "dns"}, {"from", "PC1"}, {"name", "web.lab"}}, true, ""},
      {{{"kind", "dns"}, {"from", "PC1"}, {"name", "WEB.lab"}, {"ip", "10.0.2.5"}}, true, ""},
      {{{"kind", "dns"}, {"from", "PC1"}, {"name", "web.lab"}, {"ip", "10.0.2.9"}}, false,
       "il server DNS 10.0.2.3 risponde per web.lab con 10.0.2.5, non con l'indirizzo richiesto"},
      {{{"kind", "dns"}, {"from", "PC1"}, {"name", "nessuno.lab"}}, false,
       "PC1 non risolve nessuno.lab: il server DNS 10.0.2.3 non conosce questo nome"},
      {{{"kind", "dns"}, {"from", "R1"}, {"name", "web.lab"}}, false, "R1 non risolve web.lab: R1 non ha un server DNS"},
      {{{"kind", "dns"}, {"from", "PC9"}, {"name", "web.lab"}}, false, kNoPc9},
  });
  // Only the service stops; the machine stays on and reachable. The name asked next has not been
  // looked up earlier in this test, so no previous answer can stand in for the server.
  lab.dns1->cfg.dnsd->on = false;
  cfgChanged(*lab.dns1);
  judgeRows({{{{"kind", "dns"}, {"from", "PC1"}, {"name", "mail.scuola.lab"}}, false,
              "PC1 non risolve mail.scuola.lab: il server DNS 10.0.2.3 non risponde"}});
}

TEST(Goals, WebPage) {
  Svc lab;
  // A goal is met only by a page that is actually served: a 404 counts as not opened. The scheme
  // may be left out of the URL, and "contains" is checked once the page has arrived. The failures
  // follow the path in order: name, route, service, page.
  judgeRows({
      {{{"kind", "web"}, {"from", "PC1"}, {"url", "http://web.lab/"}}, true, ""},
      {{{"kind", "web"}, {"from", "PC1"}, {"url", "web.lab"}, {"contains", "Benvenuti su WEB1"}}, true, ""},
      {{{"kind", "web"}, {"from", "PC1"}, {"url", "http://web.lab/"}, {"contains", "Arrivederci"}}, false,
       "PC1 apre http://web.lab/, ma la pagina non contiene il testo richiesto"},
      {{{"kind", "web"}, {"from", "PC1"}, {"url", "http://web.lab/compiti"}}, false,
       "PC1 non apre http://web.lab/compiti: il server risponde 404 Not Found"},
      {{{"kind", "web"}, {"from", "PC1"}, {"url", "http://10.0.2.6/"}}, false,
       "PC1 non apre http://10.0.2.6/: il server risponde, ma il suo servizio web è spento"},
      {{{"kind", "web"}, {"from", "PC1"}, {"url", "http://nessuno.lab/"}}, false,
       "PC1 non apre http://nessuno.lab/: il nome non esiste nel DNS"},
      {{{"kind", "web"}, {"from", "PC1"}, {"url", "http://10.0.9.9/"}}, false,
       "PC1 non apre http://10.0.9.9/: R1: nessuna route verso 10.0.9.9"},
      {{{"kind", "web"}, {"from", "PC9"}, {"url", "http://web.lab/"}}, false, kNoPc9},
  });
}

TEST(Goals, MailDelivered) {
  Svc lab;
  // Delivery covers the whole way, from sending to the recipient's download, so both accounts must
  // be complete. WEB1 has none and fails for that reason although it is reachable.
  judgeRows({
      {{{"kind", "mail"}, {"from", "PC1"}, {"to", "PC2"}}, true, ""},
      {{{"kind", "mail"}, {"from", "PC2"}, {"to", "PC1"}}, true, ""},
      {{{"kind", "mail"}, {"from", "PC1"}, {"to", "WEB1"}}, false,
       "la posta di PC1 non arriva a WEB1: l'account di posta di WEB1 non è completo"},
      {{{"kind", "mail"}, {"from", "PC9"}, {"to", "PC2"}}, false, kNoPc9},
      {{{"kind", "mail"}, {"from", "PC1"}, {"to", "PC9"}}, false, kNoPc9},
  });
  // Breaks the last step only: the message still reaches the server, and the reason quotes the
  // server's reply to PC2's login.
  lab.pc2->cfg.mailc->pass = "sbagliata";
  judgeRows({{{{"kind", "mail"}, {"from", "PC1"}, {"to", "PC2"}}, false,
              "la posta di PC1 non arriva a PC2: PC2 non scarica la posta, il server ha risposto: -ERR nome utente o "
              "password errati"}});
  // PC2 gives an address in a domain nobody serves: the message comes back.
  lab.pc2->cfg.mailc->pass = "wvkx";
  // The password has been put back first, so the address is the only thing wrong and the failure
  // moves from the download to the delivery.
  lab.pc2->cfg.mailc->addr = "luca@altra.lab";
  judgeRows({{{{"kind", "mail"}, {"from", "PC1"}, {"to", "PC2"}}, false,
              "la posta di PC1 non arriva a PC2: il messaggio torna indietro, il dominio altra.lab non ha un server di "
              "posta nel DNS"}});
  // PC2's address is still the unreachable one from the step before, yet the reason must name PC1:
  // sending comes first, and the judge reports the earliest step that fails.
  lab.pc1->cfg.mailc->smtp.clear();
  judgeRows({{{{"kind", "mail"}, {"from", "PC1"}, {"to", "PC2"}}, false,
              "la posta di PC1 non arriva a PC2: il messaggio non parte, l'account di posta di PC1 non è completo"}});
}

// PC1 - FW - WEB: the firewall refuses by default and lets the web through.
struct Walled : Topo {
  Device *pc1, *fw, *web;
  Walled() {
    pc1 = &pc("PC1", "192.168.1.10/24", "192.168.1.1");
    fw = &add("firewall", "FW");
    addr(*fw, "port1", "192.168.1.1/24");
    addr(*fw, "port2", "203.0.113.1/24");
    web = &add("srv-web", "WEB");
    addr(*web, "eth0", "203.0.113.5/24");
    web->cfg.gw = A("203.0.113.1");
    // With this default, anything the single rule below does not match is refused: other TCP
    // ports, UDP and ping alike.
    fw->cfg.fw->def = "deny";
    fw->cfg.fw->rules = Json::array({Json{{"act", "allow"}, {"proto", "tcp"}, {"port", 80}, {"from", "port1"}}});
    link(*pc1, "eth0", *fw, "port1");
    link(*fw, "port2", *web, "eth0");
    // The firewall settings were written directly into the configuration, so each device has to be
    // told before the world runs.
    for (Device* d : {pc1, fw, web}) cfgChanged(*d);
    run(kGoalSettle);
  }
};

TEST(Goals, FirewallRefuses) {
  Walled lab;
  judgeRows({
      {{{"kind", "blocked"}, {"from", "PC1"}, {"to", "WEB"}, {"proto", "tcp"}, {"port", 22}}, true, ""},
      {{{"kind", "blocked"}, {"from", "PC1"}, {"to", "203.0.113.5"}, {"proto", "icmp"}}, true, ""},
      {{{"kind", "blocked"}, {"from", "PC1"}, {"to", "WEB"}, {"proto", "udp"}, {"port", 53}}, true, ""},
      {{{"kind", "blocked"}, {"from", "PC1"}, {"to", "WEB"}, {"proto", "tcp"}, {"port", 80}}, false,
       "il traffico TCP sulla porta 80 da PC1 verso WEB (203.0.113.5) passa: lo lascia passare FW"},
      // Without a route out the firewall still decides first, by its default.
      {{{"kind", "blocked"}, {"from", "PC1"}, {"to", "198.51.100.9"}, {"proto", "icmp"}}, true, ""},
      {{{"kind", "blocked"}, {"from", "PC1"}, {"to", "192.168.1.99"}, {"proto", "icmp"}}, false,
       "il ping da PC1 verso 192.168.1.99 non arriva, ma non lo ferma un firewall: la richiesta ARP per 192.168.1.99 "
       "non ha risposta"},
      {{{"kind", "blocked"}, {"from", "PC9"}, {"to", "WEB"}, {"proto", "icmp"}}, false, kNoPc9},
      {{{"kind", "blocked"}, {"from", "PC1"}, {"to", "PC9"}, {"proto", "icmp"}}, false, kNoPc9},
  });
  // The rules and the deny default are still there, but a disabled filter no longer applies them.
  // The packet goes through FW, which is why the reason still names it.
  lab.fw->cfg.fw->disabled = true;
  cfgChanged(*lab.fw);
  judgeRows({{{{"kind", "blocked"}, {"from", "PC1"}, {"to", "WEB"}, {"proto", "icmp"}}, false,
              "il ping da PC1 verso WEB (203.0.113.5) passa: lo lascia passare FW"}});
}

TEST(Goals, GoalsThisBuildCannotRead) {
  // Judging does not throw on goals it cannot use: they are simply not met, with a reason. An
  // array has no kind, so the name between the quotes is empty.
  judgeRows({
      {{{"kind", "teletrasporto"}, {"dev", "PC1"}}, false,
       "questa versione di Velicora non conosce il tipo di obiettivo «teletrasporto»"},
      {{{"kind", "addr"}, {"dev", "PC1"}}, false, "obiettivo incompleto: Manca «Interfaccia»."},
      {Json::array(), false, "questa versione di Velicora non conosce il tipo di obiettivo «»"},
  });
}

TEST(Goals, StoredNormalisedOrRefused) {
  // An empty why means the goal is accepted and out holds its stored form: "text" is always
  // present, unknown fields such as "extra" are dropped, and "dhcp" is left out when false.
  struct Case {
    Json in;
    std::string why;  // empty: stored as `out`
    Json out;
  } cases[] = {
      {{{"kind", "ping"}, {"to", "10.0.0.1"}, {"from", "PC1"}, {"extra", 1}},
       "",
       {{"kind", "ping"}, {"text", ""}, {"from", "PC1"}, {"to", "10.0.0.1"}}},
      {{{"kind", "addr"}, {"dev", "PC1"}, {"ifn", "eth0"}, {"net", "10.0.0.0/24"}, {"dhcp", false}, {"text", "Rete"}},
       "",
       {{"kind", "addr"}, {"text", "Rete"}, {"dev", "PC1"}, {"ifn", "eth0"}, {"net", "10.0.0.0/24"}}},
      {{{"kind", "addr"}, {"dev", "PC1"}, {"ifn", "eth0"}, {"net", "10.0.0.0"}}, "Rete non valida: scrivila come 192.168.10.0/24.", {}},
      {{{"kind", "vlan"}, {"dev", "SW"}, {"port", "p"}, {"vlan", 5000}}, "La VLAN è un numero da 1 a 4094.", {}},
      {{{"kind", "route"}, {"dev", "R"}, {"net", "10.0.0.0/8"}, {"via", "bgp"}}, "«Appresa con» vale rip oppure ospf.", {}},
      {{{"kind", "ping"}, {"from", "PC1"}}, "Manca «Verso (indirizzo o dispositivo)».", {}},
      {{{"kind", "nuovo"}}, "Tipo di obiettivo sconosciuto: «nuovo».", {}},
      {{{"kind", "tcp"}, {"from", "PC1"}, {"to", "WEB1"}, {"port", 70000}}, "La porta è un numero da 1 a 65535.", {}},
      {{{"kind", "dns"}, {"from", "PC1"}, {"name", "web.lab"}, {"ip", "10.0.2"}},
       "Indirizzo non valido: scrivilo come 192.168.10.5.", {}},
      {{{"kind", "web"}, {"from", "PC1"}, {"url", "ftp://web.lab/"}},
       "Indirizzo della pagina non valido: scrivilo come http://server/pagina.", {}},
      {{{"kind", "blocked"}, {"from", "PC1"}, {"to", "WEB"}, {"proto", "gre"}}, "«Protocollo» vale tcp, udp oppure icmp.", {}},
      {{{"kind", "blocked"}, {"from", "PC1"}, {"to", "WEB"}, {"proto", "tcp"}}, "Per TCP e UDP indica la porta.", {}},
      {{{"kind", "blocked"}, {"from", "PC1"}, {"to", "WEB"}, {"proto", "icmp"}},
       "",
       {{"kind", "blocked"}, {"text", ""}, {"from", "PC1"}, {"to", "WEB"}, {"proto", "icmp"}}},
  };
  for (auto& c : cases) {
    Json out;
    // Returns the reason for refusing the goal, or nothing if it is accepted. The output is
    // compared only on acceptance, so these cases promise nothing about it after a refusal.
    auto why = goalWhy(c.in, out);
    EXPECT_EQ(why.value_or(""), c.why) << c.in.dump();
    if (c.why.empty()) {
      EXPECT_EQ(out, c.out) << c.in.dump();
    }
  }
  // The sentence is generated from the fields unless the goal has a text of its own, which
  // replaces it entirely. Optional fields such as "ip" and "contains" lengthen the sentence only
  // when they are given.
  EXPECT_EQ(goalText({{"kind", "ping"}, {"from", "PC1"}, {"to", "PC2"}}), "PC1 raggiunge PC2 con un ping");
  EXPECT_EQ(goalText({{"kind", "ping"}, {"from", "PC1"}, {"to", "PC2"}, {"text", "Ping!"}}), "Ping!");
  EXPECT_EQ(goalText({{"kind", "tcp"}, {"from", "PC1"}, {"to", "WEB1"}, {"port", 80}}),
            "PC1 apre una connessione TCP con WEB1 sulla porta 80");
  EXPECT_EQ(goalText({{"kind", "dns"}, {"from", "PC1"}, {"name", "web.lab"}, {"ip", "10.0.2.5"}}),
            "PC1 risolve il nome web.lab in 10.0.2.5");
  EXPECT_EQ(goalText({{"kind", "web"}, {"from", "PC1"}, {"url", "http://web.lab/"}, {"contains", "Benvenuti"}}),
            "PC1 apre la pagina http://web.lab/ con il testo «Benvenuti»");
  EXPECT_EQ(goalText({{"kind", "mail"}, {"from", "PC1"}, {"to", "PC2"}}), "Un messaggio di PC1 arriva nella casella di PC2");
  EXPECT_EQ(goalText({{"kind", "blocked"}, {"from", "PC1"}, {"to", "WEB"}, {"proto", "udp"}, {"port", 53}}),
            "Il firewall blocca il traffico UDP sulla porta 53 da PC1 verso WEB");
}

TEST(Goals, AsideLeavesTheWorldAsItWas) {
  Lab lab;
  // Copies taken before the call: clock, event counter and number of devices, three things the
  // callback below would change if it ran in this world.
  double t = W.t;
  auto events = W.evn;
  size_t devs = W.devs.size();
  // Runs the callback in an empty world and puts the old one back afterwards. The callback adds a
  // device and moves the clock by 5000 so that a missing restore would be noticed.
  aside([] {
    EXPECT_TRUE(W.devs.empty());
    addDevice("pc", 0, 0);
    advanceTo(W.t + 5000);
  });
  EXPECT_EQ(W.t, t);
  EXPECT_EQ(W.evn, events);
  EXPECT_EQ(W.devs.size(), devs);
  // Compares the pointer, not just the name: the devices must be the same objects as before,
  // because the lab keeps raw pointers to them.
  EXPECT_EQ(devByName("PC1"), lab.pc1);
}

}  // namespace
}  // namespace velicora::engine::testing
