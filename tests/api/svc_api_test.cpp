// The services through the api: the server panel's DNS and mail forms with
// their refusals, a host's mail account, and lookups and mail as jobs.
#include "api_fixture.hpp"

namespace {

using velicora::test::ApiFixture;
using velicora::test::Json;

struct SvcApi : ApiFixture {
  int pc = 0, dns = 0, mail = 0, sw = 0;
  void SetUp() override {
    ApiFixture::SetUp();
    pc = add("pc");
    dns = add("srv-dns");
    mail = add("srv-mail");
    sw = add("s-juniper");
    int i = 0;
    // Only the first element names std::pair; the element type of the list is deduced from it and
    // the two bare pairs convert to it.
    for (auto [id, ip] : {std::pair{pc, "10.0.0.10"}, {dns, "10.0.0.3"}, {mail, "10.0.0.6"}}) {
      ok({{"op", "cfg"}, {"id", id}, {"path", {"ifs", "eth0", "ip"}}, {"value", ip}});
      ok({{"op", "cfg"}, {"id", id}, {"path", {"dns"}}, {"value", "10.0.0.3"}});
      // The counter gives each host its own switch port in list order: `pc` on ge-0/0/0, `dns` on
      // ge-0/0/1, `mail` on ge-0/0/2.
      ok({{"op", "connect"}, {"a", id}, {"pa", "eth0"}, {"b", sw}, {"pb", "ge-0/0/" + std::to_string(i++)}});
    }
  }
  Json form(int id) { return ok({{"op", "inspect"}, {"id", id}})["form"]; }
  // The configuration as the `device` op reports it. The tests take it before a refused form and
  // compare it afterwards, so a partly applied form shows up as a difference.
  Json cfg(int id) { return ok({{"op", "device"}, {"id", id}})["cfg"]; }
  // Runs the clock until the job ends; its result.
  Json finish(int j) {
    // At most 400 steps of 100 ms, that is 40 simulated seconds. The job is read before the clock
    // moves, so one that is already done costs no simulated time.
    for (int i = 0; i < 400; ++i) {
      Json r = ok({{"op", "job"}, {"job", j}});
      if (r["done"] == true) return r["result"];
      ok({{"op", "advance"}, {"ms", 100}});
    }
    ADD_FAILURE() << "job " << j << " did not end";
    return {};
  }
};

TEST_F(SvcApi, DnsRecordsFormAndLookup) {
  Json f = form(dns);
  // A new DNS server is already on with no records, which is the starting point the form has to
  // show.
  EXPECT_EQ(f["dnsd"], (Json{{"on", true}, {"records", ""}, {"ddns", false}}));
  Json r = ok({{"op", "dnsdForm"},
               {"id", dns},
               {"on", true},
               {"records", "Mail.Scuola.Lab A 10.0.0.6\nscuola.lab mx mail.scuola.lab"}});
  EXPECT_EQ(r["message"], "DNS1: servizio DNS attivo");
  // Records come back normalised: names in lower case, types in upper case, one record per line in
  // the order typed.
  EXPECT_EQ(form(dns)["dnsd"]["records"], "mail.scuola.lab A 10.0.0.6\nscuola.lab MX mail.scuola.lab");

  // A bad line is refused and nothing changes.
  Json before = cfg(dns);
  for (auto [text, why] : std::vector<std::pair<const char*, const char*>>{
           {"x A 1.2.3.4\ny A 1.2.3", "Riga 2: 1.2.3 non è un indirizzo IP valido."},
           {"<img src=x onerror=alert(1)>",
            "Riga 1: scrivi «nome A indirizzo», «nome AAAA indirizzo IPv6» oppure «dominio MX nome-del-server»."}})
    EXPECT_EQ(err({{"op", "dnsdForm"}, {"id", dns}, {"on", true}, {"records", text}}), why);
  EXPECT_EQ(cfg(dns), before);
  EXPECT_EQ(err({{"op", "dnsdForm"}, {"id", pc}, {"on", true}, {"records", ""}}), "PC1 non è un server");

  // An MX lookup gives the name of the mail server, not its address.
  int j = ok({{"op", "dnsLookup"}, {"id", pc}, {"name", "scuola.lab"}, {"type", "MX"}})["job"];
  EXPECT_EQ(finish(j), (Json{{"ok", true}, {"value", "mail.scuola.lab"}, {"cached", false}}));
  // With no type given the lookup still starts. An unknown name is the outcome of the job, while
  // the unsupported type below is refused by the op itself and yields no job.
  j = ok({{"op", "dnsLookup"}, {"id", pc}, {"name", "nessuno.lab"}})["job"];
  EXPECT_EQ(finish(j), (Json{{"ok", false}, {"err", "nxdomain"}, {"text", "il nome non esiste nel DNS"}}));
  EXPECT_EQ(err({{"op", "dnsLookup"}, {"id", pc}, {"name", "x"}, {"type", "TXT"}}),
            "tipo di record non valido: A, MX oppure AAAA");
}

TEST_F(SvcApi, WebPageFormKeepsTheTextAsTyped) {
  int web = add("srv-web");
  EXPECT_EQ(form(web)["httpd"]["on"], true);
  EXPECT_NE(form(web)["httpd"]["html"].get<std::string>().find("Benvenuti su WEB1"), std::string::npos);
  const char* hostile = "<h1>Ciao</h1><script>alert(1)</script><img src=x onerror=alert(2)><iframe src=//x></iframe>";
  // The page is stored exactly as typed, markup included, even though the same form switches the
  // service off.
  Json r = ok({{"op", "httpdForm"}, {"id", web}, {"on", false}, {"html", hostile}});
  EXPECT_EQ(r["message"], "WEB1: servizio web spento");
  EXPECT_EQ(form(web)["httpd"], (Json{{"on", false}, {"html", hostile}}));
  ok({{"op", "httpdForm"}, {"id", web}, {"on", true}});
  EXPECT_EQ(form(web)["httpd"]["html"], hostile) << "the text stays when only the switch changes";
  EXPECT_EQ(err({{"op", "httpdForm"}, {"id", pc}, {"on", true}}), "PC1 non è un server");
}

TEST_F(SvcApi, MailServerFormKeepsTheBoxes) {
  Json f = form(mail)["maild"];
  EXPECT_EQ(f["domain"], "scuola.lab");
  EXPECT_EQ(f["users"], "anna qbzt\nluca wvkx");
  // Plants one message for anna and a sequence number of 3 directly in the configuration, so that
  // the form below has something it could lose.
  ok({{"op", "cfg"}, {"id", mail}, {"path", {"maild", "boxes"}}, {"value", {{"anna", Json::array({Json{{"id", "MAIL1-3"}}})}}}});
  ok({{"op", "cfg"}, {"id", mail}, {"path", {"maild", "seq"}}, {"value", 3}});
  Json r = ok({{"op", "maildForm"}, {"id", mail}, {"on", true}, {"domain", " Liceo.Lab "}, {"users", "Anna x1\nbea y2"}});
  // The domain is trimmed and put in lower case. Anna becomes `anna` too, and so still matches the
  // box planted above.
  EXPECT_EQ(r["maild"]["domain"], "liceo.lab");
  EXPECT_EQ(r["maild"]["seq"], 3);
  EXPECT_EQ(r["maild"]["boxes"]["anna"].size(), 1u);
  // The form carries only the number of messages in a box, while the configuration holds the
  // messages themselves.
  EXPECT_EQ(form(mail)["maild"]["boxes"], (Json{{"anna", 1}}));
  Json before = cfg(mail);
  EXPECT_EQ(err({{"op", "maildForm"}, {"id", mail}, {"on", true}, {"domain", "liceo"}, {"users", ""}}),
            "Dominio non valido. Esempio: scuola.lab");
  EXPECT_EQ(err({{"op", "maildForm"}, {"id", mail}, {"on", true}, {"domain", "liceo.lab"}, {"users", "a@liceo.lab p"}}),
            "Riga 1: scrivi «utente password», senza il dominio.");
  EXPECT_EQ(cfg(mail), before);
}

TEST_F(SvcApi, MailAccountSendAndFetchAsJobs) {
  ok({{"op", "dnsdForm"}, {"id", dns}, {"on", true}, {"records", "mail.scuola.lab A 10.0.0.6"}});
  Json f = form(pc)["mailc"];
  EXPECT_EQ(f["proto"], "pop3");
  EXPECT_EQ(f["example"], "anna@scuola.lab");
  // The form shows defaults without writing them: reading it must not create the `mailc` entry.
  EXPECT_FALSE(cfg(pc).contains("mailc")) << "absent until first set";
  // Sending without an account does start a job; the reason for the failure is in its result.
  int j = ok({{"op", "mailSend"}, {"id", pc}, {"to", "luca@scuola.lab"}})["job"];
  EXPECT_EQ(finish(j)["text"], "messaggio non inviato: completa prima i dati dell'account qui sotto");

  // The SMTP server is given by name and so needs the A record set at the top of the test; the
  // incoming server is given by address.
  ok({{"op", "mailcForm"}, {"id", pc}, {"addr", "luca@scuola.lab"}, {"user", "luca"}, {"pass", "wvkx"},
      {"smtp", "mail.scuola.lab"}, {"incoming", "10.0.0.6"}, {"proto", "pop3"}});
  j = ok({{"op", "mailSend"}, {"id", pc}, {"to", "luca@scuola.lab"}, {"subject", "Compiti"}, {"body", "<b>ciao</b>"}})["job"];
  Json r = finish(j);
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["text"], "messaggio per luca@scuola.lab consegnato al server SMTP");
  j = ok({{"op", "mailFetch"}, {"id", pc}})["job"];
  r = finish(j);
  EXPECT_EQ(r["text"], "1 nuovo messaggio · 1 in casella");
  Json inbox = form(pc)["mailc"]["inbox"];
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0]["subject"], "Compiti");
  EXPECT_EQ(inbox[0]["body"], "<b>ciao</b>");
  // Another protocol starts from an empty inbox.
  Json c = ok({{"op", "mailcForm"}, {"id", pc}, {"addr", "luca@scuola.lab"}, {"user", "luca"}, {"pass", "wvkx"},
               {"smtp", "mail.scuola.lab"}, {"incoming", "10.0.0.6"}, {"proto", "IMAP"}})["mailc"];
  // The protocol was typed as IMAP and is stored in lower case.
  EXPECT_EQ(c["proto"], "imap");
  EXPECT_TRUE(c["inbox"].empty());
  Json before = cfg(pc);
  EXPECT_EQ(err({{"op", "mailcForm"}, {"id", pc}, {"proto", "smtp"}}), "Protocollo non valido: pop3 oppure imap.");
  EXPECT_EQ(cfg(pc), before);
  EXPECT_EQ(err({{"op", "mailFetch"}, {"id", mail}}), "MAIL1 non ha un programma di posta");
}

}  // namespace
