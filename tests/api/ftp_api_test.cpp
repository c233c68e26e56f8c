// The FTP service through the api: the server panel's form with its
// refusals, which change nothing, and the DNS client's cache in `device`.
#include "api_fixture.hpp"

namespace {

using velicora::test::ApiFixture;
using velicora::test::Json;

// A small network on one switch: a client, an FTP server and a DNS server in the same subnet, so
// no gateway is needed. `form` reads what the panel shows and `device` what is stored.
struct FtpApi : ApiFixture {
  int pc = 0, srv = 0, dns = 0, sw = 0;
  // The base class is set up first, since the devices are added through the api it prepares.
  void SetUp() override {
    ApiFixture::SetUp();
    pc = add("pc");
    srv = add("srv-web");
    dns = add("srv-dns");
    sw = add("s-juniper");
    int i = 0;
    // The first element spells out std::pair so that the type of the other two follows from it.
    for (auto [id, ip] : {std::pair{pc, "10.0.0.10"}, {srv, "10.0.0.5"}, {dns, "10.0.0.3"}}) {
      ok({{"op", "cfg"}, {"id", id}, {"path", {"ifs", "eth0", "ip"}}, {"value", ip}});
      ok({{"op", "cfg"}, {"id", id}, {"path", {"dns"}}, {"value", "10.0.0.3"}});
      // `i` counts the switch ports, so the three hosts take ge-0/0/0, ge-0/0/1 and ge-0/0/2 in
      // list order.
      ok({{"op", "connect"}, {"a", id}, {"pa", "eth0"}, {"b", sw}, {"pb", "ge-0/0/" + std::to_string(i++)}});
    }
  }
  Json form(int id) { return ok({{"op", "inspect"}, {"id", id}})["form"]; }
  Json device(int id) { return ok({{"op", "device"}, {"id", id}}); }
};

TEST_F(FtpApi, FormShowsAndSetsTheService) {
  EXPECT_EQ(form(srv)["ftpd"], (Json{{"on", false},
                                     {"anon", true},
                                     {"users", "studente ftp1"},
                                     {"tree", "pub/\nleggimi.txt 1200\npub/esercizio.pdf 245760"},
                                     {"free", "900 GB"},
                                     {"capacity", "1000 GB"}}))
      << "a server's FTP block exists, off";
  Json r = ok({{"op", "ftpdForm"},
               {"id", srv},
               {"on", true},
               {"anon", false},
               {"users", "anna a1\nluca l2"},
               {"tree", "materiali/verifiche/\nmateriali/testo.pdf 1,5m\n/radice.txt 10"}});
  EXPECT_EQ(r["message"], "WEB1: servizio FTP attivo");
  Json f = form(srv)["ftpd"];
  EXPECT_EQ(f["users"], "anna a1\nluca l2");
  // The text is rebuilt from what was stored, not echoed. The parent folder materiali/ gets its
  // own line, 1,5m becomes 1.5 × 1000000 = 1500000 bytes with the comma read as a decimal mark,
  // and the leading slash of /radice.txt is dropped.
  EXPECT_EQ(f["tree"], "materiali/\nmateriali/verifiche/\nmateriali/testo.pdf 1500000\nradice.txt 10");
  EXPECT_EQ(f["anon"], false);
  Json ftpd = device(srv)["cfg"]["ftpd"];
  // Stored paths start with a slash, unlike those in the form, and include the parent folder that
  // the text only implied.
  EXPECT_EQ(ftpd["dirs"], (Json{"/materiali", "/materiali/verifiche"}));
  EXPECT_EQ(ftpd["files"][0], (Json{{"dir", "/materiali"}, {"name", "testo.pdf"}, {"size", 1500000}}));
  // Switching it off keeps the files and users.
  ok({{"op", "ftpdForm"}, {"id", srv}, {"on", false}});
  // The request carried only `on`, so fields left out keep their stored values instead of being
  // cleared.
  EXPECT_EQ(form(srv)["ftpd"]["tree"], f["tree"]);
  EXPECT_EQ(form(srv)["ftpd"]["on"], false);
}

TEST_F(FtpApi, RefusalsChangeNothing) {
  Json before = device(srv)["cfg"];
  const std::pair<Json, const char*> cases[] = {
      {{{"users", "anna"}}, "Riga 1: scrivi «utente password» (l'accesso anonimo ha la sua casella)."},
      {{{"users", "anna a1\n\nanonymous x"}}, "Riga 3: scrivi «utente password» (l'accesso anonimo ha la sua casella)."},
      {{{"users", "anna a1\nanna a2"}}, "Riga 2: l'utente anna c'è già."},
      {{{"tree", "pub"}},
       "Riga 1: scrivi «cartella/» oppure «percorso/del/file dimensione», ad esempio «pub/esercizio.pdf 240k»."},
      {{{"tree", "pub/a.txt 12 pere"}},
       "Riga 1: scrivi «cartella/» oppure «percorso/del/file dimensione», ad esempio «pub/esercizio.pdf 240k»."},
      {{{"tree", "a.txt 1\n/a.txt 2"}}, "Riga 2: il file /a.txt c'è già."},
      {{{"tree", "a 1\na/b 1"}}, "Il nome /a è sia una cartella sia un file."},
      {{{"tree", "ok/\n<script>x</script> 5"}},
       "Riga 2: /<script>x</script> contiene caratteri che un nome non può avere (< > : \" | ? *)."},
      {{{"tree", "iso/disco.iso 2t"}}, "I file non entrano nel disco del server: servono 2000 GB, liberi 900 GB."},
  };
  for (auto& [extra, why] : cases) {
    // Each request also asks to switch the service on, so a refusal that still applied that part
    // would show in the comparison after the loop.
    Json req{{"op", "ftpdForm"}, {"id", srv}, {"on", true}};
    req.update(extra);
    EXPECT_EQ(err(req), why) << extra.dump();
  }
  // One comparison after the loop covers all the refused requests together.
  EXPECT_EQ(device(srv)["cfg"], before);
  EXPECT_EQ(err({{"op", "ftpdForm"}, {"id", pc}, {"on", true}}), "PC1 non è un server");
}

// The answers a host keeps from its DNS server, with what is left of their
// 30 s; the expired ones are not listed.
TEST_F(FtpApi, DeviceShowsTheDnsCache) {
  ok({{"op", "dnsdForm"}, {"id", dns}, {"on", true}, {"records", "web.lab A 10.0.0.5"}});
  EXPECT_EQ(device(pc)["dnsCache"], Json::array());
  int j = ok({{"op", "dnsLookup"}, {"id", pc}, {"name", "web.lab"}})["job"];
  // Moves the clock in steps of 100 ms until the lookup is done, for at most 100 steps or 10
  // simulated seconds. Short steps matter: the answer must still be fresh when its remaining time
  // is read below.
  for (int i = 0; i < 100 && ok({{"op", "job"}, {"job", j}})["done"] != true; ++i) ok({{"op", "advance"}, {"ms", 100}});
  Json c = device(pc)["dnsCache"];
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0]["type"], "A");
  EXPECT_EQ(c[0]["name"], "web.lab");
  EXPECT_EQ(c[0]["value"], "10.0.0.5");
  // In milliseconds: of the 30000 at the start, less than 1000 may have passed.
  EXPECT_GT(c[0]["left"].get<double>(), 29000);
  // 31 s is longer than the whole life of the answer, however little of it had passed before.
  ok({{"op", "advance"}, {"ms", 31000}});
  EXPECT_EQ(device(pc)["dnsCache"], Json::array());
}

}  // namespace
