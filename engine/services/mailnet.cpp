/*
 * Carries mail over the simulated network as chains of callbacks: look a name up, make one TCP
 * request, read the typed reply. A relay starts from the domain's MX record and turns each failure
 * into a notice in the local sender's box, while sending and fetching end in a MailResult handed
 * to the caller. Steps that return to the device hold a DevicePtr and test `dead`, because the
 * device can be removed while an answer is pending.
 */
#include "engine/services/mail.hpp"

#include "base/utf16.hpp"
#include "engine/services/dns.hpp"
#include "engine/transport.hpp"

// The mail exchanges that travel: relay between servers, and the client's
// sending and fetching.
namespace velicora::engine {

namespace {

// Puts a locally found error on the simulated clock, so for such an error the callback runs after
// mailSend or mailFetch has returned.
void later(MailCb cb, MailResult r) {
  after(1, [cb = std::move(cb), r = std::move(r)] { cb(r); });
}

// One request to a mail port; the reply or the connection's failure.
void mailTcp(Device& d, uint32_t ip, int port, AppMessage req, std::function<void(const TcpResult&)> cb) {
  TcpRequest r;
  r.app = std::make_shared<const AppMessage>(std::move(req));
  tcpRequest(d, ip, port, std::move(r), std::move(cb));
}

// The notice goes straight into the box without SMTP, so a bounce can't cause another one. A
// sender from another domain, or a user not listed here, gets none.
void bounce(Device& d, const SmtpRequest& m, const std::string& why) {
  if (!d.cfg.maild) return;
  auto& md = *d.cfg.maild;
  if (mailDomainOf(m.from) != base::jsLower(md.domain)) return;
  auto at = m.from.find('@');
  auto user = base::jsLower(std::string_view(m.from).substr(0, at));
  bool known = false;
  for (auto& u : md.users) known = known || base::sameIgnoringCase(u.user, user);
  if (!known) return;
  StoredMail b;
  b.from = "MAILER-DAEMON@" + md.domain;
  b.to = m.from;
  b.subject = "Mancata consegna: " + m.subject;
  b.body = "Il messaggio per " + m.to + " non è stato consegnato.\nMotivo: " + why;
  ++md.seq;
  // mailFetch tells messages apart by id, so seq is raised before each use: on a host named srv
  // with seq 7 the notice becomes "srv-8".
  b.id = d.cfg.hostname + "-" + std::to_string(md.seq);
  b.t = W.t;
  md.boxes[user].push_back(std::move(b));
  hook("change");
}

}  // namespace

// The message and the domain are captured by value at each step, since the caller's references may
// be gone when the answers arrive.
void mailRelay(Device& d, const SmtpRequest& m, const std::string& domain) {
  DevicePtr dp = devPtr(d.id);
  dnsQuery(d, domain, DnsType::MX, [dp, m, domain](const DnsResult& mx) {
    if (dp->dead) return;
    if (!mx.ok && mx.err != "nxdomain")
      return bounce(*dp, m, mx.err == "nodns" ? "sul server di posta non è impostato un DNS" : "il server DNS non risponde");
    // "nxdomain" is the one lookup failure that goes on: without an MX record the domain name
    // itself is tried as the mail host.
    std::string host = mx.ok ? mx.value : domain;
    resolveName(*dp, host, [dp, m, domain](const Resolved& r) {
      if (dp->dead) return;
      if (!r.ok) return bounce(*dp, m, "il dominio " + domain + " non ha un server di posta nel DNS");
      SmtpRequest fwd = m;
      // The copy is marked as relayed and leaves without the sender's `auth`, which the next
      // server therefore never receives.
      fwd.relay = true;
      fwd.auth.reset();
      mailTcp(*dp, r.ip, kSmtpPort, fwd, [dp, m, domain](const TcpResult& t) {
        if (dp->dead) return;
        if (!t.ok) return bounce(*dp, m, "il server di posta di " + domain + " non è raggiungibile");
        auto* rep = t.res ? std::get_if<SmtpReply>(t.res.get()) : nullptr;
        if (!rep) return bounce(*dp, m, "il server di posta di " + domain + " non è raggiungibile");
        if (rep->code != 250) bounce(*dp, m, rep->text);
      });
    });
  });
}

void mailSend(Device& d, const MailOut& out, MailCb cb) {
  // An account never set reads as the defaults, whose empty fields lead to "noaccount".
  auto c = d.cfg.mailc.value_or(MailcCfg{});
  if (!mailAddrOk(c.addr) || c.smtp.empty()) return later(std::move(cb), MailResult{.err = "noaccount"});
  std::string to(out.to);
  while (!to.empty() && base::isJsSpace(char32_t((unsigned char)to.back()))) to.pop_back();
  while (!to.empty() && base::isJsSpace(char32_t((unsigned char)to.front()))) to.erase(0, 1);
  if (!mailAddrOk(to)) return later(std::move(cb), MailResult{.err = "badaddr"});
  SmtpRequest req;
  req.from = c.addr;
  req.to = to;
  req.subject = out.subject.empty() ? "(senza oggetto)" : out.subject;
  req.body = out.body;
  DevicePtr dp = devPtr(d.id);
  resolveName(d, c.smtp, [dp, req, cb](const Resolved& r) {
    // `dns` records the stage, because a code such as "timeout" can come from the lookup or from
    // the connection.
    if (!r.ok) return cb(MailResult{.err = r.err, .dns = true});
    mailTcp(*dp, r.ip, kSmtpPort, req, [cb](const TcpResult& t) {
      if (!t.ok) return cb(MailResult{.err = t.err});
      auto* rep = t.res ? std::get_if<SmtpReply>(t.res.get()) : nullptr;
      if (!rep) return cb(MailResult{.err = "smtp", .text = "risposta non valida"});
      if (rep->code != 250) return cb(MailResult{.err = "smtp", .text = std::to_string(rep->code) + " " + rep->text});
      cb(MailResult{.ok = true, .text = rep->text});
    });
  });
}

void mailFetch(Device& d, MailCb cb) {
  auto c = d.cfg.mailc.value_or(MailcCfg{});
  if (c.user.empty() || c.incoming.empty()) return later(std::move(cb), MailResult{.err = "noaccount"});
  bool imap = c.proto == "imap";
  MailRequest req;
  req.proto = imap ? MailProto::IMAP : MailProto::POP3;
  req.user = c.user;
  req.pass = c.pass;
  DevicePtr dp = devPtr(d.id);
  resolveName(d, c.incoming, [dp, req, imap, cb](const Resolved& r) {
    if (!r.ok) return cb(MailResult{.err = r.err, .dns = true});
    mailTcp(*dp, r.ip, imap ? kImapPort : kPop3Port, req, [dp, imap, cb](const TcpResult& t) {
      if (!t.ok) return cb(MailResult{.err = t.err});
      auto* rep = t.res ? std::get_if<MailReply>(t.res.get()) : nullptr;
      if (!rep) return cb(MailResult{.err = "auth", .text = "risposta non valida"});
      if (!rep->ok) return cb(MailResult{.err = "auth", .text = rep->text});
      // The reply can outlive the device; the fetch then ends as a timeout and no inbox is
      // touched.
      if (dp->dead) return cb(MailResult{.err = "timeout"});
      if (!dp->cfg.mailc) dp->cfg.mailc = MailcCfg{};
      auto& inbox = dp->cfg.mailc->inbox;
      // Counted before the inbox changes, or each id would already be found. Holding a-1 and a-2
      // and receiving a-2 and a-3 gives 1.
      int fresh = 0;
      for (auto& m : rep->msgs) {
        bool seen = false;
        for (auto& k : inbox) seen = seen || k.id == m.id;
        if (!seen) ++fresh;
      }
      // IMAP makes the inbox a mirror of the server's list, while POP3 adds to what is held: with
      // 3 messages held and 2 received, total is 2 or 5.
      if (imap) inbox = rep->msgs;
      else inbox.insert(inbox.end(), rep->msgs.begin(), rep->msgs.end());
      hook("change");
      cb(MailResult{.ok = true, .text = rep->text, .fresh = fresh, .total = int(inbox.size())});
    });
  });
}

}  // namespace velicora::engine
