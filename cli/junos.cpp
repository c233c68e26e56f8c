// Juniper Junos: operational and configuration mode with a candidate
// configuration. Its commands are added with the Junos dialect; until then
// every line gets the Junos refusal.
#include <optional>
#include <string>

#include "cli/dialects.hpp"
#include "cli/util.hpp"

namespace velicora::cli {

namespace {

struct JunSt {
  std::string mode = "op";  // "op", "conf"
  std::optional<engine::DeviceConfig> cand;
};

void junInit(Term& t) { t.st = JunSt{}; }

std::string junBanner(const engine::Device&) { return "--- JUNOS-style CLI (simulato) ---\n"; }

std::string junPrompt(const Term& t) {
  return "admin@" + t.dev->cfg.hostname + (t.state<JunSt>().mode == "conf" ? "# " : "> ");
}

void junExec(Term& t, const std::string& line) {
  auto l = trim(line);
  if (l.empty()) return;
  if (helpAsked(l)) return printHelp(t, "juniper");
  t.print("                ^");
  t.print("unknown command.");
  if (t.state<JunSt>().mode == "conf") {
    t.print();
    t.print("[edit]");
  }
}

}  // namespace

const Dialect JUN{"JUN", junInit, junBanner, junPrompt, junExec, nullptr, false};

}  // namespace velicora::cli
