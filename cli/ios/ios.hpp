// The Cisco IOS terminal: its modes, the state of a session and the command
// tables that read the lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/table.hpp"
#include "cli/term.hpp"

namespace velicora::cli::ios {

enum class Mode : uint8_t { user, priv, config, ifc, vlan, router, dhcp, acl, isakmp, cmap, tset, rtr6, dhcp6 };

constexpr uint32_t bit(Mode m) { return 1u << uint32_t(m); }
// Lines after `do` in a configuration mode: show, ping and traceroute only.
inline constexpr uint32_t kDo = 1u << 31;
inline constexpr uint32_t kExec = bit(Mode::user) | bit(Mode::priv);
// Every configuration mode.
inline constexpr uint32_t kConf = ~(kExec | kDo) & ((1u << 13) - 1);

struct St {
  Mode mode = Mode::user;
  std::string ifn;
  std::vector<std::string> rng;  // interface range members
  bool po = false;               // the range came from a port-channel
  bool aclStd = false;
  std::string rp;    // "ospf" or "rip" in router mode
  std::string pool;  // the DHCP pool in dhcp mode
  int vid = 0;       // the VLAN in vlan mode
  std::string acl;   // the list in acl mode
  int pol = 0;       // the ISAKMP policy in isakmp mode
  std::string cmap;  // the crypto map and its entry in cmap mode
  int seq = 0;
  std::string tset;  // the transform set in tset mode
};

struct Ctx {
  Term& t;
  engine::Device& d;
  St& s;
  bool neg = false;
  std::vector<std::string> words;  // the line's words, `no` and `do` removed
  // While a range runs a command member by member, what each prints is
  // gathered here and printed once.
  std::vector<std::string>* out = nullptr;
  void print(const std::string& text = {}) {
    if (out) out->push_back(text);
    else t.print(text);
  }
  bool router() const { return d.kind == "router"; }
  bool sw() const { return d.kind == "switch"; }
};

using IosRow = Row<Ctx>;

std::span<const IosRow> execRows();
std::span<const IosRow> confRows();
std::span<const IosRow> showRows();

// The running configuration, line by line.
std::vector<std::string> runningConfig(const engine::Device& d);

void refuse(Term& t);

// Switching (switch.cpp): handlers for the rows of the tables, and the
// switch-port lines of the running configuration.
bool swVlan(Ctx&, const std::vector<std::string>&);
bool swVlanName(Ctx&, const std::vector<std::string>&);
bool swStp(Ctx&, const std::vector<std::string>&);
bool swStpNo(Ctx&, const std::vector<std::string>&);
bool swAccepted(Ctx&, const std::vector<std::string>&);
bool swCost(Ctx&, const std::vector<std::string>&);
bool swPortfast(Ctx&, const std::vector<std::string>&);
bool swMode(Ctx&, const std::vector<std::string>&);
bool swAccess(Ctx&, const std::vector<std::string>&);
bool swNoAccess(Ctx&, const std::vector<std::string>&);
bool swNative(Ctx&, const std::vector<std::string>&);
bool swAllowedAll(Ctx&, const std::vector<std::string>&);
bool swAllowed(Ctx&, const std::vector<std::string>&);
bool swPsec(Ctx&, const std::vector<std::string>&);
bool swPsecMax(Ctx&, const std::vector<std::string>&);
bool swPsecViol(Ctx&, const std::vector<std::string>&);
bool swPsecSticky(Ctx&, const std::vector<std::string>&);
bool swPsecMac(Ctx&, const std::vector<std::string>&);
bool swChan(Ctx&, const std::vector<std::string>&);
bool showStatus(Ctx&, const std::vector<std::string>&);
bool showPoe(Ctx&, const std::vector<std::string>&);
bool showPsecIf(Ctx&, const std::vector<std::string>&);
bool showPsec(Ctx&, const std::vector<std::string>&);
bool swRange(Ctx&, const std::vector<std::string>&);
bool swPo(Ctx&, const std::vector<std::string>&);
bool showStp(Ctx&, const std::vector<std::string>&);
bool showChan(Ctx&, const std::vector<std::string>&);
bool showVlans(Ctx&, const std::vector<std::string>&);
bool showMacs(Ctx&, const std::vector<std::string>&);
bool showTrunks(Ctx&, const std::vector<std::string>&);
void switchPortLines(const engine::InterfaceConfig& ic, std::vector<std::string>& out);

// Access lists, NAT and IPsec (acl.cpp, nat.cpp, crypto.cpp): handlers for
// the rows of the tables, and their lines of the running configuration.
bool aclRule(Ctx&, const std::vector<std::string>&);
bool aclNumbered(Ctx&, const std::vector<std::string>&);
bool aclNamed(Ctx&, const std::vector<std::string>&);
bool aclGroup(Ctx&, const std::vector<std::string>&);
bool showAcl(Ctx&, const std::vector<std::string>&);
bool natGlobal(Ctx&, const std::vector<std::string>&);
bool natIf(Ctx&, const std::vector<std::string>&);
bool natClearCmd(Ctx&, const std::vector<std::string>&);
bool showNatTr(Ctx&, const std::vector<std::string>&);
bool showNatStat(Ctx&, const std::vector<std::string>&);
bool cryptoSub(Ctx&, const std::vector<std::string>&);
bool cryptoGlobal(Ctx&, const std::vector<std::string>&);
bool cryptoIf(Ctx&, const std::vector<std::string>&);
bool cryptoClear(Ctx&, const std::vector<std::string>&);
bool showCrypto(Ctx&, const std::vector<std::string>&);
void aclIfLines(const engine::Device& d, const std::string& ifn, std::vector<std::string>& out);
void natIfLines(const engine::Device& d, const std::string& ifn, std::vector<std::string>& out);
void cryptoIfLines(const engine::Device& d, const std::string& ifn, std::vector<std::string>& out);
void aclRunLines(const engine::Device& d, std::vector<std::string>& out);
void natRunLines(const engine::Device& d, std::vector<std::string>& out);
void cryptoRunLines(const engine::Device& d, std::vector<std::string>& out);

}  // namespace velicora::cli::ios
