// The Cisco IOS terminal: exact transcripts of routers configured by typed
// lines, the refusals, the show tables and the running configuration.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/dialects.hpp"
#include "cli/help.hpp"
#include "cli/ios/ios.hpp"
#include "cli/term.hpp"
#include "engine/clock.hpp"
#include "engine/world.hpp"

using namespace velicora::cli;
using namespace velicora::engine;

namespace {

// Fixture for typed sessions. Each test starts from an empty world, builds devices with dev, feeds
// lines through typed or say and compares the text the terminal's buffer gained. Neither helper
// moves the clock, so whatever travels over cables (pings, DHCP, OSPF and RIP) appears only after
// settle; the test then reads the buffer or asks with a new show line. State that the text does
// not show is read straight from cfg.
struct IosTest : ::testing::Test {
  void SetUp() override { resetWorld(); }
  Device* dev(const char* type, const char* name) {
    Device* d = addDevice(type, 0, 0);
    renameDev(*d, name);
    return d;
  }
  // Types the lines and returns what the screen gained: prompts, echoes and
  // answers, as the user reads them.
  static std::string typed(Device& d, std::initializer_list<const char*> lines) {
    // The prompt is written together with the echo of a line, not after the answer before it. A
    // transcript therefore opens with the prompt of its first line and closes without a waiting
    // prompt.
    Term& t = termOf(d);
    auto from = t.buf.size();
    for (auto* l : lines) t.run(l);
    return t.buf.substr(from);
  }
  // What one line adds after its echo.
  static std::string say(Device& d, const std::string& line) {
    Term& t = termOf(d);
    // The echo is the prompt, the line and a newline: for R1> and "show running-config" 3 + 19 + 1
    // = 23 characters. The prompt must be read before t.run, because the line itself may change
    // the mode or the hostname.
    auto from = t.buf.size() + t.prompt().size() + line.size() + 1;
    t.run(line);
    // substr throws when its start lies past the end, so the start is held to the buffer's size
    // and such a line gives an empty answer.
    return t.buf.substr(std::min(from, t.buf.size()));
  }
  static std::string show(Device& d, const std::string& line) { return say(d, line); }
  // Moves the simulated clock, not real time, and does not check whether a terminal is free at the
  // end.
  void settle(double ms = 30000) { advanceTo(W.t + ms); }
};

// The answer to a line that matches no command, but also to a bad argument or a command given in
// the wrong mode. It ends in a blank line, so the next prompt can be joined to it directly in a
// transcript.
const std::string kErr = "% Invalid input detected at '^' marker.\n\n";

// The interface part of a new router's running configuration: six ports, each without an address
// and shut, closed by its own separator. The test adds one more separator and the word end after
// it.
std::string newRouterPorts() {
  std::string s;
  for (int i = 0; i < 6; ++i) s += "interface GigabitEthernet0/" + std::to_string(i) + "\n no ip address\n shutdown\n!\n";
  return s;
}

TEST_F(IosTest, NewRouter) {
  Device& r = *dev("r-cisco", "R1");
  EXPECT_EQ(say(r, "show running-config"), kErr);  // not in user mode
  std::string brief = "Interface              IP-Address      OK? Method Status                Protocol\n";
  for (int i = 0; i < 6; ++i)
    brief += "GigabitEthernet0/" + std::to_string(i) + "     unassigned      YES unset  administratively down down\n";
  EXPECT_EQ(say(r, "sh ip int br"), brief);
  EXPECT_EQ(say(r, "show ip interface brief"), brief);
  say(r, "en");
  EXPECT_EQ(say(r, "sh run"), "Building configuration...\n\nCurrent configuration:\n!\nhostname R1\n!\n" +
                                  newRouterPorts() + "!\nend\n");
  EXPECT_EQ(say(r, "show ip route"),
            "Codes: C - connected, S - static, R - RIP, O - OSPF, * - candidate default\n\n"
            "Gateway of last resort is not set\n\n");
  EXPECT_EQ(say(r, "sh v"), "Velicora IOS-style software (simulato), router R1\n6 interfacce Ethernet\n");
  EXPECT_EQ(say(r, "s ip dhcp pool"), "% Nessun gruppo di indirizzi definito (ip dhcp pool <nome>)\n");
}

// From nothing to a router between two LANs, then a PC pings across it.
TEST_F(IosTest, TwoLanRouterPingedFromAPc) {
  // Devices are made in the order router, PC1, PC2, and the hardware addresses checked below
  // depend on it: 0200.5e00.0100 and 0200.5e00.0101 are the router's first two ports,
  // 0200.5e00.0200 is PC1.
  Device& r = *dev("r-cisco", "R1");
  Device& a = *dev("pc", "PC1");
  Device& b = *dev("pc", "PC2");
  ASSERT_TRUE(connect(a, "eth0", r, "GigabitEthernet0/0"));
  ASSERT_TRUE(connect(b, "eth0", r, "GigabitEthernet0/1"));
  // The transcript pins several small rules. The prompt changes at once with hostname; an
  // interface can be chosen from inside another; the second no shutdown is silent because the
  // state does not change; and e leaves straight for privileged mode, as end does, without a stop
  // in configuration mode.
  EXPECT_EQ(typed(r, {"enable", "conf t", "hostname GW", "int g0/0", "ip add 10.0.1.1 255.255.255.0", "no shut",
                      "description  aula   uno", "int gi 0/1", "ip address 10.0.2.1 255.255.255.0", "no shutdown",
                      "no shutdown", "e", "write"}),
            "R1>enable\n"
            "R1#conf t\n"
            "Enter configuration commands, one per line.  End with CNTL/Z.\n"
            "R1(config)#hostname GW\n"
            "GW(config)#int g0/0\n"
            "GW(config-if)#ip add 10.0.1.1 255.255.255.0\n"
            "GW(config-if)#no shut\n"
            "%LINK-3-UPDOWN: Interface GigabitEthernet0/0, changed state to up\n"
            "GW(config-if)#description  aula   uno\n"
            "GW(config-if)#int gi 0/1\n"
            "GW(config-if)#ip address 10.0.2.1 255.255.255.0\n"
            "GW(config-if)#no shutdown\n"
            "%LINK-3-UPDOWN: Interface GigabitEthernet0/1, changed state to up\n"
            "GW(config-if)#no shutdown\n"
            "GW(config-if)#e\n"
            "GW#write\n"
            "Building configuration...\n"
            "[OK]\n");
  EXPECT_EQ(r.cfg.hostname, "GW");
  // The words of a description are joined again with single spaces, so the run of blanks typed
  // above is not kept.
  EXPECT_EQ(r.cfg.ifs.find("GigabitEthernet0/0")->desc, "aula uno");
  say(a, "ipconfig 10.0.1.10 255.255.255.0 10.0.1.1");
  say(b, "ipconfig 10.0.2.10 255.255.255.0 10.0.2.1");
  // The ping only starts here. Its four probes need the clock, so the result is looked for in
  // PC1's buffer after settle.
  say(a, "ping 10.0.2.10");
  settle();
  auto& buf = termOf(a).buf;
  EXPECT_NE(buf.find("Packets: Sent = 4, Received = 4, Lost = 0 (0% loss)"), std::string::npos) << buf;

  // The router pings in its own style, five probes, and traces.
  say(r, "ping 10.0.2.10");
  EXPECT_TRUE(termOf(r).isBusy());
  settle();
  say(r, "traceroute 10.0.1.10");
  settle();
  auto& rb = termOf(r).buf;
  // say returned before the answers came, so both commands are cut out of the buffer together,
  // from the last ping prompt on. PC1 sits on a connected network, so the trace has a single hop.
  EXPECT_EQ(rb.substr(rb.rfind("GW#ping")),
            "GW#ping 10.0.2.10\n"
            "Type escape sequence to abort.\n"
            "Sending 5, 100-byte ICMP Echos to 10.0.2.10, timeout is 2 seconds:\n"
            "!!!!!\n"
            "Success rate is 100 percent (5/5), round-trip min/avg/max = 3/3/3 ms\n"
            "GW#traceroute 10.0.1.10\n"
            "Type escape sequence to abort.\n"
            "Tracing the route to 10.0.1.10\n\n"
            "  1  10.0.1.10  3 ms\n");
  EXPECT_EQ(say(r, "show ip route"),
            "Codes: C - connected, S - static, R - RIP, O - OSPF, * - candidate default\n\n"
            "Gateway of last resort is not set\n\n"
            "C    10.0.1.0/24 is directly connected, GigabitEthernet0/0\n"
            "C    10.0.2.0/24 is directly connected, GigabitEthernet0/1\n");
  auto arp = say(r, "sh arp");
  // The router's own addresses come first, with a dash for age. The cut ends with the line of the
  // first GigabitEthernet0/1, that is after the second own address; learned entries follow, and
  // PC1's is looked for separately.
  EXPECT_EQ(arp.substr(0, arp.find('\n', arp.find("GigabitEthernet0/1\n")) + 1),
            "Protocol  Address          Age (min)  Hardware Addr   Type   Interface\n"
            "Internet  10.0.1.1                 -  0200.5e00.0100  ARPA   GigabitEthernet0/0\n"
            "Internet  10.0.2.1                 -  0200.5e00.0101  ARPA   GigabitEthernet0/1\n");
  EXPECT_NE(arp.find("Internet  10.0.1.10                0  0200.5e00.0200  ARPA   GigabitEthernet0/0\n"),
            std::string::npos)
      << arp;
  auto brief = say(r, "sh ip int br");
  EXPECT_NE(brief.find("GigabitEthernet0/0     10.0.1.1        YES manual up                    up\n"), std::string::npos)
      << brief;
  auto run = say(r, "sh run");
  // An enabled port has no line for its state: shutdown is written only for a closed port, so its
  // absence between the address and the separator is part of the check.
  EXPECT_NE(run.find("interface GigabitEthernet0/0\n description aula uno\n ip address 10.0.1.1 255.255.255.0\n!\n"),
            std::string::npos)
      << run;
  // A cable pulled out: shutdown and no shutdown name the state the port is in.
  EXPECT_EQ(typed(r, {"conf t", "int g0/2", "no shut", "shutdown", "shutdown", "end"}),
            "GW#conf t\n"
            "Enter configuration commands, one per line.  End with CNTL/Z.\n"
            "GW(config)#int g0/2\n"
            "GW(config-if)#no shut\n"
            "%LINK-3-UPDOWN: Interface GigabitEthernet0/2, changed state to down\n"
            "GW(config-if)#shutdown\n"
            "%LINK-5-CHANGED: Interface GigabitEthernet0/2, changed state to administratively down\n"
            "GW(config-if)#shutdown\n"
            "GW(config-if)#end\n");
}

// Each line in the mode its setup reaches, and what it prints.
TEST_F(IosTest, AbbreviationsAndRefusals) {
  // One refusal or abbreviation per row: on a fresh device of the given type the setup lines are
  // typed, then the line under test. The row holds both the answer and the prompt after it,
  // because a line such as ex answers nothing and shows its effect only in the mode. The same
  // letters can mean different things by mode: e is enable in user mode (R1# follows) and end in
  // configuration mode.
  struct Case {
    const char* type;
    // Lines that lead to the wanted mode. Their own output is not compared, so a wrong setup line
    // shows up only as an unexpected answer or prompt of the tested line.
    std::vector<const char*> setup;
    const char* line;
    // A std::string and not a plain pointer, since many rows use kErr, which is one.
    std::string want;
    const char* prompt;  // after the line
  } cases[] = {
      {"r-cisco", {}, "conf t", kErr, "R1>"},
      {"r-cisco", {}, "e", "", "R1#"},
      {"r-cisco", {"en"}, "ex", "", "R1>"},
      {"r-cisco", {"en"}, "logout", "", "R1>"},
      {"r-cisco", {"en"}, "disable", "", "R1>"},
      {"r-cisco", {"en"}, "configure", "Enter configuration commands, one per line.  End with CNTL/Z.\n", "R1(config)#"},
      {"r-cisco", {"en", "conf t"}, "e", "", "R1#"},
      {"r-cisco", {"en", "conf t"}, "ex", "", "R1#"},
      {"r-cisco", {"en", "conf t", "int g0/0"}, "ex", "", "R1(config)#"},
      {"r-cisco", {"en", "conf t", "int g0/0"}, "exit", "", "R1(config)#"},
      {"r-cisco", {"en", "conf t", "int g0/0"}, "end", "", "R1#"},
      {"r-cisco", {"en", "conf t"}, "do enable", kErr, "R1(config)#"},
      {"r-cisco", {"en", "conf t"}, "do", kErr, "R1(config)#"},
      {"r-cisco", {"en", "conf t"}, "no", kErr, "R1(config)#"},
      {"r-cisco", {"en", "conf t"}, "n ip route 10.0.0.0 8", kErr, "R1(config)#"},  // `no` in full
      {"r-cisco", {"en", "conf t"}, "NO ip route 10.0.0.0 8", "%No matching route to delete\n", "R1(config)#"},
      {"r-cisco", {"en", "conf t"}, "shutdown", kErr, "R1(config)#"},
      {"r-cisco", {"en", "conf t"}, "ip route 10.0.0.0 255.0.0.0 gw", kErr, "R1(config)#"},
      {"r-cisco", {"en", "conf t"}, "ip route 10.0.0.0 255.0.0.0 10.0.0.1 x", kErr, "R1(config)#"},
      {"r-cisco", {"en", "conf t"}, "int g0/9", kErr, "R1(config)#"},
      {"r-cisco", {"en", "conf t"}, "! a comment", "", "R1(config)#"},
      {"r-cisco", {"en", "conf t"}, "int g0/0.10", "", "R1(config-subif)#"},
      {"r-cisco", {"en", "conf t"}, "int tu 3", "", "R1(config-if)#"},
      {"r-cisco", {"en", "conf t"}, "no int g0/0", kErr, "R1(config)#"},
      {"r-cisco", {"en", "conf t", "int g0/0"}, "ip address 10.0.0.1 255.0.255.0", "% Invalid address or mask\n",
       "R1(config-if)#"},
      {"r-cisco", {"en", "conf t", "int g0/0"}, "ip address 10.0.0.1 24", "% Invalid address or mask\n",
       "R1(config-if)#"},
      {"r-cisco", {"en", "conf t", "int g0/0"}, "ip address 10.0.0.255 255.255.255.0",
       "% 10.0.0.255 è l'indirizzo di broadcast della rete 10.0.0.0/24: nessun dispositivo può averlo. Scegli un "
       "indirizzo da 10.0.0.1 a 10.0.0.254.\n",
       "R1(config-if)#"},
      {"r-cisco", {"en", "conf t", "int g0/0"}, "encapsulation dot1Q 10", kErr, "R1(config-if)#"},  // not a sub
      {"r-cisco", {"en", "conf t", "int g0/0.5"}, "encapsulation dot1Q 4095", kErr, "R1(config-subif)#"},
      {"r-cisco", {"en", "conf t", "int g0/0"}, "hostname X", "", "X(config-if)#"},  // globals from sub-modes
      {"r-cisco", {"en", "conf t", "int g0/0"}, "ip dhcp pool LAN", kErr, "R1(config-if)#"},
      {"r-cisco", {"en", "conf t", "int g0/0"}, "do sh ip route",
       "Codes: C - connected, S - static, R - RIP, O - OSPF, * - candidate default\n\n"
       "Gateway of last resort is not set\n\n",
       "R1(config-if)#"},
      {"r-cisco", {"en", "conf t"}, "ip dhcp excluded-address 10.0.0.9 10.0.0.1",
       "% Uso: ip dhcp excluded-address <primo> [<ultimo>]\n", "R1(config)#"},
      {"r-cisco", {"en", "conf t"}, "ip d pool LAN", kErr, "R1(config)#"},  // two letters of dhcp
      {"r-cisco", {"en", "conf t", "ip dh pool LAN"}, "network 10.0.0.0 /31",
       "% Uso: network <rete> <maschera>   es. network 192.168.10.0 255.255.255.0\n", "R1(dhcp-config)#"},
      {"r-cisco", {"en", "conf t", "ip dh pool LAN"}, "network 10.0.0.0/7",
       "% Uso: network <rete> <maschera>   es. network 192.168.10.0 255.255.255.0\n", "R1(dhcp-config)#"},
      {"r-cisco", {"en", "conf t", "ip dh pool LAN"}, "default-router x", kErr, "R1(dhcp-config)#"},
      {"r-cisco", {"en", "conf t", "ip dh pool LAN"}, "l 1", kErr, "R1(dhcp-config)#"},
      {"r-cisco", {"en", "conf t", "ip dh pool LAN"}, "le 1", "", "R1(dhcp-config)#"},
      {"r-cisco", {"en", "conf t", "ip dh pool LAN"}, "int g0/1", "", "R1(config-if)#"},
      {"r-cisco", {"en", "conf t", "router rip"}, "network 10.0.0.0 0.0.0.255 area 0", kErr, "R1(config-router)#"},
      {"r-cisco", {"en", "conf t", "router ospf 1"}, "network 10.0.0.0 0.0.255.0 area 0", kErr, "R1(config-router)#"},
      {"r-cisco", {"en", "conf t", "router ospf 1"}, "network 10.0.0.0 0.0.0.255 area x", kErr, "R1(config-router)#"},
      {"r-cisco", {"en", "conf t", "router ospf 1"}, "router-id 1.1.1", kErr, "R1(config-router)#"},
      {"r-cisco", {"en", "conf t", "router rip"}, "router-id 1.1.1.1", kErr, "R1(config-router)#"},  // OSPF's own
      {"r-cisco", {"en", "conf t", "router rip"}, "def orig", "", "R1(config-router)#"},
      {"r-cisco", {"en", "conf t"}, "default-information originate", kErr, "R1(config)#"},
      {"r-cisco", {"en", "conf t", "router ospf 1"}, "do sh ip o n",
       "Neighbor ID     Pri   State           Dead Time   Address         Interface\n", "R1(config-router)#"},
      {"r-cisco", {}, "sh ip rip database", "", "R1>"},
      {"r-cisco", {}, "sh ip rip", kErr, "R1>"},
      {"r-cisco", {}, "ping 1::2::3", "% Indirizzo IPv6 non valido\n", "R1>"},
      {"r-cisco", {}, "ping 10.1", kErr, "R1>"},
      {"r-cisco", {}, "ping 2001:db8::1",
       "Type escape sequence to abort.\nSending 5, 100-byte ICMP Echos to 2001:db8::1, timeout is 2 seconds:\n"
       ".....\nSuccess rate is 0 percent (0/5)\n",
       "R1>"},
      {"r-cisco", {}, "write", kErr, "R1>"},
      {"r-cisco", {}, "sh ip int br x", kErr, "R1>"},
      {"s-cisco", {"en", "conf t"}, "int g0/1.10", kErr, "SW1(config)#"},
      {"s-cisco", {"en", "conf t"}, "interface vlan10", "", "SW1(config-if)#"},
      {"s-cisco", {"en", "conf t"}, "interface vlan 0", kErr, "SW1(config)#"},
      {"s-cisco", {"en", "conf t"}, "ip routing", "", "SW1(config)#"},
      {"r-cisco", {"en", "conf t"}, "power inline never", kErr, "R1(config)#"},
      {"r-cisco", {"en", "conf t", "int g0/0"}, "power inline never", "% Comando valido solo sulle porte di uno switch\n",
       "R1(config-if)#"},
      {"s-cisco", {"en", "conf t", "int fa0/1"}, "power inline maybe", "% Usa: power inline auto | never\n",
       "SW1(config-if)#"},
      {"s-cisco", {"en", "conf t", "int vlan 1"}, "power inline never", kErr, "SW1(config-if)#"},
      {"r-cisco", {"en"}, "ping 2001:db8::zz", "% Indirizzo IPv6 non valido\n", "R1#"},
      {"r-cisco", {"en", "conf t"}, "do traceroute fe80:::1", "% Indirizzo IPv6 non valido\n", "R1(config)#"},
      {"s-cisco", {"en", "conf t"}, "ip dhcp pool X",
       "% Il server DHCP richiede almeno un'interfaccia VLAN con un indirizzo IP (interface vlan <n>)\n",
       "SW1(config)#"},
      {"s-cisco", {"en", "conf t"}, "router rip", kErr, "SW1(config)#"},
      {"s-cisco", {}, "sh ip ospf neighbor", kErr, "SW1>"},
      {"s-cisco", {}, "sh ip protocols", kErr, "SW1>"},
      {"s-cisco", {"en", "conf t"}, "ip route 0.0.0.0 0.0.0.0 10.0.0.1", kErr, "SW1(config)#"},
      {"s-cisco", {"en", "conf t", "int fa0/1"}, "ip helper-address 10.0.0.5",
       "% Comando valido sulle interfacce che hanno un indirizzo IP (interfacce VLAN o porte di un router)\n",
       "SW1(config-if)#"},
      {"s-cisco", {"en", "conf t", "int fa0/1"}, "ip address 10.0.0.1 255.255.255.0", kErr, "SW1(config-if)#"},
      {"s-cisco", {}, "sh v", "Velicora IOS-style software (simulato), switch L2 SW1\n16 interfacce Ethernet\n",
       "SW1>"},
  };
  for (auto& c : cases) {
    // Each row begins in an empty world, so hostnames, pools and modes left by one row cannot
    // reach the next.
    resetWorld();
    Device& d = *dev(c.type, c.type[0] == 'r' ? "R1" : "SW1");
    for (auto* l : c.setup) termOf(d).run(l);
    EXPECT_EQ(say(d, c.line), c.want) << c.type << " «" << c.line << "»";
    EXPECT_EQ(termOf(d).prompt(), c.prompt) << c.type << " «" << c.line << "»";
  }
}

TEST_F(IosTest, StaticRoutes) {
  Device& r = *dev("r-cisco", "R1");
  // Five lines, four routes: the second repeats the first with the prefix length in place of the
  // mask and is not added again, while the third has the same destination by another gateway and
  // stays beside it.
  typed(r, {"en", "conf t", "ip route 10.0.0.0 255.0.0.0 192.168.1.2", "ip route 10.0.0.0 8 192.168.1.2",
            "ip route 10.0.0.0 255.0.0.0 192.168.1.3", "ip route 0.0.0.0 0.0.0.0 10.0.0.2",
            "ip route 172.16.5.9 16 10.0.0.9"});
  ASSERT_TRUE(r.cfg.routes);
  EXPECT_EQ(r.cfg.routes->size(), 4u);
  EXPECT_EQ(I(r.cfg.routes->back().net), "172.16.0.0");  // reduced to its network
  EXPECT_EQ(say(r, "no ip route 10.0.0.0 8"), "");
  EXPECT_EQ(r.cfg.routes->size(), 2u);
  EXPECT_EQ(say(r, "no ip route 172.16.0.0 255.255.0.0 10.0.0.1"), "%No matching route to delete\n");
  auto run = say(r, "do sh run");
  EXPECT_NE(run.find("!\nip route 0.0.0.0 0.0.0.0 10.0.0.2\nip route 172.16.0.0 255.255.0.0 10.0.0.9\n!\nend\n"),
            std::string::npos)
      << run;
  // The static routes reach the routing table once a port leads to the gateway.
  ASSERT_TRUE(connect(*dev("pc", "PC1"), "eth0", r, "GigabitEthernet0/0"));
  typed(r, {"int g0/0", "ip address 10.0.0.1 255.255.255.0", "no shutdown", "end"});
  auto rt = say(r, "sh ip r");
  EXPECT_NE(rt.find("Gateway of last resort is 10.0.0.2 to network 0.0.0.0\n"), std::string::npos) << rt;
  EXPECT_NE(rt.find("S*   0.0.0.0/0 [1/0] via 10.0.0.2\n"), std::string::npos) << rt;
}

TEST_F(IosTest, SubinterfacesAndTunnels) {
  Device& r = *dev("r-cisco", "R1");
  // One session goes from subinterface to tunnel to tunnel without exit, since interface is also
  // taken inside an interface. The last source names no port and is refused, yet Tunnel1 was
  // already made by the line before it.
  EXPECT_EQ(typed(r, {"en", "conf t", "int g0/0.10", "encapsulation dot1Q 10", "ip address 192.168.10.1 255.255.255.0",
                      "interface Tunnel0", "ip address 172.16.0.1 255.255.255.252", "tunnel source g0/0",
                      "tunnel destination 198.51.100.2", "tunnel mode ipip", "int tunnel 1", "tunnel source nowhere"}),
            "R1>en\nR1#conf t\nEnter configuration commands, one per line.  End with CNTL/Z.\n"
            "R1(config)#int g0/0.10\n"
            "R1(config-subif)#encapsulation dot1Q 10\n"
            "R1(config-subif)#ip address 192.168.10.1 255.255.255.0\n"
            "R1(config-subif)#interface Tunnel0\n"
            "R1(config-if)#ip address 172.16.0.1 255.255.255.252\n"
            "R1(config-if)#tunnel source g0/0\n"
            "R1(config-if)#tunnel destination 198.51.100.2\n"
            "R1(config-if)#tunnel mode ipip\n"
            "R1(config-if)#int tunnel 1\n"
            "R1(config-if)#tunnel source nowhere\n" +
                kErr);
  auto* sub = r.cfg.ifs.find("GigabitEthernet0/0.10");
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->parent, "GigabitEthernet0/0");
  EXPECT_EQ(sub->vid, 10);
  auto run = say(r, "do show running-config");
  // Short names are written out in full: g0/0 typed as tunnel source becomes GigabitEthernet0/0.
  // Tunnel1 appears with no address and without the refused source.
  EXPECT_NE(run.find("interface GigabitEthernet0/0.10\n encapsulation dot1Q 10\n ip address 192.168.10.1 "
                     "255.255.255.0\n!\ninterface Tunnel0\n ip address 172.16.0.1 255.255.255.252\n tunnel source "
                     "GigabitEthernet0/0\n tunnel destination 198.51.100.2\n tunnel mode ipip\n!\ninterface Tunnel1\n"
                     " no ip address\n!\n"),
            std::string::npos)
      << run;
  // This gives the parent port an address of its own, so that the ARP table below lists it next to
  // its subinterface; both share one hardware address.
  typed(r, {"int g0/0", "ip address 10.0.0.1 255.255.255.0", "exit"});
  // A tunnel has no hardware address: the ARP table leaves it out.
  EXPECT_EQ(say(r, "do sh arp"),
            "Protocol  Address          Age (min)  Hardware Addr   Type   Interface\n"
            "Internet  10.0.0.1                 -  0200.5e00.0100  ARPA   GigabitEthernet0/0\n"
            "Internet  192.168.10.1             -  0200.5e00.0100  ARPA   GigabitEthernet0/0.10\n");
  // A subinterface or tunnel can be deleted, unlike a physical port, for which the same line is
  // refused. Only the named ones go: Tunnel1 must still be there.
  EXPECT_EQ(typed(r, {"no interface g0/0.10", "no int Tunnel0"}),
            "R1(config)#no interface g0/0.10\nR1(config)#no int Tunnel0\n");
  EXPECT_FALSE(r.cfg.ifs.has("GigabitEthernet0/0.10"));
  EXPECT_FALSE(r.cfg.ifs.has("Tunnel0"));
  EXPECT_TRUE(r.cfg.ifs.has("Tunnel1"));
}

