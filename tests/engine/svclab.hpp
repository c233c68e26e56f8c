// The services laboratory: a PC on one network, a router, and on the other
// network a DNS server, a web server and a mail server behind a switch.
//
//   PC1 10.0.1.10 ── R1 ── SW1 ─┬─ DNS1 10.0.2.3
//                               ├─ WEB1 10.0.2.5
//                               └─ MAIL1 10.0.2.6
#pragma once

#include "l3topo.hpp"

namespace velicora::engine::testing {

struct SvcLab : Topo {
  Device *pc1, *r1, *sw1, *dns1, *web1, *mail1;
  SvcLab() {
    pc1 = &pc("PC1", "10.0.1.10/24", "10.0.1.1");
    pc1->cfg.dns = A("10.0.2.3");
    r1 = &router("R1");
    addr(*r1, "ether1", "10.0.1.1/24");
    addr(*r1, "ether2", "10.0.2.1/24");
    sw1 = &sw("SW1");
    dns1 = &server("srv-dns", "DNS1", "10.0.2.3/24");
    web1 = &server("srv-web", "WEB1", "10.0.2.5/24");
    mail1 = &server("srv-mail", "MAIL1", "10.0.2.6/24");
    link(*pc1, "eth0", *r1, "ether1");
    link(*r1, "ether2", *sw1, "ge-0/0/0");
    link(*dns1, "eth0", *sw1, "ge-0/0/1");
    link(*web1, "eth0", *sw1, "ge-0/0/2");
    link(*mail1, "eth0", *sw1, "ge-0/0/3");
    records({{"web.lab", "A", "10.0.2.5"}, {"mail.scuola.lab", "A", "10.0.2.6"}, {"scuola.lab", "MX", "mail.scuola.lab"}});
    for (Device* d : {pc1, r1, dns1, web1, mail1}) cfgChanged(*d);
  }
  Device& server(const char* type, const char* name, const char* cidr) {
    Device& d = add(type, name);
    addr(d, "eth0", cidr);
    d.cfg.gw = A("10.0.2.1");
    d.cfg.dns = A("10.0.2.3");
    return d;
  }
  void records(std::vector<std::array<const char*, 3>> rs) {
    dns1->cfg.dnsd->records.clear();
    for (auto& [n, t, v] : rs) {
      DnsRecord rec;
      rec.name = n;
      rec.type = t;
      rec.value = v;
      dns1->cfg.dnsd->records.push_back(rec);
    }
  }
  // Runs the clock in steps until `done` or `limit` ms have passed.
  static void until(const bool& done, double limit = 60000) {
    for (double t = 0; !done && t < limit; t += 50) run(50);
  }
};

}  // namespace velicora::engine::testing
