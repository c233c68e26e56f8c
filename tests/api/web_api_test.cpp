// The web fetch as a job, and the connection table of the `device` op.
#include "api_fixture.hpp"

namespace {

using velicora::test::ApiFixture;
using velicora::test::Json;

// The PC and the web server are cabled directly, with neither a gateway nor a DNS server set. The
// failure cases below depend on both being absent.
struct WebApi : ApiFixture {
  int pc = 0, web = 0;
  void SetUp() override {
    ApiFixture::SetUp();
    pc = add("pc");
    web = add("srv-web");
    ok({{"op", "cfg"}, {"id", pc}, {"path", {"ifs", "eth0", "ip"}}, {"value", "10.0.0.1"}});
    ok({{"op", "cfg"}, {"id", web}, {"path", {"ifs", "eth0", "ip"}}, {"value", "10.0.0.80"}});
    ok({{"op", "connect"}, {"a", pc}, {"pa", "eth0"}, {"b", web}, {"pb", "eth0"}});
  }
  Json job(int j) { return ok({{"op", "job"}, {"job", j}}); }
};

TEST_F(WebApi, FetchAsAJobWithItsStages) {
  int j = ok({{"op", "httpGet"}, {"id", pc}, {"url", "http://10.0.0.80/prova?kb=8"}})["job"];
  Json r = job(j);
  // No time has passed yet. The URL is already parsed, and the first stage is `dns` even though
  // the host is a literal address.
  EXPECT_EQ(r["done"], false);
  EXPECT_EQ(r["result"]["stage"], "dns");
  EXPECT_EQ(r["result"]["url"]["host"], "10.0.0.80");
  ok({{"op", "advance"}, {"ms", 200}});
  r = job(j);
  EXPECT_EQ(r["result"]["stage"], "tcp");
  EXPECT_EQ(r["result"]["ip"], "10.0.0.80");
  // While it runs, both ends list the connection.
  Json tcp = ok({{"op", "device"}, {"id", pc}})["tcp"];
  ASSERT_EQ(tcp.size(), 1u);
  // The key joins the client's own port, the server's address and the server's port.
  EXPECT_EQ(tcp[0]["key"], "49153|10.0.0.80|80");
  EXPECT_EQ(tcp[0]["client"], true);
  EXPECT_EQ(tcp[0]["state"], "syn");
  ok({{"op", "advance"}, {"ms", 10000}});
  r = job(j);
  ASSERT_EQ(r["done"], true);
  Json res = r["result"];
  EXPECT_EQ(res["ok"], true);
  EXPECT_EQ(res["res"]["status"], 200);
  // The `kb=8` in the URL asks for 8 * 1024 = 8192 bytes.
  EXPECT_EQ(res["res"]["bytes"], 8192);
  EXPECT_EQ(res["tcp"]["bytes"], 8192);
  EXPECT_EQ(res["tcp"]["rx"], 6);
  // Closed connections must leave the table at both ends once enough time has passed.
  ok({{"op", "advance"}, {"ms", 30000}});
  EXPECT_EQ(ok({{"op", "device"}, {"id", pc}})["tcp"].size(), 0u);
  EXPECT_EQ(ok({{"op", "device"}, {"id", web}})["tcp"].size(), 0u);
}

TEST_F(WebApi, FailuresCarryTheirCodeAndReason) {
  struct Case {
    const char* url;
    const char* err;
    const char* why;
  };
  // In order: the PC's own address, where no web server runs; text that is not a URL; an address
  // outside the local network; and a name with no resolver to ask.
  const Case cases[] = {
      {"http://10.0.0.1/", "refused", "connessione rifiutata: il servizio è spento su quel server"},
      {"pagina di prova", "badurl", "badurl"},
      {"http://10.5.0.1/", "noroute", "questo PC non ha una route verso la destinazione: controlla IP e gateway"},
      {"http://web1.lab/",
       "nodns", "su questo PC non è impostato un server DNS: aggiungilo nella scheda Configurazione oppure usa l'indirizzo IP"},
  };
  for (auto& c : cases) {
    int j = ok({{"op", "httpGet"}, {"id", pc}, {"url", c.url}})["job"];
    // One advance of 12 seconds has to be enough for each of these failures to end its job.
    ok({{"op", "advance"}, {"ms", 12000}});
    Json r = job(j);
    ASSERT_EQ(r["done"], true) << c.url;
    EXPECT_EQ(r["result"]["ok"], false) << c.url;
    EXPECT_EQ(r["result"]["err"], c.err) << c.url;
    EXPECT_EQ(r["result"]["why"], c.why) << c.url;
  }
  // A wrong method is refused by the op, so unlike the cases above there is no job to read.
  EXPECT_EQ(err({{"op", "httpGet"}, {"id", pc}, {"url", "http://10.0.0.80/"}, {"method", "PUT"}}),
            "il campo «method» è GET oppure POST");
}

}  // namespace