TEST_F(IosTest, RoutingProcesses) {
  Device& r = *dev("r-cisco", "R1");
  typed(r, {"en", "conf t", "router rip", "network 172.16.5.0", "network 10.1.0.0", "network 200.1.1.0", "version 2",
            "no auto-summary", "passive-interface g0/0", "router ospf 7", "network 10.0.0.0 0.0.0.255 area 0",
            "network 192.168.1.0 0.0.0.255 area 0.0.0.1", "network 192.168.2.0 0.0.0.255 area backbone",
            "no network 192.168.2.0 0.0.0.255 area 0", "int g0/1", "ip ospf cost 50", "ip ospf 1 area 2", "end"});
  ASSERT_TRUE(r.cfg.rip && r.cfg.ospf);
  auto run = say(r, "sh run");
  EXPECT_NE(run.find("interface GigabitEthernet0/1\n no ip address\n ip ospf cost 50\n ip ospf 1 area 2\n shutdown\n!\n"
                     "interface GigabitEthernet0/2\n"),
            std::string::npos)
      << run;
  EXPECT_NE(run.find("!\nrouter ospf 1\n network 10.0.0.0 0.0.0.255 area 0\n network 192.168.1.0 0.0.0.255 area 1\n!\n"
                     "router rip\n version 2\n network 172.16.0.0\n network 10.0.0.0\n network 200.1.1.0\n"
                     " no auto-summary\n!\n!\nend\n"),
            std::string::npos)
      << run;
  typed(r, {"conf t", "no router rip", "no router ospf 1", "end"});
  EXPECT_FALSE(r.cfg.rip);
  EXPECT_FALSE(r.cfg.ospf);
}

