// The terminal of a device: scroll-back, history, the dialect that reads the
// lines and its state, at most one running command and a pending question.
// A terminal is run-time state: it is never saved, and switching the device
// off or on discards it.
#pragma once

#include <any>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/world.hpp"

namespace velicora::cli {

struct Term;
using Cancel = std::function<void()>;

// An interpreter. One shared, immutable instance per dialect.
struct Dialect {
  const char* name;  // "IOS", "HOSTSH" ...
  void (*init)(Term&);
  std::string (*banner)(const engine::Device&);  // nullptr: none
  std::string (*prompt)(const Term&);
  void (*exec)(Term&, const std::string& line);
  void (*sshLogin)(Term&) = nullptr;
  // False until the dialect's commands are built: its help then says they are
  // not simulated yet and its cards stay empty, as "Esegui" would only print
  // refusals.
  bool cmds = true;
};

// A question whose answer is the next line (a password, "ftp> ").
struct Ask {
  std::string q;
  bool echo = true;
  std::function<void(Term&, const std::string&)> fn;
};

// A remote terminal opened from this one; lines go to `send` meanwhile.
struct SshLink {
  engine::Ip ip;
  std::string sid, prompt, user;
  std::function<void(Term&, const std::string&)> send;
};

inline constexpr size_t kBufMax = 40000;   // UTF-16 units
inline constexpr size_t kBufKeep = 30000;

// Lines typed by «Esegui», in real time: the next line is tried this long
// after the previous one, and again every kScriptRetry while a command runs.
inline constexpr double kScriptGap = 70;     // ms of real time
inline constexpr double kScriptRetry = 150;

struct Script {
  std::deque<std::string> lines;
  double wait = 0;  // real ms until the next attempt
};

struct Term : std::enable_shared_from_this<Term> {
  engine::Device* dev = nullptr;
  std::weak_ptr<engine::Device> devw;
  std::string buf;
  std::optional<Cancel> busy;  // the cancel operation of the running command
  std::vector<std::string> hist;
  const Dialect* dia = nullptr;
  std::any st;
  std::optional<Ask> ask;
  std::optional<SshLink> ssh;
  bool remote = false;
  bool closed = false;  // discarded: late callbacks do nothing
  std::optional<Script> script;  // lines still to type; goes with the terminal

  // For the api: a copy of everything written while set, and the number of
  // times the scroll-back was emptied.
  std::string* tap = nullptr;
  int clears = 0;

  void write(std::string_view text);
  void print(std::string_view text = {});
  std::string prompt() const;
  void run(std::string_view line);
  void wait(Cancel cancel);
  void done();
  void interrupt();
  void clear();  // Ctrl+L, cls
  bool isBusy() const { return busy.has_value(); }
  bool alive() const;

  // A callback for `after` that calls fn only while this terminal and its
  // device are still there.
  std::function<void()> later(std::function<void(Term&)> fn);

  template <class T>
  T& state() {
    return std::any_cast<T&>(st);
  }
  template <class T>
  const T& state() const {
    return std::any_cast<const T&>(st);
  }

 private:
  size_t units_ = 0;  // UTF-16 length of buf
};

using TermPtr = std::shared_ptr<Term>;

// The registry by vendor key.
const std::map<std::string, const Dialect*, std::less<>>& DIALECT();
// The interpreter of a device: the brand-style server shell when its type
// has one, else the registry entry of its vendor key (Zyxel: ZyNOS on
// switches, ZLD otherwise); nullptr when it has no terminal.
const Dialect* dialectFor(const engine::Device& d);
bool hasCli(const engine::Device& d);

// A new terminal for the device, not attached to it.
TermPtr makeTerm(engine::Device& d, bool banner = true);
// The device's terminal, created on first use.
Term& termOf(engine::Device& d);
// Interrupts what runs and discards the terminal (power changes).
void termClose(engine::Device& d);
// After a reload: a fresh terminal showing the old text and history.
Term& termRestore(engine::Device& d, std::string_view buf, std::vector<std::string> hist);
// Types the lines into a throw-away terminal (for the built-in examples) and
// returns what it printed; the device's own terminal is untouched.
std::string exCli(engine::Device& d, const std::vector<std::string>& lines);
// Types the lines into the device's terminal as the user would: the first at
// once, each next one when real time has passed (scriptTick). Lines of a
// script still running wait behind it. Returns the lines still waiting.
size_t runScript(engine::Device& d, const std::vector<std::string>& lines);
// Real time has passed: every script types the lines that fell due. A script
// ends with its device or its terminal (deletion, power change). Returns how
// many scripts still have lines.
size_t scriptTick(double ms);

// The help key and text of a device's dialect, and the quick-reference card.
std::string helpKey(const engine::Device& d);
void printHelp(Term& t, std::string_view key);

}  // namespace velicora::cli
