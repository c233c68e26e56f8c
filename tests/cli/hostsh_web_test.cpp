// The PC shell's web clients on a small lab: curl and tcptest, every
// outcome, exact.
#include <gtest/gtest.h>

#include "cli/term.hpp"
#include "engine/clock.hpp"
#include "engine/physical.hpp"
#include "engine/services/web.hpp"
#include "engine/world.hpp"

using namespace velicora::cli;
using namespace velicora::engine;

namespace {

// PC1 (10.1.0.2) - R1 - WEB1 (10.2.0.80) and PC2 (10.2.0.20) on a switch.
struct WebShell : ::testing::Test {
  Device* pc = nullptr;
  Device* web = nullptr;
  Device* pc2 = nullptr;
  // The two switch-side cables are kept because tests set lossU on them to disturb one host at a
  // time.
  Link* toPc2 = nullptr;
  Link* toWeb = nullptr;

  static Device& add(const char* type, const char* name) {
    Device* d = addDevice(type, 0, 0);
    d->cfg.hostname = name;
    d->nm0 = name;
    return *d;
  }
  static void ip(Device& d, const char* ifn, const char* a, int len) {
    auto& ic = d.cfg.ifs[ifn];
    ic.ip = ip2int(a);
    ic.len = len;
  }
  void SetUp() override {
    resetWorld();
    // Loss is off to begin with, so that the answers can be compared word for word; tests that
    // need loss turn it on themselves.
    W.opts.loss = false;
    pc = &add("pc", "PC1");
    Device& r = add("r-mikrotik", "R1");
    Device& sw = add("s-juniper", "SW1");
    web = &add("srv-web", "WEB1");
    pc2 = &add("pc", "PC2");
    ip(*pc, "eth0", "10.1.0.2", 24);
    pc->cfg.gw = ip2int("10.1.0.1");
    ip(r, "ether1", "10.1.0.1", 24);
    ip(r, "ether2", "10.2.0.1", 24);
    ip(*web, "eth0", "10.2.0.80", 24);
    web->cfg.gw = ip2int("10.2.0.1");
    ip(*pc2, "eth0", "10.2.0.20", 24);
    pc2->cfg.gw = ip2int("10.2.0.1");
    connect(*pc, "eth0", r, "ether1");
    connect(r, "ether2", sw, "ge-0/0/0");
    toWeb = connect(*web, "eth0", sw, "ge-0/0/1");
    toPc2 = connect(*pc2, "eth0", sw, "ge-0/0/2");
  }
  void TearDown() override { resetWorld(); }