// Three Cisco routers in a chain learn each other's LANs by OSPF; the far
// router originates a default route from its static one, and the dear link
// in the middle (cost 10) shows in every metric across it.
TEST_F(IosTest, OspfBetweenThreeRouters) {
  // R1, R2 and R3 stand in a row, with a PC on each end. R1 gets an explicit router ID, while R2
  // and R3 get none, so both ways of choosing one are covered.
  Device& r1 = *dev("r-cisco", "R1");
  Device& r2 = *dev("r-cisco", "R2");
  Device& r3 = *dev("r-cisco", "R3");
  Device& pc1 = *dev("pc", "PC1");
  Device& pc3 = *dev("pc", "PC3");
  ASSERT_TRUE(connect(r1, "GigabitEthernet0/0", r2, "GigabitEthernet0/0"));
  ASSERT_TRUE(connect(r2, "GigabitEthernet0/1", r3, "GigabitEthernet0/0"));
  ASSERT_TRUE(connect(pc1, "eth0", r1, "GigabitEthernet0/1"));
  ASSERT_TRUE(connect(pc3, "eth0", r3, "GigabitEthernet0/1"));
  EXPECT_EQ(typed(r1, {"en", "conf t", "int g0/0", "ip address 10.0.12.1 255.255.255.0", "no shut", "int g0/1",
                       "ip address 192.168.1.1 255.255.255.0", "no shut", "router ospf 1", "router-id 1.1.1.1",
                       "network 10.0.12.0 0.0.0.255 area 0", "network 192.168.1.0 0.0.0.255 area 0", "end"}),
            "R1>en\nR1#conf t\nEnter configuration commands, one per line.  End with CNTL/Z.\n"
            "R1(config)#int g0/0\n"
            "R1(config-if)#ip address 10.0.12.1 255.255.255.0\n"
            "R1(config-if)#no shut\n"
            "%LINK-3-UPDOWN: Interface GigabitEthernet0/0, changed state to down\n"  // R2's end is still down
            "R1(config-if)#int g0/1\n"
            "R1(config-if)#ip address 192.168.1.1 255.255.255.0\n"
            "R1(config-if)#no shut\n"
            "%LINK-3-UPDOWN: Interface GigabitEthernet0/1, changed state to up\n"
            "R1(config-if)#router ospf 1\n"
            "R1(config-router)#router-id 1.1.1.1\n"
            "R1(config-router)#network 10.0.12.0 0.0.0.255 area 0\n"
            "R1(config-router)#network 192.168.1.0 0.0.0.255 area 0\n"
            "R1(config-router)#end\n");
  typed(r2, {"en", "conf t", "int g0/0", "ip address 10.0.12.2 255.255.255.0", "no shut", "int g0/1",
             "ip address 10.0.23.2 255.255.255.0", "no shut", "ip ospf cost 10", "router ospf 1",
             "network 10.0.0.0 0.255.255.255 area 0", "end"});
  EXPECT_EQ(typed(r3, {"en", "conf t", "int g0/0", "ip address 10.0.23.3 255.255.255.0", "no shut", "int g0/1",
                       "ip address 192.168.3.1 255.255.255.0", "no shut", "ip route 0.0.0.0 0.0.0.0 192.168.3.254",
                       "router ospf 1", "network 10.0.23.0 0.0.0.255 area 0", "network 192.168.3.0 0.0.0.255 area 0",
                       "default-information originate", "end"}),
            "R3>en\nR3#conf t\nEnter configuration commands, one per line.  End with CNTL/Z.\n"
            "R3(config)#int g0/0\n"
            "R3(config-if)#ip address 10.0.23.3 255.255.255.0\n"
            "R3(config-if)#no shut\n"
            "%LINK-3-UPDOWN: Interface GigabitEthernet0/0, changed state to up\n"
            "R3(config-if)#int g0/1\n"
            "R3(config-if)#ip address 192.168.3.1 255.255.255.0\n"
            "R3(config-if)#no shut\n"
            "%LINK-3-UPDOWN: Interface GigabitEthernet0/1, changed state to up\n"
            "R3(config-if)#ip route 0.0.0.0 0.0.0.0 192.168.3.254\n"
            "R3(config-if)#router ospf 1\n"
            "R3(config-router)#network 10.0.23.0 0.0.0.255 area 0\n"
            "R3(config-router)#network 192.168.3.0 0.0.0.255 area 0\n"
            "R3(config-router)#default-information originate\n"
            "R3(config-router)#end\n");
  // OSPF needs simulated time to find neighbours and spread routes. Asked earlier, the tables
  // would hold little more than connected and static routes.
  settle();
  const std::string codes = "Codes: C - connected, S - static, R - RIP, O - OSPF, * - candidate default\n\n";
  EXPECT_EQ(say(r1, "show ip route"),
            codes +
                "Gateway of last resort is 10.0.12.2 to network 0.0.0.0\n\n"
                "O*   0.0.0.0/0 [110/12] via 10.0.12.2, GigabitEthernet0/0\n"
                "C    10.0.12.0/24 is directly connected, GigabitEthernet0/0\n"
                "O    10.0.23.0/24 [110/11] via 10.0.12.2, GigabitEthernet0/0\n"
                "C    192.168.1.0/24 is directly connected, GigabitEthernet0/1\n"
                "O    192.168.3.0/24 [110/12] via 10.0.12.2, GigabitEthernet0/0\n");
  EXPECT_EQ(say(r3, "sh ip r"),
            codes +
                "Gateway of last resort is 192.168.3.254 to network 0.0.0.0\n\n"
                "S*   0.0.0.0/0 [1/0] via 192.168.3.254\n"
                "O    10.0.12.0/24 [110/2] via 10.0.23.2, GigabitEthernet0/0\n"
                "C    10.0.23.0/24 is directly connected, GigabitEthernet0/0\n"
                "O    192.168.1.0/24 [110/3] via 10.0.23.2, GigabitEthernet0/0\n"
                "C    192.168.3.0/24 is directly connected, GigabitEthernet0/1\n");
  const std::string nbrHead = "Neighbor ID     Pri   State           Dead Time   Address         Interface\n";
  // R2 has no router ID of its own: its highest address stands for it.
  // The dead times left depend on where in its second each router ticks.
  EXPECT_EQ(say(r1, "show ip ospf neighbor"),
            nbrHead + "10.0.23.2         1   FULL/  -        00:00:15    10.0.12.2       GigabitEthernet0/0\n");
  EXPECT_EQ(say(r2, "sh ip o n"),
            nbrHead +
                "1.1.1.1           1   FULL/  -        00:00:13    10.0.12.1       GigabitEthernet0/0\n"
                "192.168.3.1       1   FULL/  -        00:00:13    10.0.23.3       GigabitEthernet0/1\n");
  EXPECT_EQ(say(r2, "sh ip pro"),
            "Routing Protocol is \"ospf 1\"\n"
            "  Router ID 10.0.23.2\n"
            "  Routing for Networks:\n"
            "    10.0.12.0/24 (GigabitEthernet0/0)\n"
            "    10.0.23.0/24 (GigabitEthernet0/1)\n\n");
  auto run = say(r3, "show running-config");
  EXPECT_NE(run.find("!\nrouter ospf 1\n network 10.0.23.0 0.0.0.255 area 0\n network 192.168.3.0 0.0.0.255 area 0\n"
                     " default-information originate\n!\nip route 0.0.0.0 0.0.0.0 192.168.3.254\n!\nend\n"),
            std::string::npos)
      << run;
  run = say(r1, "show running-config");
  EXPECT_NE(run.find("!\nrouter ospf 1\n router-id 1.1.1.1\n network 10.0.12.0 0.0.0.255 area 0\n"),
            std::string::npos)
      << run;
  say(pc1, "ipconfig 192.168.1.10 255.255.255.0 192.168.1.1");
  say(pc3, "ipconfig 192.168.3.10 255.255.255.0 192.168.3.1");
  say(pc1, "ping 192.168.3.10");
  settle();
  EXPECT_NE(termOf(pc1).buf.find("Received = 4, Lost = 0"), std::string::npos) << termOf(pc1).buf;

  // Taken back: the hand-set ID gives way to the highest address, and
  // without the origination R1 loses its default route.
  EXPECT_EQ(typed(r1, {"conf t", "router ospf 1", "no router-id", "end"}),
            "R1#conf t\nEnter configuration commands, one per line.  End with CNTL/Z.\n"
            "R1(config)#router ospf 1\nR1(config-router)#no router-id\nR1(config-router)#end\n");
  EXPECT_FALSE(r1.cfg.ospf->rid);
  EXPECT_NE(say(r1, "sh ip protocols").find("  Router ID 192.168.1.1\n"), std::string::npos);
  typed(r3, {"conf t", "router ospf 1", "no default-information originate", "end"});
  EXPECT_FALSE(r3.cfg.ospf->defOrig);
  EXPECT_EQ(say(r3, "sh run").find("default-information"), std::string::npos);
  // R1 learns of the withdrawal only by messages, so its table needs time before the default route
  // can be gone.
  settle();
  EXPECT_EQ(say(r1, "sh ip r").find("0.0.0.0/0"), std::string::npos);
}

