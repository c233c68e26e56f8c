// Configuration diagnostics: small broken networks and the exact warnings
// each device shows.
#include <gtest/gtest.h>

#include <functional>

#include "engine/diagnose.hpp"
#include "engine/switching.hpp"
#include "tests/engine/l3topo.hpp"

namespace velicora::engine::testing {
namespace {

using Warnings = std::vector<std::string>;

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
  vlanEnsure(a.cfg, 10), vlanEnsure(a.cfg, 20), vlanEnsure(b.cfg, 10), vlanEnsure(b.cfg, 20);
  set(*a.ifc("GigabitEthernet0/1"), *b.ifc("GigabitEthernet0/1"));
  t.link(a, "GigabitEthernet0/1", b, "GigabitEthernet0/1");
}

void trunk(InterfaceConfig& c, int native) {
  c.mode = "trunk";
  c.pvid = native;
  c.allowed = VlanSet{true, {}};
}

const std::vector<Case>& cases() {
  static const std::vector<Case> k = {
      {"duplicate address, both sides",
       [](Topo& t) {
         Device& s = t.sw("SW");
         t.link(t.pc("PC1", "10.0.0.5/24"), "eth0", s, "ge-0/0/0");
         t.link(t.pc("PC2", "10.0.0.5/24"), "eth0", s, "ge-0/0/1");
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
  };
  return k;
}

struct DiagnoseTest : ::testing::TestWithParam<size_t> {
  void TearDown() override { W.opts = Options{}; }
};

TEST_P(DiagnoseTest, ExactWarnings) {
  const Case& c = cases()[GetParam()];
  Topo t;
  c.build(t);
  topoChanged();
  auto owners = addrOwners();
  for (auto& [name, want] : c.expect) {
    Device& d = named(name);
    EXPECT_EQ(diagnose(d), want) << c.name << ": " << name;
    // The table's variant, sharing one address index, says the same.
    EXPECT_EQ(diagnose(d, owners), want) << c.name << ": " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, DiagnoseTest, ::testing::Range<size_t>(0, 13));

TEST(Diagnose, WrongCableTypeWhenChecked) {
  Topo t;
  Device& a = t.pc("PC1", "10.0.0.1/24");
  Device& b = t.pc("PC2", "10.0.0.2/24");
  Link& l = t.link(a, "eth0", b, "eth0");
  EXPECT_TRUE(diagnose(a).empty()) << "Auto-MDIX: any cable works";
  W.opts.cable = true;
  auto why = cableWhy(l);
  ASSERT_TRUE(why) << "two PCs on a straight cable";
  EXPECT_EQ(diagnose(a), Warnings{"Cavo sbagliato sulla porta eth0: " + *why + ". Il collegamento resta spento"});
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
  warn.cfg.gw = A("10.9.9.9");
  Device& off = t.pc("PC3");
  off.cfg.power = false;
  Device& broken = t.pc("PC4");
  broken.cfg.fault = true;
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
