// Mail over TCP on the services lab: delivery, relay through MX records,
// bounces, POP3 against IMAP, and the client's refusals.
#include <gtest/gtest.h>

#include "engine/services/mail.hpp"
#include "svclab.hpp"

using namespace velicora::engine;
using namespace velicora::engine::testing;

namespace {

// Each test gets its own SvcLab, with PC1 set up as anna's mail client against MAIL1. The tests
// call the asynchronous mail functions through send() and fetch(), which both go through wait(),
// and then look at server boxes, the client's inbox and the event log. By the time wait() returns,
// another 20 seconds of simulated time have passed, so relays and bounces can be checked straight
// away.
struct MailTest : ::testing::Test {
  SvcLab lab;
  Device* mail2 = nullptr;
  void SetUp() override {
    // The account starts from its defaults and proto is left alone. The fetch tests get POP3-style
    // answers ("+OK", "-ERR") until they set proto to "imap".
    auto& c = lab.pc1->cfg.mailc.emplace();
    c.addr = "anna@scuola.lab";
    c.user = "anna";
    c.pass = "qbzt";
    c.smtp = "mail.scuola.lab";
    c.incoming = "mail.scuola.lab";
  }
  // A second mail server for altra.lab, with bob; terzo.lab points at it too.
  void second() {
    // MAIL2 holds altra.lab only. Because terzo.lab also names it as its MX, mail for terzo.lab
    // reaches a working server that refuses the domain, which is what the second bounce in Bounces
    // needs.
    mail2 = &lab.server("srv-mail", "MAIL2", "10.0.2.7/24");
    lab.link(*mail2, "eth0", *lab.sw1, "ge-0/0/4");
    mail2->cfg.maild->domain = "altra.lab";
    mail2->cfg.maild->users = {MailUser{"bob", "pw", {}}};
    lab.records({{"mail.scuola.lab", "A", "10.0.2.6"}, {"scuola.lab", "MX", "mail.scuola.lab"},
                 {"altra.lab", "MX", "mail.altra.lab"}, {"mail.altra.lab", "A", "10.0.2.7"},
                 {"terzo.lab", "MX", "mail.altra.lab"}});
    // The mail block was written directly into the configuration above, so the change has to be
    // announced here.
    cfgChanged(*mail2);
  }
  // A null sender means PC1. The body is fixed to "Testo", so tests tell messages apart by
  // subject.
  MailResult send(const std::string& to, const std::string& subject = "Ciao", Device* from = nullptr) {
    return wait([&](MailCb cb) { mailSend(from ? *from : *lab.pc1, MailOut{to, subject, "Testo"}, cb); });
  }
  MailResult fetch() {
    return wait([&](MailCb cb) { mailFetch(*lab.pc1, cb); });
  }
  // Runs the clock until the callback; it must come once and never at once.
  MailResult wait(const std::function<void(MailCb)>& start) {
    // The callback holds the vector by shared pointer, so a late second call still has somewhere
    // to write and shows up in the count below.
    auto got = std::make_shared<std::vector<MailResult>>();
    double t0 = W.t;
    start([got](const MailResult& r) { got->push_back(r); });
    EXPECT_TRUE(got->empty()) << "never synchronously";
    // Waits in steps of 50 ms, at most 1200 of them, so an operation that never answers fails
    // after 60 simulated seconds instead of hanging. Here run() takes a duration, not an absolute
    // time.
    for (int i = 0; got->empty() && i < 1200; ++i) Topo::run(50);
    EXPECT_GE(W.t, t0 + 1);
    Topo::run(20000);  // relays, closings and late timers
    EXPECT_EQ(got->size(), 1u) << "exactly one callback";
    // The size check above doesn't stop the test, so an empty result stands in when no callback
    // came and front() is not called on an empty vector.
    return got->empty() ? MailResult{} : got->front();
  }
  // Returns a reference into the server's configuration. Tests keep it across several sends and
  // see later deliveries through it without asking again.
  std::vector<StoredMail>& box(Device& d, const char* user) { return d.cfg.maild->boxes[user]; }
};

// The blanks around the recipient are deliberate: the stored address and the logged RCPT TO must
// both come out trimmed. Message ids are the server's name plus a running number, so the second
// delivery is MAIL1-2.
TEST_F(MailTest, DeliveredToAUserOfTheDomain) {
  auto r = send("  luca@scuola.lab ");
  ASSERT_TRUE(r.ok) << r.err << " " << r.text;
  EXPECT_EQ(mailSendText(r, "luca@scuola.lab"), "messaggio per luca@scuola.lab consegnato al server SMTP");
  auto& b = box(*lab.mail1, "luca");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].id, "MAIL1-1");
  EXPECT_EQ(b[0].from, "anna@scuola.lab");
  EXPECT_EQ(b[0].to, "luca@scuola.lab");
  EXPECT_EQ(b[0].subject, "Ciao");
  EXPECT_GT(b[0].t, 0);
  // The exchange shows as SMTP in the event list.
  auto lines = Topo::log("MAIL1");
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](auto& l) { return l.find("MAIL FROM:<anna@scuola.lab> RCPT TO:<luca@scuola.lab>") != std::string::npos; }),
            lines.end());
  // Without a subject.
  send("luca@scuola.lab", "");
  // The server box never shows an empty subject: the placeholder is already in the stored message,
  // not added when it is displayed.
  EXPECT_EQ(b.back().subject, "(senza oggetto)");
  EXPECT_EQ(b.back().id, "MAIL1-2");
}