// RIP between two routers: the learned route in the table and in the RIP
// database, a default route handed on, and the protocol's summary.
TEST_F(IosTest, RipLearnedRoutes) {
  Device& r1 = *dev("r-cisco", "R1");
  Device& r2 = *dev("r-cisco", "R2");
  Device& pc = *dev("pc", "PC1");
  ASSERT_TRUE(connect(r1, "GigabitEthernet0/0", r2, "GigabitEthernet0/0"));
  ASSERT_TRUE(connect(pc, "eth0", r2, "GigabitEthernet0/1"));
  EXPECT_EQ(say(r1, "show ip protocols"),
            "*** IP Routing is NSF aware ***\n(nessun protocollo di routing dinamico attivo)\n");
  typed(r1, {"en", "conf t", "int g0/0", "ip address 10.0.12.1 255.255.255.0", "no shut",
             "ip route 0.0.0.0 0.0.0.0 10.0.12.9", "router rip", "version 2", "network 10.0.0.0",
             "default-information originate", "end"});
  typed(r2, {"en", "conf t", "int g0/0", "ip address 10.0.12.2 255.255.255.0", "no shut", "int g0/1",
             "ip address 172.16.2.1 255.255.255.0", "no shut", "router rip", "network 10.0.0.0",
             "network 172.16.0.0", "end"});
  // Updates go out every 8 simulated seconds, so 30 s leave room for three rounds.
  settle();
  const std::string codes = "Codes: C - connected, S - static, R - RIP, O - OSPF, * - candidate default\n\n";
  // [120/2] is RIP's distance and a metric in hops: R2's connected LAN counts 1, and crossing to
  // R1 makes it 2. R1's default is its own static one, with distance 1.
  EXPECT_EQ(say(r1, "show ip route"),
            codes +
                "Gateway of last resort is 10.0.12.9 to network 0.0.0.0\n\n"
                "S*   0.0.0.0/0 [1/0] via 10.0.12.9\n"
                "C    10.0.12.0/24 is directly connected, GigabitEthernet0/0\n"
                "R    172.16.2.0/24 [120/2] via 10.0.12.2, GigabitEthernet0/0\n");
  // The originated default reaches R2 as a RIP route of metric 2, and R2 then names R1 as its
  // gateway of last resort, not 10.0.12.9.
  EXPECT_EQ(say(r2, "show ip route"),
            codes +
                "Gateway of last resort is 10.0.12.1 to network 0.0.0.0\n\n"
                "R*   0.0.0.0/0 [120/2] via 10.0.12.1, GigabitEthernet0/0\n"
                "C    10.0.12.0/24 is directly connected, GigabitEthernet0/0\n"
                "C    172.16.2.0/24 is directly connected, GigabitEthernet0/1\n");
  // The database does not list R1's static default, though it is being originated. A learned
  // network takes two lines, the second with the metric and the next hop.
  EXPECT_EQ(say(r1, "show ip rip database"),
            "10.0.12.0/24    directly connected, GigabitEthernet0/0\n"
            "172.16.2.0/24\n"
            "    [2] via 10.0.12.2, GigabitEthernet0/0\n");
  EXPECT_EQ(say(r1, "sh ip pro"),
            "Routing Protocol is \"rip\"\n"
            "  Sending updates every 30 seconds (8 nel simulatore)\n"
            "  Routing for Networks:\n"
            "    10.0.12.0/24 (GigabitEthernet0/0)\n\n");
  auto run = say(r1, "sh run");
  // no auto-summary is written although it was not typed on R1, and the default origination comes
  // before it.
  EXPECT_NE(run.find("!\nrouter rip\n version 2\n network 10.0.0.0\n default-information originate\n"
                     " no auto-summary\n!\nip route 0.0.0.0 0.0.0.0 10.0.12.9\n!\nend\n"),
            std::string::npos)
      << run;
}

