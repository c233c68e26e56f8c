/*
 * Turns JSON requests into calls on the project-file layer and wraps what comes back as JSON. Each
 * operation takes its fields out of the request first, and a missing or wrong one ends in a
 * `Refusal` before the project code is called. A file that cannot be read is an ordinary answer
 * for `opRead` and `opCheck`, while `opLoad` and `opOpen` refuse it. Nothing is kept here between
 * calls.
 */
#include "api/project_ops.hpp"

#include "project/file.hpp"
#include "base/jsontext.hpp"
#include "project/serial.hpp"

namespace velicora::api {

namespace {

// On failure `err` is the sole key. `head` and `legacy` are added just when they apply, so a
// caller tests whether the key is there.
Json readResultJson(const project::ReadResult& r) {
  if (!r.ok()) return Json{{"err", r.err}};
  Json j{{"kind", r.kind}, {"body", r.body}, {"altered", r.altered}, {"newer", r.newer}};
  if (!r.head.is_null()) j["head"] = r.head;
  if (r.legacy) j["legacy"] = true;
  return j;
}

std::string kindArg(const Json& req) {
  auto kind = optStr(req, "kind").value_or("progetto");
  if (kind != "progetto" && kind != "cablaggio") throw Refusal("il campo «kind» vale \"progetto\" o \"cablaggio\"");
  return kind;
}

// The result points into `req`, so it must not outlive the request. A `value` of null is accepted;
// a missing key is refused.
const Json& valueArg(const Json& req) {
  auto it = req.find("value");
  if (it == req.end()) throw Refusal("manca il campo «value»");
  return *it;
}

}  // namespace

Json opSerialize(const Json&) { return Json{{"record", project::serialize()}}; }

Json opLoad(const Json& req) {
  auto it = req.find("record");
  if (it == req.end()) throw Refusal("manca il campo «record»");
  if (auto err = project::load(*it)) throw Refusal(*err);
  return {};
}

Json opFileText(const Json& req) {
  auto kind = kindArg(req);
  auto salvato = argStr(req, "salvato");
  return Json{{"text", project::fileText(kind, salvato)}};
}

Json opRead(const Json& req) {
  return readResultJson(project::rfRead(argStr(req, "text"), optStr(req, "name").value_or("")));
}

// What `velicora check` says of one file: a description and whether it is
// fine (opens, and is known to be unaltered). The world is not touched.
Json opCheck(const Json& req) {
  auto r = project::rfRead(argStr(req, "text"), optStr(req, "name").value_or(""));
  if (!r.ok()) return Json{{"text", r.err}, {"fine", false}};
  std::string text = r.kind;
  // A project that reads well can still fail to load, so its body gets this second test.
  if (r.kind == "progetto")
    if (auto why = project::loadWhy(r.body)) return Json{{"text", text + ", non si può aprire: " + *why}, {"fine", false}};
  // A legacy file has no fingerprint to compare, so `altered` is not consulted and `fine` ends up
  // false even though the file opens. Being `newer` adds words but leaves `fine` alone.
  if (r.legacy) text += ", file di una versione precedente senza impronta di integrità: non si può dire se è integro";
  else text += r.altered ? ", modificato fuori da Velicora" : ", integro";
  if (r.newer) text += ", salvato con una versione più recente (" + project::headVersion(r) + ")";
  return Json{{"text", text}, {"fine", !r.altered && !r.legacy}};
}

Json opOpen(const Json& req) {
  auto text = argStr(req, "text");
  auto name = optStr(req, "name").value_or("");
  bool accept = optBool(req, "accept").value_or(false);
  auto now = optStr(req, "now").value_or("");
  int tz = optInt(req, "tz").value_or(0);
  auto r = project::rfOpen(text, name, accept, now, tz);
  if (!r.err.empty()) throw Refusal(r.err);
  // A pending confirmation is a normal answer, not a refusal: it carries the dialog's texts and no
  // `opened` key.
  if (r.confirm)
    return Json{{"confirm", true},
                {"dialog",
                 {{"title", r.dialog.title},
                  {"text", r.dialog.text},
                  {"note", r.dialog.note},
                  {"cancel", r.dialog.cancel},
                  {"confirm", r.dialog.confirm}}}};
  Json j{{"opened", true}, {"kind", r.kind}, {"notice", r.notice.text}, {"error", r.notice.error}};
  j["fileName"] = r.fileName ? Json(*r.fileName) : Json();
  return j;
}

Json opCanon(const Json& req) { return Json{{"text", base::canon(valueArg(req))}}; }

Json opSum(const Json& req) { return Json{{"sum", project::rfSum(valueArg(req))}}; }

Json opVerCmp(const Json& req) {
  return Json{{"cmp", project::verCmp(optStr(req, "a").value_or(""), optStr(req, "b").value_or(""))}};
}

}  // namespace velicora::api