// Two different failures: an SMTP refusal, whose code and text are passed on to the user, and a
// connection that is never accepted, where there is no server reply to quote.
TEST_F(MailTest, RefusedByTheServer) {
  auto r = send("nessuno@scuola.lab");
  EXPECT_EQ(r.err, "smtp");
  EXPECT_EQ(mailSendText(r, "nessuno@scuola.lab"),
            "messaggio non inviato: il server ha risposto: 550 5.1.1 <nessuno@scuola.lab>: utente sconosciuto");
  // luca exists, so with the service off the failure can only come from the connection and not
  // from the mailbox lookup.
  lab.mail1->cfg.maild->on = false;
  r = send("luca@scuola.lab");
  EXPECT_EQ(mailSendText(r, "luca@scuola.lab"),
            "messaggio non inviato: connessione rifiutata: il servizio è spento su quel server");
}

// The checks made on the client must also report through the callback and not during the call;
// wait() fails the test if the result is already there when the start function returns.
TEST_F(MailTest, ClientChecksComeOneMillisecondLater) {
  auto r = send("senza-chiocciola");
  EXPECT_EQ(mailSendText(r, "senza-chiocciola"),
            "messaggio non inviato: indirizzo del destinatario non valido (esempio: anna@scuola.lab)");
  for (const char* bad : {"a@@b.lab", "a b@c.lab", "@c.lab", "a@", ""}) EXPECT_EQ(send(bad).err, "badaddr") << bad;
  // From here the recipient is valid again, so the refusal comes from the incomplete account.
  lab.pc1->cfg.mailc->smtp = "";
  EXPECT_EQ(mailSendText(send("luca@scuola.lab"), ""),
            "messaggio non inviato: completa prima i dati dell'account qui sotto");
  lab.pc1->cfg.mailc->user = "";
  EXPECT_EQ(mailFetchText(fetch()), "posta non ricevuta: completa prima i dati dell'account qui sotto");
  // The account is complete again, so the request gets as far as the name lookup. DNS answers that
  // the name doesn't exist, which must read differently from DNS not answering, tested next.
  lab.pc1->cfg.mailc->smtp = "posta.nessuno.lab";
  lab.pc1->cfg.mailc->user = "anna";
  EXPECT_EQ(mailSendText(send("luca@scuola.lab"), ""), "messaggio non inviato: il nome non esiste nel DNS");
  // The fetch uses the incoming server's name, which would resolve; only the silent DNS server
  // stops it.
  lab.dns1->cfg.dnsd->on = false;
  EXPECT_EQ(mailFetchText(fetch()), "posta non ricevuta: il server DNS non risponde");
}

