/*
 * Replaces the current world with a ready-made two-LAN network and returns the id of a host to
 * select. Devices are placed and addressed first, the router is then configured through the
 * caller's callback, and cables, drawings and goals follow. Everything lands in shared engine
 * state, so the device pointers kept here serve only to configure and cable. Goals refer to
 * devices by their display names, which ties those strings to the names given at creation.
 */
#include "workspace/example.hpp"

#include "engine/goals.hpp"
#include "engine/world.hpp"
#include "workspace/editor.hpp"

namespace velicora::workspace {

using namespace velicora::engine;

namespace {

// Addresses are written straight into the interface and configuration, so cfgChanged comes last,
// once address, prefix and gateway are all in place. The type must provide an "eth0", because the
// lookup result is used at once, and the prefix is fixed at 24.
Device* host(const char* type, double x, double y, const char* name, const char* ip, const char* gw) {
  Device* d = addDevice(type, x, y);
  renameDev(*d, name);
  auto* e = d->ifc("eth0");
  e->ip = ip2int(ip);
  e->len = 24;
  d->cfg.gw = ip2int(gw);
  cfgChanged(*d);
  return d;
}

// Takes the top-left corner, but shapeAdd is passed the centre: 60, 190, 450, 320 gives 285, 350.
// The corner and size are then stored explicitly.
void frame(const char* name, double x, double y, double w, double h, const char* color) {
  Json& n = shapeAdd("rect", x + w / 2, y + h / 2);
  noteSet(n, Json{{"x", x}, {"y", y}, {"w", w}, {"h", h}, {"color", color}});
  n["group"] = true;
  noteSet(n, Json{{"text", name}});
}

}  // namespace

int buildExample(const TypeLines& type) {
  // Must run before the first addDevice, since everything below adds to the world it resets.
  resetWorld();
  // Laboratorio: 192.168.10.0/24 behind GigabitEthernet0/0.
  Device* pc1 = host("pc", 140, 420, "PC-Lab1", "192.168.10.11", "192.168.10.1");
  Device* pc2 = host("pc", 280, 420, "PC-Lab2", "192.168.10.12", "192.168.10.1");
  Device* lap = host("laptop", 420, 420, "Portatile-Lab", "192.168.10.13", "192.168.10.1");
  Device* sw1 = addDevice("s-cisco", 280, 270);
  renameDev(*sw1, "SW-Lab");
  // Segreteria: 192.168.20.0/24 behind GigabitEthernet0/1, with the server.
  Device* srv = host("server", 700, 420, "Server", "192.168.20.2", "192.168.20.1");
  Device* pc3 = host("pc", 840, 420, "PC-Segreteria", "192.168.20.11", "192.168.20.1");
  Device* sw2 = addDevice("s-cisco", 770, 270);
  renameDev(*sw2, "SW-Segreteria");
  Device* r = addDevice("r-cisco", 525, 120);
  renameDev(*r, "R-Scuola");

  // Typed as a student would, so its running configuration reads as a lesson.
  type(*r, {"enable", "configure terminal", "interface GigabitEthernet0/0", "description Laboratorio",
            "ip address 192.168.10.1 255.255.255.0", "no shutdown", "interface GigabitEthernet0/1",
            "description Segreteria", "ip address 192.168.20.1 255.255.255.0", "no shutdown", "end"});

  // The server hands out addresses to whatever the students add in the
  // office LAN, away from the fixed ones.
  DhcpdCfg pool;
  pool.on = true;
  pool.start = ip2int("192.168.20.100");
  // Fifty addresses from .100 end at .149, clear of .1, .2 and .11.
  pool.count = 50;
  pool.gw = ip2int("192.168.20.1");
  srv->cfg.dhcpd = pool;
  cfgChanged(*srv);

  connect(*r, "GigabitEthernet0/0", *sw1, "GigabitEthernet0/1");
  connect(*r, "GigabitEthernet0/1", *sw2, "GigabitEthernet0/1");
  connect(*pc1, "eth0", *sw1, "FastEthernet0/1");
  connect(*pc2, "eth0", *sw1, "FastEthernet0/2");
  connect(*lap, "eth0", *sw1, "FastEthernet0/3");
  connect(*srv, "eth0", *sw2, "FastEthernet0/1");
  connect(*pc3, "eth0", *sw2, "FastEthernet0/2");

  // Spans x 60 to 510 and y 190 to 510, enclosing the lab hosts and their switch while the router
  // at y 120 stays outside both frames.
  frame("Laboratorio · 192.168.10.0/24", 60, 190, 450, 320, "verde");
  frame("Segreteria · 192.168.20.0/24", 620, 190, 300, 320, "arancio");
  Json& tip = noteAdd("box", 60, 540,
                      "Prova un ping da PC-Lab1 a PC-Segreteria: il router R-Scuola passa i pacchetti tra le due reti.");
  noteSet(tip, Json{{"w", 860}, {"h", 50}, {"color", "azzurro"}});
  noteAdd("label", 525, 40, "Rete della scuola");

  // Goals to show the «Obiettivi» panel at once: three met, one to reach.
  for (const Json& g : {
           // Device names here must match the renameDev strings exactly. The DHCP goal is the one
           // left to reach, because PC-Segreteria starts with the fixed address 192.168.20.11.
           Json{{"kind", "ping"}, {"from", "PC-Lab1"}, {"to", "PC-Segreteria"},
                {"text", "PC-Lab1 raggiunge PC-Segreteria con un ping"}},
           Json{{"kind", "ping"}, {"from", "Portatile-Lab"}, {"to", "Server"},
                {"text", "Il portatile del laboratorio raggiunge il Server"}},
           Json{{"kind", "nowarn"}, {"dev", "R-Scuola"}, {"text", "R-Scuola non ha avvisi (spia verde)"}},
           Json{{"kind", "addr"}, {"dev", "PC-Segreteria"}, {"ifn", "eth0"}, {"net", "192.168.20.0/24"}, {"dhcp", true},
                {"text", "PC-Segreteria prende il suo indirizzo dal Server con DHCP"}},
       }) {
    Json norm;
    // A truthy result from goalWhy drops the goal silently; otherwise the stored entry is norm,
    // not the literal g.
    if (!goalWhy(g, norm)) W.goals.push_back(norm);
  }
  return pc1->id;
}

}  // namespace velicora::workspace
