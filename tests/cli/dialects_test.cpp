// Every dialect of the registry: banner, initial prompt, help on "?" and
// refusals in the vendor's own words.
#include <gtest/gtest.h>

#include "cli/dialects.hpp"
#include "cli/help.hpp"
#include "cli/term.hpp"
#include "engine/world.hpp"

using namespace velicora::cli;
using namespace velicora::engine;

namespace {

// Gives each test an empty world and helpers to make named devices, either of a plain type or of a
// model that chooses the dialect through its cli field.
struct DialectTest : ::testing::Test {
  // Keeps the model records alive for the whole test, since addDevice is handed a plain pointer to
  // them.
  std::vector<std::unique_ptr<ModelRecord>> models;
  void SetUp() override { resetWorld(); }
  // A device of a real model that names its own dialect (the firewalls and
  // the Aruba CX switches exist only as models).
  Device* modelDev(const char* type, const char* cli, const char* name = "R1") {
    auto m = std::make_unique<ModelRecord>();
    m->name = std::string("Modello ") + cli;
    m->ports = {"port1", "port2"};
    m->cli = cli;
    Device* d = addDevice(type, 0, 0, nullptr, m.get());
    // Moving the unique_ptr does not move the record itself, so the pointer already given to
    // addDevice stays valid, also when the vector grows.
    models.push_back(std::move(m));
    renameDev(*d, name);
    return d;
  }
  Device* dev(const char* type, const char* name) {
    Device* d = addDevice(type, 0, 0);
    renameDev(*d, name);
    return d;
  }
  // What one line adds after the echo.
  static std::string answer(Term& t, const std::string& line) {
    // The echo is the prompt, the line and a newline: "R1>" with "foo" skips 3 + 3 + 1 = 7
    // characters. The prompt must be read before the line runs, because the line may change it.
    auto before = t.buf.size() + t.prompt().size() + line.size() + 1;
    t.run(line);
    // The clamp keeps substr from throwing when the buffer ends up shorter than expected, and the
    // answer is then empty.
    return t.buf.substr(std::min(before, t.buf.size()));
  }
};

// Joins a help page as the terminal prints it, one newline after each line. The key must exist,
// because the result of helpText is dereferenced unchecked.
std::string joinHelp(std::string_view key) {
  std::string s;
  for (auto& l : *helpText(key)) s += l + "\n";
  return s;
}

// All the devices are made and renamed while the table is built, before the loop opens their
// terminals, so the banners already carry the new names. No line is run, so the buffer must hold
// the banner and nothing more; the waiting prompt is not part of it.
TEST_F(DialectTest, BannersAndInitialPrompts) {
  struct Case {
    Device* d;
    const char* banner;
    const char* prompt;
  } cases[] = {
      {dev("r-cisco", "R1"), "R1 con0 is now available\nPress RETURN to get started.\n\n", "R1>"},
      {dev("s-cisco", "SW1"), "SW1 con0 is now available\nPress RETURN to get started.\n\n", "SW1>"},
      {dev("r-huawei", "R2"), "Info: console di R2 (sintassi Huawei VRP)\n\n", "<R2>"},
      {dev("r-juniper", "R3"), "--- JUNOS-style CLI (simulato) ---\n\n", "admin@R3> "},
      {dev("r-mikrotik", "R4"), "  MikroTik RouterOS-style CLI (simulato)\n\n", "[admin@R4] > "},
      {dev("pc", "PC1"), "Prompt dei comandi di PC1. Digita \"help\" per l'elenco.\n\n", "C:\\>"},
      {dev("server", "SRV1"), "Prompt dei comandi di SRV1. Digita \"help\" per l'elenco.\n\n", "C:\\>"},
      {dev("s-aruba", "SW2"), "\n", "SW2# "},
      {dev("s-zyxel", "SW3"), "\n", "SW3> "},
      {dev("r-zyxel", "R5"), "\n", "R5> "},
      {modelDev("s-cisco", "aoscx", "SW4"), "\n", "SW4# "},
      {modelDev("firewall", "asa", "FW1"), "\n", "FW1> "},
      {modelDev("firewall", "fortios", "FW2"), "\n", "FW2 # "},
      {modelDev("firewall", "panos", "FW3"), "\n", "admin@FW3> "},
      {modelDev("firewall", "fireware", "FW4"), "\n", "WG#"},
      {dev("srv-cisco", "SRV2"), "\n", "SRV2>"},
      {dev("srv-huawei", "SRV3"), "\n", "<SRV3>"},
      {dev("srv-juniper", "SRV4"), "\n", "admin@SRV4> "},
      {dev("srv-mikrotik", "SRV5"), "\n", "[admin@SRV5] > "},
      {dev("srv-zyxel", "SRV6"), "\n", "SRV6> "},
      {dev("srv-aruba", "SRV7"), "\n", "SRV7# "},
  };
  for (auto& c : cases) {
    Term& t = termOf(*c.d);
    EXPECT_EQ(t.buf, c.banner) << c.d->type;
    EXPECT_EQ(t.prompt(), c.prompt) << c.d->type;
  }
  Device* pf = modelDev("firewall", "pfsense", "FW5");
  EXPECT_EQ(termOf(*pf).prompt(), "Enter an option: ");
  // rfind with position 0 tests how the text begins. Only the start of the menu is fixed here, so
  // later entries can change without breaking the test.
  EXPECT_EQ(termOf(*pf).buf.rfind("*** Welcome to pfSense (simulato) on FW5 ***\n\n 0) Logout", 0), 0u);
  Device* sf = modelDev("firewall", "sfos", "FW6");
  EXPECT_EQ(termOf(*sf).prompt(), "    Select Menu Number [0-7]: ");
  EXPECT_EQ(termOf(*sf).buf.rfind("Main Menu\n", 0), 0u);
}

// The shell prompt uses the host name in lower case, so PC7 shows as pc7. Windows shows C:\>
// without any name.
TEST_F(DialectTest, LinuxAndPhonePromptsFollowTheOperatingSystem) {
  Device* pc = dev("pc", "PC7");
  // The system is set before the terminal is first asked for.
  specSet(*pc, {{"os", "linux"}});
  EXPECT_EQ(termOf(*pc).prompt(), "pc7:~$ ");
  Device* tel = dev("phone", "Tel1");
  EXPECT_EQ(termOf(*tel).prompt(), "tel1:~$ ");  // Android by default
  Device* lap = dev("laptop", "LAP1");
  specSet(*lap, {{"os", "win10"}});
  EXPECT_EQ(termOf(*lap).prompt(), "C:\\>");
}

// Each vendor's refusal, its help on "?" and what it lets pass silently.
TEST_F(DialectTest, LinesInTheVendorsWords) {
  Device* ios = dev("r-cisco", "R1");
  Device* jun = dev("r-juniper", "R2");
  Device* vrp = dev("r-huawei", "R3");
  Device* ros = dev("r-mikrotik", "R4");
  Device* pc = dev("pc", "PC1");
  Device* aruba = dev("s-aruba", "SW1");
  Device* cx = modelDev("s-cisco", "aoscx", "SW2");
  Device* zyn = dev("s-zyxel", "SW3");
  Device* zld = dev("r-zyxel", "R5");
  Device* asa = modelDev("firewall", "asa", "FW1");
  Device* forti = modelDev("firewall", "fortios", "FW2");
  Device* panos = modelDev("firewall", "panos", "FW3");
  Device* wg = modelDev("firewall", "fireware", "FW4");
  Device* pf = modelDev("firewall", "pfsense", "FW5");
  Device* sf = modelDev("firewall", "sfos", "FW6");
  Device* srv = dev("srv-mikrotik", "SRV1");
  const std::string iosErr = "% Invalid input detected at '^' marker.\n\n";
  const std::string junErr = "                ^\nunknown command.\n";
  const std::string vrpErr = "Error: Unrecognized command found at '^' position.\n";
  // The expected texts are worked out while the table is built, before any line runs. The pfSense
  // case relies on this: the buffer then holds just the banner, so cutting it from " 0) Logout" to
  // its end gives the menu that a wrong choice must print again.
  struct Case {
    Device* d;
    const char* line;
    std::string want;
  } cases[] = {
      {ios, "", ""},
      {ios, "   ", ""},
      {ios, "! a comment", ""},
      {ios, "  !! another", ""},
      {ios, "foo", iosErr},
      {ios, "sh ip int br extra words", iosErr},
      {ios, "?", joinHelp("cisco")},
      {ios, "sh ?", joinHelp("cisco")},
      {ios, "show ip ?  ", joinHelp("cisco")},
      {jun, "", ""},
      {jun, "frobnicate", junErr},
      {jun, "show ?", joinHelp("juniper")},
      {vrp, "dis ip int br x", vrpErr},
      {vrp, "?", joinHelp("huawei")},
      {vrp, "", ""},
      {ros, "foo", "bad command name foo (line 1 column 1)\n"},
      {ros, "/IP address print", "bad command name ip (line 1 column 1)\n"},  // menu words are exact
      {ros, "/ip address PRINT", "bad command name print (line 1 column 1)\n"},
      {ros, "?", joinHelp("mikrotik")},
      {ros, "/ip ?", joinHelp("mikrotik")},
      {ros, "quit", ""},
      {pc, "Foo bar", "'Foo' is not recognized as an internal or external command.\n"},
      {pc, "ipc", "'ipc' is not recognized as an internal or external command.\n"},  // no abbreviations
      {pc, "ping", "'ping' is not recognized as an internal or external command.\n"},
      {pc, "help", joinHelp("generic")},
      {pc, "? ipconfig", joinHelp("generic")},
      {pc, "ipconfig ?", "\nEthernet adapter eth0:\n\n"
                         "   Physical Address. . . . . . . .   : 02-00-5E-00-05-00\n"
                         "   DHCP Enabled. . . . . . . . . .   : No\n"
                         "   IPv4 Address. . . . . . . . . .   : 0.0.0.0\n"
                         "   Subnet Mask. . . . . . . . . . .  : 0.0.0.0\n"
                         "   Default Gateway. . . . . . . . .  : \n"
                         "   DNS Servers. . . . . . . . . . .  : \n\n"},
      {aruba, "show vlans", "Invalid input: show\n"},
      {aruba, "?", joinHelp("aruba")},
      {cx, "conf t", "Invalid input: conf\n"},
      {cx, "show ?", joinHelp("aoscx")},
      {zyn, "show vlan", "Invalid command\n"},
      {zyn, "?", joinHelp("zyxel:switch")},
      {zld, "show version", "% Command not found\nretval = -1\nERROR: Parse error/command not found!\n"},
      {zld, "?", joinHelp("zyxel:router")},
      {asa, "foo", "     ^\nERROR: % Invalid input detected at '^' marker.\n"},
      {asa, "  foo", "       ^\nERROR: % Invalid input detected at '^' marker.\n"},
      {asa, "?", joinHelp("asa")},
      {forti, "get system status", "Unknown action 0\nCommand fail. Return code -1\n"},
      {panos, "show clock", "Unknown command: show\n"},
      {panos, "?", joinHelp("panos")},
      {wg, "show", "% Invalid command\n"},
      {pf, "42", "\n" + std::string(termOf(*pf).buf.substr(termOf(*pf).buf.find(" 0) Logout")))},
      {pf, "8", "Voce non simulata in Velicora: il firewall si configura dalla scheda Configurazione.\n"},
      {sf, "9", ""},
      {sf, "4", "Voce non simulata in Velicora: il firewall si configura dalla scheda Configurazione.\n"},
      {sf, "?", joinHelp("sfos")},
      {srv, "/ip address print", "bad command name ip (line 1 column 1)\n"},
      {srv, "?", joinHelp("srv:mikrotik")},
  };
  // Lines for the same device share one terminal and run in table order, so a new case that
  // changes the mode or menu would affect those after it. The ASA caret stands under the first
  // word: the prompt "FW1> " is 5 wide, so "foo" gets 5 blanks and "  foo" gets 7. RouterOS names
  // the refused word in lower case, while the Windows prompt repeats it as typed. On a PC a
  // leading "?" asks for help, but "ipconfig ?" still runs ipconfig.
  for (auto& c : cases) EXPECT_EQ(answer(termOf(*c.d), c.line), c.want) << c.d->type << " «" << c.line << "»";
}

// The same cli name leads to different help pages by device type: a firewall gets zyxel:fw, while
// the router and the switch above get zyxel:router and zyxel:switch.
TEST_F(DialectTest, ZyxelFirewallsHaveTheirOwnHelp) {
  Device* fw = modelDev("firewall", "zyxel", "FW1");
  EXPECT_STREQ(dialectFor(*fw)->name, "ZLD");
  EXPECT_EQ(helpKey(*fw), "zyxel:fw");
  EXPECT_EQ(answer(termOf(*fw), "?"), joinHelp("zyxel:fw"));
}

// Menus are a path kept by the terminal. A leading slash starts from the top, a plain word goes
// down from the current menu, and ".." goes up one level.
TEST_F(DialectTest, RouterOsMenus) {
  // One terminal serves all the steps, so each expected prompt depends on the steps before it;
  // "route" works only because ".." has just gone back to /ip.
  Term& t = termOf(*dev("r-mikrotik", "R1"));
  struct Step {
    const char* line;
    const char* prompt;
  } steps[] = {
      {"/ip address", "[admin@R1] /ip address> "},
      {"..", "[admin@R1] /ip> "},
      {"route", "[admin@R1] /ip route> "},          // relative to the current menu
      {"/routing ospf network", "[admin@R1] /routing ospf network> "},
      {"/interface vlan", "[admin@R1] /interface vlan> "},
      {"/", "[admin@R1] > "},
      {"..", "[admin@R1] > "},                      // nothing above the top
      {"system identity", "[admin@R1] /system identity> "},
      {"/ip nowhere", "[admin@R1] /system identity> "},  // refused: the menu stays
  };
  for (auto& s : steps) {
    t.run(s.line);
    EXPECT_EQ(t.prompt(), s.prompt) << s.line;
  }
  // A path is taken whole or not at all: "ip" is a real menu, yet the terminal does not stop
  // there. The message names "nowhere", the first word it could not follow.
  EXPECT_EQ(answer(t, "/ip nowhere"), "bad command name nowhere (line 1 column 1)\n");
}

// The terminal is opened before the renaming on purpose: the prompt must be built from the current
// name at each call, not kept from the opening.
TEST_F(DialectTest, PromptsFollowTheHostname) {
  Device* r = dev("r-huawei", "R1");
  Term& t = termOf(*r);
  renameDev(*r, "Nucleo");
  EXPECT_EQ(t.prompt(), "<Nucleo>");
}

}  // namespace
