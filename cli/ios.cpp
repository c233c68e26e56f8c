// Cisco IOS: modes and prompts. Its commands are added mode by mode; until
// then every line gets the IOS refusal.
#include <string>
#include <vector>

#include "cli/dialects.hpp"
#include "cli/util.hpp"

namespace velicora::cli {

namespace {

// State kept in the terminal between lines; iosPrompt turns it into the prompt. rng and po matter
// only in "if" mode and aclStd only in "acl" mode.
struct IosSt {
  std::string mode = "user";
  std::string ifn;
  std::vector<std::string> rng;  // interface range members
  bool po = false;               // the range came from a port-channel
  bool aclStd = false;
};

void iosInit(Term& t) { t.st = IosSt{}; }

std::string iosBanner(const engine::Device& d) {
  return d.cfg.hostname + " con0 is now available\nPress RETURN to get started.\n";
}

// Builds the prompt from the hostname and the mode. A mode it does not know gets the same ">" as
// user mode.
std::string iosPrompt(const Term& t) {
  auto& s = t.state<IosSt>();
  const auto& h = t.dev->cfg.hostname;
  const auto& m = s.mode;
  if (m == "user") return h + ">";
  if (m == "priv") return h + "#";
  if (m == "config") return h + "(config)#";
  if (m == "if") {
    // The dot is tested first, so a name such as Gi0/0.10 shows the subinterface prompt even with
    // a range set. A range that came from a port-channel shows the plain interface prompt.
    if (s.ifn.find('.') != std::string::npos) return h + "(config-subif)#";
    if (!s.rng.empty() && !s.po) return h + "(config-if-range)#";
    return h + "(config-if)#";
  }
  if (m == "vlan") return h + "(config-vlan)#";
  if (m == "router") return h + "(config-router)#";
  if (m == "dhcp") return h + "(dhcp-config)#";
  if (m == "acl") return h + (s.aclStd ? "(config-std-nacl)#" : "(config-ext-nacl)#");
  if (m == "isakmp") return h + "(config-isakmp)#";
  if (m == "cmap") return h + "(config-crypto-map)#";
  if (m == "tset") return h + "(cfg-crypto-trans)#";
  if (m == "rtr6") return h + "(config-rtr)#";
  if (m == "dhcp6") return h + "(config-dhcpv6)#";
  return h + ">";
}

void iosExec(Term& t, const std::string& line) {
  auto l = trim(line);
  // Empty lines and comments starting with "!" pass silently, so a pasted configuration with
  // separators draws no refusal for them.
  if (l.empty() || l[0] == '!') return;
  if (helpAsked(l)) return printHelp(t, "cisco");
  t.print("% Invalid input detected at '^' marker.");
  t.print();
}

}  // namespace

const Dialect IOS{"IOS", iosInit, iosBanner, iosPrompt, iosExec, nullptr, false};

}  // namespace velicora::cli