  // Everything a line prints until the terminal is free again.
  std::string run(const std::string& line, double limit = 120000) {
    Term& t = termOf(*pc);
    // The offset where the answer starts: old text, the prompt, the typed line and its newline. It
    // is taken before t.run, since running the line changes the buffer.
    size_t from = t.buf.size() + t.prompt().size() + line.size() + 1;
    t.run(line);
    // Simulated time moves in steps of 100 ms, so a line that never ends stops at the limit (1200
    // steps for 120000 ms) and fails the next check.
    for (double ms = 0; t.isBusy() && ms < limit; ms += 100) advanceTo(W.t + 100);
    EXPECT_FALSE(t.isBusy()) << line;
    std::string out = t.buf.substr(std::min(from, t.buf.size()));
    advanceTo(W.t + 30000);  // closings finish; nothing more may be printed
    EXPECT_EQ(t.buf.size(), from + out.size()) << line << ": printed after the answer";
    return out;
  }
};

// 256 kB is 262144 bytes; divided by 1460 that gives 179.6, hence 180 segments.
const char* const kHeader = "Scarico 256 kB di prova da 10.2.0.80 (HTTP, porta 80): 180 segmenti da 1460 byte al massimo...\n";
const char* const kSim = " s (tempo della simulazione, dove ogni salto dura 0,15 s: non è una misura di velocità)\n";
const char* const kNoRtx = "Segmenti ritrasmessi dal server e arrivati: 0 · arrivati fuori ordine: 0 · arrivati due volte: 0\n";

TEST_F(WebShell, CurlShowsThePageOrWhyNot) {
  EXPECT_EQ(run("curl http://10.2.0.80/"),
            "HTTP/1.1 200 OK\nServer: WEB1\nContent-Type: text/html\n\n" + httpdPage("WEB1") + "\n\n");
  // The markup in the path must come back escaped, as text and not as tags.
  EXPECT_EQ(run("curl 10.2.0.80/<b>x</b>"),
            "HTTP/1.1 404 Not Found\nServer: WEB1\nContent-Type: text/html\n\n<h1>404 Not Found</h1>\n"
            "<p>Su WEB1 non esiste la pagina /&lt;b&gt;x&lt;/b&gt;.</p>\n\n");
  struct Case {
    const char* line;
    const char* out;
  };
  const Case cases[] = {
      {"curl http://10.2.0.20/", "curl: (7) Failed to connect to 10.2.0.20 port 80: Connection refused\n"},
      {"curl https://10.2.0.20/", "curl: (7) Failed to connect to 10.2.0.20 port 443: Connection refused\n"},
      {"curl http://10.1.0.1:8080/", "curl: (7) Failed to connect to 10.1.0.1 port 8080: Connection refused\n"},
      {"curl http://10.9.0.1/", "curl: (7) Failed to connect to 10.9.0.1 port 80: No route to host\n"},
      {"curl http://web1.lab/", "curl: (6) Could not resolve host: nessun server DNS configurato\n"},
      {"curl http:/10.2.0.80/", "curl: (3) URL non valido. Esempio: curl http://web.lab/\n"},
  };
  for (auto& c : cases) EXPECT_EQ(run(c.line), c.out) << c.line;
  // A server that has gone silent.
  run("ping 10.2.0.20");
  // The ping above ran without loss; from here toPc2 drops everything, so silence, not a refusal,
  // must end the attempt.
  W.opts.loss = true;
  toPc2->lossU = 100;
  EXPECT_EQ(run("curl http://10.2.0.20/"), "curl: (28) Failed to connect to 10.2.0.20 port 80: Timed out\n");
  // Failed connections must leave no entry behind on PC1.
  EXPECT_TRUE(pc->tcp.empty());
}

TEST_F(WebShell, TcptestCountsTheSegments) {
  // 999 is over the largest size: the transfer is cut to 256 kB.
  EXPECT_EQ(run("tcptest 10.2.0.80 999"),
            std::string(kHeader) + "Ricevuti 262144 byte in 180 segmenti · tempo 16,2" + kSim + kNoRtx +
                "Le perdite sono disattivate: nessun segmento va perso. Si attivano con la casella «Perdite» sopra "
                "l'elenco degli eventi.\n");
  W.opts.loss = true;  // on, but every cable at 0 %
  for (auto& l : W.links) l->lossU = 0;
  EXPECT_EQ(run("tcptest 10.2.0.80 1"),
            "Scarico 1 kB di prova da 10.2.0.80 (HTTP, porta 80): 1 segmenti da 1460 byte al massimo...\n"
            "Ricevuti 1024 byte in 1 segmenti · tempo 1,8" +
                std::string(kSim) + kNoRtx +
                "Nessuna perdita in questo trasferimento. Con le perdite stimate è il caso più comune: per vederle, "
                "forza un disturbo su un cavo (clic destro sul cavo).\n");
  toWeb->lossU = 5;
  // The segment count and the time depend on the losses, so only the byte total and the closing
  // note are checked; the limit is longer because retransmissions take time.
  std::string lossy = run("tcptest 10.2.0.80 256", 600000);
  EXPECT_NE(lossy.find("Ricevuti 262144 byte in "), std::string::npos) << lossy;
  EXPECT_NE(lossy.find("Qualche segmento si è perso per strada: TCP se n'è accorto e lo ha rimandato. Nell'Analizzatore "
                       "i segmenti rimandati sono marcati «ritrasmissione».\n"),
            std::string::npos)
      << lossy;
  toWeb->lossU = 0;

  struct Case {
    const char* line;
    const char* out;
  };
  // The heading is printed before the connection is tried, so failures carry it too. 4 kB is 4096
  // bytes, 3 segments; without a size it is 32 kB, 32768 bytes, 23 segments.
  const Case cases[] = {
      {"tcptest 10.2.0.20 4", "Scarico 4 kB di prova da 10.2.0.20 (HTTP, porta 80): 3 segmenti da 1460 byte al massimo...\n"
                              "tcptest: connessione rifiutata: su quel dispositivo non c'è un server web attivo\n"},
      {"tcptest 10.9.0.1", "Scarico 32 kB di prova da 10.9.0.1 (HTTP, porta 80): 23 segmenti da 1460 byte al massimo...\n"
                           "tcptest: destinazione non raggiungibile\n"},
      {"tcptest WEB1 999", "Scarico 256 kB di prova da WEB1 (HTTP, porta 80): 180 segmenti da 1460 byte al massimo...\n"
                           "tcptest: nome non risolto (WEB1)\n"},
  };
  for (auto& c : cases) EXPECT_EQ(run(c.line), c.out) << c.line;
  // A server switched off refuses like a host without one; the size x is not a number and gives
  // the 32 kB default.
  web->cfg.httpd->on = false;
  EXPECT_EQ(run("tcptest 10.2.0.80 x"),
            "Scarico 32 kB di prova da 10.2.0.80 (HTTP, porta 80): 23 segmenti da 1460 byte al massimo...\n"
            "tcptest: connessione rifiutata: su quel dispositivo non c'è un server web attivo\n");
}

// Ctrl+C while the page is on its way: "^C", and the late answer is dropped.
TEST_F(WebShell, InterruptedFetchPrintsNothingMore) {
  Term& t = termOf(*pc);
  t.run("curl http://10.2.0.80/");
  // Three cables at 0,15 s each make 450 ms one way, so at 500 ms no answer can be back and the
  // command is still busy.
  advanceTo(W.t + 500);
  ASSERT_TRUE(t.isBusy());
  t.interrupt();
  auto cut = t.buf;
  EXPECT_EQ(cut.substr(cut.size() - 3), "^C\n");
  advanceTo(W.t + 30000);
  EXPECT_EQ(t.buf, cut);
}

}  // namespace