// A pool with exclusions hands the first free address to a PC.
TEST_F(IosTest, DhcpPoolServesAPc) {
  Device& r = *dev("r-cisco", "R1");
  Device& pc = *dev("pc", "PC1");
  ASSERT_TRUE(connect(pc, "eth0", r, "GigabitEthernet0/0"));
  EXPECT_EQ(typed(r, {"en", "conf t", "int g0/0", "ip add 10.0.1.1 255.255.255.0", "no shut", "exit",
                      "ip dhcp excluded-address 10.0.1.1 10.0.1.10", "ip dhcp excluded-address 10.0.1.1 10.0.1.10",
                      "ip dhcp excluded-address 10.0.1.99", "ip dhcp pool LAN", "network 10.0.1.7 255.255.255.0",
                      "default-router 10.0.1.1", "dns-server 10.0.1.3", "lease 7", "domain-name scuola.it", "end"}),
            "R1>en\nR1#conf t\nEnter configuration commands, one per line.  End with CNTL/Z.\n"
            "R1(config)#int g0/0\nR1(config-if)#ip add 10.0.1.1 255.255.255.0\nR1(config-if)#no shut\n"
            "%LINK-3-UPDOWN: Interface GigabitEthernet0/0, changed state to up\nR1(config-if)#exit\n"
            "R1(config)#ip dhcp excluded-address 10.0.1.1 10.0.1.10\n"
            "R1(config)#ip dhcp excluded-address 10.0.1.1 10.0.1.10\n"
            "R1(config)#ip dhcp excluded-address 10.0.1.99\n"
            "R1(config)#ip dhcp pool LAN\n"
            "R1(dhcp-config)#network 10.0.1.7 255.255.255.0\n"
            "R1(dhcp-config)#default-router 10.0.1.1\n"
            "R1(dhcp-config)#dns-server 10.0.1.3\n"
            "R1(dhcp-config)#lease 7\n"
            "R1(dhcp-config)#domain-name scuola.it\n"
            "R1(dhcp-config)#end\n");
  say(pc, "ipconfig /renew");
  settle();
  EXPECT_EQ(pc.cfg.ifs.find("eth0")->ip, ip2int("10.0.1.11"));
  // The binding says 1 day although lease 7 was typed: the lease line does not change what is
  // shown.
  EXPECT_EQ(say(r, "show ip dhcp binding"),
            "IP address       Client-ID/Hardware address    Lease expiration        Type\n"
            "10.0.1.11        02:00:5e:00:02:00             1 day                   Automatic\n");
  // A /24 has 256 addresses, less the network and broadcast ones 254. Excluded addresses are not
  // taken off the total.
  EXPECT_EQ(say(r, "sh ip dh pool"),
            "Pool LAN :\n"
            " Network              : 10.0.1.0 255.255.255.0\n"
            " Default router       : 10.0.1.1\n"
            " DNS server           : 10.0.1.3\n"
            " Total addresses      : 254\n"
            " Leased addresses     : 1\n\n");
  auto run = say(r, "sh run");
  // The repeated exclusion is written once, and a single excluded address has no end address.
  // lease and domain-name leave no line in the pool.
  EXPECT_NE(run.find("!\n!\nip dhcp excluded-address 10.0.1.1 10.0.1.10\nip dhcp excluded-address 10.0.1.99\n!\n"
                     "ip dhcp pool LAN\n network 10.0.1.0 255.255.255.0\n default-router 10.0.1.1\n"
                     " dns-server 10.0.1.3\n!\nend\n"),
            std::string::npos)
      << run;
  // Undoing is done from three modes: the exclusion in configuration mode, the DNS server and
  // network inside the pool, and the clearing of leases in privileged mode, which is why end comes
  // before it.
  typed(r, {"conf t", "no ip dhcp excluded-address 10.0.1.99", "ip dhcp pool LAN", "no dns-server", "no network",
            "exit", "no service dhcp", "end", "clear ip dhcp binding *"});
  EXPECT_TRUE(r.leases.empty());
  // A pool without a network offers 0 addresses but keeps its gateway, and the stopped service is
  // told in a closing line after the pools.
  EXPECT_EQ(say(r, "sh ip dhcp pool"),
            "Pool LAN :\n"
            " Network              : non impostata\n"
            " Default router       : 10.0.1.1\n"
            " DNS server           : -\n"
            " Total addresses      : 0\n"
            " Leased addresses     : 0\n\n"
            "Servizio DHCP spento (no service dhcp)\n");
  typed(r, {"conf t", "no ip dhcp pool LAN"});
  EXPECT_EQ(termOf(r).prompt(), "R1(config)#");
  EXPECT_TRUE(r.cfg.dhcps->pools.empty());
}