// The client's ok means no more than that MAIL1 has queued the message. The hop to MAIL2 happens
// afterwards, inside the extra time wait() runs. "Bob" must find the box "bob", so the user part
// ignores case between servers too.
TEST_F(MailTest, RelayedThroughTheMxRecord) {
  second();
  auto r = send("Bob@altra.lab");
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "2.0.0 Ok: in coda per altra.lab");
  auto& b = box(*mail2, "bob");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].id, "MAIL2-1");
  EXPECT_EQ(b[0].from, "anna@scuola.lab");
  EXPECT_TRUE(box(*lab.mail1, "anna").empty()) << "no bounce";
  auto lines = Topo::log("MAIL2");
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](auto& l) { return l.find("(inoltro tra server)") != std::string::npos; }),
            lines.end());
}

// The sends here succeed from the client's point of view, since MAIL1 accepts the message first
// and learns of the failure later. The failure then arrives as mail in anna's box, so the steps
// build on one another: the box grows to 1, 2, 3, stays at 3, then reaches 4.
TEST_F(MailTest, Bounces) {
  second();
  // No MX and no A record: a bounce for the sender, a user of this server.
  ASSERT_TRUE(send("x@nessuno.lab", "Prova").ok);
  auto& anna = box(*lab.mail1, "anna");
  ASSERT_EQ(anna.size(), 1u);
  EXPECT_EQ(anna[0].from, "MAILER-DAEMON@scuola.lab");
  EXPECT_EQ(anna[0].to, "anna@scuola.lab");
  EXPECT_EQ(anna[0].subject, "Mancata consegna: Prova");
  EXPECT_EQ(anna[0].body,
            "Il messaggio per x@nessuno.lab non è stato consegnato.\nMotivo: il dominio nessuno.lab non ha un server di "
            "posta nel DNS");
  // The other server refuses a domain it does not hold; its text is the reason.
  ASSERT_TRUE(send("y@terzo.lab", "Due").ok);
  ASSERT_EQ(anna.size(), 2u);
  // The reason repeats the text of MAIL2's reply without its leading 550.
  EXPECT_EQ(anna[1].body,
            "Il messaggio per y@terzo.lab non è stato consegnato.\nMotivo: 5.7.1 Relay negato: dominio non gestito da "
            "questo server");
  EXPECT_TRUE(box(*mail2, "bob").empty());
  // The other server switched off: not reachable.
  mail2->cfg.maild->on = false;
  ASSERT_TRUE(send("bob@altra.lab", "Tre").ok);
  ASSERT_EQ(anna.size(), 3u);
  // Cutting at "Motivo" skips the sentence naming the recipient, already checked in full above.
  EXPECT_EQ(anna[2].body.substr(anna[2].body.find("Motivo")),
            "Motivo: il server di posta di altra.lab non è raggiungibile");
  // A sender who is not a user here gets no bounce, anywhere.
  lab.pc1->cfg.mailc->addr = "ospite@altrove.lab";
  ASSERT_TRUE(send("x@nessuno.lab").ok);
  EXPECT_EQ(anna.size(), 3u);
  // Looks through the boxes on MAIL1, so a bounce put in someone else's box would be caught as
  // well as one in anna's.
  for (auto& [user, msgs] : lab.mail1->cfg.maild->boxes) EXPECT_EQ(user == "anna" ? 3u : 0u, msgs.size()) << user;
  // Without a DNS server on the mail server.
  lab.mail1->cfg.dns.reset();
  lab.pc1->cfg.mailc->addr = "anna@scuola.lab";
  // PC1 has its own DNS setting and still finds MAIL1. It is MAIL1 that can't look up the MX
  // record, so the reason differs from the one for an unreachable server, although MAIL2 is still
  // off.
  ASSERT_TRUE(send("bob@altra.lab", "Quattro").ok);
  ASSERT_EQ(anna.size(), 4u);
  EXPECT_EQ(anna[3].body.substr(anna[3].body.find("Motivo")), "Motivo: sul server di posta non è impostato un DNS");
}

