// The PC shell's name clients on the services lab: names in ping and
// tracert, nslookup with and without a server and for MX, and the cache.
#include <gtest/gtest.h>

#include "../engine/svclab.hpp"
#include "cli/term.hpp"

using namespace velicora::cli;
using namespace velicora::engine;
using namespace velicora::engine::testing;

namespace {

struct NamesTest : ::testing::Test {
  SvcLab lab;
  // Types a line and runs the clock until the terminal is free; the text
  // after the echo.
  std::string say(const std::string& line, Device* d = nullptr) {
    Term& t = termOf(d ? *d : *lab.pc1);
    auto from = t.buf.size() + t.prompt().size() + line.size() + 1;
    t.run(line);
    for (int i = 0; t.isBusy() && i < 4000; ++i) Topo::run(50);
    EXPECT_FALSE(t.isBusy()) << line;
    return t.buf.substr(std::min(from, t.buf.size()));
  }
};

TEST_F(NamesTest, PingAndTracertByName) {
  Term& t = termOf(*lab.pc1);
  t.run("ping web.lab");
  EXPECT_TRUE(t.isBusy()) << "busy while the name resolves";
  for (int i = 0; t.isBusy() && i < 4000; ++i) Topo::run(50);
  EXPECT_NE(t.buf.find("C:\\>ping web.lab\n"
                       "\n"
                       "Pinging web.lab [10.0.2.5] with 32 bytes of data:\n"
                       "Reply from 10.0.2.5: bytes=32 time=15ms TTL=63\n"
                       "Reply from 10.0.2.5: bytes=32 time=9ms TTL=63\n"),
            std::string::npos)
      << t.buf;
  EXPECT_EQ(say("tracert WEB.LAB"),
            "\n"
            "Tracing route to WEB.LAB [10.0.2.5] over a maximum of 16 hops\n"
            "\n"
            "  1     3 ms  10.0.1.1\n"
            "  2     9 ms  10.0.2.5\n"
            "\n"
            "Trace complete.\n");
  EXPECT_EQ(say("ping nessuno.lab"), "Ping request could not find host nessuno.lab. Please check the name and try again.\n");
  EXPECT_EQ(say("tracert nessuno.lab"), "Unable to resolve target system name nessuno.lab.\n");
  EXPECT_EQ(say("ftp nessuno.lab"), "ftp: nessuno.lab: Unknown host\n");
}

TEST_F(NamesTest, Nslookup) {
  EXPECT_EQ(say("nslookup web.lab"),
            "Server:  10.0.2.3\n"
            "Address: 10.0.2.3\n"
            "\n"
            "Name:    web.lab\n"
            "Address: 10.0.2.5\n"
            "\n");
  for (const char* line : {"nslookup -type=mx scuola.lab", "nslookup -Q=MX scuola.lab"})
    EXPECT_EQ(say(line),
              "Server:  10.0.2.3\n"
              "Address: 10.0.2.3\n"
              "\n"
              "scuola.lab\tMX preference = 10, mail exchanger = mail.scuola.lab\n"
              "\n")
        << line;
  EXPECT_EQ(say("nslookup nessuno.lab"),
            "Server:  10.0.2.3\n"
            "Address: 10.0.2.3\n"
            "\n"
            "*** 10.0.2.3 can't find nessuno.lab: Non-existent domain\n"
            "\n");
  // A server that is switched off does not answer.
  lab.dns1->cfg.dnsd->on = false;
  EXPECT_EQ(say("nslookup altro.lab"),
            "DNS request timed out.\n"
            "*** Request to 10.0.2.3 timed-out\n"
            "\n");
  EXPECT_EQ(say("ping altro.lab"), "Ping request could not find host altro.lab. Please check the name and try again.\n");
}

// Without a route to the DNS server the query fails at once, as a timeout
// for nslookup and as an unknown name for the other commands.
TEST_F(NamesTest, NoRouteToTheDnsServer) {
  lab.pc1->cfg.gw.reset();
  cfgChanged(*lab.pc1);
  EXPECT_EQ(say("nslookup web.lab"), "DNS request timed out.\n*** Request to 10.0.2.3 timed-out\n\n");
  EXPECT_EQ(say("tracert web.lab"), "Unable to resolve target system name web.lab.\n");
  EXPECT_EQ(W.cap.size(), 0u) << "nothing was sent";
}

// The answer is kept for 30 s; /flushdns forgets it.
TEST_F(NamesTest, CacheAndFlush) {
  say("nslookup web.lab");
  lab.dns1->cfg.dnsd->on = false;
  size_t frames = W.cap.size();
  EXPECT_NE(say("nslookup web.lab").find("Address: 10.0.2.5\n"), std::string::npos) << "from the cache";
  EXPECT_EQ(W.cap.size(), frames);
  EXPECT_EQ(say("ipconfig /flushdns"), "\nSuccessfully flushed the DNS Resolver Cache.\n\n");
  EXPECT_TRUE(lab.pc1->dnsCache.empty());
  EXPECT_EQ(say("nslookup web.lab"), "DNS request timed out.\n*** Request to 10.0.2.3 timed-out\n\n");
}

// The login opens port 21; a server without an FTP service refuses it.
TEST_F(NamesTest, FtpLoginConnection) {
  Term& t = termOf(*lab.pc1);
  auto login = [&](const std::string& server) {
    auto from = t.buf.size();
    t.run("ftp " + server);
    for (int i = 0; t.isBusy() && i < 400; ++i) Topo::run(50);
    EXPECT_EQ(t.prompt(), "User (" + server + ":(none)): ");
    t.run("anna");
    t.run("segreta");
    EXPECT_TRUE(t.isBusy());
    for (int i = 0; t.isBusy() && i < 800; ++i) Topo::run(50);
    return t.buf.substr(from);
  };
  EXPECT_EQ(login("web.lab"),
            "C:\\>ftp web.lab\nConnected to web.lab.\nUser (web.lab:(none)): anna\nPassword: \n"
            "ftp: connect: Connection refused (il servizio FTP del server è spento?)\n");
  EXPECT_EQ(t.prompt(), "C:\\>");
  lab.pc1->cfg.gw.reset();
  cfgChanged(*lab.pc1);
  EXPECT_NE(login("10.0.2.5").find("\nftp: connect: Network is unreachable\n"), std::string::npos);
  lab.pc1->cfg.gw = A("10.0.1.1");
  cfgChanged(*lab.pc1);
  powerSet(*lab.web1, false);
  EXPECT_NE(login("10.0.2.5").find("\nftp: connect: Connection timed out\n"), std::string::npos);
}

// Ctrl+C while the name resolves: "^C" and the late answer is dropped.
TEST_F(NamesTest, InterruptedLookup) {
  Term& t = termOf(*lab.pc1);
  t.run("nslookup web.lab");
  ASSERT_TRUE(t.isBusy());
  t.interrupt();
  auto cut = t.buf;
  Topo::run(10000);
  EXPECT_EQ(t.buf, cut);
  EXPECT_EQ(cut.substr(cut.size() - 3), "^C\n");
}

}  // namespace