// Two VLANs on a switch, a trunk to a router-on-a-stick, and a PC of each
// VLAN pinging the other.
TEST_F(IosTest, TwoVlansAndARouterOnAStick) {
  Device& sw = *dev("s-cisco", "SW1");
  Device& r = *dev("r-cisco", "R1");
  Device& a = *dev("pc", "PC1");
  Device& b = *dev("pc", "PC2");
  ASSERT_TRUE(connect(a, "eth0", sw, "FastEthernet0/1"));
  ASSERT_TRUE(connect(b, "eth0", sw, "FastEthernet0/2"));
  ASSERT_TRUE(connect(sw, "GigabitEthernet0/1", r, "GigabitEthernet0/0"));
  // Access ports need not be told so: fa0/2 never gets switchport mode access and still works in
  // VLAN 20. Assigning a port to the missing VLAN 30 creates it and says so, while 10 and 20 were
  // made by hand. The trunk lets only those two through.
  EXPECT_EQ(typed(sw, {"en", "conf t", "vlan 10", "name UFFICI", "vlan 20", "exit", "int fa0/1",
                       "switchport mode access", "switchport access vlan 10", "int fa0/2", "sw acc vl 20",
                       "int fa0/3", "switchport access vlan 30", "int g0/1", "switchport mode trunk",
                       "switchport trunk allowed vlan 10,20", "end"}),
            "SW1>en\nSW1#conf t\nEnter configuration commands, one per line.  End with CNTL/Z.\n"
            "SW1(config)#vlan 10\nSW1(config-vlan)#name UFFICI\nSW1(config-vlan)#vlan 20\nSW1(config-vlan)#exit\n"
            "SW1(config)#int fa0/1\nSW1(config-if)#switchport mode access\nSW1(config-if)#switchport access vlan 10\n"
            "SW1(config-if)#int fa0/2\nSW1(config-if)#sw acc vl 20\nSW1(config-if)#int fa0/3\n"
            "SW1(config-if)#switchport access vlan 30\n% Access VLAN does not exist. Creating vlan 30\n"
            "SW1(config-if)#int g0/1\nSW1(config-if)#switchport mode trunk\n"
            "SW1(config-if)#switchport trunk allowed vlan 10,20\nSW1(config-if)#end\n");
  // Only the physical port is opened; the two subinterfaces follow it without a no shutdown of
  // their own. Each takes the frames of its dot1Q tag, and its address is the gateway of that
  // VLAN's PC.
  typed(r, {"en", "conf t", "int g0/0", "no shut", "int g0/0.10", "encapsulation dot1Q 10",
            "ip address 192.168.10.1 255.255.255.0", "int g0/0.20", "encapsulation dot1Q 20",
            "ip address 192.168.20.1 255.255.255.0", "end"});
  say(a, "ipconfig 192.168.10.5 255.255.255.0 192.168.10.1");
  say(b, "ipconfig 192.168.20.5 255.255.255.0 192.168.20.1");
  // The echo crosses the trunk twice, tagged 10 on the way to R1 and 20 on the way back, because
  // the two PCs are in different networks and the switch does not route between them.
  say(a, "ping 192.168.20.5");
  settle();
  EXPECT_NE(termOf(a).buf.find("Received = 4, Lost = 0"), std::string::npos) << termOf(a).buf;
  auto vl = say(sw, "sh vl");
  EXPECT_NE(vl.find("10   UFFICI                           active    Fa0/1\n"
                    "20   VLAN0020                         active    Fa0/2\n"
                    "30   VLAN0030                         active    Fa0/3\n"),
            std::string::npos)
      << vl;
  EXPECT_EQ(say(sw, "show interfaces trunk"),
            "Port        Mode         Encapsulation  Status        Native vlan  Vlans allowed\n"
            "Gi0/1       on           802.1q         trunking      1            10,20\n");
  auto macs = say(sw, "show mac address-table");
  EXPECT_NE(macs.find("  10    0200.5e00.0300    DYNAMIC     Fa0/1\n"), std::string::npos) << macs;
  auto run = say(sw, "sh run");
  // The typed switchport mode access is not written for Fa0/1, while the trunk mode further down
  // is.
  EXPECT_NE(run.find("!\nhostname SW1\n!\nvlan 10\n name UFFICI\n!\nvlan 20\n name VLAN0020\n!\nvlan 30\n"
                     " name VLAN0030\n!\ninterface FastEthernet0/1\n switchport access vlan 10\n!\n"),
            std::string::npos)
      << run;
  EXPECT_NE(run.find("interface GigabitEthernet0/1\n switchport trunk allowed vlan 10,20\n switchport mode trunk\n!\n"),
            std::string::npos)
      << run;
  EXPECT_EQ(run.substr(run.size() - 6), "!\nend\n");  // no static routes on a layer-2 switch
}

TEST_F(IosTest, SwitchEdgeCases) {
  Device& sw = *dev("s-cisco", "SW1");
  typed(sw, {"en", "conf t", "int g0/2", "switchport trunk allowed vlan 10,20", "switchport trunk allowed vlan add 30"});
  auto* g = sw.cfg.ifs.find("GigabitEthernet0/2");
  EXPECT_EQ(g->allowed->ids, (std::vector<int>{10, 20, 30}));
  say(sw, "switchport trunk allowed vlan remove 20");
  EXPECT_EQ(g->allowed->ids, (std::vector<int>{10, 30}));
  say(sw, "switchport trunk allowed vlan none");
  // An empty list alone is not enough: none must also clear the flag all, otherwise the port could
  // be taken for one that carries every VLAN.
  EXPECT_TRUE(g->allowed->ids.empty() && !g->allowed->all);
  EXPECT_EQ(say(sw, "switchport trunk allowed vlan 5000"), kErr);
  say(sw, "no switchport trunk allowed vlan");
  EXPECT_TRUE(g->allowed->all);
  EXPECT_EQ(say(sw, "spanning-tree portfast"),
            "%Nota: nel simulatore lo Spanning Tree converge subito, quindi portfast non cambia i tempi.\n");
  EXPECT_EQ(say(sw, "spanning-tree cost 0"), kErr);
  EXPECT_EQ(say(sw, "spanning-tree cost 19"), "");
  EXPECT_EQ(g->stpCost, 19);
  EXPECT_EQ(say(sw, "exit"), "");
  EXPECT_EQ(say(sw, "no vlan 1"), "Default VLAN 1 may not be deleted.\n");
  EXPECT_TRUE(sw.cfg.vlans->has("1"));
  EXPECT_EQ(say(sw, "vlan 4095"), kErr);
  // 5000 is within the range but no multiple of 4096: the neighbours are 4096 and 8192. A refused
  // value must not leave an stp object behind, which the next check confirms.
  EXPECT_EQ(say(sw, "spanning-tree vlan 1 priority 5000"),
            "% La priorità va da 0 a 61440 a passi di 4096: 0 4096 8192 12288 16384 20480 24576 28672 32768 ...\n");
  EXPECT_FALSE(sw.cfg.stp);
  // root primary stores the fixed priority 24576, six steps of 4096, below the usual 32768. A
  // number typed afterwards replaces it.
  EXPECT_EQ(say(sw, "spanning-tree vlan 1 root primary"), "");
  EXPECT_EQ(sw.cfg.stp->prio, 24576);
  EXPECT_EQ(say(sw, "spanning-tree vlan 1 priority 8192"), "");
  EXPECT_EQ(sw.cfg.stp->prio, 8192);
  auto run = say(sw, "do sh run");
  EXPECT_NE(run.find("!\nspanning-tree vlan 1 priority 8192\n!\n"), std::string::npos) << run;
  // portfast answered with a note only and leaves no line here, and an allowed list back at all is
  // not written either.
  EXPECT_NE(run.find("interface GigabitEthernet0/2\n spanning-tree cost 19\n!\n"), std::string::npos) << run;
  // Without its only setting the whole stp object goes, so the switch is back to having nothing
  // configured.
  say(sw, "no spanning-tree vlan 1 priority");
  EXPECT_FALSE(sw.cfg.stp);
  // The VLAN is deleted from inside its own mode; the terminal must fall back to configuration
  // mode, as there is nothing left to edit.
  typed(sw, {"vlan 20", "no vlan 20"});
  EXPECT_FALSE(sw.cfg.vlans->has("20"));
  EXPECT_EQ(termOf(sw).prompt(), "SW1(config)#");
  EXPECT_EQ(say(sw, "vlan 7"), "");
  EXPECT_EQ(say(sw, "name due parole"), kErr);
}