// POP3 empties the box; IMAP leaves it.
TEST_F(MailTest, Pop3AgainstImapOnASecondFetch) {
  // anna writes to herself, so the messages land in the same box that fetch() reads.
  send("anna@scuola.lab", "Uno");
  send("anna@scuola.lab", "Due");
  auto r = fetch();
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "+OK 2 messaggi scaricati");
  // The first number counts messages new to the client, the second those in its local inbox. That
  // is why the next fetch says none new but still 2 in the box.
  EXPECT_EQ(mailFetchText(r), "2 nuovi messaggi · 2 in casella");
  EXPECT_TRUE(box(*lab.mail1, "anna").empty());
  EXPECT_EQ(mailFetchText(fetch()), "nessun nuovo messaggio · 2 in casella");
  EXPECT_EQ(lab.pc1->cfg.mailc->inbox.size(), 2u);

  lab.pc1->cfg.mailc->proto = "imap";
  // The two messages fetched over POP3 are removed locally so the IMAP counts start from zero.
  lab.pc1->cfg.mailc->inbox.clear();
  send("anna@scuola.lab", "Tre");
  r = fetch();
  EXPECT_EQ(r.text, "OK 1 messaggi in INBOX");
  EXPECT_EQ(mailFetchText(r), "1 nuovo messaggio · 1 in casella");
  EXPECT_EQ(box(*lab.mail1, "anna").size(), 1u);
  // The server still lists the message, so the client has to recognise the one it already holds;
  // otherwise the inbox would grow to 2.
  EXPECT_EQ(mailFetchText(fetch()), "nessun nuovo messaggio · 1 in casella");
  EXPECT_EQ(lab.pc1->cfg.mailc->inbox[0].subject, "Tre");
}

TEST_F(MailTest, WrongPasswords) {
  lab.pc1->cfg.mailc->pass = "QBZT";  // passwords compare exactly
  EXPECT_EQ(mailFetchText(fetch()), "posta non ricevuta: il server ha risposto: -ERR nome utente o password errati");
  lab.pc1->cfg.mailc->proto = "imap";
  EXPECT_EQ(mailFetchText(fetch()), "posta non ricevuta: il server ha risposto: NO LOGIN: nome utente o password errati");
  lab.pc1->cfg.mailc->pass = "qbzt";
  lab.pc1->cfg.mailc->user = "ANNA";  // user names ignore case
  EXPECT_TRUE(fetch().ok);
}

// The server's answers, without the network.
TEST_F(MailTest, ServerAnswers) {
  Device& m = *lab.mail1;
  // Turns the reply variant into "code text" for comparison, or "?" when the answer is not an SMTP
  // reply.
  auto smtp = [&](SmtpRequest q) {
    auto a = mailServe(m, q);
    auto* r = std::get_if<SmtpReply>(&a);
    return r ? std::to_string(r->code) + " " + r->text : std::string("?");
  };
  SmtpRequest q{"anna@scuola.lab", "luca@scuola.lab", "s", "b", false, std::nullopt, std::nullopt, false};
  // Each case changes its own copy of q, so no setting carries over into the next.
  auto bad = q;
  bad.from = "anna";
  EXPECT_EQ(smtp(bad), "501 5.1.3 Indirizzo non valido");
  auto auth = q;
  auth.auth = Auth{"anna@scuola.lab", "x"};
  EXPECT_EQ(smtp(auth), "535 5.7.8 Autenticazione fallita: nome utente o password errati");
  auth.auth = Auth{"anna@scuola.lab", "qbzt"};
  EXPECT_EQ(smtp(auth), "250 2.0.0 Ok: messaggio recapitato");
  auto relay = q;
  relay.to = "x@altra.lab";
  // Marks the request as coming from another server. A client's mail for a foreign domain is
  // queued, as the relay test shows, but a server's is refused, so mail isn't passed on from
  // server to server.
  relay.relay = true;
  EXPECT_EQ(smtp(relay), "550 5.7.1 Relay negato: dominio non gestito da questo server");
  auto upper = q;
  upper.to = "LUCA@Scuola.Lab";
  EXPECT_EQ(smtp(upper), "250 2.0.0 Ok: messaggio recapitato");
  // Two of the requests were accepted for luca, the authenticated one and the one in capitals. The
  // refused ones must leave nothing behind.
  EXPECT_EQ(box(m, "luca").size(), 2u);
  auto other = mailServe(m, HttpRequest{});
  ASSERT_TRUE(std::get_if<SmtpReply>(&other));
  EXPECT_EQ(std::get<SmtpReply>(other).text, "500 comando non riconosciuto");
}

