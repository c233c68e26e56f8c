// Cisco IOS on switches: VLANs, access and trunk ports, spanning-tree
// priority and port costs, their running-configuration lines and tables.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cli/ios/ios.hpp"
#include "engine/physical.hpp"
#include "engine/switching.hpp"

namespace velicora::cli::ios {

using namespace engine;
using Caps = std::vector<std::string>;

namespace {

// Accepts one to four decimal digits, then leaves the range to vlanOk(). The length limit keeps
// stoi from overflowing, and the digit test refuses signs, spaces and text such as 10a, on which
// stoi would stop early or throw.
std::optional<int> vlanNo(std::string_view s) {
  if (s.empty() || s.size() > 4 || !std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return std::nullopt;
  int n = std::stoi(std::string(s));
  if (!vlanOk(n)) return std::nullopt;
  return n;
}

// The current interface when it is a switch port.
InterfaceConfig* port(Ctx& c) {
  if (!c.sw()) return nullptr;
  auto* ic = c.d.ifc(c.s.ifn);
  // VLAN interfaces are ruled out, so a port command given on one returns false like a command on
  // a router.
  return ic && !ic->svi ? ic : nullptr;
}

// Matches IOS abbreviations: tr matches trunk, trunks does not. Only the typed text is lowered, so
// the word passed in must be lower case. Empty input is refused, since it would otherwise be a
// prefix of every word.
bool prefixOf(std::string_view typed, std::string_view word) {
  auto t = lc(typed);
  return !t.empty() && word.starts_with(t);
}

// A port with no list carries every VLAN, like one set to all. An empty list is a different state
// and reads none.
std::string allowedText(const InterfaceConfig& ic) {
  if (!ic.allowed || ic.allowed->all) return "1-4094";
  return ic.allowed->ids.empty() ? "none" : compress(ic.allowed->ids);
}

}  // namespace

bool swVlan(Ctx& c, const Caps& a) {
  // Off a switch the argument is not parsed, and both cases end in the same refusal.
  auto n = c.sw() ? vlanNo(a[0]) : std::nullopt;
  if (!n) return false;
  if (c.neg) {
    // VLAN 1 is kept, but the command still counts as handled because the message has been
    // printed. Erasing an id that does not exist gives no message.
    if (*n == 1) c.print("Default VLAN 1 may not be deleted.");
    else if (c.d.cfg.vlans) c.d.cfg.vlans->erase(std::to_string(*n));
    c.s.mode = Mode::config;
  } else {
    // Creates the VLAN if it is missing. The session then remembers its number for swVlanName(),
    // and the range of selected ports is dropped because the session is no longer on an interface.
    vlanEnsure(c.d.cfg, *n);
    c.s.vid = *n;
    c.s.mode = Mode::vlan;
    c.s.rng.clear();
  }
  cfgChanged(c.d);
  return true;
}

bool swVlanName(Ctx& c, const Caps& a) {
  // Looks the VLAN up again by the number held in the session, so a VLAN removed in the meantime
  // gives null and the command is refused. The negated form is refused too.
  auto* v = c.d.cfg.vlans ? c.d.cfg.vlans->find(std::to_string(c.s.vid)) : nullptr;
  if (!v || c.neg) return false;
  v->name = a[0];
  cfgChanged(c.d);
  return true;
}

bool swStp(Ctx& c, const Caps& a) {
  // The number is checked but not stored, since the switch holds one priority for its single tree.
  if (!c.sw() || !vlanNo(a[0])) return false;
  if (c.neg) {
    c.d.cfg.stp.reset();
    cfgChanged(c.d);
    return true;
  }
  std::optional<int> prio;
  auto& how = a[1];
  if (prefixOf(how, "priority") && a.size() == 3) {
    // At most five digits, so stoi cannot overflow. A bad value leaves prio empty and leads to the
    // message below.
    if (a[2].size() <= 5 && std::all_of(a[2].begin(), a[2].end(), [](char ch) { return ch >= '0' && ch <= '9'; }) &&
        !a[2].empty()) {
      int p = std::stoi(a[2]);
      // The low 12 bits of the bridge priority carry the VLAN number, so only multiples of 4096
      // are valid: 8192 passes, 5000 does not.
      if (p % 4096 == 0 && p <= 61440) prio = p;
    }
    // Returns true after the message: the command was understood, only its value was wrong.
    // Nothing is changed.
    if (!prio) {
      c.print(
          "% La priorità va da 0 a 61440 a passi di 4096: 0 4096 8192 12288 16384 20480 24576 28672 32768 ...");
      return true;
    }
  } else if (prefixOf(how, "root") && a.size() == 3) {
    // The two roles are fixed priorities below the default of 32768. The lowest priority wins the
    // election, so primary (24576) beats secondary (28672), and both beat an untouched switch.
    if (prefixOf(a[2], "primary")) prio = 24576;
    else if (prefixOf(a[2], "secondary")) prio = 28672;
    else return false;
  } else {
    return false;
  }
  if (!c.d.cfg.stp) c.d.cfg.stp = StpCfg{};
  c.d.cfg.stp->prio = *prio;
  cfgChanged(c.d);
  return true;
}

// `no spanning-tree vlan <n> [priority|root …]`: back to the default.
bool swStpNo(Ctx& c, const Caps& a) {
  // The capture may hold several words. Only the first, the VLAN number, is checked; what follows
  // has no effect on the reset.
  auto w = toks(a[0]);
  if (!c.sw() || !vlanNo(w[0])) return false;
  c.d.cfg.stp.reset();
  cfgChanged(c.d);
  return true;
}

// Accepts a command on a switch port without storing anything, and declines it elsewhere.
bool swAccepted(Ctx& c, const Caps&) { return port(c) != nullptr; }

bool swCost(Ctx& c, const Caps& a) {
  auto* ic = port(c);
  if (!ic) return false;
  if (c.neg) ic->stpCost.reset();
  else {
    // Nine digits fit easily in the conversion, and the range test then guarantees that the value
    // fits an int. The negated form skips all this and clears the cost.
    if (a[0].empty() || a[0].size() > 9 || !std::all_of(a[0].begin(), a[0].end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      return false;
    long long n = std::stoll(a[0]);
    if (n < 1 || n > 200000000) return false;
    ic->stpCost = int(n);
  }
  cfgChanged(c.d);
  return true;
}

bool swPortfast(Ctx& c, const Caps&) {
  if (!port(c)) return false;
  // Nothing is stored, so the command leaves no trace in the running configuration. The note
  // appears only when turning it on.
  if (!c.neg) c.print("%Nota: nel simulatore lo Spanning Tree converge subito, quindi portfast non cambia i tempi.");
  return true;
}

bool swMode(Ctx& c, const Caps& a) {
  auto* ic = port(c);
  if (!ic) return false;
  bool trunk = prefixOf(a[0], "trunk");
  if (!trunk && !prefixOf(a[0], "access")) return false;
  // Negating either mode gives access, the default, so only a plain trunk command makes a trunk.
  ic->mode = trunk && !c.neg ? "trunk" : "access";
  // Changes to mode, access VLAN or native VLAN all finish with syncPort() and then cfgChanged().
  // Keep that order, so the port is brought in line before the change is announced. The tables
  // further down read pvid, not the fields set here.
  syncPort(*ic, 1);
  cfgChanged(c.d);
  return true;
}

bool swAccess(Ctx& c, const Caps& a) {
  auto* ic = port(c);
  if (!ic) return false;
  // The negated form keeps this default and never reads the argument.
  int vid = 1;
  if (!c.neg) {
    auto n = vlanNo(a[0]);
    if (!n) return false;
    vid = *n;
    // vlanEnsure() returns true when it had to create the VLAN, and only then is the message
    // printed.
    if (vlanEnsure(c.d.cfg, vid)) c.print("% Access VLAN does not exist. Creating vlan " + std::to_string(vid));
  }
  ic->acc = vid;
  syncPort(*ic, 1);
  cfgChanged(c.d);
  return true;
}

// Passing 1 gives the same result whether or not the session flags the command as negated: the
// port returns to VLAN 1.
bool swNoAccess(Ctx& c, const Caps&) { return swAccess(c, {"1"}); }

bool swNative(Ctx& c, const Caps& a) {
  auto* ic = port(c);
  // The number is required even in the negated form, where it is checked and then replaced by 1.
  auto n = vlanNo(a[0]);
  if (!ic || !n) return false;
  ic->nat = c.neg ? 1 : *n;
  syncPort(*ic, 1);
  cfgChanged(c.d);
  return true;
}

bool swAllowedAll(Ctx& c, const Caps&) {
  auto* ic = port(c);
  if (!ic) return false;
  // The negated form takes this path too, since carrying every VLAN is the default.
  ic->allowed = VlanSet{true, {}};
  cfgChanged(c.d);
  return true;
}

bool swAllowed(Ctx& c, const Caps& a) {
  auto* ic = port(c);
  if (!ic) return false;
  // The list is always the last capture. When there are two, the first is the keyword that says
  // how to apply it.
  const std::string& list = a.back();
  VlanSet next;
  // The word none leaves the new set empty with its all flag off. A list that cannot be parsed is
  // refused before the port is touched.
  if (lc(list) == "all") next.all = true;
  else if (lc(list) != "none") {
    auto ids = parseList(list);
    if (!ids) return false;
    next.ids = *ids;
  }
  if (a.size() == 2 && (prefixOf(a[0], "add") || prefixOf(a[0], "remove"))) {
    std::vector<int> cur = ic->allowed && !ic->allowed->all ? ic->allowed->ids : std::vector<int>{};
    if (prefixOf(a[0], "add")) cur.insert(cur.end(), next.ids.begin(), next.ids.end());
    else std::erase_if(cur, [&](int v) { return std::count(next.ids.begin(), next.ids.end(), v) > 0; });
    // unique() removes only neighbouring repeats, so the sort has to come first. Adding 20,30 to
    // 10,20 gives 10,20,20,30 and then 10,20,30.
    std::sort(cur.begin(), cur.end());
    cur.erase(std::unique(cur.begin(), cur.end()), cur.end());
    next = VlanSet{false, cur};
  }
  ic->allowed = next;
  cfgChanged(c.d);
  return true;
}

// ---- port security ----

namespace {

// Creates the settings on first use. They exist apart from the on flag, so a maximum or a
// violation mode can be set before port security is enabled.
PsecCfg& psecOf(InterfaceConfig& ic) {
  if (!ic.psec) ic.psec = PsecCfg{};
  return *ic.psec;
}

// Twelve hex digits with dots, colons or hyphens: colon-separated lower case.
std::optional<std::string> macText(std::string_view typed) {
  std::string hex;
  // Separators are skipped wherever they stand, and the number of digits decides. The casts matter
  // because the character functions are undefined for negative values.
  for (char ch : typed) {
    if (ch == '.' || ch == ':' || ch == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return std::nullopt;
    hex += char(std::tolower(static_cast<unsigned char>(ch)));
  }
  if (hex.size() != 12) return std::nullopt;
  std::string out;
  // Takes two digits at a time: 0011.2233.AABB becomes 00:11:22:33:aa:bb. One stored form lets
  // addresses be compared as plain strings.
  for (size_t i = 0; i < 12; i += 2) out += (i ? ":" : "") + hex.substr(i, 2);
  return out;
}

// `port-security` needs at least two letters.
InterfaceConfig* psecPort(Ctx& c) { return c.words.size() >= 2 && c.words[1].size() >= 2 ? port(c) : nullptr; }

}  // namespace

bool swPsec(Ctx& c, const Caps&) {
  auto* ic = psecPort(c);
  if (!ic) return false;
  // Turning the feature off keeps the maximum, the mode and the addresses for the next time, while
  // psecReset() is called for the port's running state.
  if (c.neg) {
    psecOf(*ic).on = false;
    psecReset(c.d, c.s.ifn);
  } else if (ic->isTrunk()) {
    // A trunk is rejected with a message and no change. True is returned because the command
    // itself was valid.
    c.print("Command rejected: " + c.s.ifn +
              " is a trunk port. (nel simulatore la sicurezza vale solo sulle porte access)");
    return true;
  } else {
    psecOf(*ic).on = true;
  }
  cfgChanged(c.d);
  return true;
}

bool swPsecMax(Ctx& c, const Caps& a) {
  auto* ic = psecPort(c);
  if (!ic) return false;
  // The negated form returns to one address, the value that switchPortLines() leaves unwritten.
  int n = 1;
  if (!c.neg) {
    // Three digits at most before the conversion, then a range of 1 to 132.
    if (a[0].empty() || a[0].size() > 3 || !std::all_of(a[0].begin(), a[0].end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      return false;
    n = std::stoi(a[0]);
    if (n < 1 || n > 132) return false;
  }
  psecOf(*ic).max = n;
  cfgChanged(c.d);
  return true;
}

bool swPsecViol(Ctx& c, const Caps& a) {
  auto* ic = psecPort(c);
  if (!ic) return false;
  std::string v = "shutdown";
  if (!c.neg) {
    // The three words start with different letters, so a single letter is enough to choose. The
    // negated form keeps shutdown.
    if (prefixOf(a[0], "shutdown")) v = "shutdown";
    else if (prefixOf(a[0], "restrict")) v = "restrict";
    else if (prefixOf(a[0], "protect")) v = "protect";
    else return false;
  }
  psecOf(*ic).viol = v;
  cfgChanged(c.d);
  return true;
}

bool swPsecSticky(Ctx& c, const Caps&) {
  auto* ic = psecPort(c);
  if (!ic) return false;
  auto& p = psecOf(*ic);
  p.sticky = !c.neg;
  // Turning sticky on moves the addresses already learned into the configured list, skipping those
  // present, and then empties the learned list so that none is held twice. Turning it off moves
  // nothing back: the addresses stay as configured ones.
  if (p.sticky)
    if (auto it = c.d.psecSt.find(c.s.ifn); it != c.d.psecSt.end()) {
      for (auto& m : it->second.dyn)
        if (std::find(p.macs.begin(), p.macs.end(), m) == p.macs.end()) p.macs.push_back(m);
      it->second.dyn.clear();
    }
  cfgChanged(c.d);
  return true;
}

bool swPsecMac(Ctx& c, const Caps& a) {
  auto* ic = psecPort(c);
  if (!ic) return false;
  // With two captures the first must abbreviate sticky. The address is the last capture in both
  // forms.
  if (a.size() == 2 && !prefixOf(a[0], "sticky")) return false;
  auto mac = macText(a.back());
  if (!mac) return false;
  auto& p = psecOf(*ic);
  auto it = std::find(p.macs.begin(), p.macs.end(), *mac);
  // Removing an address that is not there is accepted and changes nothing.
  if (c.neg) {
    if (it != p.macs.end()) p.macs.erase(it);
  } else if (it == p.macs.end()) {
    // The limit is tested only for a new address, so repeating one already stored succeeds even
    // when the list is full.
    if (int(p.macs.size()) >= p.max) {
      c.print("Total secure mac-addresses on interface " + c.s.ifn + " has reached maximum limit.");
      return true;
    }
    p.macs.push_back(*mac);
  }
  cfgChanged(c.d);
  return true;
}

// ---- EtherChannel ----

bool swChan(Ctx& c, const Caps& a) {
  // Puts the port in a channel group by storing the group number and mode on the port itself.
  // There is no separate group object: swPo() finds a group by scanning the ports.
  auto* ic = port(c);
  if (!ic) return false;
  if (c.neg) {
    ic->chan.reset();
    cfgChanged(c.d);
    return true;
  }
  if (a[0].empty() || a[0].size() > 2 || !std::all_of(a[0].begin(), a[0].end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return false;
  // At most two digits reach this conversion, and groups run from 1 to 48.
  int id = std::stoi(a[0]);
  if (id < 1 || id > 48) return false;
  std::string m = lc(a[1]), mode;
  // The PAgP words must be typed in full, while the others may be shortened. The loop takes the
  // first match, so a alone means active and p alone means passive.
  bool pagp = m == "desirable" || m == "auto";
  if (m == "desirable") mode = "active";
  else if (m == "auto") mode = "passive";
  else
    for (const char* w : {"on", "active", "passive"})
      if (prefixOf(m, w)) {
        mode = w;
        break;
      }
  if (mode.empty()) return false;
  if (pagp) c.print("% Nota: nel simulatore PAgP (desirable/auto) è trattato come LACP (active/passive)");
  c.print("Creating a port-channel interface Port-channel " + std::to_string(id));
  // Replaces an earlier membership, so a port is in one group at a time.
  ic->chan = ChanCfg{id, mode};
  cfgChanged(c.d);
  return true;
}

// ---- interface ranges and port-channels ----

namespace {

// Drops spaces and tabs, so that Fa 0/1 - 3 is read like Fa0/1-3.
std::string noSpaces(std::string_view s) {
  std::string o;
  for (char ch : s)
    if (ch != ' ' && ch != '\t') o += ch;
  return o;
}

// Six digits at most, so the callers can hand the text to stoi without overflow.
bool allDigits(std::string_view s) {
  return !s.empty() && s.size() <= 6 && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// `po1`, `port-channel 1`, any case: the group number.
std::optional<int> poNo(std::string_view typed) {
  // Walks back over the final digits to split name from number: Po 12 becomes po and 12. The name
  // must be a prefix of port-channel of at least two letters, so p1 is refused.
  auto t = lc(noSpaces(typed));
  size_t i = t.size();
  while (i > 0 && t[i - 1] >= '0' && t[i - 1] <= '9') --i;
  auto pre = std::string_view(t).substr(0, i);
  auto num = std::string_view(t).substr(i);
  if (pre.size() < 2 || !std::string_view("port-channel").starts_with(pre) || !allDigits(num)) return std::nullopt;
  return std::stoi(std::string(num));
}

// The list must not be empty. Its first name is copied into ifn before the vector is moved away,
// and ifn is the interface that port() reads. The flag tells a port-channel from a plain range.
void selectRange(Ctx& c, std::vector<std::string> members, bool po) {
  c.s.ifn = members.front();
  c.s.rng = std::move(members);
  c.s.po = po;
  c.s.mode = Mode::ifc;
}

}  // namespace

bool swRange(Ctx& c, const Caps& a) {
  if (!c.sw()) return false;
  std::vector<std::string> members;
  std::string text = a[0];
  size_t at = 0;
  while (at <= text.size()) {
    // Cuts the text at the commas. After the last piece the position is set past the end, which
    // stops the loop; empty pieces, as after a trailing comma, are skipped.
    size_t comma = text.find(',', at);
    auto part = noSpaces(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    at = comma == std::string::npos ? text.size() + 1 : comma + 1;
    if (part.empty()) continue;
    // name-last: the hyphen before a number, after a name ending in a digit
    std::string name = part, last;
    // Only a final hyphen with digits after it and a digit before it marks a range. Fa0/1-4 splits
    // into Fa0/1 and 4, while the hyphen in port-channel1 is left in the name.
    auto dash = part.rfind('-');
    if (dash != std::string::npos && dash > 0 && allDigits(part.substr(dash + 1)) &&
        std::isdigit(static_cast<unsigned char>(part[dash - 1]))) {
      name = part.substr(0, dash);
      last = part.substr(dash + 1);
    }
    // Splits the trailing number from the name, so Fa0/1 gives Fa0/ and 1. With a last value of 4,
    // the loop below then tries Fa0/1 to Fa0/4. A name without a final number is refused.
    size_t d = name.size();
    while (d > 0 && std::isdigit(static_cast<unsigned char>(name[d - 1]))) --d;
    if (d == name.size() || !allDigits(name.substr(d))) return false;
    auto head = name.substr(0, d);
    int first = std::stoi(name.substr(d)), end = last.empty() ? first : std::stoi(last);
    // Refuses a descending range and one of more than 65 interfaces, which bounds the loop.
    if (end < first || end - first > 64) return false;
    for (int n = first; n <= end; ++n) {
      auto typed = head + std::to_string(n);
      auto got = resolveIf(c.d.cfg, typed);
      auto* ic = got ? c.d.ifc(*got) : nullptr;
      // One unknown interface cancels the whole command. The names found so far are held locally,
      // so the earlier selection stays as it was.
      if (!ic || ic->svi) {
        c.print("% Interfaccia inesistente: " + typed);
        return true;
      }
      // Overlapping pieces such as Fa0/1-3,Fa0/2 keep each port once, in the order first given.
      if (std::find(members.begin(), members.end(), *got) == members.end()) members.push_back(*got);
    }
  }
  if (members.empty()) return false;
  selectRange(c, std::move(members), false);
  return true;
}

bool swPo(Ctx& c, const Caps& a) {
  auto id = c.sw() ? poNo(a[0]) : std::nullopt;
  if (!id) return false;
  // Membership is read from the ports, so the list always matches the present configuration.
  std::vector<std::string> members;
  for (auto& [pn, ic] : c.d.cfg.ifs)
    if (ic.chan && ic.chan->id == *id) members.push_back(pn);
  if (c.neg) {
    // Removing the port-channel takes each member out of the group. The session then leaves the
    // interface, since the selection may have been this very group.
    for (auto& m : members) c.d.ifc(m)->chan.reset();
    c.s.mode = Mode::config;
    c.s.rng.clear();
    cfgChanged(c.d);
    return true;
  }
  // A group exists only through its ports, so one without members cannot be entered. This also
  // meets the need of selectRange() for a list that is not empty.
  if (members.empty()) {
    auto n = std::to_string(*id);
    c.print("% Il gruppo " + n + " non ha ancora porte: prima «channel-group " + n +
            " mode ...» sulle porte fisiche");
    return true;
  }
  selectRange(c, std::move(members), true);
  return true;
}

// ---- running configuration and tables ----

void switchPortLines(const InterfaceConfig& ic, std::vector<std::string>& o) {
  // Writes only what differs from the defaults: VLAN 1 for access and native, all VLANs allowed,
  // access mode.
  if (ic.acc && *ic.acc != 1) o.push_back(" switchport access vlan " + std::to_string(*ic.acc));
  if (ic.nat && *ic.nat != 1) o.push_back(" switchport trunk native vlan " + std::to_string(*ic.nat));
  if (ic.allowed && !ic.allowed->all)
    o.push_back(" switchport trunk allowed vlan " + (ic.allowed->ids.empty() ? "none" : compress(ic.allowed->ids)));
  if (ic.isTrunk()) o.push_back(" switchport mode trunk");
  // Settings of a feature that is off are kept on the port but not written here.
  if (ic.psec && ic.psec->on) {
    auto& p = *ic.psec;
    o.push_back(" switchport port-security");
    if (p.max != 1) o.push_back(" switchport port-security maximum " + std::to_string(p.max));
    if (p.viol != "shutdown") o.push_back(" switchport port-security violation " + p.viol);
    if (p.sticky) o.push_back(" switchport port-security mac-address sticky");
    // Stored addresses use colons and are converted to the dotted form of IOS. One that does not
    // parse is passed over.
    for (auto& m : p.macs)
      if (auto mac = Mac::parse(m))
        o.push_back(" switchport port-security mac-address " + std::string(p.sticky ? "sticky " : "") + macFmt(*mac, "."));
  }
  if (ic.chan) o.push_back(" channel-group " + std::to_string(ic.chan->id) + " mode " + ic.chan->mode);
  if (ic.stpCost) o.push_back(" spanning-tree cost " + std::to_string(*ic.stpCost));
}

bool showVlans(Ctx& c, const Caps&) {
  if (!c.sw()) return false;
  c.print("VLAN Name                             Status    Ports");
  c.print("---- -------------------------------- --------- -------------------------------");
  // Collected and sorted as numbers, because the keys are text. A key that is not a valid VLAN
  // number is left out.
  std::vector<std::pair<int, std::string>> vl;
  if (c.d.cfg.vlans)
    for (auto& [k, v] : *c.d.cfg.vlans)
      if (auto n = vlanNo(k)) vl.emplace_back(*n, v.name);
  std::sort(vl.begin(), vl.end());
  for (auto& [id, name] : vl) {
    // Lists the access ports whose VLAN is this one; a port with no VLAN set counts as being in
    // VLAN 1. Trunks are left out, as they belong to no single VLAN.
    std::string ports;
    for (auto& [pn, ic] : c.d.cfg.ifs)
      if (!ic.svi && !ic.isTrunk() && ic.pvid.value_or(1) == id) ports += (ports.empty() ? "" : ", ") + shortIf(pn);
    c.print(pad(std::to_string(id), 5) + pad(name, 33) + "active    " + ports);
  }
  return true;
}

bool showMacs(Ctx& c, const Caps&) {
  if (!c.sw()) return false;
  c.print("          Mac Address Table");
  c.print("-------------------------------------------");
  c.print();
  c.print("Vlan    Mac Address       Type        Ports");
  c.print("----    -----------       --------    -----");
  for (auto& [key, p] : c.d.mac) {
    // An address learned on a member of a channel group is shown on the group, such as Po1. The
    // lookup may give null, in which case the port name is shown.
    auto* ic = c.d.ifc(p);
    std::string where = ic && ic->chan ? "Po" + std::to_string(ic->chan->id) : shortIf(p);
    c.print(lpad(std::to_string(key.first), 4) + "    " + macFmt(key.second, ".") + "    DYNAMIC     " + where);
  }
  return true;
}

bool showTrunks(Ctx& c, const Caps&) {
  if (!c.sw()) return false;
  // Mode and encapsulation are fixed text in each row. Every configured trunk is listed, and its
  // link state decides between trunking and not-connect.
  c.print("Port        Mode         Encapsulation  Status        Native vlan  Vlans allowed");
  for (auto& [pn, ic] : c.d.cfg.ifs)
    if (ic.isTrunk())
      c.print(pad(shortIf(pn), 12) + "on           802.1q         " + pad(physUp(c.d, pn) ? "trunking" : "not-connect", 14) +
                pad(std::to_string(ic.pvid.value_or(1)), 13) + allowedText(ic));
  return true;
}

bool showStatus(Ctx& c, const Caps&) {
  if (!c.sw()) return false;
  c.print("Port      Status       Vlan       Stp");
  for (auto& [pn, ic] : c.d.cfg.ifs) {
    if (ic.svi) continue;
    bool up = physUp(c.d, pn);
    auto err = c.d.errdis.find(pn);
    // The order of the tests matters: a port shut down by hand reads disabled even if it is also
    // marked as in error. The map can hold false entries, so the value is tested as well as the
    // key.
    std::string st = !ic.up                                           ? "disabled"
                     : err != c.d.errdis.end() && err->second         ? "err-disabled"
                     : up                                             ? "connected"
                                                                      : "notconnect";
    auto bl = c.d.blocked.find(pn);
    // Blocking takes precedence over link state. A port that is down and not blocked leaves the
    // column empty.
    std::string stp = bl != c.d.blocked.end() && bl->second ? "BLK" : up ? "FWD" : "";
    c.print(pad(shortIf(pn), 10) + pad(st, 13) + pad(ic.isTrunk() ? "trunk" : std::to_string(ic.pvid.value_or(1)), 11) +
              stp);
  }
  return true;
}

namespace {

// The watts a port of a PoE standard gives at most.
double poeMax(std::string_view std) {
  // A name not listed here falls through to 30 W.
  if (std == "af") return 15.4;
  if (std == "bt") return 60;
  if (std == "bt4") return 90;
  return 30;
}

}  // namespace

// The power drawn is not simulated yet: every port shows what it is set to
// and draws nothing.
bool showPoe(Ctx& c, const Caps&) {
  if (!c.sw()) return false;
  // The conditional yields a temporary optional, and binding it to a const reference keeps it
  // alive to the end of the function. When the device has a model set, the power supply of its
  // type is not consulted.
  const auto& pse = c.d.model ? std::optional<PseSpec>{} : c.d.typ().pse;
  bool module = c.d.cfg.poe && c.d.cfg.poe->on;
  if (!pse && !module) {
    c.print("% Questo switch non eroga PoE: il modulo si attiva dalla scheda Configurazione, riquadro PoE");
    return true;
  }
  // The built-in supply goes before the module. After the return above, having no built-in supply
  // means that the module is present and on, so its settings can be read.
  double budget = pse ? pse->budget : c.d.cfg.poe->budget;
  std::string std = pse ? pse->std : c.d.cfg.poe->std;
  c.print("Available:" + toFixed(budget, 1) + "(w)  Used:0.0(w)  Remaining:" + toFixed(budget, 1) + "(w)");
  c.print();
  c.print("Interface Admin  Oper       Power   Device              Class Max");
  c.print("                            (Watts)");
  c.print("--------- ------ ---------- ------- ------------------- ----- ----");
  for (auto& [pn, ic] : c.d.cfg.ifs) {
    // An empty port list means that every port gives power. With the module there is no list, so
    // only VLAN interfaces are skipped.
    if (ic.svi || (pse && !pse->ports.empty() && std::find(pse->ports.begin(), pse->ports.end(), pn) == pse->ports.end()))
      continue;
    c.print(pad(shortIf(pn), 10) + pad(ic.poe.value_or(true) ? "auto" : "off", 7) + pad("off", 11) + pad("0.0", 8) +
            pad("n/a", 20) + pad("n/a", 6) + toFixed(poeMax(std), 1));
  }
  return true;
}

namespace {

// Raises the first letter for display, so shutdown reads Shutdown. Empty text comes back
// unchanged.
std::string capital(std::string s) {
  if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

}  // namespace

bool showPsecIf(Ctx& c, const Caps& a) {
  if (!c.sw()) return false;
  auto name = resolveIf(c.d.cfg, a[0]);
  if (!name) return false;
  auto info = psecInfo(c.d, *name);
  auto line = [&](const char* label, const std::string& v) { c.print(pad(label, 27) + ": " + v); };
  // Without port security information only the first line is printed, and the command still counts
  // as handled.
  if (!info) {
    line("Port Security", "Disabled");
    return true;
  }
  auto* ic = c.d.ifc(*name);
  // Configured and sticky addresses share one stored list, and the sticky setting decides which
  // line reports it. Three stored addresses read 0 configured and 3 sticky, or the reverse when
  // sticky is off.
  int conf = ic && ic->psec ? int(ic->psec->macs.size()) : 0;
  line("Port Security", "Enabled");
  line("Port Status", info->errdis ? "Secure-shutdown" : physUp(c.d, *name) ? "Secure-up" : "Secure-down");
  line("Violation Mode", capital(info->viol));
  line("Maximum MAC Addresses", std::to_string(info->max));
  line("Total MAC Addresses", std::to_string(info->count));
  line("Configured MAC Addresses", std::to_string(info->sticky ? 0 : conf));
  line("Sticky MAC Addresses", std::to_string(info->sticky ? conf : 0));
  // With no address seen yet, or one that does not parse, the line shows all zeros.
  auto last = info->last.empty() ? std::nullopt : Mac::parse(info->last);
  line("Last Source Address", last ? macFmt(*last, ".") : "0000.0000.0000");
  line("Security Violation Count", std::to_string(info->stat));
  return true;
}

bool showPsec(Ctx& c, const Caps&) {
  if (!c.sw()) return false;
  c.print("Secure Port  MaxSecureAddr  CurrentAddr  SecurityViolation  Security Action");
  c.print("                (Count)       (Count)          (Count)");
  c.print(std::string(75, '-'));
  // Ports for which psecInfo() returns nothing do not get a row.
  for (auto& [pn, ic] : c.d.cfg.ifs)
    if (auto info = psecInfo(c.d, pn))
      c.print(lpad(shortIf(pn), 11) + lpad(std::to_string(info->max), 15) + lpad(std::to_string(info->count), 13) +
                lpad(std::to_string(info->stat), 19) + lpad(capital(info->viol), 18) +
                (info->errdis ? "   (err-disabled)" : ""));
  return true;
}

namespace {

// Text that does not parse as an address, including an empty one, is returned as it is.
std::string dottedMac(const std::string& colon) {
  auto m = Mac::parse(colon);
  return m ? macFmt(*m, ".") : colon;
}

// Whole costs are printed without a decimal part: 19.0 gives 19, while 9.5 gives 9.5.
std::string costText(double v) {
  auto n = static_cast<long long>(v);
  return double(n) == v ? std::to_string(n) : toFixed(v, 1);
}

}  // namespace

bool showStp(Ctx& c, const Caps&) {
  if (!c.sw()) return false;
  StpState st;
  if (c.d.stp) {
    st = *c.d.stp;
  } else {
    // No tree computed yet: the switch stands alone as its own root.
    st.prio = st.rootPrio = c.d.cfg.stp ? c.d.cfg.stp->prio : 32768;
    st.isRoot = true;
    if (!c.d.ports.empty())
      if (auto* m = c.d.macs.find(c.d.ports.front())) st.mac = st.rootMac = m->str();
  }
  // Numbers ports from 1 by their position in the device's list, so the first port is 1.
  auto portNo = [&](const std::string& p) {
    auto it = std::find(c.d.ports.begin(), c.d.ports.end(), p);
    return std::to_string(it - c.d.ports.begin() + 1);
  };
  c.print("VLAN0001");
  c.print("  Spanning tree enabled protocol ieee");
  // The displayed priority includes the VLAN number, here 1: a priority of 32768 reads 32769. The
  // bridge line below does the same and also shows the two parts.
  c.print("  Root ID    Priority    " + std::to_string(st.rootPrio + 1));
  c.print("             Address     " + dottedMac(st.rootMac));
  // The root has no path to itself, so cost and root port are printed only for the other switches.
  if (st.isRoot) {
    c.print("             This bridge is the root");
  } else {
    c.print("             Cost        " + costText(st.rpc));
    if (st.rp) c.print("             Port        " + portNo(*st.rp) + " (" + *st.rp + ")");
  }
  c.print();
  c.print("  Bridge ID  Priority    " + std::to_string(st.prio + 1) + "  (priority " + std::to_string(st.prio) +
            " sys-id-ext 1)");
  c.print("             Address     " + dottedMac(st.mac));
  c.print();
  c.print("Interface           Role Sts Cost      Prio.Nbr Type");
  c.print("------------------- ---- --- --------- -------- ----");
  for (auto& p : c.d.ports) {
    // Ports without a link take no part in the tree and are left out, but portNo() still counts
    // them, so numbers do not shift when a link drops.
    if (!physUp(c.d, p)) continue;
    auto bl = c.d.blocked.find(p);
    // The blocked flag decides the state and also overrides the stored role: such a port always
    // reads Altn BLK.
    bool blocked = bl != c.d.blocked.end() && bl->second;
    auto role = st.roles.find(p);
    // A forwarding port with no computed role is shown as designated, and the Type column marks it
    // as an edge port.
    std::string r = role == st.roles.end() ? "Desg" : capital(role->second);
    auto cost = st.cost.find(p);
    c.print(pad(shortIf(p), 20) + (blocked ? "Altn BLK " : r + " FWD ") +
              pad(cost == st.cost.end() ? "0" : std::to_string(cost->second), 10) + "128." + pad(portNo(p), 9) +
              (role != st.roles.end() ? "P2p" : "P2p Edge"));
  }
  return true;
}

bool showChan(Ctx& c, const Caps&) {
  if (!c.sw()) return false;
  auto groups = chanInfo(c.d);
  c.print("Flags:  D - down        P - bundled in port-channel");
  c.print("        I - stand-alone s - suspended");
  c.print("        S - Layer2      U - in use");
  c.print();
  c.print("Number of channel-groups in use: " + std::to_string(groups.size()));
  c.print();
  c.print("Group  Port-channel  Protocol    Ports");
  c.print("------+-------------+-----------+-----------------------------------------------");
  for (auto& g : groups) {
    // A group counts as in use when at least one of its ports is bundled.
    bool inUse = std::any_of(g.ports.begin(), g.ports.end(), [](auto& p) { return p.in; });
    std::string ports;
    for (auto& p : g.ports) {
      std::string flag = p.in ? "(P)" : physUp(c.d, p.port) ? "(I)" : "(D)";
      ports += (ports.empty() ? "" : " ") + shortIf(p.port) + flag;
    }
    c.print(pad(std::to_string(g.id), 7) + pad("Po" + std::to_string(g.id) + (inUse ? "(SU)" : "(SD)"), 14) +
              pad(g.mode == "on" ? "-" : "LACP", 12) + ports);
    // A second pass puts the reasons under the group's row, one line for each port left out of the
    // bundle.
    for (auto& p : g.ports)
      if (!p.in) c.print("  " + p.port + ": fuori dal fascio · " + p.why);
  }
  return true;
}

}  // namespace velicora::cli::ios
