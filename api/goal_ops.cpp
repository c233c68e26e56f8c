/*
 * Turns the simulated network in W into status lamps and goal verdicts, and edits the goal list
 * kept there. A goal arrives as JSON, passes through goalWhy, which yields the form that is
 * stored, and is judged later by judgeAll, the step that evaluation and grading share. Evaluation
 * by default runs its probes in a copy of the world, while grading loads the student's file into W
 * itself, so it needs a world that may be lost. A bad request is thrown as a Refusal, whereas a
 * student's file that cannot be read is an ordinary answer with an error text.
 */
#include "api/goal_ops.hpp"

#include <fmt/format.h>
#include <set>

#include "api/world_ops.hpp"
#include "engine/clock.hpp"
#include "engine/diagnose.hpp"
#include "engine/goals.hpp"
#include "engine/ipv4.hpp"
#include "engine/physical.hpp"
#include "project/file.hpp"
#include "project/serial.hpp"

namespace velicora::api {

using namespace velicora::engine;

namespace {

// Two minutes of simulated time settle any lab; more would only slow a class.
constexpr double kSettleMax = 120000;

// The owners table is passed in so that lampsJson builds it once for the whole list instead of
// once per device.
Json lampJson(const Device& d, const AddrOwners& owners) {
  auto l = lampOf(d, owners);
  return Json{{"id", d.id}, {"lamp", l.state}, {"tip", l.tip}, {"diag", l.diag}};
}

const char* argName(GoalArg a) {
  switch (a) {
    case GoalArg::dev: return "dev";
    case GoalArg::ifn: return "ifn";
    case GoalArg::port: return "port";
    case GoalArg::net: return "net";
    case GoalArg::target: return "target";
    case GoalArg::peer: return "peer";
    case GoalArg::vlan: return "vlan";
    case GoalArg::via: return "via";
    case GoalArg::flag: return "flag";
    case GoalArg::text: return "text";
    case GoalArg::ip: return "ip";
    case GoalArg::tcpPort: return "tcpPort";
    case GoalArg::url: return "url";
    case GoalArg::proto: return "proto";
  }
  return "text";
}

size_t atArg(const Json& req) {
  int at = argInt(req, "at");
  if (at < 0 || size_t(at) >= W.goals.size())
    throw Refusal(fmt::format("non c'è un obiettivo numero {}", at + 1));
  return size_t(at);
}

// Returns the form goalWhy wrote into out rather than the request's own object, so W.goals holds
// what goalWhy produced.
Json goalArg(const Json& req) {
  auto it = req.find("goal");
  if (it == req.end()) throw Refusal("manca il campo «goal»");
  Json out;
  if (auto why = goalWhy(*it, out)) throw Refusal(*why);
  return out;
}

std::string progress(int met, int total) {
  return fmt::format("{} {} su {}", met, met == 1 ? "obiettivo" : "obiettivi", total);
}

// Judges every goal. Goals that read the world are judged on it as it
// stands; probes run in a copy of it, loaded and settled, unless the world
// itself is throw-away (`inPlace`, as when grading), where pure reads come
// first so that the probes' traffic cannot change them.
Json judgeAll(const Json& goals, bool inPlace, double settle) {
  // One slot per goal, in list order, so that probes judged later still land at their own index
  // and the answer keeps the order of the list.
  std::vector<GoalResult> res(goals.size());
  std::vector<size_t> probes;
  for (size_t i = 0; i < goals.size(); ++i) {
    if (goalProbes(goals[i])) probes.push_back(i);
    else res[i] = goalJudge(goals[i]);
  }
  if (!probes.empty()) {
    auto run = [&] {
      for (size_t i : probes) res[i] = goalJudge(goals[i]);
    };
    if (inPlace) {
      run();
    } else {
      Json record = project::serialize();
      aside([&] {
        if (auto err = project::load(record)) {
          // A copy that does not load costs only the probes, which get this reason; the goals
          // already read from the world keep their verdicts.
          for (size_t i : probes) res[i].why = "la copia della rete per la prova non si apre: " + *err;
          return;
        }
        // Only the copy is settled here, counting from the time it holds after loading. The
        // in-place path expects its caller to have advanced the world already, as opGrade does.
        advanceTo(W.t + settle);
        run();
      });
    }
  }
  Json out = Json::array();
  int met = 0;
  for (size_t i = 0; i < goals.size(); ++i) {
    const Json& g = goals[i];
    met += res[i].met;
    out.push_back(Json{{"at", i},
                       {"kind", g.is_object() && g.contains("kind") ? g["kind"] : Json("")},
                       {"text", goalText(g)},
                       {"met", res[i].met},
                       {"why", res[i].why}});
  }
  return Json{{"results", out}, {"met", met}, {"total", goals.size()}, {"progress", progress(met, int(goals.size()))}};
}

void changed() { hook("change"); }

}  // namespace

Json lampsJson() {
  auto owners = addrOwners();
  Json out = Json::array();
  for (auto& d : W.devs) out.push_back(lampJson(*d, owners));
  return out;
}

Json opDiagnose(const Json& req) {
  Device& d = deviceArg(req);
  auto j = lampJson(d, addrOwners());
  j.erase("id");
  return j;
}

Json opLamps(const Json&) { return Json{{"lamps", lampsJson()}}; }

Json opGoalKinds(const Json&) {
  Json kinds = Json::array();
  for (auto& k : goalKinds()) {
    Json params = Json::array();
    for (auto& p : k.params)
      params.push_back(Json{{"key", p.key}, {"label", p.label}, {"arg", argName(p.arg)}, {"optional", p.optional}});
    kinds.push_back(Json{{"key", k.key}, {"label", k.label}, {"params", params}});
  }
  return Json{{"kinds", kinds}};
}

Json opGoals(const Json&) {
  Json out = Json::array();
  for (size_t i = 0; i < W.goals.size(); ++i)
    out.push_back(Json{{"at", i}, {"text", goalText(W.goals[i])}, {"goal", W.goals[i]}});
  return Json{{"goals", out}};
}

Json opGoalText(const Json& req) {
  auto it = req.find("goal");
  if (it == req.end()) throw Refusal("manca il campo «goal»");
  return Json{{"text", goalText(*it)}};
}

Json opGoalAdd(const Json& req) {
  W.goals.push_back(goalArg(req));
  changed();
  return Json{{"at", W.goals.size() - 1}};
}

Json opGoalSet(const Json& req) {
  size_t at = atArg(req);
  // If goalArg throws, the assignment does not happen, so a refused goal leaves the old one in
  // place.
  W.goals[at] = goalArg(req);
  changed();
  return {};
}

Json opGoalRemove(const Json& req) {
  size_t at = atArg(req);
  // The goals after this one move down by one, so positions obtained earlier from opGoals no
  // longer match after a removal.
  W.goals.erase(W.goals.begin() + std::ptrdiff_t(at));
  changed();
  return {};
}

// What the teacher's pickers offer: devices with their interfaces and
// ports, the table's addresses and the networks they belong to.
Json opGoalPicks(const Json&) {
  Json devs = Json::array();
  std::set<std::pair<uint32_t, int>> nets;
  std::set<uint32_t> addrs;
  for (auto& d : W.devs) {
    Json ifs = Json::array();
    for (auto& [name, ic] : d->cfg.ifs) {
      ifs.push_back(name);
      if (ic.ip) nets.insert({netOf(*ic.ip, ic.plen()), ic.plen()}), addrs.insert(*ic.ip);
    }
    devs.push_back(Json{{"name", d->cfg.hostname}, {"kind", d->kind}, {"ifs", ifs}, {"ports", d->ports}});
  }
  Json n = Json::array();
  for (auto& [net, len] : nets) n.push_back(I(net) + "/" + std::to_string(len));
  Json a = Json::array();
  for (uint32_t ip : addrs) a.push_back(I(ip));
  return Json{{"devs", devs}, {"nets", n}, {"addrs", a}};
}

Json opGoalsEval(const Json& req) {
  double settle = optNum(req, "settle").value_or(kGoalSettle);
  if (settle < 0 || settle > kSettleMax) throw Refusal("il campo «settle» va da 0 a 120000 ms");
  auto it = req.find("goals");
  if (it != req.end() && !it->is_array()) throw Refusal("il campo «goals» deve essere una lista");
  const Json& goals = it != req.end() ? *it : W.goals;
  return judgeAll(goals, optBool(req, "inPlace").value_or(false), settle);
}

// One student's file: read, opened headless in place of the current world,
// run for the settling time, judged against the teacher's goals.
Json opGrade(const Json& req) {
  auto text = argStr(req, "text");
  auto name = optStr(req, "name").value_or("");
  double settle = optNum(req, "settle").value_or(kGoalSettle);
  if (settle < 0 || settle > kSettleMax) throw Refusal("il campo «settle» va da 0 a 120000 ms");
  auto it = req.find("goals");
  if (it == req.end() || !it->is_array()) throw Refusal("manca il campo «goals» con la lista degli obiettivi");
  auto r = project::rfRead(text, name);
  if (!r.ok()) return Json{{"file", "illeggibile"}, {"error", r.err}};
  if (r.kind != "progetto") return Json{{"file", "illeggibile"}, {"error", (name.empty() ? std::string("Il testo") : "«" + name + "»") + " è un file di cablaggio, non un progetto"}};
  // From here on W holds the student's network. The request's own fields were checked above, so a
  // bad request is refused before the current world is replaced.
  if (auto err = project::load(r.body)) return Json{{"file", "illeggibile"}, {"error", *err}};
  advanceTo(W.t + settle);
  // The world was loaded and settled just now, so it is judged in place; settle is passed along
  // but only the copying path of judgeAll uses it.
  Json out = judgeAll(*it, true, settle);
  out["file"] = r.legacy ? "senza impronta" : r.altered ? "modificato" : "integro";
  return out;
}

}  // namespace velicora::api