// Port security shuts a port on a stranger's frame; shutdown and no shutdown
// bring it back.
TEST_F(IosTest, PortSecurityShutsAPortAndShutdownClearsIt) {
  Device& sw = *dev("s-cisco", "SW1");
  Device& a = *dev("pc", "PC1");
  Device& b = *dev("pc", "PC2");
  ASSERT_TRUE(connect(a, "eth0", sw, "FastEthernet0/1"));
  ASSERT_TRUE(connect(b, "eth0", sw, "FastEthernet0/2"));
  // The secure address is a stranger's, not PC1's: this is what makes PC1's first frame a
  // violation later. Capital letters and the dotted form are taken and stored as
  // 02:00:5e:00:09:99.
  EXPECT_EQ(typed(sw, {"en", "conf t", "int fa0/1", "switchport mode access", "switchport port-security",
                       "switchport port-security mac-address 0200.5E00.0999", "switchport port-security maximum 2",
                       "sw port-security violation shut"}),
            "SW1>en\nSW1#conf t\nEnter configuration commands, one per line.  End with CNTL/Z.\n"
            "SW1(config)#int fa0/1\nSW1(config-if)#switchport mode access\nSW1(config-if)#switchport port-security\n"
            "SW1(config-if)#switchport port-security mac-address 0200.5E00.0999\n"
            "SW1(config-if)#switchport port-security maximum 2\n"
            "SW1(config-if)#sw port-security violation shut\n");
  auto& ps = *sw.cfg.ifs.find("FastEthernet0/1")->psec;
  EXPECT_TRUE(ps.on);
  EXPECT_EQ(ps.macs, (std::vector<std::string>{"02:00:5e:00:09:99"}));
  // Dashes are taken as well. This is the second address, so the maximum of 2 is reached and the
  // next one is refused.
  EXPECT_EQ(say(sw, "switchport port-security mac-address 02-00-5e-00-09-98"), "");
  EXPECT_EQ(say(sw, "switchport port-security mac-address 0200.5e00.0997"),
            "Total secure mac-addresses on interface FastEthernet0/1 has reached maximum limit.\n");
  EXPECT_EQ(say(sw, "switchport p mac-address 0200.5e00.0997"), kErr);  // two letters of port-security
  say(sw, "no switchport port-security mac-address 0200.5e00.0998");
  // With one address left, a maximum of 1 fills the port: it holds 0200.5e00.0999 alone and has no
  // room to learn PC1.
  EXPECT_EQ(say(sw, "switchport port-security maximum 1"), "");
  say(a, "ipconfig 10.0.0.1 24");
  say(b, "ipconfig 10.0.0.2 24");
  say(a, "ping 10.0.0.2");
  settle();
  EXPECT_TRUE(sw.errdis.count("FastEthernet0/1"));
  // The counters describe the moment of the shutdown: one violation, with PC1's address
  // 0200.5e00.0200 as the last source; the total still counts only the stranger's address.
  EXPECT_EQ(say(sw, "do sh port-security int fa0/1"),
            "Port Security              : Enabled\n"
            "Port Status                : Secure-shutdown\n"
            "Violation Mode             : Shutdown\n"
            "Maximum MAC Addresses      : 1\n"
            "Total MAC Addresses        : 1\n"
            "Configured MAC Addresses   : 1\n"
            "Sticky MAC Addresses       : 0\n"
            "Last Source Address        : 0200.5e00.0200\n"
            "Security Violation Count   : 1\n");
  EXPECT_EQ(say(sw, "do sh port-security interface fa0/2"), "Port Security              : Disabled\n");
  EXPECT_EQ(say(sw, "do sh port-security interface fa0/99"), kErr);
  EXPECT_EQ(say(sw, "do show port-security"),
            "Secure Port  MaxSecureAddr  CurrentAddr  SecurityViolation  Security Action\n"
            "                (Count)       (Count)          (Count)\n" +
                std::string(75, '-') +
                "\n"
                "      Fa0/1              1            1                  1          Shutdown   (err-disabled)\n");
  auto status = say(sw, "do sh int status");
  // The cut before Fa0/4 keeps the ports that matter: shut by a violation, in use, and without a
  // cable. Only the one that is up has a spanning tree state.
  EXPECT_EQ(status.substr(0, status.find("Fa0/4")),
            "Port      Status       Vlan       Stp\n"
            "Fa0/1     err-disabled 1          \n"  // an err-disabled port is down
            "Fa0/2     connected    1          FWD\n"
            "Fa0/3     notconnect   1          \n");
  auto run = say(sw, "do sh run");
  // The maximum of 1 and the shutdown action are not written, though both were typed; only port
  // security itself and the address are.
  EXPECT_NE(run.find("interface FastEthernet0/1\n switchport port-security\n"
                     " switchport port-security mac-address 0200.5e00.0999\n!\n"),
            std::string::npos)
      << run;
  // The error is cleared by closing the port and opening it, in that order; the cable to PC1 is
  // still there, so the port comes up at once.
  EXPECT_EQ(typed(sw, {"shutdown", "no shutdown"}),
            "SW1(config-if)#shutdown\n"
            "%LINK-5-CHANGED: Interface FastEthernet0/1, changed state to administratively down\n"
            "SW1(config-if)#no shutdown\n"
            "%LINK-3-UPDOWN: Interface FastEthernet0/1, changed state to up\n");
  EXPECT_FALSE(sw.errdis.count("FastEthernet0/1"));
  // Trunks take no port security; channel groups say how PAgP is read.
  EXPECT_EQ(typed(sw, {"int g0/1", "switchport mode trunk", "switchport port-security", "channel-group 1 mode desirable",
                       "channel-group 49 mode on", "channel-group 2 mode a"}),
            "SW1(config-if)#int g0/1\nSW1(config-if)#switchport mode trunk\nSW1(config-if)#switchport port-security\n"
            "Command rejected: GigabitEthernet0/1 is a trunk port. (nel simulatore la sicurezza vale solo sulle porte "
            "access)\n"
            "SW1(config-if)#channel-group 1 mode desirable\n"
            "% Nota: nel simulatore PAgP (desirable/auto) è trattato come LACP (active/passive)\n"
            "Creating a port-channel interface Port-channel 1\n"
            "SW1(config-if)#channel-group 49 mode on\n" +
                kErr +
                "SW1(config-if)#channel-group 2 mode a\n"
                "Creating a port-channel interface Port-channel 2\n");
  auto* g = sw.cfg.ifs.find("GigabitEthernet0/1");
  EXPECT_FALSE(g->psec && g->psec->on);
  EXPECT_EQ(g->chan->mode, "active");  // `a` is first a prefix of active
  say(sw, "no channel-group");
  EXPECT_FALSE(g->chan);
}

// Two switches joined twice: one link blocks; the root is chosen by
// priority, and a bundle of the two links shows as one port-channel.
TEST_F(IosTest, SpanningTreeAndBundles) {
  Device& s1 = *dev("s-cisco", "SW1");
  Device& s2 = *dev("s-cisco", "SW2");
  ASSERT_TRUE(connect(s1, "FastEthernet0/1", s2, "FastEthernet0/1"));
  ASSERT_TRUE(connect(s1, "FastEthernet0/2", s2, "FastEthernet0/2"));
  // Priority decides the root. With equal priorities the lower address would, and that is SW1's,
  // so SW2 winning shows that the command took effect.
  typed(s2, {"en", "conf t", "spanning-tree vlan 1 root primary", "end"});
  settle(3000);
  say(s1, "en");
  auto root = say(s2, "sh spanning-tree");
  // Only the first block is compared, up to the blank line. 24577 is the priority 24576 plus the
  // VLAN number 1.
  EXPECT_EQ(root.substr(0, root.find("\n\n") + 1),
            "VLAN0001\n"
            "  Spanning tree enabled protocol ieee\n"
            "  Root ID    Priority    24577\n"
            "             Address     0200.5e00.0200\n"
            "             This bridge is the root\n");
  auto st = say(s1, "show spanning-tree");
  // Both cables cost 19 to the same root, so the lower port number wins: Fa0/1 (128.1) is the root
  // port and Fa0/2 the blocked alternate. 32769 is again 32768 plus VLAN 1.
  EXPECT_NE(st.find("  Root ID    Priority    24577\n             Address     0200.5e00.0200\n"
                    "             Cost        19\n             Port        1 (FastEthernet0/1)\n\n"
                    "  Bridge ID  Priority    32769  (priority 32768 sys-id-ext 1)\n"
                    "             Address     0200.5e00.0100\n\n"
                    "Interface           Role Sts Cost      Prio.Nbr Type\n"
                    "------------------- ---- --- --------- -------- ----\n"
                    "Fa0/1               Root FWD 19        128.1        P2p\n"
                    "Fa0/2               Altn BLK 19        128.2        P2p\n"),
            std::string::npos)
      << st;
  // Mode on uses no protocol to agree on the bundle, so both ends have to be set; the table below
  // shows a dash as protocol.
  for (Device* d : {&s1, &s2})
    typed(*d, {"conf t", "int fa0/1", "channel-group 1 mode on", "int fa0/2", "channel-group 1 mode on", "end"});
  settle(3000);
  auto ch = say(s1, "sh etherchannel summary");
  EXPECT_NE(ch.find("Number of channel-groups in use: 1\n\nGroup  Port-channel  Protocol    Ports\n"
                    "------+-------------+-----------+-----------------------------------------------\n"
                    "1      Po1(SU)       -           Fa0/1(P) Fa0/2(P)\n"),
            std::string::npos)
      << ch;
}

// A command typed on a range runs on every member; its message comes once.
TEST_F(IosTest, InterfaceRangesAndPortChannels) {
  Device& sw = *dev("s-cisco", "SW1");
  // A list may mix port types and use both commas and dashes. A list with one bad member is
  // refused whole, and the prompt stays as it was. A port-channel can be selected only once some
  // port has joined its group: 3 has none, while 2 has three.
  EXPECT_EQ(typed(sw, {"en", "conf t", "interface range fa0/1 - 4", "switchport access vlan 30", "exit",
                       "interface range fa 0/5-6 , g0/1", "channel-group 2 mode active", "int range fa0/13-15",
                       "no interface range fa0/1", "int range fa0/1, vlan1", "int po 3", "int Port-channel2",
                       "description uplink", "ip address 10.0.0.1 255.255.255.0", "hostname S", "end"}),
            "SW1>en\nSW1#conf t\nEnter configuration commands, one per line.  End with CNTL/Z.\n"
            "SW1(config)#interface range fa0/1 - 4\n"
            "SW1(config-if-range)#switchport access vlan 30\n"
            "% Access VLAN does not exist. Creating vlan 30\n"
            "SW1(config-if-range)#exit\n"
            "SW1(config)#interface range fa 0/5-6 , g0/1\n"
            "SW1(config-if-range)#channel-group 2 mode active\n"
            "Creating a port-channel interface Port-channel 2\n"
            "SW1(config-if-range)#int range fa0/13-15\n"
            "% Interfaccia inesistente: fa0/15\n"
            "SW1(config-if-range)#no interface range fa0/1\n" +
                kErr +
                "SW1(config-if-range)#int range fa0/1, vlan1\n"
                "% Interfaccia inesistente: vlan1\n"
                "SW1(config-if-range)#int po 3\n"
                "% Il gruppo 3 non ha ancora porte: prima «channel-group 3 mode ...» sulle porte fisiche\n"
                "SW1(config-if-range)#int Port-channel2\n"
                "SW1(config-if)#description uplink\n"
                "SW1(config-if)#ip address 10.0.0.1 255.255.255.0\n" +
                kErr +
                "SW1(config-if)#hostname S\n"
                "S(config-if)#end\n");
  for (const char* p : {"FastEthernet0/1", "FastEthernet0/2", "FastEthernet0/3", "FastEthernet0/4"})
    EXPECT_EQ(sw.cfg.ifs.find(p)->acc, 30) << p;
  EXPECT_FALSE(sw.cfg.ifs.find("FastEthernet0/5")->acc);
  for (const char* p : {"FastEthernet0/5", "FastEthernet0/6", "GigabitEthernet0/1"}) {
    // Port-channel2 was edited, not the ports: the description typed there must reach each member.
    EXPECT_EQ(sw.cfg.ifs.find(p)->chan->id, 2) << p;
    EXPECT_EQ(sw.cfg.ifs.find(p)->desc, "uplink") << p;
  }
  EXPECT_FALSE(sw.cfg.ifs.find("FastEthernet0/13")->desc);  // the refused range selected nothing
  typed(sw, {"conf t", "no interface port-channel 2"});
  EXPECT_FALSE(sw.cfg.ifs.find("GigabitEthernet0/1")->chan);
  EXPECT_EQ(termOf(sw).prompt(), "S(config)#");
}

