#include "api/api.hpp"

#include <cmath>
#include <fmt/format.h>

#include "base/jsonfield.hpp"
#include "api/analyzer_ops.hpp"
#include "api/editor_ops.hpp"
#include "api/effects.hpp"
#include "api/filt_ops.hpp"
#include "api/goal_ops.hpp"
#include "api/inspector_ops.hpp"
#include "api/l3_ops.hpp"
#include "api/l2_ops.hpp"
#include "api/project_ops.hpp"
#include "api/svc_ops.hpp"
#include "api/radio_ops.hpp"
#include "api/term_ops.hpp"
#include "api/undo_ops.hpp"
#include "api/web_ops.hpp"
#include "api/world_ops.hpp"
#include "base/jsontext.hpp"
#include "engine/world.hpp"
#include "project/undo.hpp"

namespace velicora::api {

const std::vector<Op>& ops() {
  static const std::vector<Op> kOps = {
      {"reset", opReset},
      {"catalogue", opCatalogue},
      {"addDevice", opAddDevice},
      {"removeDevice", opRemoveDevice},
      {"connect", opConnect},
      {"removeLink", opRemoveLink},
      {"rename", opRename},
      {"power", opPower},
      {"device", opDevice},
      {"devices", opDevices},
      {"links", opLinks},
      {"advance", opAdvance},
      {"stepTarget", opStepTarget},
      {"events", opEvents},
      {"captures", opCaptures},
      {"flights", opFlights},
      {"spec", opSpec},
      {"hw", opHw},
      {"placeForm", opPlaceForm},
      {"addPort", opAddPort},
      {"removePort", opRemovePort},
      {"options", opOptions},
      {"ping", opPing},
      {"traceroute", opTraceroute},
      {"httpGet", opHttpGet},
      {"job", opJob},
      {"cancel", opCancel},
      {"dhcpRenew", opDhcpRenew},
      {"send", opSend},
      {"setLoss", opSetLoss},
      {"media", opMedia},
      {"psecReset", opPsecReset},
      {"cfg", opCfg},
      {"serialize", opSerialize},
      {"load", opLoad},
      {"fileText", opFileText},
      {"read", opRead},
      {"check", opCheck},
      {"open", opOpen},
      {"canon", opCanon},
      {"sum", opSum},
      {"verCmp", opVerCmp},
      {"editorInfo", opEditorInfo},
      {"example", opExample},
      {"hasWork", opHasWork},
      {"notes", opNotes},
      {"noteAdd", opNoteAdd},
      {"noteSet", opNoteSet},
      {"noteRemove", opNoteRemove},
      {"noteDup", opNoteDup},
      {"noteRotate", opNoteRotate},
      {"groupItems", opGroupItems},
      {"groupSel", opGroupSel},
      {"groupMake", opGroupMake},
      {"groupDelete", opGroupDelete},
      {"dragSet", opDragSet},
      {"placeItems", opPlaceItems},
      {"align", opAlign},
      {"duplicate", opDuplicate},
      {"removeItems", opRemoveItems},
      {"tidy", opTidy},
      {"tidyUndo", opTidyUndo},
      {"portMenu", opPortMenu},
      {"cableFirst", opCableFirst},
      {"cable", opCable},
      {"linkInfo", opLinkInfo},
      {"linkCross", opLinkCross},
      {"tableInfo", opTableInfo},
      {"ifaces", opIfaces},
      {"pdu", opPdu},
      {"term", opTerm},
      {"termState", opTermState},
      {"termKey", opTermKey},
      {"termRestore", opTermRestore},
      {"cheat", opCheat},
      {"script", opScript},
      {"realTime", opRealTime},
      {"inspect", opInspect},
      {"hostForm", opHostForm},
      {"ifForm", opIfForm},
      {"swPortForm", opSwPortForm},
      {"vlanForm", opVlanForm},
      {"stpForm", opStpForm},
      {"psecForm", opPsecForm},
      {"routeForm", opRouteForm},
      {"dhcpdForm", opDhcpdForm},
      {"unBegin", opUnBegin},
      {"unInput", opUnInput},
      {"unTouch", opUnTouch},
      {"unState", opUnState},
      {"unReset", opUnReset},
      {"unUndo", opUnUndo},
      {"unRedo", opUnRedo},
      {"clipCopy", opClipCopy},
      {"clipHas", opClipHas},
      {"clipPaste", opClipPaste},
      {"rfName", opRfName},
      {"autoText", opAutoText},
      {"filt", opFilt},
      {"fwForm", opFwForm},
      {"aclForm", opAclForm},
      {"natForm", opNatForm},
      {"l3Form", opL3Form},
      {"httpdForm", opHttpdForm},
      {"dnsdForm", opDnsdForm},
      {"maildForm", opMaildForm},
      {"mailcForm", opMailcForm},
      {"dnsLookup", opDnsLookup},
      {"mailSend", opMailSend},
      {"mailFetch", opMailFetch},
      {"radioScan", opRadioScan},
      {"radioInfo", opRadioInfo},
      {"wifiForm", opWifiForm},
      {"cellForm", opCellForm},
      {"staWifiForm", opStaWifiForm},
      {"staCellForm", opStaCellForm},
      {"airplane", opAirplane},
      {"radioBadge", opRadioBadge},
      {"raddForm", opRaddForm},
      {"coverage", opCoverage},
      {"diagnose", opDiagnose},
      {"lamps", opLamps},
      {"goalKinds", opGoalKinds},
      {"goals", opGoals},
      {"goalText", opGoalText},
      {"goalAdd", opGoalAdd},
      {"goalSet", opGoalSet},
      {"goalRemove", opGoalRemove},
      {"goalPicks", opGoalPicks},
      {"goalsEval", opGoalsEval},
      {"grade", opGrade},
      {"anaRows", opAnaRows},
      {"anaFind", opAnaFind},
      {"dissect", opDissect},
      {"filter", opFilter},
      {"stats", opStats},
      {"flows", opFlows},
      {"follow", opFollow},
      {"pcap", opPcap},
      {"anaPoints", opAnaPoints},
      {"anaFields", opAnaFields},
      {"capClear", opCapClear},
  };
  return kOps;
}

namespace {

// Runs an edit; when it changed the world, the change is the user's.
Json edited(Handler fn, const Json& req) {
  auto& hooks = engine::W.hooks;
  auto it = hooks.find("change");
  std::function<void(const engine::HookArg&)> was = it == hooks.end() ? nullptr : it->second;
  bool changed = false;
  hooks["change"] = [&](const engine::HookArg& a) {
    changed = true;
    if (was) was(a);
  };
  struct Back {
    std::function<void(const engine::HookArg&)>& was;
    bool& changed;
    ~Back() {
      auto& h = engine::W.hooks;
      if (was) h["change"] = was;
      else h.erase("change");
      if (changed) project::unEdited();
    }
  } back{was, changed};
  return fn(req);
}

}  // namespace

Json call(const Json& req) {
  try {
    if (!req.is_object()) throw Refusal("la richiesta deve essere un oggetto JSON");
    auto it = req.find("op");
    if (it == req.end() || !it->is_string()) throw Refusal("manca il campo «op» con il nome dell'operazione");
    auto name = it->get<std::string>();
    for (auto& op : ops()) {
      if (name != op.name) continue;
      Json out = fxOf(name) == Fx::edit ? edited(op.fn, req) : op.fn(req);
      Json ans = Json::object();
      ans["ok"] = true;
      if (out.is_object())
        for (auto& [k, v] : out.items()) ans[k] = v;
      return ans;
    }
    throw Refusal("operazione sconosciuta: " + name);
  } catch (const Refusal& e) {
    return Json{{"ok", false}, {"error", e.what()}};
  } catch (const std::exception& e) {
    return Json{{"ok", false}, {"error", std::string("errore interno: ") + e.what()}};
  }
}

std::string callLine(std::string_view line) {
  auto parsed = base::readJson(line);
  Json ans;
  if (!parsed.ok()) ans = Json{{"ok", false}, {"error", "la richiesta non è JSON valido: " + parsed.error}};
  else ans = call(parsed.value);
  return base::writeCompact(ans);
}

// ---- arguments ----

namespace {
const Json* field(const Json& req, const char* key) { return base::member(req, key); }
[[noreturn]] void missing(const char* key) { throw Refusal(fmt::format("manca il campo «{}»", key)); }
}  // namespace

std::optional<int> optInt(const Json& req, const char* key) {
  auto* v = field(req, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) throw Refusal(fmt::format("il campo «{}» deve essere un numero intero", key));
  double d = v->get<double>();
  if (!std::isfinite(d) || d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
    throw Refusal(fmt::format("il campo «{}» deve essere un numero intero", key));
  return int(d);
}
int argInt(const Json& req, const char* key) {
  auto v = optInt(req, key);
  if (!v) missing(key);
  return *v;
}

std::optional<double> optNum(const Json& req, const char* key) {
  auto* v = field(req, key);
  if (!v) return std::nullopt;
  if (!v->is_number() || !std::isfinite(v->get<double>()))
    throw Refusal(fmt::format("il campo «{}» deve essere un numero", key));
  return v->get<double>();
}
double argNum(const Json& req, const char* key) {
  auto v = optNum(req, key);
  if (!v) missing(key);
  return *v;
}

std::optional<std::string> optStr(const Json& req, const char* key) {
  auto* v = field(req, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw Refusal(fmt::format("il campo «{}» deve essere un testo", key));
  return v->get<std::string>();
}
std::string argStr(const Json& req, const char* key) {
  auto v = optStr(req, key);
  if (!v) missing(key);
  return *v;
}

std::optional<bool> optBool(const Json& req, const char* key) {
  auto* v = field(req, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) throw Refusal(fmt::format("il campo «{}» deve essere true o false", key));
  return v->get<bool>();
}
bool argBool(const Json& req, const char* key) {
  auto v = optBool(req, key);
  if (!v) missing(key);
  return *v;
}

}  // namespace velicora::api
