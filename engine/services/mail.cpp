/*
 * Serves mail for simulated servers out of their configuration, and words the results for the
 * user. mailServe picks the handler by request type: SMTP requests are stored in a local mailbox
 * or queued for another domain, and mailbox requests check the login and return the messages. Both
 * handlers share the user list and the boxes, which are keyed by lower-case user name without the
 * domain. The parsing and checking functions at the top serve the configuration, and the text
 * functions at the end turn a client result into an Italian sentence.
 */
#include "engine/services/mail.hpp"

#include <algorithm>

#include "base/utf16.hpp"
#include "engine/services/neterr.hpp"
#include "engine/world.hpp"

namespace velicora::engine {

// ---- configuration ----

void maildDefaults(Device& d) {
  // An existing block is left as it is, so calling this again cannot undo edits. The other server
  // types get the same users but with the service off.
  if (!d.typ().server || d.cfg.maild) return;
  MaildCfg m;
  m.on = d.typ().role == "mail";
  m.users = {MailUser{"anna", "qbzt", {}}, MailUser{"luca", "wvkx", {}}};
  d.cfg.maild = std::move(m);
}

// Asks for exactly one "@" with text on both sides and no blanks. The domain needs no dot here, so
// "anna@x" passes; mailDomainWhy is the stricter check.
bool mailAddrOk(std::string_view a) {
  auto at = a.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= a.size()) return false;
  if (a.find('@', at + 1) != std::string_view::npos) return false;
  return std::none_of(a.begin(), a.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

std::string mailDomainOf(std::string_view a) {
  auto at = a.find('@');
  return at == std::string_view::npos ? std::string() : base::jsLower(a.substr(at + 1));
}

std::optional<std::string> mailDomainWhy(std::string_view domain) {
  bool ok = domain.find('.') != std::string_view::npos && std::all_of(domain.begin(), domain.end(), [](char c) {
              return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
            });
  if (ok) return std::nullopt;
  return std::string("Dominio non valido. Esempio: ") + kMailDomain;
}

// Parsing stops at the first bad line with the users before it still in the result, so the caller
// must look at why before using the list. Names are lowered to match the keys of the boxes.
MailUsersLines mailUsersParse(std::string_view text) {
  MailUsersLines r;
  size_t at = 0;
  for (int i = 0; at <= text.size(); ++i) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    auto line = text.substr(at, nl - at);
    at = nl + 1;
    std::vector<std::string> w;
    size_t k = 0;
    while (k < line.size()) {
      while (k < line.size() && (line[k] == ' ' || line[k] == '\t' || line[k] == '\r')) ++k;
      size_t j = k;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
      if (j > k) w.emplace_back(line.substr(k, j - k));
      k = j;
    }
    if (w.empty()) continue;
    if (w.size() != 2 || w[0].find('@') != std::string::npos) {
      r.why = "Riga " + std::to_string(i + 1) + ": scrivi «utente password», senza il dominio.";
      return r;
    }
    r.users.push_back(MailUser{base::jsLower(w[0]), w[1], {}});
  }
  return r;
}

std::string mailUsersText(const std::vector<MailUser>& users) {
  std::string out;
  for (auto& u : users) out += (out.empty() ? "" : "\n") + u.user + " " + u.pass;
  return out;
}

// ---- server ----

namespace {

std::string userOf(std::string_view a) {
  auto at = a.find('@');
  return base::jsLower(a.substr(0, at));
}

const MailUser* userFind(const MaildCfg& m, std::string_view user) {
  for (auto& u : m.users)
    if (base::sameIgnoringCase(u.user, user)) return &u;
  return nullptr;
}

bool login(const MaildCfg& m, std::string_view user, std::string_view pass) {
  auto* u = userFind(m, userOf(user));
  return u && u->pass == pass;
}

void store(Device& d, const std::string& user, StoredMail msg) {
  auto& m = *d.cfg.maild;
  // The counter goes up before the id is built, so ids from one server differ as long as its host
  // name stays the same: the first is the host name followed by "-1".
  ++m.seq;
  msg.id = d.cfg.hostname + "-" + std::to_string(m.seq);
  msg.t = W.t;
  m.boxes[base::jsLower(user)].push_back(std::move(msg));
  hook("change");
}

StoredMail stored(const SmtpRequest& r) {
  StoredMail s;
  s.from = r.from;
  s.to = r.to;
  s.subject = r.subject;
  s.body = r.body;
  s.fromName = r.fromName;
  return s;
}

AppMessage smtpServe(Device& d, const SmtpRequest& r) {
  auto& m = *d.cfg.maild;
  if (!mailAddrOk(r.from) || !mailAddrOk(r.to)) return SmtpReply{501, "5.1.3 Indirizzo non valido"};
  // Credentials are checked only when the request carries them; wrong ones stop the message before
  // any delivery.
  if (r.auth && !login(m, r.auth->user, r.auth->pass))
    return SmtpReply{535, "5.7.8 Autenticazione fallita: nome utente o password errati"};
  auto domain = mailDomainOf(r.to);
  if (domain == base::jsLower(m.domain)) {
    if (!userFind(m, userOf(r.to))) return SmtpReply{550, "5.1.1 <" + r.to + ">: utente sconosciuto"};
    store(d, userOf(r.to), stored(r));
    return SmtpReply{250, "2.0.0 Ok: messaggio recapitato"};
  }
  // A message marked as relayed is delivered to a local user or refused, never queued again from
  // here.
  if (r.relay) return SmtpReply{550, "5.7.1 Relay negato: dominio non gestito da questo server"};
  // The relay runs later, when the request reference may no longer be valid, so the request and
  // domain are captured by value. The device can be removed in the meantime, hence the test before
  // use. The 250 below goes out before the outcome is known.
  DevicePtr dp = devPtr(d.id);
  after(1, [dp, r, domain] {
    if (dp && !dp->dead) mailRelay(*dp, r, domain);
  });
  return SmtpReply{250, "2.0.0 Ok: in coda per " + domain};
}

AppMessage boxServe(Device& d, const MailRequest& r) {
  auto& m = *d.cfg.maild;
  bool pop = r.proto == MailProto::POP3;
  MailReply a;
  a.proto = r.proto;
  if (!login(m, r.user, r.pass)) {
    a.text = pop ? "-ERR nome utente o password errati" : "NO LOGIN: nome utente o password errati";
    return a;
  }
  a.ok = true;
  auto& box = m.boxes[userOf(r.user)];
  // The messages must be taken before the box is emptied. POP3 hands them over and clears the box,
  // while the other protocol leaves them there to be read again.
  a.msgs = box;
  if (pop) {
    box.clear();
    hook("change");
  }
  a.text = pop ? "+OK " + std::to_string(a.msgs.size()) + " messaggi scaricati"
               : "OK " + std::to_string(a.msgs.size()) + " messaggi in INBOX";
  return a;
}

}  // namespace

AppMessage mailServe(Device& d, const AppMessage& req) {
  // Creates the default block on first use. A device that is not a server still has none, so both
  // tests below fail and it answers 500.
  if (!d.cfg.maild) maildDefaults(d);
  if (auto* s = std::get_if<SmtpRequest>(&req); s && d.cfg.maild) return smtpServe(d, *s);
  if (auto* b = std::get_if<MailRequest>(&req); b && d.cfg.maild) return boxServe(d, *b);
  return SmtpReply{500, "500 comando non riconosciuto"};
}

// ---- texts ----

std::string mailSendText(const MailResult& r, const std::string& to) {
  if (r.ok) return "messaggio per " + to + " consegnato al server SMTP";
  std::string why;
  if (r.err == "noaccount") why = "completa prima i dati dell'account qui sotto";
  else if (r.err == "badaddr") why = std::string("indirizzo del destinatario non valido (esempio: ") + kMailExample + ")";
  else if (r.err == "smtp" || r.err == "auth") why = "il server ha risposto: " + r.text;
  else why = netErr(r.err, r.dns ? "dns" : "", r.text);
  return "messaggio non inviato: " + why;
}

std::string mailFetchText(const MailResult& r) {
  if (r.ok) {
    // Italian needs separate wording for none, one and several: 2 new out of 5 gives "2 nuovi
    // messaggi · 5 in casella".
    std::string n = r.fresh == 0   ? "nessun nuovo messaggio"
                    : r.fresh == 1 ? "1 nuovo messaggio"
                                   : std::to_string(r.fresh) + " nuovi messaggi";
    return n + " · " + std::to_string(r.total) + " in casella";
  }
  std::string why;
  if (r.err == "noaccount") why = "completa prima i dati dell'account qui sotto";
  else if (r.err == "smtp" || r.err == "auth") why = "il server ha risposto: " + r.text;
  else why = netErr(r.err, r.dns ? "dns" : "", r.text);
  return "posta non ricevuta: " + why;
}

}  // namespace velicora::engine
