/*
 * Runs the terminals on behalf of the page: typed lines, keys, the saved screen, the reference
 * card and scripts. Operations that write to a terminal go through tapped, which collects the
 * output of that one action and adds the prompt and state left behind. Typing, keys and scripts
 * need a powered device, while reading the state, restoring and the card do not.
 */
#include "api/term_ops.hpp"

#include "api/world_ops.hpp"
#include "cli/help.hpp"
#include "cli/term.hpp"
#include "engine/world.hpp"

namespace velicora::api {

using namespace velicora::engine;
using cli::Term;

namespace {

const char* const kOffToast = "Il dispositivo è spento: accendilo dalla scheda Pannello.";

Device& cliDevice(const Json& req) {
  Device& d = deviceArg(req);
  if (!cli::hasCli(d)) throw Refusal(d.cfg.hostname + " non ha un terminale");
  return d;
}

// Lines typed into a terminal only reach it while the device is on.
Term& liveTerm(const Json& req) {
  Device& d = cliDevice(req);
  if (!powered(d)) throw Refusal(kOffToast);
  return cli::termOf(d);
}

// A busy terminal has no prompt to show, so the page receives an empty one until the command ends.
std::string promptOf(const Term& t) { return t.isBusy() ? std::string() : t.prompt(); }
// A pending question whose answer is not echoed (a password): the screen
// hides what is typed too.
bool secretOf(const Term& t) { return t.ask && !t.ask->echo; }

// Runs fn and reports what it wrote.
template <class Fn>
Json tapped(Term& t, Fn fn) {
  std::string out;
  // The counter is compared before and after the action: if it goes from 4 to 5, the screen was
  // cleared and the reply carries "cleared".
  int clears = t.clears;
  // Holds the terminal alive while fn runs. If a command made the device drop its terminal, the
  // lines after fn would otherwise use a destroyed object.
  auto keep = t.shared_from_this();
  t.tap = &out;
  fn();
  t.tap = nullptr;
  Json j{{"out", out}, {"prompt", promptOf(t)}, {"busy", t.isBusy()}, {"secret", secretOf(t)}};
  if (t.clears != clears) j["cleared"] = true;
  return j;
}

// A missing field, something other than an array, or one element that is not a string refuses the
// whole request; an empty array is accepted.
std::vector<std::string> lineList(const Json& req, const char* key) {
  auto it = req.find(key);
  if (it == req.end() || !it->is_array()) throw Refusal(std::string("il campo «") + key + "» deve essere un elenco di testi");
  std::vector<std::string> out;
  for (auto& e : *it) {
    if (!e.is_string()) throw Refusal(std::string("il campo «") + key + "» deve essere un elenco di testi");
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace

Json opTerm(const Json& req) {
  auto line = argStr(req, "line");
  Term& t = liveTerm(req);
  return tapped(t, [&] { t.run(line); });
}

Json opTermState(const Json& req) {
  // Uses deviceArg rather than cliDevice, so a device without a terminal gets an answer saying so
  // instead of a refusal.
  Device& d = deviceArg(req);
  if (!cli::hasCli(d)) return Json{{"cli", false}};
  if (!powered(d)) {
    // A device out of order and one merely switched off both count as not powered; the fault flag
    // chooses which advice is shown.
    bool fault = d.cfg.fault.value_or(false);
    Json off = fault ? Json::array({"Il dispositivo è bloccato e non risponde.", "Riavvialo dalla scheda Pannello."})
                     : Json::array({"Il dispositivo è spento.", "Accendilo dalla scheda Pannello per usare il terminale."});
    return Json{{"cli", true}, {"off", off}, {"prompt", ""}, {"busy", false}};
  }
  // Only opening the Terminale tab makes the terminal: a look from elsewhere
  // must not, or the banner would greet with the name of that moment.
  if (!d.term && !optBool(req, "open").value_or(false))
    return Json{{"cli", true}, {"term", false}, {"buf", ""},          {"prompt", ""},
                {"busy", false}, {"hist", Json::array()}, {"secret", false}};
  Term& t = cli::termOf(d);
  return Json{{"cli", true},         {"term", true},   {"buf", t.buf},         {"prompt", promptOf(t)},
              {"busy", t.isBusy()}, {"hist", t.hist}, {"secret", secretOf(t)}};
}

Json opTermKey(const Json& req) {
  auto key = argStr(req, "key");
  if (key != "ctrl-c" && key != "ctrl-l") throw Refusal("il campo «key» vale \"ctrl-c\" o \"ctrl-l\"");
  Term& t = liveTerm(req);
  return tapped(t, [&] {
    if (key == "ctrl-c") t.interrupt();
    else t.clear();
  });
}

// Power is not checked, so the text and history of a switched-off device can be restored as well.
Json opTermRestore(const Json& req) {
  auto buf = argStr(req, "buf");
  auto hist = lineList(req, "hist");
  auto type = optStr(req, "type");
  Device& d = cliDevice(req);
  // A device that changed type in the reload starts a terminal of its own.
  if (type && *type != d.type) return Json{{"restored", false}};
  Term& t = cli::termRestore(d, buf, std::move(hist));
  return Json{{"restored", true}, {"buf", t.buf}, {"prompt", promptOf(t)}};
}

Json opCheat(const Json& req) {
  Device& d = cliDevice(req);
  auto v = cli::cheatOf(d);
  Json snippets = Json::array();
  for (auto& s : v.snippets) snippets.push_back(Json{{"title", s.title}, {"script", s.script}});
  return Json{{"key", v.key},
              {"intro", v.intro},
              {"snippets", snippets},
              {"helpTitle", "Tutti i comandi simulati"},
              {"help", v.help}};
}

Json opScript(const Json& req) {
  auto lines = lineList(req, "lines");
  Device& d = cliDevice(req);
  if (!powered(d)) throw Refusal(kOffToast);
  Term& t = cli::termOf(d);
  size_t waiting = 0;
  // runScript returns how many lines are still waiting. They go out as "pending", and opRealTime
  // is the call that moves scripts on.
  Json j = tapped(t, [&] { waiting = cli::runScript(d, lines); });
  j["pending"] = waiting;
  return j;
}

Json opRealTime(const Json& req) {
  double ms = argNum(req, "ms");
  // Zero is accepted; only a negative time is refused.
  if (ms < 0) throw Refusal("il campo «ms» non può essere negativo");
  return Json{{"scripts", cli::scriptTick(ms)}};
}

}  // namespace velicora::api
