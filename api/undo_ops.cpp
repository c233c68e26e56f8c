#include "api/undo_ops.hpp"

#include <fmt/format.h>

#include "base/jsontext.hpp"
#include "cli/term.hpp"
#include "engine/world.hpp"
#include "project/file.hpp"
#include "project/save.hpp"
#include "project/serial.hpp"
#include "project/undo.hpp"
#include "workspace/clip.hpp"

namespace velicora::api {

using namespace velicora::engine;
namespace pj = velicora::project;
namespace ws = velicora::workspace;

namespace {

// The buttons: a change of the gesture under way is already something to undo.
Json state() { return Json{{"undo", !pj::UN.stack.empty() || pj::UN.changed}, {"redo", !pj::UN.redo.empty()}}; }

// Open terminals come back over the reloaded devices of the same type with
// their text and history, at the initial prompt.
std::function<void()> keepTerms() {
  struct Kept {
    int id;
    std::string type, buf;
    std::vector<std::string> hist;
  };
  std::vector<Kept> kept;
  for (auto& d : W.devs)
    if (d->term) kept.push_back({d->id, d->type, d->term->buf, d->term->hist});
  return [kept = std::move(kept)] {
    for (auto& k : kept) {
      Device* d = dev(k.id);
      if (d && d->type == k.type && cli::hasCli(*d)) cli::termRestore(*d, k.buf, k.hist);
    }
  };
}

Json moved(const pj::UnDone& r) {
  Json j = state();
  j["done"] = r.ok;
  j["message"] = r.msg;
  return j;
}

ws::Clip& clipArg(const Json& req) {
  auto view = argStr(req, "view");
  ws::Clip* c = ws::clipSlot(view);
  if (!c) throw Refusal("il campo «view» vale \"tav\", \"rk\" o \"cb\"");
  // The rack and cabling views bring their own copying with them.
  if (view != "tav") throw Refusal("questa vista non ha ancora copia e incolla");
  return *c;
}

std::vector<int> ids(const Json& req, const char* key) {
  std::vector<int> out;
  auto it = req.find(key);
  if (it == req.end() || it->is_null()) return out;
  if (!it->is_array()) throw Refusal(fmt::format("il campo «{}» deve essere una lista di id", key));
  for (auto& v : *it) {
    if (!v.is_number_integer()) throw Refusal(fmt::format("il campo «{}» deve essere una lista di id", key));
    out.push_back(v.get<int>());
  }
  return out;
}

}  // namespace

Json opUnBegin(const Json& req) {
  pj::unBegin(argNum(req, "now"), optBool(req, "own").value_or(false), optBool(req, "repeat").value_or(false));
  return state();
}

Json opUnInput(const Json& req) {
  pj::unInput(argNum(req, "now"));
  return {};
}

Json opUnTouch(const Json& req) {
  pj::unTouch(argNum(req, "now"));
  return state();
}

Json opUnState(const Json&) { return state(); }

Json opUnReset(const Json&) {
  pj::unReset();
  return state();
}

Json opUnUndo(const Json&) { return moved(pj::unUndo(keepTerms)); }

Json opUnRedo(const Json&) { return moved(pj::unRedo(keepTerms)); }

Json opClipCopy(const Json& req) {
  ws::Clip& c = clipArg(req);
  auto devs = ids(req, "devs"), notes = ids(req, "notes");
  ws::Clip next = ws::clipOf(devs, notes);
  if (next.devs.empty() && next.notes.empty())
    throw Refusal("Seleziona prima che cosa copiare: un clic, il riquadro di selezione oppure «Seleziona tutto».");
  c = std::move(next);
  return Json{{"message", ws::clipCopyText(c)}};
}

Json opClipHas(const Json& req) { return Json{{"full", clipArg(req).full}}; }

Json opClipPaste(const Json& req) {
  ws::Clip& c = clipArg(req);
  if (!c.full) throw Refusal("Non c'è niente da incollare: prima seleziona e copia (Ctrl+C).");
  auto x = optNum(req, "x"), y = optNum(req, "y");
  double dx, dy;
  if (x && y) {
    std::tie(dx, dy) = ws::clipCentre(c, *x, *y);
  } else {
    ++c.n;
    dx = dy = ws::kPasteStep * c.n;
  }
  auto p = ws::clipInsert(c, dx, dy);
  return Json{{"devs", p.devs}, {"notes", p.notes}, {"message", ws::clipPasteText(p)}};
}

// The proposed name with the file type the system's save dialog shows.
Json opRfName(const Json& req) {
  return Json{{"name", pj::rfName(optStr(req, "name").value_or(""))},
              {"ext", pj::RFILE.ext},
              {"mime", pj::RFILE.mime},
              {"tipo", pj::RFILE.tipo}};
}

// The automatic save. `prev` tells where the earlier work found at start-up
// lies ("KEY", "KEYP" or absent): while it is still under KEY, a table
// without work writes nothing, and the first table with work first moves it
// aside to KEYP.
Json opAutoText(const Json& req) {
  auto rec = pj::serialize();
  bool work = pj::hasWork(rec);
  bool atKey = optStr(req, "prev").value_or("") == "KEY";
  return Json{{"text", base::writeCompact(rec)}, {"work", work}, {"write", !atKey || work}, {"move", atKey && work}};
}

}  // namespace velicora::api
