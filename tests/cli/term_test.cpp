// The terminal record: scroll-back, history, questions, busy state,
// interruption and the lifecycle of a device's terminal.
#include <gtest/gtest.h>

#include <stdexcept>

#include "cli/term.hpp"
#include "engine/clock.hpp"
#include "engine/world.hpp"
#include "base/utf16.hpp"

using namespace velicora::cli;
using namespace velicora::engine;
using velicora::base::u16len;

namespace {

// A dialect for the framework alone: "say <text>", "boom" (throws), "ask"
// (password question), "wait" (a command that never completes), "later"
// (prints 100 ms afterwards).
struct Probe {
  int cancels = 0;
  std::vector<std::string> answers;
};

void probeInit(Term& t) { t.st = Probe{}; }
std::string probePrompt(const Term&) { return "probe> "; }
void probeExec(Term& t, const std::string& line) {
  auto& p = t.state<Probe>();
  if (line.rfind("say ", 0) == 0) t.print(line.substr(4));
  else if (line == "boom") throw std::runtime_error("boom");
  else if (line == "ask")
    t.ask = Ask{"Password: ", false, [](Term& t, const std::string& a) { t.state<Probe>().answers.push_back(a); }};
  else if (line == "user")
    t.ask = Ask{"User: ", true, [](Term& t, const std::string& a) { t.state<Probe>().answers.push_back(a); }};
  else if (line == "wait") t.wait([&p] { ++p.cancels; });
  else if (line == "later") after(100, t.later([](Term& t) { t.print("late"); }));
}
const Dialect kProbe{"PROBE", probeInit, nullptr, probePrompt, probeExec};

struct TermTest : ::testing::Test {
  Device* pc = nullptr;
  void SetUp() override {
    resetWorld();
    pc = addDevice("pc", 0, 0);
  }
  TermPtr probe() {
    auto t = std::make_shared<Term>();
    t->dev = pc;
    t->devw = devPtr(pc->id);
    t->dia = &kProbe;
    kProbe.init(*t);
    return t;
  }
};

TEST_F(TermTest, RunEchoesAndKeepsNonBlankHistory) {
  auto t = probe();
  t->run("say ciao");
  t->run("   ");
  t->run("");
  t->run("say due");
  EXPECT_EQ(t->buf, "probe> say ciao\nciao\nprobe>    \nprobe> \nprobe> say due\ndue\n");
  EXPECT_EQ(t->hist, (std::vector<std::string>{"say ciao", "say due"}));
}

TEST_F(TermTest, QuestionsEchoOnlyWhenAskedAndStayOutOfHistory) {
  auto t = probe();
  t->run("ask");
  EXPECT_EQ(t->prompt(), "Password: ");
  t->run("segreto");
  t->run("user");
  EXPECT_EQ(t->prompt(), "User: ");
  t->run("mario");
  EXPECT_EQ(t->buf, "probe> ask\nPassword: \nprobe> user\nUser: mario\n");
  EXPECT_EQ(t->hist, (std::vector<std::string>{"ask", "user"}));
  EXPECT_EQ(t->state<Probe>().answers, (std::vector<std::string>{"segreto", "mario"}));
  EXPECT_EQ(t->prompt(), "probe> ");
}

TEST_F(TermTest, CtrlCOnABusyTerminal) {
  auto t = probe();
  t->run("wait");
  ASSERT_TRUE(t->isBusy());
  auto before = t->buf;
  t->run("say ignored");  // Enter does nothing while a command runs
  EXPECT_EQ(t->buf, before);
  EXPECT_EQ(t->hist.size(), 1u);
  t->interrupt();
  EXPECT_FALSE(t->isBusy());
  EXPECT_EQ(t->state<Probe>().cancels, 1);
  EXPECT_EQ(t->buf, before + "^C\n");
  t->run("say libero");  // the prompt is free at once
  EXPECT_EQ(t->buf, before + "^C\nprobe> say libero\nlibero\n");
  t->interrupt();  // idle: nothing to interrupt
  EXPECT_EQ(t->state<Probe>().cancels, 1);
  EXPECT_EQ(t->buf.substr(t->buf.size() - 7), "libero\n");
}

TEST_F(TermTest, CtrlCDropsAPendingQuestion) {
  auto t = probe();
  t->run("ask");
  t->interrupt();
  EXPECT_FALSE(t->ask);
  EXPECT_EQ(t->buf, "probe> ask\n^C\n");
  EXPECT_TRUE(t->state<Probe>().answers.empty());
}

TEST_F(TermTest, AFailureInsideTheDialectIsPrintedAndTheTerminalGoesOn) {
  auto t = probe();
  t->run("boom");
  t->run("say ancora");
  EXPECT_EQ(t->buf, "probe> boom\n% errore interno del simulatore: boom\nprobe> say ancora\nancora\n");
}

TEST_F(TermTest, ScrollBackIsTrimmedInUtf16Units) {
  auto t = probe();
  t->write(std::string(40000, 'a'));
  EXPECT_EQ(t->buf.size(), 40000u);  // at the limit: kept
  t->write("b");
  EXPECT_EQ(t->buf, std::string(29999, 'a') + "b");  // beyond it: the last 30,000

  auto u = probe();
  std::string e;
  for (int i = 0; i < 40001; ++i) e += "è";  // one unit, two bytes
  u->write(e);
  EXPECT_EQ(u16len(u->buf), 30000u);
  EXPECT_EQ(u->buf.size(), 60000u);

  // A cut that would fall inside a surrogate pair drops the whole letter.
  auto v = probe();
  std::string astral = "a";
  for (int i = 0; i < 20000; ++i) astral += "\xF0\x9F\x98\x80";  // two units each
  astral += "b";
  v->write(astral);
  EXPECT_EQ(u16len(v->buf), 29999u);
  EXPECT_EQ(v->buf.substr(0, 4), "\xF0\x9F\x98\x80");
  EXPECT_EQ(v->buf.back(), 'b');
}

TEST_F(TermTest, ScrollBackNeverPassesTheLimit) {
  auto t = probe();
  std::mt19937 rng(7);
  for (int i = 0; i < 400; ++i) {
    std::string chunk(rng() % 3000, 'x');
    if (i % 3 == 0) chunk += "àé\xF0\x9F\x98\x80";
    t->write(chunk);
    ASSERT_LE(u16len(t->buf), kBufMax);
  }
  // Lines typed one after another, huge ones included.
  for (int i = 0; i < 30; ++i) {
    t->run("say " + std::string(5000, 'y'));
    ASSERT_LE(u16len(t->buf), kBufMax);
  }
}

TEST_F(TermTest, StrayBytesInALineBecomeReplacementCharacters) {
  auto t = probe();
  t->run(std::string("say a\xff\xfe") + "b");
  EXPECT_EQ(t->hist.back(), "say a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
  EXPECT_EQ(u16len(t->buf), t->buf.size() - 8);  // four U+FFFD of three bytes: the echo and the print
}

TEST_F(TermTest, PowerChangesDiscardTheTerminal) {
  Term& t = termOf(*pc);
  EXPECT_EQ(t.buf, "Prompt dei comandi di PC1. Digita \"help\" per l'elenco.\n\n");
  t.run("ipconfig 10.0.0.5 24");
  ASSERT_EQ(t.hist.size(), 1u);
  // A command still running is interrupted when the device goes off.
  t.run("ipconfig /renew");
  ASSERT_TRUE(t.isBusy());
  auto old = pc->term;
  auto text = old->buf;
  powerSet(*pc, false);
  EXPECT_FALSE(pc->term);
  EXPECT_TRUE(old->closed);
  EXPECT_FALSE(old->isBusy());
  advanceTo(W.t + 5000);  // its late callbacks do nothing
  EXPECT_EQ(old->buf, text);
  powerSet(*pc, true);
  Term& fresh = termOf(*pc);
  EXPECT_NE(&fresh, old.get());
  EXPECT_TRUE(fresh.hist.empty());
  EXPECT_EQ(fresh.buf, "Prompt dei comandi di PC1. Digita \"help\" per l'elenco.\n\n");
}

TEST_F(TermTest, LateCallbacksStopWithTheDevice) {
  auto t = probe();
  t->run("later");
  removeDevice(*pc);
  advanceTo(W.t + 500);
  EXPECT_EQ(t->buf, "probe> later\n");
  SetUp();
  auto u = probe();
  u->run("later");
  advanceTo(W.t + 500);
  EXPECT_NE(u->buf.find("late\n"), std::string::npos);
}

TEST_F(TermTest, RestoredAfterAReload) {
  Device* r = addDevice("r-cisco", 0, 0);
  Term& t = termRestore(*r, "R1>enable\nR1#\n\n\n", {"enable", "conf t"});
  EXPECT_EQ(t.buf, "R1>enable\nR1#\n\n");
  EXPECT_EQ(t.hist, (std::vector<std::string>{"enable", "conf t"}));
  EXPECT_EQ(t.prompt(), "R1>");  // the dialect starts again
  EXPECT_EQ(&termOf(*r), &t);
}

TEST_F(TermTest, ExampleTerminalsAreThrownAway) {
  auto out = exCli(*pc, {"  ipconfig 10.0.0.5 255.255.255.0  ", "", "ipconfig /renew", "dir"});
  EXPECT_FALSE(pc->term);  // the device's own terminal is untouched
  EXPECT_NE(out.find("C:\\>ipconfig 10.0.0.5 255.255.255.0\n"), std::string::npos);
  EXPECT_NE(out.find("C:\\>ipconfig /renew\n^C\n"), std::string::npos);  // interrupted, then the next line
  EXPECT_NE(out.find("C:\\>dir\n"), std::string::npos);
  EXPECT_EQ(pc->cfg.ifs.find("eth0")->ip, std::nullopt);  // /renew asked DHCP again
  EXPECT_TRUE(pc->cfg.dhcp.value_or(false));
}

TEST_F(TermTest, TheScreenHearsOfTheDevicesOwnTerminal) {
  int calls = 0;
  W.hooks["term"] = [&](const HookArg& a) {
    EXPECT_EQ(a.dev, pc);
    ++calls;
  };
  exCli(*pc, {"dir"});
  EXPECT_EQ(calls, 0);
  termOf(*pc).run("dir");
  EXPECT_GT(calls, 0);
  W.hooks.erase("term");
}

// «Esegui» in real time: the first line at once, the next 70 ms later, and a
// busy terminal tried again every 150 ms. Simulated time alone frees it.
TEST_F(TermTest, ScriptsTypeInRealTime) {
  EXPECT_EQ(runScript(*pc, {"ipconfig 10.0.0.5 24", "ipconfig /renew", "dir", "dir"}), 3u);
  Term& t = termOf(*pc);
  EXPECT_EQ(t.hist.size(), 1u);
  struct Step {
    double real;   // ms of real time handed in
    double sim;    // then ms of simulated time
    size_t hist;   // lines typed so far
    size_t scripts;
    const char* when;
  } steps[] = {
      {69, 0, 1, 1, "69 ms: the gap is not over"},
      {1, 0, 2, 1, "70 ms: /renew runs and leaves the terminal busy"},
      {70, 0, 2, 1, "140 ms: busy, tried again at 290"},
      {1000, 0, 2, 1, "1140 ms: every retry found it busy; the next is at 1190"},
      {0, 20000, 2, 1, "DHCP gives up: the terminal is free, the script waits for its retry"},
      {49, 0, 2, 1, "1189 ms"},
      {1, 0, 3, 1, "1190 ms: dir"},
      {69, 0, 3, 1, "1259 ms"},
      {1, 0, 4, 0, "1260 ms: the last dir, the script is over"},
      {500, 0, 4, 0, "nothing more"},
  };
  for (auto& s : steps) {
    size_t left = scriptTick(s.real);
    advanceTo(W.t + s.sim);
    EXPECT_EQ(t.hist.size(), s.hist) << s.when;
    EXPECT_EQ(left, s.scripts) << s.when;
  }
  EXPECT_EQ(t.hist, (std::vector<std::string>{"ipconfig 10.0.0.5 24", "ipconfig /renew", "dir", "dir"}));
}

TEST_F(TermTest, ScriptsQueueAndEndWithTheirDevice) {
  // One span of real time types every line that fell due in it.
  runScript(*pc, {"dir", "dir", "dir"});
  EXPECT_EQ(scriptTick(140), 0u);
  EXPECT_EQ(termOf(*pc).hist.size(), 3u);
  // A script started while another runs waits behind it; a busy first line
  // is not lost.
  termOf(*pc).run("ipconfig /renew");
  EXPECT_EQ(runScript(*pc, {"cls"}), 1u);
  EXPECT_EQ(runScript(*pc, {"dir"}), 2u);
  advanceTo(W.t + 20000);
  scriptTick(150);
  EXPECT_EQ(termOf(*pc).hist.back(), "cls");
  scriptTick(70);
  EXPECT_EQ(termOf(*pc).hist.back(), "dir");
  // Deleted device: its script stops, the others go on.
  Device* other = addDevice("pc", 0, 0);
  runScript(*pc, {"dir", "dir"});
  runScript(*other, {"dir", "dir"});
  auto gone = pc->term;
  size_t typed = gone->hist.size();
  removeDevice(*pc);
  EXPECT_EQ(scriptTick(70), 0u);
  EXPECT_EQ(gone->hist.size(), typed);
  EXPECT_EQ(termOf(*other).hist.size(), 2u);
  // Switched off: the terminal goes, and its script with it.
  runScript(*other, {"dir", "dir"});
  powerSet(*other, false);
  powerSet(*other, true);
  EXPECT_EQ(scriptTick(70), 0u);
  EXPECT_TRUE(termOf(*other).hist.empty());
}

TEST_F(TermTest, RegistryCoversEveryVendorKey) {
  struct Case {
    const char* type;
    const char* dialect;  // nullptr: no terminal
  } cases[] = {
      {"r-cisco", "IOS"},     {"s-cisco", "IOS"},      {"r-juniper", "JUN"},   {"s-juniper", "JUN"},
      {"r-huawei", "VRP"},    {"s-huawei", "VRP"},     {"r-mikrotik", "ROS"},  {"pc", "HOSTSH"},
      {"laptop", "HOSTSH"},   {"phone", "HOSTSH"},     {"server", "HOSTSH"},   {"srv-web", "HOSTSH"},
      {"s-aruba", "AOS"},     {"s-zyxel", "ZYN"},      {"r-zyxel", "ZLD"},     {"srv-cisco", "SRVCLI"},
      {"srv-aruba", "SRVCLI"}, {"hub", nullptr},       {"ap", nullptr},        {"firewall", nullptr},
      {"modem", nullptr},     {"printer", nullptr},    {"h-cisco", nullptr},   {"cam", nullptr},
  };
  for (auto& c : cases) {
    Device* d = addDevice(c.type, 0, 0);
    ASSERT_TRUE(d) << c.type;
    auto* dia = dialectFor(*d);
    if (!c.dialect) {
      EXPECT_EQ(dia, nullptr) << c.type;
      EXPECT_FALSE(hasCli(*d));
    } else {
      ASSERT_NE(dia, nullptr) << c.type;
      EXPECT_STREQ(dia->name, c.dialect) << c.type;
    }
  }
  for (auto* key : {"cisco", "huawei", "juniper", "mikrotik", "generic", "aruba", "aoscx", "zyxel", "asa", "fortios",
                    "panos", "pfsense", "sfos", "fireware"})
    EXPECT_TRUE(DIALECT().count(key)) << key;
}

}  // namespace
