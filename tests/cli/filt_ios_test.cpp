// Cisco IOS transcripts of access lists, address translation and IPsec
// configuration, with the traffic they let through and the tables they show.
#include <gtest/gtest.h>

#include "cli/dialects.hpp"
#include "cli/ios/ios.hpp"
#include "cli/term.hpp"
#include "engine/clock.hpp"
#include "engine/filtering.hpp"
#include "engine/ipv4.hpp"
#include "engine/world.hpp"

using namespace velicora::cli;
using namespace velicora::engine;

namespace {

const std::string kErr = "% Invalid input detected at '^' marker.\n\n";

// A small network with a router between two inside PCs and an outside server. The tests type IOS
// lines on R1, then check three things: the transcript, the simulated traffic and the saved
// configuration.
struct FiltIos : ::testing::Test {
  Device* r = nullptr;
  Device* in1 = nullptr;
  Device* in2 = nullptr;
  Device* srv = nullptr;
  // PC1, PC2 (192.168.1.0/24) - R g0/0 | g0/1 (203.0.113.1/24) - SRV.
  void SetUp() override {
    resetWorld();
    r = add("r-cisco", "R1");
    in1 = host("PC1", "192.168.1.10", "192.168.1.1");
    in2 = host("PC2", "192.168.1.11", "192.168.1.1");
    srv = host("SRV", "203.0.113.10", "203.0.113.1");
    Device* sw = add("s-cisco", "SW");
    connect(*in1, "eth0", *sw, "FastEthernet0/1");
    connect(*in2, "eth0", *sw, "FastEthernet0/2");
    connect(*sw, "GigabitEthernet0/1", *r, "GigabitEthernet0/0");
    connect(*srv, "eth0", *r, "GigabitEthernet0/1");
    // The router is set up through its own command line. It finishes with "end", so the tests
    // start at the "R1#" prompt and can type "conf t" without "enable".
    typed(*r, {"enable", "conf t", "int g0/0", "ip add 192.168.1.1 255.255.255.0", "no shut", "int g0/1",
               "ip add 203.0.113.1 255.255.255.0", "no shut", "end"});
  }
  void TearDown() override { resetWorld(); }
  static Device* add(const char* type, const char* name) {
    Device* d = addDevice(type, 0, 0);
    renameDev(*d, name);
    return d;
  }
  static Device* host(const char* name, const char* ip, const char* gw) {
    Device* d = add("pc", name);
    // The hosts are configured directly in their data, with a /24 mask, since their command line
    // is not under test here.
    d->cfg.ifs["eth0"].ip = ip2int(ip);
    d->cfg.ifs["eth0"].len = 24;
    d->cfg.gw = ip2int(gw);
    return d;
  }
  // Returns all that was added to the terminal, echoes and prompts included, for whole
  // transcripts. The mode the last line leaves behind stays in force for the next call.
  static std::string typed(Device& d, std::initializer_list<const char*> lines) {
    Term& t = termOf(d);
    auto from = t.buf.size();
    for (auto* l : lines) t.run(l);
    return t.buf.substr(from);
  }
  static std::string say(Device& d, const std::string& line) {
    Term& t = termOf(d);
    // Skips the echo and returns just the answer: "conf t" at "R1#" skips 3 + 6 + 1 = 10
    // characters. The prompt has to be measured before the line runs, as "conf t" changes it.
    auto from = t.buf.size() + t.prompt().size() + line.size() + 1;
    t.run(line);
    return t.buf.substr(std::min(from, t.buf.size()));
  }
  // One echo; true when answered.
  static bool pinged(Device& from, const char* to) {
    bool ok = false, done = false;
    PingOpts o;
    o.count = 1;
    // The reply event sets ok and the closing event sets done. The closing event leaves ok alone,
    // so the result of the single echo survives it.
    ping(from, *ip2int(to), o, [&](const PingEvent& e) {
      if (e.done) done = true;
      else ok = e.ok;
    });
    // Time is simulated and stands still unless it is moved on, so the loop pushes the clock by
    // 100 per turn. It gives up after 200 turns, or 20000 units, and the answer is then false
    // unless a reply came.
    for (int i = 0; i < 200 && !done; ++i) advanceTo(W.t + 100);
    return ok;
  }
  std::string run() { return say(*r, "show running-config"); }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(FiltIos, AccessListsNumberedAndNamedWithTheirCounts) {
  EXPECT_EQ(typed(*r, {"conf t", "access-list 10 permit 192.168.1.0 0.0.0.255", "access-list 10 deny any"}),
            "R1#conf t\nEnter configuration commands, one per line.  End with CNTL/Z.\nR1(config)#"
            "access-list 10 permit 192.168.1.0 0.0.0.255\nR1(config)#access-list 10 deny any\n");
  // The terminal is still in configuration mode from the lines above. The list number is refused
  // with a message of its own, while a port above 65535 gets the general syntax error.
  EXPECT_EQ(say(*r, "access-list 200 permit ip any any"),
            "% Le liste numerate vanno da 1 a 99 (standard) e da 100 a 199 (estese)\n");
  EXPECT_EQ(say(*r, "access-list 110 permit tcp any any eq 99999"), kErr);
  // A bad line inside a list is refused without leaving the list, as the prompt after "bogus"
  // shows. Words may be shortened, as in "ext", and the prompt tells extended lists from standard
  // ones.
  EXPECT_EQ(typed(*r, {"ip access-list ext WEB", "permit tcp any host 203.0.113.10 eq 80", "bogus", "exit",
                       "ip access-list standard ONLY", "exit"}),
            "R1(config)#ip access-list ext WEB\nR1(config-ext-nacl)#permit tcp any host 203.0.113.10 eq 80\n"
            "R1(config-ext-nacl)#bogus\n" + kErr + "R1(config-ext-nacl)#exit\nR1(config)#ip access-list standard ONLY\n"
            "R1(config-std-nacl)#exit\n");
  // Bound before it exists: a warning, and everything passes.
  EXPECT_EQ(typed(*r, {"int g0/0", "ip access-group 110 in"}),
            "R1(config)#int g0/0\nR1(config-if)#ip access-group 110 in\n"
            "% La lista 110 non esiste ancora: finché è vuota passa tutto\n");
  EXPECT_TRUE(pinged(*in1, "203.0.113.10"));
  // The first rule makes the list real, and with it the silent refusal at its end: an echo is not
  // TCP to port 80, so it matches nothing and is dropped.
  typed(*r, {"exit", "access-list 110 permit tcp any any eq 80", "end"});
  EXPECT_FALSE(pinged(*in1, "203.0.113.10"));
  // The new rule goes to the end of the list, and now the same echo matches it.
  typed(*r, {"conf t", "access-list 110 permit icmp any host 203.0.113.10", "end"});
  EXPECT_TRUE(pinged(*in1, "203.0.113.10"));
  // Lists appear in the order they were made, and rules are numbered in tens. The ICMP rule counts
  // one match for a whole ping, because the list is bound inwards on g0/0 and the reply comes in
  // through g0/1. Rules that have matched nothing show no count.
  EXPECT_EQ(say(*r, "sh ip a"),
            "Standard IP access list 10\n"
            "    10 permit 192.168.1.0 0.0.0.255\n"
            "    20 deny any\n"
            "Extended IP access list WEB\n"
            "    10 permit tcp any host 203.0.113.10 eq 80\n"
            "Standard IP access list ONLY\n"
            "Extended IP access list 110\n"
            "    10 permit tcp any any eq 80\n"
            "    20 permit icmp any host 203.0.113.10 (1 matches)\n"
            "Applied to:\n"
            "  GigabitEthernet0/0: 110 in\n");
  // List 110 was the fourth one made, hence index 3. Its one miss is the dropped ping; the earlier
  // one passed before the list existed and was not counted.
  EXPECT_EQ(r->cfg.acl->lists[3]["miss"], 1);
  auto rc = run();
  EXPECT_TRUE(has(rc, "interface GigabitEthernet0/0\n ip address 192.168.1.1 255.255.255.0\n ip access-group 110 in\n!\n"))
      << rc;
  // Numbered lists are written as one full line per rule, named ones as a heading with indented
  // rules. An empty named list still keeps its heading.
  EXPECT_TRUE(has(rc, "access-list 10 permit 192.168.1.0 0.0.0.255\naccess-list 10 deny any\n!\n"
                      "ip access-list extended WEB\n permit tcp any host 203.0.113.10 eq 80\n!\n"
                      "ip access-list standard ONLY\n!\n"
                      "access-list 110 permit tcp any any eq 80\naccess-list 110 permit icmp any host 203.0.113.10\n!\nend\n"))
      << rc;
  // Removing a list and a binding.
  typed(*r, {"conf t", "no access-list 10", "no ip access-list standard ONLY", "int g0/0", "no ip access-group 110 in", "end"});
  // Four lists less the two removed leaves WEB and 110. List 110 outlives its binding, which is
  // removed separately.
  EXPECT_EQ(r->cfg.acl->lists.size(), 2u);
  EXPECT_TRUE(r->cfg.acl->bind.empty());
}

TEST_F(FiltIos, PortTranslationTablesAndClear) {
  // "overload" is left out on purpose: the rule is accepted with a notice, and the saved
  // configuration below must contain the word all the same.
  EXPECT_EQ(typed(*r, {"conf t", "int g0/0", "ip nat inside", "int g0/1", "ip nat outside", "exit",
                       "access-list 1 permit 192.168.1.0 0.0.0.255", "ip nat inside source list 1 interface g0/1"}),
            "R1#conf t\nEnter configuration commands, one per line.  End with CNTL/Z.\n"
            "R1(config)#int g0/0\nR1(config-if)#ip nat inside\nR1(config-if)#int g0/1\nR1(config-if)#ip nat outside\n"
            "R1(config-if)#exit\nR1(config)#access-list 1 permit 192.168.1.0 0.0.0.255\n"
            "R1(config)#ip nat inside source list 1 interface g0/1\n"
            "% In Velicora la traduzione sull'indirizzo dell'interfaccia è sempre con traduzione di porta (overload)\n");
  typed(*r, {"end"});
  EXPECT_TRUE(pinged(*in1, "203.0.113.1"));   // the router itself, untranslated
  EXPECT_TRUE(pinged(*r, "203.0.113.10"));    // warms the router's ARP
  EXPECT_TRUE(pinged(*in1, "203.0.113.10"));
  EXPECT_TRUE(pinged(*in2, "203.0.113.10"));
  auto tr = say(*r, "show ip nat translations");
  // Newest first; the inside echo ids are the pings' own.
  auto local = [](const char* ip, int id) {
    std::string s = std::string(ip) + ":" + std::to_string(id);
    return s + std::string(22 - s.size(), ' ');
  };
  // W.pid is the id of the latest ping, sent by PC2, so PC1's is one less. Public ids were handed
  // out in order, 40001 and then 40002. The ping to the router and the router's own ping leave no
  // row.
  EXPECT_EQ(tr,
            "Pro  Inside global         Inside local          Outside local      Outside global\n"
            "icmp 203.0.113.1:40002     " + local("192.168.1.11", W.pid) + "---                ---\n"
            "icmp 203.0.113.1:40001     " + local("192.168.1.10", W.pid - 1) + "---                ---\n");
  // Both entries count as extended, since they carry an id beside the address.
  EXPECT_EQ(say(*r, "show ip nat statistics"),
            "Total active translations: 2 (0 static, 2 dynamic; 2 extended)\n"
            "Outside interfaces:\n  GigabitEthernet0/1\n"
            "Inside interfaces:\n  GigabitEthernet0/0\n"
            "Dynamic mappings:\n-- Inside Source\naccess-list 1 interface GigabitEthernet0/1 overload\n");
  auto rc = run();
  EXPECT_TRUE(has(rc, " ip address 192.168.1.1 255.255.255.0\n ip nat inside\n!\n")) << rc;
  EXPECT_TRUE(has(rc, " ip address 203.0.113.1 255.255.255.0\n ip nat outside\n!\n")) << rc;
  EXPECT_TRUE(has(rc, "access-list 1 permit 192.168.1.0 0.0.0.255\n!\n"
                      "ip nat inside source list 1 interface GigabitEthernet0/1 overload\n!\nend\n"))
      << rc;
  // Clearing prints nothing, so the translation table itself is checked as well.
  EXPECT_EQ(say(*r, "clear ip nat translation *"), "");
  EXPECT_TRUE(r->natt.out.empty());
}

TEST_F(FiltIos, PoolsAndStaticTranslations) {
  typed(*r, {"conf t", "int g0/0", "ip nat inside", "int g0/1", "ip nat outside", "exit",
             "access-list 1 permit 192.168.1.0 0.0.0.255"});
  EXPECT_EQ(say(*r, "ip nat pool P 203.0.113.1 203.0.114.10 netmask 255.255.255.0"),
            "% Il gruppo può contenere al massimo 254 indirizzi\n");
  EXPECT_EQ(say(*r, "ip nat pool P 203.0.113.9 203.0.113.1 netmask 255.255.255.0"),
            "% Uso: ip nat pool <nome> <primo indirizzo> <ultimo indirizzo> netmask <maschera>\n");
  // The pool has to be defined before a rule can name it.
  EXPECT_EQ(say(*r, "ip nat inside source list 1 pool PUB"), "% Il gruppo PUB non esiste: prima «ip nat pool PUB …»\n");
  EXPECT_EQ(say(*r, "ip nat inside source list 1 interface g0/9 overload"), "% Interfaccia inesistente: g0/9\n");
  // A pool of one address, so that the second PC finds it used up. The prefix length typed here is
  // written back as a netmask in the saved configuration below.
  typed(*r, {"ip nat pool PUB 203.0.113.100 203.0.113.100 prefix-length 24", "ip nat inside source list 1 pool PUB", "end"});
  // The router's own ping is not translated, so the single address is still free for PC1.
  EXPECT_TRUE(pinged(*r, "203.0.113.10"));
  EXPECT_TRUE(pinged(*in1, "203.0.113.10"));
  EXPECT_FALSE(pinged(*in2, "203.0.113.10"));  // one address, already taken
  // The failure must also be explained to the user, so the test looks for the note among the
  // world's events.
  bool noted = false;
  for (auto& e : W.events)
    noted |= e.note == "NAT: il gruppo di indirizzi PUB è esaurito, nessun indirizzo pubblico libero per 192.168.1.11";
  EXPECT_TRUE(noted);
  auto st = say(*r, "show ip nat statistics");
  // PC1 holds the one address, which makes 100%, and PC2's single refused echo is the one miss.
  EXPECT_TRUE(has(st, "access-list 1 pool PUB\n pool PUB: start 203.0.113.100 end 203.0.113.100\n"
                      "    total addresses 1, allocated 1 (100%), misses 1\n"))
      << st;
  // A static translation reaches the inside host from outside.
  typed(*r, {"conf t", "no ip nat inside source list 1 pool PUB", "ip nat inside source static 192.168.1.11 203.0.113.50",
             "ip nat inside source static tcp 192.168.1.10 80 interface g0/1 8080", "end"});
  EXPECT_TRUE(pinged(*srv, "203.0.113.50"));
  EXPECT_EQ(say(*r, "show ip nat translations"),
            "Pro  Inside global         Inside local          Outside local      Outside global\n"
            "---  203.0.113.50          192.168.1.11          ---                ---\n"
            "tcp  203.0.113.1:8080      192.168.1.10:80       ---                ---\n");
  auto rc = run();
  // Removing the rule leaves the pool defined, so it is still written. The short name g0/1 comes
  // back in full.
  EXPECT_TRUE(has(rc, "ip nat pool PUB 203.0.113.100 203.0.113.100 netmask 255.255.255.0\n"
                      "ip nat inside source static 192.168.1.11 203.0.113.50\n"
                      "ip nat inside source static tcp 192.168.1.10 80 interface GigabitEthernet0/1 8080\n!\n"))
      << rc;
  EXPECT_EQ(say(*r, "conf t"), "Enter configuration commands, one per line.  End with CNTL/Z.\n");
  EXPECT_EQ(say(*r, "ip nat inside source static 192.168.1.11"), "% Uso: ip nat inside source static <ip interno> <ip pubblico>\n");
  // The inside address is enough to remove a whole-address translation; the public one need not be
  // repeated.
  EXPECT_EQ(say(*r, "no ip nat inside source static 192.168.1.11"), "");
  EXPECT_TRUE(r->cfg.nat->stat.empty());
}

// Builds an IPsec setup piece by piece and leaves the shared key for last, to show that the tunnel
// record depends on the setup being complete.
TEST_F(FiltIos, CryptoConfigurationIsWrittenAndShown) {
  typed(*r, {"conf t", "access-list 120 permit ip 192.168.1.0 0.0.0.255 10.9.0.0 0.0.0.255"});
  // An accepted set opens its own mode, and the two refused sets that follow do not leave it. That
  // is why the next transcript starts at "R1(cfg-crypto-trans)#".
  EXPECT_EQ(say(*r, "crypto ipsec transform-set T esp-aes 256 esp-sha256-hmac"), "");
  EXPECT_EQ(say(*r, "crypto ipsec transform-set X esp-foo"),
            "% Trasformazione sconosciuta: esp-foo   (esp-aes [128|256], esp-3des, esp-des, esp-sha-hmac, esp-sha256-hmac, "
            "esp-md5-hmac)\n");
  // esp-sha-hmac is a known word but gives integrity alone, so the set still lacks a cipher.
  // esp-foo above is refused as unknown.
  EXPECT_EQ(say(*r, "crypto ipsec transform-set X esp-sha-hmac"),
            "% Serve una cifratura ESP: esp-aes, esp-aes 256, esp-3des oppure esp-des\n");
  // Global commands are accepted from inside another mode, with no "exit" first. The refused
  // authentication method leaves the policy open, and the group typed after it still counts.
  EXPECT_EQ(typed(*r, {"crypto isakmp policy 10", "encr aes 256", "hash sha256", "authentication rsa-sig", "group 14", "exit"}),
            "R1(cfg-crypto-trans)#crypto isakmp policy 10\nR1(config-isakmp)#encr aes 256\nR1(config-isakmp)#hash sha256\n"
            "R1(config-isakmp)#authentication rsa-sig\n"
            "% In Velicora l'autenticazione è solo con chiave condivisa: authentication pre-share\n"
            "R1(config-isakmp)#group 14\nR1(config-isakmp)#exit\n");
  // Naming a missing transform set is refused without closing the map, so the next line can set
  // the right one.
  EXPECT_EQ(typed(*r, {"crypto map VPN 10 ipsec-isakmp", "set peer 198.51.100.2", "set transform-set NOPE",
                       "set transform-set T", "match address 120", "int g0/1", "crypto map VPN", "end"}),
            "R1(config)#crypto map VPN 10 ipsec-isakmp\n"
            "% NOTE: This new crypto map will remain disabled until a peer\n"
            "        and a valid access list have been configured.\n"
            "R1(config-crypto-map)#set peer 198.51.100.2\nR1(config-crypto-map)#set transform-set NOPE\n"
            "% L'insieme di trasformazione NOPE non esiste\nR1(config-crypto-map)#set transform-set T\n"
            "R1(config-crypto-map)#match address 120\nR1(config-crypto-map)#int g0/1\nR1(config-if)#crypto map VPN\n"
            "R1(config-if)#end\n");
  // Without a key no tunnel record is made, and the map says what is missing.
  EXPECT_TRUE(!r->cfg.vpn || r->cfg.vpn->empty());
  // An incomplete map is still shown in full, and its last line names the very command that is
  // needed.
  EXPECT_EQ(say(*r, "show crypto map"),
            "Crypto Map \"VPN\" 10 ipsec-isakmp\n"
            "        Peer = 198.51.100.2\n"
            "        Extended IP access list 120\n"
            "        Transform sets={ T }\n"
            "        Interfaces using crypto map VPN: GigabitEthernet0/1\n"
            "  ! manca «crypto isakmp key … address 198.51.100.2»\n");
  // Adding the key is enough to create the tunnel; the map does not have to be typed again.
  typed(*r, {"conf t", "crypto isakmp key segreto123 address 198.51.100.2", "end"});
  // An assertion, not an expectation, because the next line reads the first element.
  ASSERT_TRUE(r->cfg.vpn && r->cfg.vpn->size() == 1u);
  const Json& v = (*r->cfg.vpn)[0].extra;
  // The tunnel record joins the pieces: the name is the map and its number (VPN and 10), the
  // cipher comes from the transform set, and the group comes from the ISAKMP policy.
  EXPECT_EQ(v["name"], "VPN-10");
  EXPECT_EQ(v["enc"], "aes256");
  EXPECT_EQ(v["ike"]["group"], 14);
  EXPECT_EQ(v["cli"], true);
  // The lifetime and the pre-shared method were not set by any accepted line, so these two show
  // the defaults.
  EXPECT_EQ(say(*r, "show crypto isakmp policy"),
            "Global IKE policy\nProtection suite of priority 10\n"
            "        encryption algorithm:   AES-256\n        hash algorithm:         SHA-256\n"
            "        authentication method:  Pre-Shared Key\n        Diffie-Hellman group:   #14\n"
            "        lifetime:               86400 seconds\n");
  auto rc = run();
  // The saved configuration must hide the shared key; eight asterisks stand in its place below.
  EXPECT_FALSE(has(rc, "segreto123")) << rc;
  EXPECT_TRUE(has(rc, " ip address 203.0.113.1 255.255.255.0\n crypto map VPN\n!\n")) << rc;
  EXPECT_TRUE(has(rc, "crypto isakmp policy 10\n encryption aes 256\n hash sha256\n authentication pre-share\n group 14\n!\n"
                      "crypto isakmp key ******** address 198.51.100.2\n"
                      "crypto ipsec transform-set T esp-aes 256 esp-sha256-hmac\n"
                      "crypto map VPN 10 ipsec-isakmp\n set peer 198.51.100.2\n set transform-set T\n match address 120\n!\nend\n"))
      << rc;
  // The first 29 characters are "interface: " (11) and "GigabitEthernet0/1" (18). The rest of the
  // output is left unchecked.
  EXPECT_EQ(say(*r, "show crypto ipsec sa").substr(0, 29), "interface: GigabitEthernet0/1");
}

}  // namespace