// The check functions return a reason, or nothing when the input is accepted. A domain in the
// panel needs a dot ("scuola" is refused), while mailAddrOk is looser and accepts "a@b".
TEST(MailConfig, PanelChecks) {
  EXPECT_FALSE(mailDomainWhy("scuola.lab"));
  EXPECT_FALSE(mailDomainWhy("Mail-1.Scuola.Lab"));
  for (const char* bad : {"", "scuola", "scuola lab", "scuola.lab/", "<b>x.lab</b>", "a@b.lab", "scuolà.lab"})
    EXPECT_EQ(mailDomainWhy(bad).value_or(""), "Dominio non valido. Esempio: scuola.lab") << bad;
  // User names are lowered, blank lines skipped, and extra spaces and a carriage return tolerated.
  auto ok = mailUsersParse("Anna qbzt\n\n  luca   wvkx  \r\n");
  ASSERT_FALSE(ok.why);
  EXPECT_EQ(mailUsersText(ok.users), "anna qbzt\nluca wvkx");
  for (auto [text, why] : std::vector<std::pair<const char*, const char*>>{
           {"anna", "Riga 1: scrivi «utente password», senza il dominio."},
           {"anna qbzt\nluca@scuola.lab wvkx", "Riga 2: scrivi «utente password», senza il dominio."},
           {"anna qbzt extra", "Riga 1: scrivi «utente password», senza il dominio."}})
    EXPECT_EQ(mailUsersParse(text).why.value_or(""), why) << text;
  struct Addr {
    const char* a;
    bool ok;
  } addrs[] = {{"anna@scuola.lab", true}, {"a@b", true},  {"anna", false},     {"@scuola.lab", false},
               {"anna@", false},          {"a@b@c", false}, {"a b@c.lab", false}, {"a\t@c.lab", false}};
  for (auto& a : addrs) EXPECT_EQ(mailAddrOk(a.a), a.ok) << a.a;
}

// Both server types carry a mail block, but it is switched on only in srv-mail; a PC has none.
TEST(MailConfig, ServersGetTheirBlock) {
  Topo t;
  Device& m = t.add("srv-mail", "MAIL1");
  Device& w = t.add("srv-web", "WEB1");
  ASSERT_TRUE(m.cfg.maild && w.cfg.maild);
  EXPECT_TRUE(m.cfg.maild->on);
  EXPECT_FALSE(w.cfg.maild->on);
  EXPECT_EQ(m.cfg.maild->domain, "scuola.lab");
  EXPECT_EQ(mailUsersText(m.cfg.maild->users), "anna qbzt\nluca wvkx");
  EXPECT_FALSE(t.pc("PC1").cfg.maild);
  // Boxes survive a save and a load.
  m.cfg.maild->boxes["anna"].push_back(StoredMail{"MAIL1-1", "a@b.lab", "anna@scuola.lab", "s", "b", 12, "Nome"});
  m.cfg.maild->seq = 1;
  Json saved{{"id", 50}, {"type", "srv-mail"}, {"cfg", writeValue(m.cfg)}};
  Device* back = addDevice("srv-mail", 0, 0, &saved);
  // Compares the mail blocks as JSON, so the boxes and the sequence number must come through the
  // round trip unchanged.
  EXPECT_EQ(writeValue(back->cfg)["maild"], writeValue(m.cfg)["maild"]);
}

}  // namespace
