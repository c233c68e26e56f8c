// MikroTik RouterOS: a tree of menus addressed by paths. The menus can be
// entered and left; their actions are added with the RouterOS dialect.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/dialects.hpp"
#include "cli/util.hpp"
#include "base/utf16.hpp"

namespace velicora::cli {

namespace {

// Lives in Term::st: rosInit puts it there, and the prompt and rosExec read it back with
// state<RosSt>(). It holds one element per menu word, and an empty path is the root.
struct RosSt {
  std::vector<std::string> path;
};

// Entries are spelled as joined() builds them, words separated by one space. Each parent needs its
// own entry, because rosExec descends one word at a time: without "ip dhcp-server" the word after
// it could not be reached.
const char* const kMenus[] = {
    "ip pool", "ip dhcp-relay", "ip dhcp-server", "ip dhcp-server network", "ip dhcp-server lease", "ip",
    "ip address", "ip route", "ip arp", "interface", "interface vlan", "interface gre", "interface ipip", "system",
    "system identity", "tool", "routing", "routing ospf", "routing ospf network", "routing ospf neighbor",
    "routing ospf instance", "routing rip", "routing rip network", "routing rip route",
};

std::string joined(const std::vector<std::string>& p) {
  std::string s;
  for (auto& w : p) s += (s.empty() ? "" : " ") + w;
  return s;
}

bool isMenu(const std::vector<std::string>& p) {
  auto s = joined(p);
  return std::any_of(std::begin(kMenus), std::end(kMenus), [&](const char* m) { return s == m; });
}

void rosInit(Term& t) { t.st = RosSt{}; }

std::string rosBanner(const engine::Device&) { return "  MikroTik RouterOS-style CLI (simulato)\n"; }

std::string rosPrompt(const Term& t) {
  auto& p = t.state<RosSt>().path;
  return "[admin@" + t.dev->cfg.hostname + "] " + (p.empty() ? "" : "/" + joined(p)) + "> ";
}

void rosExec(Term& t, const std::string& line) {
  auto l = trim(line);
  if (l.empty()) return;
  if (l == "?" || helpAsked(l)) return printHelp(t, "mikrotik");
  auto& st = t.state<RosSt>();
  if (l == "..") {
    if (!st.path.empty()) st.path.pop_back();
    return;
  }
  // The walk uses a copy, so a line that fails halfway, such as "ip address foo", leaves the user
  // in the old menu.
  std::vector<std::string> path = st.path;
  std::string_view rest = l;
  // A leading slash restarts from the root. A lone "/" leaves no words, so the walk ends at once
  // and the root becomes the current menu.
  if (rest[0] == '/') {
    path.clear();
    rest.remove_prefix(1);
  }
  auto w = toks(rest);
  size_t i = 0;
  while (i < w.size()) {
    auto next = path;
    next.push_back(w[i]);
    if (!isMenu(next)) break;
    path = std::move(next);
    ++i;
  }
  if (i == w.size()) {
    st.path = path;
    return;
  }
  auto action = base::jsLower(w[i]);
  if (path.empty() && action == "quit") return;
  t.print("bad command name " + action + " (line 1 column 1)");
}

}  // namespace

const Dialect ROS{"ROS", rosInit, rosBanner, rosPrompt, rosExec, nullptr, false};

}  // namespace velicora::cli