// PoE on switch ports: the setting, its running-configuration line, the
// note while the switch's module is off, and the table.
TEST_F(IosTest, PowerInlineOnSwitchPorts) {
  Device& sw = *dev("s-cisco", "SW1");
  // Each power line is stored although the module is off, and answers with a note instead of a
  // refusal. The value may be shortened: n is never, and as the last line on fa0/2 it decides the
  // result.
  EXPECT_EQ(typed(sw, {"en", "sh power inline", "conf t", "int fa0/2", "power inline never", "power inl auto",
                       "power inline n", "int fa0/3", "no power inline", "end"}),
            "SW1>en\n"
            "SW1#sh power inline\n"
            "% Questo switch non eroga PoE: il modulo si attiva dalla scheda Configurazione, riquadro PoE\n"
            "SW1#conf t\nEnter configuration commands, one per line.  End with CNTL/Z.\n"
            "SW1(config)#int fa0/2\n"
            "SW1(config-if)#power inline never\n"
            "% Nota: il modulo PoE di questo switch è spento (scheda Configurazione, riquadro PoE)\n"
            "SW1(config-if)#power inl auto\n"
            "% Nota: il modulo PoE di questo switch è spento (scheda Configurazione, riquadro PoE)\n"
            "SW1(config-if)#power inline n\n"
            "% Nota: il modulo PoE di questo switch è spento (scheda Configurazione, riquadro PoE)\n"
            "SW1(config-if)#int fa0/3\n"
            "SW1(config-if)#no power inline\n"
            "% Nota: il modulo PoE di questo switch è spento (scheda Configurazione, riquadro PoE)\n"
            "SW1(config-if)#end\n");
  // Fa0/2 must hold a stored false (never), which is not the same as no value; Fa0/3, after no
  // power inline, must hold nothing.
  EXPECT_EQ(sw.cfg.ifs.find("FastEthernet0/2")->poe, false);
  EXPECT_FALSE(sw.cfg.ifs.find("FastEthernet0/3")->poe);
  auto rc = say(sw, "show running-config");
  EXPECT_NE(rc.find("interface FastEthernet0/2\n power inline never\n!\n"), std::string::npos) << rc;
  EXPECT_NE(rc.find("interface FastEthernet0/3\n!\n"), std::string::npos) << rc;
  // With the module on, the note goes and the table lists every port.
  sw.cfg.poe->on = true;
  // The budget of 130 is printed as the available power, and since no powered device is attached
  // it is all still remaining. With af the table shows 15.4 W as the most for a port.
  sw.cfg.poe->budget = 130;
  sw.cfg.poe->std = "af";
  EXPECT_EQ(typed(sw, {"conf t", "int fa0/1", "power inline never", "end"}),
            "SW1#conf t\nEnter configuration commands, one per line.  End with CNTL/Z.\n"
            "SW1(config)#int fa0/1\nSW1(config-if)#power inline never\nSW1(config-if)#end\n");
  auto table = say(sw, "show power inline");
  // Fa0/1 and Fa0/2 were set to never and read off under Admin; Gi0/2 below was not touched and
  // reads auto, yet off under Oper, with nothing plugged in.
  EXPECT_EQ(table.substr(0, table.find("Fa0/3")),
            "Available:130.0(w)  Used:0.0(w)  Remaining:130.0(w)\n"
            "\n"
            "Interface Admin  Oper       Power   Device              Class Max\n"
            "                            (Watts)\n"
            "--------- ------ ---------- ------- ------------------- ----- ----\n"
            "Fa0/1     off    off        0.0     n/a                 n/a   15.4\n"
            "Fa0/2     off    off        0.0     n/a                 n/a   15.4\n");
  EXPECT_NE(table.find("Gi0/2     auto   off        0.0     n/a                 n/a   15.4\n"), std::string::npos);
  EXPECT_EQ(table.find("Vlan1"), std::string::npos);
}

// A layer-3 switch: `ip routing`, VLAN interfaces with their addresses, and
// the lines they write.
TEST_F(IosTest, IpRoutingAndVlanInterfaces) {
  Device& sw = *dev("s-cisco", "SW1");
  // Choosing a VLAN interface that is missing makes it, and its VLAN with it: 10, 20 and 30 were
  // never typed as vlan lines. vl20 works without a space. Switch port commands are refused there,
  // and deleting the interface being edited returns the terminal to configuration mode.
  EXPECT_EQ(typed(sw, {"en", "conf t", "ip routing", "interface vlan 10", "ip address 192.168.10.1 255.255.255.0",
                       "int vl20", "ip add 192.168.20.1 255.255.255.0", "ip helper-address 192.168.10.5", "shutdown",
                       "switchport mode trunk", "exit", "interface vlan 30", "no interface vlan 30", "end"}),
            "SW1>en\nSW1#conf t\nEnter configuration commands, one per line.  End with CNTL/Z.\n"
            "SW1(config)#ip routing\n"
            "SW1(config)#interface vlan 10\n"
            "SW1(config-if)#ip address 192.168.10.1 255.255.255.0\n"
            "SW1(config-if)#int vl20\n"
            "SW1(config-if)#ip add 192.168.20.1 255.255.255.0\n"
            "SW1(config-if)#ip helper-address 192.168.10.5\n"
            "SW1(config-if)#shutdown\n"
            "%LINK-5-CHANGED: Interface Vlan20, changed state to administratively down\n"
            "SW1(config-if)#switchport mode trunk\n" +
                kErr +
                "SW1(config-if)#exit\n"
                "SW1(config)#interface vlan 30\n"
                "SW1(config-if)#no interface vlan 30\n"
                "SW1(config)#end\n");
  EXPECT_TRUE(sw.cfg.l3.value_or(false));
  ASSERT_TRUE(sw.cfg.ifs.find("Vlan10"));
  EXPECT_EQ(sw.cfg.ifs.find("Vlan10")->svi, 10);
  EXPECT_FALSE(sw.cfg.ifs.find("Vlan30"));
  EXPECT_TRUE(sw.cfg.vlans->find("30")) << "the VLAN stays when its interface goes";
  auto rc = say(sw, "show running-config");
  EXPECT_NE(rc.find("vlan 10\n name VLAN0010\n!\nvlan 20\n name VLAN0020\n!\nvlan 30\n name VLAN0030\n!\n"
                    "ip routing\n!\n"),
            std::string::npos)
      << rc;
  // A new VLAN interface is open: Vlan10 has no shutdown line though no shutdown was never typed,
  // unlike the ports of a new router.
  EXPECT_NE(rc.find("interface Vlan10\n ip address 192.168.10.1 255.255.255.0\n!\n"
                    "interface Vlan20\n ip address 192.168.20.1 255.255.255.0\n ip helper-address 192.168.10.5\n"
                    " shutdown\n!\n"),
            std::string::npos)
      << rc;
  typed(sw, {"conf t", "no ip routing", "end"});
  EXPECT_FALSE(sw.cfg.l3.value_or(false));
  EXPECT_EQ(say(sw, "show running-config").find("ip routing"), std::string::npos);
}

// The Prontuario's scripts, typed as «Esegui» types them, are accepted line
// by line. Scripts that start inside configuration are typed from there.
TEST_F(IosTest, EveryCardSnippetIsAccepted) {
  // Their subjects (IPv6, access lists) are not built yet.
  const std::set<std::string> pending = {
      "IPv6: OSPFv3", "IPv6: RIPng", "IPv6: DHCPv6 per i terminali", "IPv6: sottointerfaccia per una VLAN",
      "IPv6: operatore, un /56 per ogni modem router", "ACL: solo il web verso i server"};
  // Counts the scripts that were really typed, so that an empty card or a script skipped by
  // mistake can't let the test pass.
  int ran = 0;
  for (auto [key, type] : {std::pair{"cisco:router", "r-cisco"}, std::pair{"cisco:switch", "s-cisco"}}) {
    for (auto& sn : *cheatCard(key)) {
      // The title Verifica on the switch card gets a suffix, so it can be told from a router
      // script of that title when looked up in pending.
      std::string id = sn.title + (std::string(type) == "s-cisco" && sn.title == "Verifica" ? "@switch" : "");
      if (pending.count(id)) continue;
      resetWorld();
      Device& d = *addDevice(type, 0, 0);
      Term& t = termOf(d);
      t.run("enable");
      auto first = sn.script.substr(0, sn.script.find('\n'));
      // Scripts that begin with enable, conf or show find their own way from privileged mode; the
      // others need configuration mode first. Without this their first line would be refused.
      if (!first.starts_with("enable") && !first.starts_with("conf") && !first.starts_with("show")) t.run("conf t");
      auto from = t.buf.size();
      std::istringstream lines(sn.script);
      for (std::string l; std::getline(lines, l);) t.run(l);
      // Only the invalid input marker fails a script; notes and other messages pass.
      EXPECT_EQ(t.buf.find("% Invalid input"), std::string::npos) << sn.title << "\n" << t.buf.substr(from);
      ++ran;
    }
  }
  // A script added to a card, or one taken off the pending list, changes this number, and it has
  // to be raised with it.
  EXPECT_EQ(ran, 13);
}

// Every row names the words of the help text that document it.
TEST_F(IosTest, EveryRowIsInTheHelp) {
  std::string help;
  for (auto& l : *helpText("cisco")) help += l + "\n";
  // The rows of the three command tables must quote the help word for word. Rewording the help
  // without changing the row, or adding a row whose words the help lacks, fails and names the
  // pattern.
  for (auto rows : {ios::execRows(), ios::confRows(), ios::showRows()})
    for (auto& r : rows) EXPECT_NE(help.find(r.help), std::string::npos) << r.pattern << " → " << r.help;
}

}  // namespace
