/*
 * Carries a typed line from the user to whatever should read it and collects the output. Term::run
 * gives the line to a pending question, else to a remote session, else to the dialect, and their
 * text comes back through write, which bounds the scroll-back and signals the screen. Long
 * commands mark the terminal with wait and free it with done or interrupt. The rest of the code
 * picks the dialect for a device, creates and discards terminals, and feeds them scripted lines as
 * real time passes.
 */
#include "cli/term.hpp"

#include <algorithm>
#include <cmath>

#include "cli/dialects.hpp"
#include "cli/help.hpp"
#include "cli/util.hpp"
#include "base/utf16.hpp"

namespace velicora::cli {

using namespace velicora::engine;

namespace {

// Typed text as valid UTF-8: stray bytes become U+FFFD, so that counting and
// cutting in UTF-16 units stay exact.
std::string clean(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    if (c < 0x80) {
      out += char(c);
      ++i;
      continue;
    }
    base::appendCp(out, base::nextCp(s, i));
  }
  return out;
}

// The screen shows the device's own terminal only: throw-away terminals
// (examples) stay quiet.
void notify(Term& t) {
  if (t.dev && t.dev->term.get() == &t) hook("term", HookArg{t.dev});
}

// Byte offset where the last `keep` units of s begin, never inside a letter.
size_t tailStart(std::string_view s, size_t total, size_t keep) {
  // Needs total >= keep, as the subtraction is unsigned. A letter of two units may overshoot: with
  // 6 units to skip and 5 counted, a surrogate pair makes 7, and one unit less than `keep`
  // remains.
  size_t skip = total - keep, units = 0, i = 0;
  while (i < s.size() && units < skip) {
    char32_t cp = base::nextCp(s, i);
    units += cp > 0xffff ? 2 : 1;
  }
  return i;
}

}  // namespace

void Term::write(std::string_view text) {
  if (tap) tap->append(text);
  buf.append(text);
  units_ += base::u16len(text);
  if (units_ > kBufMax) {
    buf.erase(0, tailStart(buf, units_, kBufKeep));
    units_ = base::u16len(buf);
  }
  notify(*this);
}

void Term::print(std::string_view text) {
  std::string s(text);
  s += '\n';
  write(s);
}

void Term::clear() {
  buf.clear();
  units_ = 0;
  ++clears;
  if (tap) tap->clear();
  notify(*this);
}

std::string Term::prompt() const {
  if (ask) return ask->q;
  if (ssh) return ssh->prompt;
  return dia ? dia->prompt(*this) : std::string();
}

void Term::run(std::string_view rawLine) {
  if (busy || closed) return;
  auto self = shared_from_this();  // a command may discard this terminal
  std::string line = clean(rawLine);
  auto guarded = [&](auto&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      print(std::string("% errore interno del simulatore: ") + e.what());
    } catch (...) {
      print("% errore interno del simulatore: errore sconosciuto");
    }
  };
  if (ask) {
    // The question is taken out before its callback runs, so the callback can set a new one in
    // `ask` without it being wiped afterwards.
    Ask a = std::move(*ask);
    ask.reset();
    write(a.q + (a.echo ? line : std::string()) + "\n");
    if (a.fn) guarded([&] { a.fn(*this, line); });
    notify(*this);
    return;
  }
  if (ssh) {
    if (ssh->send) guarded([&] { ssh->send(*this, line); });
    notify(*this);
    return;
  }
  // Echoed before exec runs, because the command may change the mode and with it the prompt.
  write(prompt() + line + "\n");
  if (!isBlankLine(line)) hist.push_back(line);
  if (dia) guarded([&] { dia->exec(*this, line); });
  notify(*this);
}

void Term::wait(Cancel cancel) {
  busy = cancel ? std::move(cancel) : Cancel([] {});
  notify(*this);
}

void Term::done() {
  busy.reset();
  notify(*this);
}

void Term::interrupt() {
  if (ask) {
    ask.reset();
    print("^C");
  } else if (busy) {
    Cancel c = std::move(*busy);
    busy.reset();
    if (c) c();
    print("^C");
  }
  notify(*this);
}

bool Term::alive() const {
  if (closed) return false;
  auto d = devw.lock();
  return d && !d->dead;
}

std::function<void()> Term::later(std::function<void(Term&)> fn) {
  // The shared pointer keeps the terminal's memory valid until the callback is gone; whether it
  // may still act is decided when it fires, not here.
  return [self = shared_from_this(), fn = std::move(fn)] {
    if (self->alive()) fn(*self);
  };
}

// ---- registry ----

const std::map<std::string, const Dialect*, std::less<>>& DIALECT() {
  static const std::map<std::string, const Dialect*, std::less<>> k = {
      {"cisco", &IOS},       {"huawei", &VRP},   {"juniper", &JUN},   {"mikrotik", &ROS},
      {"generic", &HOSTSH},  {"aruba", &AOS},    {"aoscx", &AOSCX},   {"zyxel", &ZLD},
      {"asa", &ASA},         {"fortios", &FORTI}, {"panos", &PANOS},  {"pfsense", &PFSENSE},
      {"sfos", &SFOS},       {"fireware", &FIREWARE},
  };
  return k;
}

