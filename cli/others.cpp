// Dialects registered with their prompts whose commands are not simulated:
// Aruba, Zyxel, the firewalls and the brand-style server shells. They show
// their help on "?" and refuse every other line in the vendor's own words.
#include <string>

#include "cli/dialects.hpp"
#include "cli/util.hpp"
#include "base/utf16.hpp"

namespace velicora::cli {

using engine::Device;

bool helpAsked(std::string_view line) {
  auto l = trim(line);
  return !l.empty() && l.back() == '?';
}

namespace {

struct NoSt {};
void noInit(Term& t) { t.st = NoSt{}; }

const std::string& host(const Term& t) { return t.dev->cfg.hostname; }
std::string firstWord(const std::string& line) {
  auto w = toks(line);
  return w.empty() ? std::string() : w[0];
}

// Empty lines do nothing, "?" prints the help, anything else is refused.
template <void (*Refuse)(Term&, const std::string&)>
void basicExec(Term& t, const std::string& line) {
  if (isBlankLine(line)) return;
  if (helpAsked(line)) return printHelp(t, helpKey(*t.dev));
  Refuse(t, line);
}

// ---- refusals ----
void refuseIos(Term& t, const std::string&) {
  t.print("% Invalid input detected at '^' marker.");
  t.print();
}
void refuseVrp(Term& t, const std::string&) { t.print("Error: Unrecognized command found at '^' position."); }
void refuseJun(Term& t, const std::string&) {
  t.print("                ^");
  t.print("unknown command.");
}
void refuseRos(Term& t, const std::string& line) {
  auto w = firstWord(line);
  if (!w.empty() && w[0] == '/') w.erase(0, 1);
  t.print("bad command name " + base::jsLower(w) + " (line 1 column 1)");
}
void refuseAruba(Term& t, const std::string& line) { t.print("Invalid input: " + firstWord(line)); }
void refuseZyn(Term& t, const std::string&) { t.print("Invalid command"); }
void refuseZld(Term& t, const std::string&) {
  t.print("% Command not found");
  t.print("retval = -1");
  t.print("ERROR: Parse error/command not found!");
}
void refuseAsa(Term& t, const std::string& line) {
  size_t lead = line.find_first_not_of(" \t");
  t.print(std::string(base::u16len(t.prompt()) + base::u16len(line.substr(0, lead)), ' ') + "^");
  t.print("ERROR: % Invalid input detected at '^' marker.");
}
void refuseForti(Term& t, const std::string&) {
  t.print("Unknown action 0");
  t.print("Command fail. Return code -1");
}
void refusePanos(Term& t, const std::string& line) { t.print("Unknown command: " + firstWord(line)); }
void refuseFireware(Term& t, const std::string&) { t.print("% Invalid command"); }

// ---- prompts ----
std::string hashPrompt(const Term& t) { return host(t) + "# "; }
std::string gtPrompt(const Term& t) { return host(t) + "> "; }
std::string fortiPrompt(const Term& t) { return host(t) + " # "; }
std::string panosPrompt(const Term& t) { return "admin@" + host(t) + "> "; }
std::string pfPrompt(const Term&) { return "Enter an option: "; }
std::string sfosPrompt(const Term&) { return "    Select Menu Number [0-7]: "; }
std::string wgPrompt(const Term&) { return "WG#"; }

// ---- console menus ----
const char* const kPfMenu =
    " 0) Logout (SSH only)                  9) pfTop\n"
    " 1) Assign Interfaces                 10) Filter Logs\n"
    " 2) Set interface(s) IP address       11) Restart webConfigurator\n"
    " 3) Reset webConfigurator password    12) PHP shell + pfSense tools\n"
    " 4) Reset to factory defaults         13) Update from console\n"
    " 5) Reboot system                     14) Enable Secure Shell (sshd)\n"
    " 6) Halt system                       15) Restore recent configuration\n"
    " 7) Ping host                         16) Restart PHP-FPM\n"
    " 8) Shell\n";
const char* const kSfosMenu =
    "Main Menu\n\n"
    "    1.  Network Configuration\n"
    "    2.  System Configuration\n"
    "    3.  Route Configuration\n"
    "    4.  Device Console\n"
    "    5.  Device Management\n"
    "    6.  VPN Management\n"
    "    7.  Shutdown/Reboot Device\n"
    "    0.  Exit\n";
const char* const kMenuNote = "Voce non simulata in Velicora: il firewall si configura dalla scheda Configurazione.";

std::string pfBanner(const Device& d) {
  return "*** Welcome to pfSense (simulato) on " + d.cfg.hostname + " ***\n\n" + kPfMenu;
}
std::string sfosBanner(const Device&) { return kSfosMenu; }

bool menuNumber(const std::string& line, int hi) {
  auto l = trim(line);
  if (l.empty() || l.size() > 2 || l.find_first_not_of("0123456789") != std::string::npos) return false;
  return std::stoi(l) <= hi;
}
// pfSense draws its menu again after an option it does not know.
void refusePf(Term& t, const std::string& line) {
  if (menuNumber(line, 16)) t.print(kMenuNote);
  else t.write(std::string("\n") + kPfMenu + "\n");
}
// Sophos asks again.
void refuseSfos(Term& t, const std::string& line) {
  if (menuNumber(line, 7)) t.print(kMenuNote);
}

// ---- brand-style server shells ----
std::string srvCiscoPrompt(const Term& t) { return host(t) + ">"; }
std::string srvHuaweiPrompt(const Term& t) { return "<" + host(t) + ">"; }
std::string srvJuniperPrompt(const Term& t) { return "admin@" + host(t) + "> "; }
std::string srvMikrotikPrompt(const Term& t) { return "[admin@" + host(t) + "] > "; }

const Dialect kSrvCisco{"SRVCLI", noInit, nullptr, srvCiscoPrompt, basicExec<refuseIos>};
const Dialect kSrvHuawei{"SRVCLI", noInit, nullptr, srvHuaweiPrompt, basicExec<refuseVrp>};
const Dialect kSrvJuniper{"SRVCLI", noInit, nullptr, srvJuniperPrompt, basicExec<refuseJun>};
const Dialect kSrvMikrotik{"SRVCLI", noInit, nullptr, srvMikrotikPrompt, basicExec<refuseRos>};
const Dialect kSrvZyxel{"SRVCLI", noInit, nullptr, gtPrompt, basicExec<refuseZld>};
const Dialect kSrvAruba{"SRVCLI", noInit, nullptr, hashPrompt, basicExec<refuseAruba>};

}  // namespace

const Dialect AOS{"AOS", noInit, nullptr, hashPrompt, basicExec<refuseAruba>};
const Dialect AOSCX{"AOSCX", noInit, nullptr, hashPrompt, basicExec<refuseAruba>};
const Dialect ZYN{"ZYN", noInit, nullptr, gtPrompt, basicExec<refuseZyn>};
const Dialect ZLD{"ZLD", noInit, nullptr, gtPrompt, basicExec<refuseZld>};
const Dialect ASA{"ASA", noInit, nullptr, gtPrompt, basicExec<refuseAsa>};
const Dialect FORTI{"FORTI", noInit, nullptr, fortiPrompt, basicExec<refuseForti>};
const Dialect PANOS{"PANOS", noInit, nullptr, panosPrompt, basicExec<refusePanos>};
const Dialect PFSENSE{"PFSENSE", noInit, pfBanner, pfPrompt, basicExec<refusePf>};
const Dialect SFOS{"SFOS", noInit, sfosBanner, sfosPrompt, basicExec<refuseSfos>};
const Dialect FIREWARE{"FIREWARE", noInit, nullptr, wgPrompt, basicExec<refuseFireware>};

const Dialect* srvcliFor(std::string_view brand) {
  if (brand == "cisco") return &kSrvCisco;
  if (brand == "huawei") return &kSrvHuawei;
  if (brand == "juniper") return &kSrvJuniper;
  if (brand == "mikrotik") return &kSrvMikrotik;
  if (brand == "zyxel") return &kSrvZyxel;
  if (brand == "aruba") return &kSrvAruba;
  return nullptr;
}

}  // namespace velicora::cli
