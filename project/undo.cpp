/*
 * Keeps undo and redo as whole-project texts in the global UN. unBegin sees to it that `base`
 * holds the state before a gesture; unTouch and unEdited then only set flags, and the next gesture
 * or unSync compares the new text with `base` and pushes the old one if it differs. unUndo and
 * unRedo hand the two stacks to unMove in opposite order.
 */
#include "project/undo.hpp"

#include "base/jsontext.hpp"
#include "project/serial.hpp"

namespace velicora::project {

Undo UN;

std::string unSnap() { return base::writeCompact(serialize()); }

namespace {

void push(std::vector<std::string>& to, std::string s) { to.push_back(std::move(s)); }

// The gesture that just ended changed the network: its starting state
// becomes an undo step, unless nothing really differs.
void takeBase(bool pushChanged) {
  auto now = unSnap();
  if (pushChanged && UN.base && *UN.base != now) {
    push(UN.stack, std::move(*UN.base));
    // A new step starts another course of changes, to which the redo states no longer belong.
    UN.redo.clear();
    unTrim();
  }
  UN.base = std::move(now);
  UN.changed = false;
  UN.stale = false;
}

}  // namespace

void unBegin(double now, bool own, bool repeat) {
  UN.tUser = now;
  if (UN.busy || repeat) return;
  UN.own = own;
  if (UN.changed) takeBase(true);
  else if (UN.stale || !UN.base) takeBase(false);
}

void unInput(double now) { UN.tUser = now; }

void unTouch(double now) {
  if (UN.busy) return;
  // With the last input at 1000, a change at 1699 is the user's and one at 1700 is not. Changes in
  // an `own` gesture never become steps.
  if (!UN.own && now - UN.tUser < kUnUser) UN.changed = true;
  else UN.stale = true;
}

void unEdited() {
  if (UN.busy) return;
  if (!UN.own) UN.changed = true;
  else UN.stale = true;
}

void unSync() {
  if (UN.changed || UN.stale || !UN.base) takeBase(UN.changed);
}

void unTrim() {
  // `drop` first covers the surplus in number: 62 snapshots give 2. Then the oldest go while the
  // total is too long, but the last three stay whatever their length.
  size_t drop = UN.stack.size() > kUnMax ? UN.stack.size() - kUnMax : 0;
  size_t total = 0;
  for (size_t i = drop; i < UN.stack.size(); ++i) total += UN.stack[i].size();
  while (total > kUnChars && UN.stack.size() - drop > kUnKeep) total -= UN.stack[drop++].size();
  UN.stack.erase(UN.stack.begin(), UN.stack.begin() + long(drop));
}

void unReset() {
  UN.stack.clear();
  UN.redo.clear();
  UN.base.reset();
  UN.changed = false;
  UN.stale = true;
  UN.own = true;
}

std::optional<std::string> unRestore(const std::string& snap, const UnKeep& keep) {
  // While this is set, unTouch and unEdited ignore what the load itself reports.
  UN.busy = true;
  std::function<void()> giveBack;
  if (keep) giveBack = keep();
  auto rec = base::readJson(snap);
  std::optional<std::string> err;
  if (!rec.ok()) err = "Il testo non è un JSON valido.";
  else err = load(rec.value);
  if (err) {
    UN.busy = false;
    return "Non riesco a tornare indietro: " + *err;
  }
  if (giveBack) giveBack();
  UN.busy = false;
  UN.changed = false;
  UN.stale = true;
  return std::nullopt;
}

namespace {

// Undo and redo are one move between two stacks.
UnDone unMove(std::vector<std::string>& from, std::vector<std::string>& to, const UnKeep& keep, const char* none,
              const char* done, const char* last) {
  UnDone out;
  if (UN.busy) return out;
  // A change not yet pushed becomes a step first, so it is the one undone.
  unSync();
  if (from.empty()) {
    out.msg = none;
    return out;
  }
  std::string snap = std::move(from.back());
  from.pop_back();
  std::string cur = UN.base ? *UN.base : unSnap();
  // Pushed before the restore and popped if that fails, when `snap` also returns to its stack.
  to.push_back(cur);
  if (auto err = unRestore(snap, keep)) {
    to.pop_back();
    from.push_back(std::move(snap));
    out.msg = *err;
    return out;
  }
  UN.base = std::move(snap);
  UN.own = true;
  out.ok = true;
  out.msg = from.empty() && last ? last : done;
  return out;
}

}  // namespace

UnDone unUndo(const UnKeep& keep) {
  return unMove(UN.stack, UN.redo, keep, "Non c'è niente da annullare.", "Ultima operazione annullata.",
                "Ultima operazione annullata: non ce ne sono altre da annullare.");
}

UnDone unRedo(const UnKeep& keep) {
  return unMove(UN.redo, UN.stack, keep, "Non c'è niente da ripetere.", "Operazione ripetuta.", nullptr);
}

}  // namespace velicora::project
