// Any line, in any dialect: an answer in the dialect's words, never an
// internal failure, and the terminal stays usable.
#include <gtest/gtest.h>

#include <random>

#include "cli/help.hpp"
#include "cli/term.hpp"
#include "engine/clock.hpp"
#include "engine/world.hpp"
#include "base/utf16.hpp"

using namespace velicora::cli;
using namespace velicora::engine;

namespace {

// Each test gets a fresh world with 29 devices: 21 whose type alone gives them a terminal, then 8
// that get theirs from a model record. The fixture owns the records because addDevice receives
// only a raw pointer to them. devs keeps the order of creation, and one test picks the PC by its
// index.
struct Robust : ::testing::Test {
  std::vector<std::unique_ptr<ModelRecord>> models;
  std::vector<Device*> devs;
  void SetUp() override {
    resetWorld();
    for (auto* type : {"r-cisco", "s-cisco", "r-juniper", "s-juniper", "r-huawei", "s-huawei", "r-mikrotik", "pc",
                       "laptop", "phone", "server", "srv-web", "s-aruba", "s-zyxel", "r-zyxel", "srv-cisco",
                       "srv-huawei", "srv-juniper", "srv-mikrotik", "srv-zyxel", "srv-aruba"})
      devs.push_back(addDevice(type, 0, 0));
    for (auto* cli : {"aoscx", "asa", "fortios", "panos", "pfsense", "sfos", "fireware", "zyxel"}) {
      auto m = std::make_unique<ModelRecord>();
      m->name = cli;
      m->ports = {"port1", "port2"};
      m->cli = cli;
      devs.push_back(addDevice(std::string(cli) == "aoscx" ? "s-cisco" : "firewall", 0, 0, nullptr, m.get()));
      // Moving the unique_ptr changes the owner but not the address, so the pointer just passed to
      // addDevice stays valid, even when the vector grows.
      models.push_back(std::move(m));
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may dereference
    // the entries of devs without a check.
    for (auto* d : devs) ASSERT_TRUE(d && hasCli(*d));
  }
  // Runs a line and checks what every dialect owes: no internal failure, a
  // bounded scroll-back, and a free prompt once the command is interrupted.
  void feed(Device& d, const std::string& line) {
    Term& t = termOf(d);
    auto before = t.buf.size();
    t.run(line);
    // A busy terminal ignores typed lines, and a pending question would take the next one as its
    // answer. Interrupting in both cases makes the next line reach the dialect as a command.
    if (t.isBusy() || t.ask) t.interrupt();
    // A failed ASSERT leaves only this helper: the calling loop goes on with its next line.
    ASSERT_FALSE(t.isBusy());
    ASSERT_LE(velicora::base::u16len(t.buf), kBufMax);
    // A trim or a clear can leave the buffer shorter than before; the old length then no longer
    // marks where the new text starts, so the whole buffer is searched.
    auto added = t.buf.size() >= before ? t.buf.substr(before) : t.buf;
    ASSERT_EQ(added.find("errore interno"), std::string::npos) << d.type << ": " << line.substr(0, 80);
  }
  // It still answers: "?" (help on the PC) prints the dialect's help.
  static bool usable(Device& d) {
    Term& t = termOf(d);
    auto* help = helpText(helpKey(d));
    if (!help || t.isBusy()) return false;
    auto n = t.buf.size();
    t.run(std::string(dialectFor(d)->name) == "HOSTSH" ? "help" : "?");
    // The search starts at the old length n, so help printed by an earlier line does not count.
    return t.buf.find(help->front() + "\n", n) != std::string::npos;
  }
};

std::vector<std::string> nastyLines() {
  // The NUL entry needs its explicit length of 10: built from the bare literal, the string would
  // end after "nul".
  std::vector<std::string> v = {"",
                                " ",
                                "\t\t",
                                "\"unbalanced",
                                "'",
                                "\"\"\"",
                                "?",
                                "??",
                                "/",
                                "..",
                                "/ / /",
                                "!",
                                "no",
                                "undo",
                                "do",
                                "\x01\x02\x1b[2J",
                                "\r\n",
                                "a\nb",
                                "è à ù",
                                "\xed\xa0\x80",  // a lone surrogate as WTF-8
                                "\xf0\x9f\x98",  // a cut four-byte letter
                                std::string("nul\0inside", 10),
                                "ping",
                                "ping 999.1.1.1",
                                "ping 1.2.3.4 5 6",
                                "ping ::1",
                                "tracert -6",
                                "ipconfig 1.2.3.4 255.255.255.0 1.2.3.1 1.2.3.3 extra",
                                "/ip address add address=10.0.0.1/24 interface=ether9",
                                "set interfaces ge-0/0/0 unit 0 family inet address 10.0.0.1/24",
                                "interface g0/0.10",
                                "display current-configuration"};
  // 102,400 characters are more than twice the scroll-back limit, so the echo alone forces a trim.
  v.push_back(std::string(100 * 1024, 'a'));
  v.push_back("ping " + std::string(100 * 1024, '9'));
  std::string bytes;
  // The counter is an int because a char could not count up to 256. The line holds each byte value
  // once, NUL and line breaks included.
  for (int i = 0; i < 256; ++i) bytes += char(i);
  v.push_back(bytes);
  // With a fixed seed the noise is the same on each run, so a failure can be repeated.
  std::mt19937 rng(2026);
  std::string noise(100 * 1024, ' ');
  for (auto& c : noise) c = char(rng() & 0xff);
  v.push_back(noise);
  return v;
}

TEST_F(Robust, NastyLinesInEveryDialect) {
  auto lines = nastyLines();
  for (auto* d : devs) {
    // The lines share one terminal per device, so a mode or state left by one line is still there
    // for the next.
    for (auto& l : lines) feed(*d, l);
    EXPECT_TRUE(usable(*d)) << d->type;
  }
}

// Each PC shell command with wrong, missing or absurd arguments.
TEST_F(Robust, EveryShellCommandWithWrongArguments) {
  const char* cmds[] = {"help", "?", "ping", "tracert", "traceroute", "nslookup", "vpn", "tcptest", "curl", "rtsp",
                        "smb", "ssh", "mosquitto_pub", "mosquitto_sub", "modbus", "onvif", "print", "arp",
                        "ifconfig", "ip", "ipconfig", "ftp", "dir", "ls", "del", "rm", "erase", "fsutil", "ipv6",
                        "cls", "clear"};
  const char* args[] = {"", "x", "-", "-6", "-type=mx", "-q=aaaa", "999.999.999.999", "1.2.3", "0.0.0.0",
                        "255.255.255.255", "10.0.0.1 x y z w v", "/", "\\", "\"", "'a b'", "/renew x",
                        "/release", "file createnew", "file createnew n -1", "file createnew n 1,2,3",
                        "file createnew n 99999999999999999999999", "http://[::1", "https://:0/", "a@b@c",
                        "10.0.0.1 24 10.0.0.1 10.0.0.1 10.0.0.1"};
  // Index 7 is the eighth type in the first list of SetUp; the assertion below catches a change of
  // that order.
  Device& pc = *devs[7];
  ASSERT_EQ(pc.type, "pc");
  for (auto* c : cmds)
    for (auto* a : args) {
      // 31 commands with 25 arguments, each with and without a 5,000-letter extra word, make 1,550
      // lines on one terminal.
      feed(pc, std::string(c) + " " + a);
      feed(pc, std::string(c) + " " + a + " " + std::string(5000, 'z'));
    }
  advanceTo(W.t + 60000);  // late callbacks of whatever was interrupted
  EXPECT_TRUE(usable(pc));
}

// Random lines made of the words the dialects know, for every dialect.
TEST_F(Robust, RandomLines) {
  const char* words[] = {"show", "sh", "ip", "int", "br", "conf", "t", "interface", "g0/0", "no", "shut", "ping",
                         "10.0.0.1", "traceroute", "/ip", "address", "add", "address=1.1.1.1/24", "..", "/", "set",
                         "delete", "commit", "display", "undo", "system-view", "?", "ipconfig", "/renew", "dir",
                         "fsutil", "file", "createnew", "x", "1k", "del", "arp", "-a", "ftp", "\"", "24", "255.0.0.0"};
  std::mt19937 rng(99);
  for (int i = 0; i < 3000; ++i) {
    Device& d = *devs[rng() % devs.size()];
    std::string line;
    int n = rng() % 7;
    // n runs from 0 to 6, so empty lines occur too, and the space goes in only from the second
    // word on.
    for (int k = 0; k < n; ++k) line += std::string(k ? " " : "") + words[rng() % std::size(words)];
    feed(d, line);
    // This fires at i = 0, 200, up to 2800: 15 steps of 5 simulated seconds, which let delayed
    // callbacks land between typed lines.
    if (i % 200 == 0) advanceTo(W.t + 5000);
  }
  for (auto* d : devs) EXPECT_TRUE(usable(*d)) << d->type;
}

}  // namespace