const Dialect* dialectFor(const Device& d) {
  if (!d.typ().srvcli.empty()) return srvcliFor(d.typ().srvcli);
  if (d.vendor == "zyxel") return d.kind == "switch" ? &ZYN : &ZLD;
  auto it = DIALECT().find(d.vendor);
  return it == DIALECT().end() ? nullptr : it->second;
}

bool hasCli(const Device& d) { return dialectFor(d) != nullptr; }

TermPtr makeTerm(Device& d, bool banner) {
  auto t = std::make_shared<Term>();
  t->dev = &d;
  t->devw = devPtr(d.id);
  t->dia = dialectFor(d);
  d.onPower = [](Device& dv) { termClose(dv); };
  if (t->dia) {
    t->dia->init(*t);
    if (banner) t->print(t->dia->banner ? t->dia->banner(d) : std::string());
  }
  return t;
}

Term& termOf(Device& d) {
  if (!d.term) d.term = makeTerm(d);
  return *d.term;
}

void termClose(Device& d) {
  if (!d.term) return;
  // Detached from the device before the cancel runs, so what the cancel prints no longer reaches
  // notify's hook, and the local pointer keeps the terminal alive to the end.
  auto t = std::move(d.term);
  d.term.reset();
  t->ask.reset();
  if (t->busy) {
    Cancel c = std::move(*t->busy);
    t->busy.reset();
    if (c) c();
  }
  t->closed = true;
}

Term& termRestore(Device& d, std::string_view buf, std::vector<std::string> hist) {
  termClose(d);
  d.term = makeTerm(d, false);
  std::string text(buf);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty()) d.term->write(text + "\n\n");
  d.term->hist = std::move(hist);
  return *d.term;
}

std::string exCli(Device& d, const std::vector<std::string>& lines) {
  auto t = makeTerm(d);
  for (auto& l : lines) {
    auto line = trim(l);
    if (line.empty()) continue;
    t->run(line);
    // No time passes between these lines, so a command still running is cancelled and its ^C
    // appears in the returned text.
    if (t->busy) t->interrupt();
  }
  t->closed = true;
  return t->buf;
}

namespace {

// Types what fell due in the next `ms` of real time.
void typeDue(Term& t, double ms) {
  auto keep = t.shared_from_this();
  double left = ms;
  while (t.script && !t.script->lines.empty()) {
    Script& s = *t.script;
    // With wait 70 and 200 ms due, one line is typed at 70 and one at 140; the 60 ms left then cut
    // the next wait to 10.
    if (s.wait > left) {
      s.wait -= left;
      return;
    }
    left -= s.wait;
    // With 400 ms left, retries would fall at 150, 300 and 450, so the wait becomes 150 - 100 =
    // 50.
    if (t.isBusy()) {
      // Only simulated time frees the terminal, and it stands still here:
      // every retry in the rest of the span finds it busy too.
      s.wait = kScriptRetry - std::fmod(left, kScriptRetry);
      return;
    }
    // The line leaves the queue before it runs, so while the command executes the queue holds just
    // the lines still to type.
    std::string line = std::move(s.lines.front());
    s.lines.pop_front();
    s.wait = kScriptGap;
    t.run(line);
    // A line may have switched the device off (the terminal is then gone).
    if (!t.alive() || t.dev->term.get() != &t || !powered(*t.dev)) break;
  }
  t.script.reset();
}

}  // namespace

size_t runScript(Device& d, const std::vector<std::string>& lines) {
  Term& t = termOf(d);
  bool idle = !t.script;
  if (idle) t.script = Script{};
  t.script->lines.insert(t.script->lines.end(), lines.begin(), lines.end());
  if (idle) typeDue(t, 0);
  return t.script ? t.script->lines.size() : 0;
}

size_t scriptTick(double ms) {
  // A NaN or infinite span counts as 0, and one tick covers at most an hour.
  ms = std::isfinite(ms) ? std::clamp(ms, 0.0, 3.6e6) : 0;
  // Collected first, because a typed line could add or remove devices, which would upset a loop
  // over W.devs.
  std::vector<TermPtr> running;
  for (auto& d : W.devs)
    if (d->term && d->term->script) running.push_back(d->term);
  size_t left = 0;
  for (auto& t : running) {
    if (!t->alive() || t->dev->term != t || !powered(*t->dev)) {
      t->script.reset();
      continue;
    }
    typeDue(*t, ms);
    if (t->script) ++left;
  }
  return left;
}

// Tests in the order of dialectFor, so help and interpreter agree; the devices that share ZLD are
// split further by cfg.fw.
std::string helpKey(const Device& d) {
  auto& srv = d.typ().srvcli;
  if (!srv.empty()) return "srv:" + srv;
  if (d.vendor == "zyxel") {
    if (d.kind == "switch") return "zyxel:switch";
    return d.cfg.fw ? "zyxel:fw" : "zyxel:router";
  }
  return d.vendor;
}

void printHelp(Term& t, std::string_view key) {
  if (auto* lines = helpText(key))
    for (auto& l : *lines) t.print(l);
}

}  // namespace velicora::cli
