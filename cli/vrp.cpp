// Huawei VRP: views and prompts. Its commands are added with the VRP
// dialect; until then every line gets the VRP refusal.
#include <cstdint>
#include <string>

#include "cli/dialects.hpp"
#include "cli/util.hpp"

namespace velicora::cli {

namespace {

struct VrpSt {
  std::string mode = "user";  // user, sys, if, vlan, ospf, area, rip, pool
  std::string ifn;
  int vid = 0;
  uint32_t area = 0;
  std::string vpool;
};

void vrpInit(Term& t) { t.st = VrpSt{}; }

std::string vrpBanner(const engine::Device& d) {
  return "Info: console di " + d.cfg.hostname + " (sintassi Huawei VRP)\n";
}

std::string vrpPrompt(const Term& t) {
  auto& s = t.state<VrpSt>();
  const auto& h = t.dev->cfg.hostname;
  const auto& m = s.mode;
  if (m == "sys") return "[" + h + "]";
  if (m == "if") return "[" + h + "-" + s.ifn + "]";
  if (m == "ospf") return "[" + h + "-ospf-1]";
  if (m == "area") return "[" + h + "-ospf-1-area-" + engine::I(s.area) + "]";
  if (m == "rip") return "[" + h + "-rip-1]";
  if (m == "pool") return "[" + h + "-ip-pool-" + s.vpool + "]";
  if (m == "vlan") return "[" + h + "-vlan" + std::to_string(s.vid) + "]";
  return "<" + h + ">";
}

void vrpExec(Term& t, const std::string& line) {
  auto l = trim(line);
  if (l.empty()) return;
  if (helpAsked(l)) return printHelp(t, "huawei");
  t.print("Error: Unrecognized command found at '^' position.");
}

}  // namespace

const Dialect VRP{"VRP", vrpInit, vrpBanner, vrpPrompt, vrpExec, nullptr, false};

}  // namespace velicora::cli
