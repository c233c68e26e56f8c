// Mail in the laboratory: the server's block (`maild`: domain, users,
// boxes), the client's account (`mailc`), the checks of the panels that edit
// them, the server's answers to SMTP, POP3 and IMAP, relay between servers
// through MX records, and the client operations of the Posta tab.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fields.hpp"
#include "engine/proto/app.hpp"

namespace velicora::engine {

struct Device;

// ---- constants ----

constexpr int kSmtpPort = 25, kPop3Port = 110, kImapPort = 143;
// The laboratory's mail domain, and the examples the hints show.
inline constexpr const char* kMailDomain = "scuola.lab";
inline constexpr const char* kMailExample = "anna@scuola.lab";

// ---- configuration ----

struct MailUser {
  std::string user, pass;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("user", user);
    v("pass", pass);
  }
};

struct MaildCfg {
  bool on = false;
  std::string domain = kMailDomain;
  std::vector<MailUser> users;
  OrderedMap<std::vector<StoredMail>> boxes;  // by lower-case user name
  int seq = 0;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("on", on);
    v("domain", domain);
    v("users", users);
    v("boxes", boxes);
    v("seq", seq, Clamp{0, 1e9});
  }
};

inline constexpr std::string_view kMailcProtos[] = {"pop3", "imap"};

// A host's mail account. Absent until first set: then every field has its
// default.
struct MailcCfg {
  std::string addr, user, pass, smtp, incoming;
  std::string proto = "pop3";
  std::vector<StoredMail> inbox;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("addr", addr);
    v("user", user);
    v("pass", pass);
    v("smtp", smtp);
    v("incoming", incoming);
    v("proto", proto, Field{.choices = kMailcProtos, .why = "Protocollo non valido: pop3 oppure imap."});
    v("inbox", inbox);
  }
};

// The server block on every server, switched on for the mail server type,
// with the users anna and luca.
void maildDefaults(Device& d);

// user@domain: no spaces, one "@", both parts present.
bool mailAddrOk(std::string_view a);
// The domain part of an address, lower case.
std::string mailDomainOf(std::string_view a);

// The panel's texts. A domain of letters, digits, dots and hyphens with at
// least one dot; users one per line as "user password".
std::optional<std::string> mailDomainWhy(std::string_view domain);
struct MailUsersLines {
  std::vector<MailUser> users;
  std::optional<std::string> why;
};
MailUsersLines mailUsersParse(std::string_view text);
std::string mailUsersText(const std::vector<MailUser>& users);

// ---- server ----

// The answer of the mail service to one request; an accepted message for
// another domain is relayed 1 ms later.
AppMessage mailServe(Device& d, const AppMessage& req);
// Delivery of an accepted message to the server of its domain, found
// through MX records; a failure bounces to the sender when the sender is a
// user of this server.
void mailRelay(Device& d, const SmtpRequest& m, const std::string& domain);

// ---- client ----

// {ok, text} for a sent message; {ok, fresh, total, text} for a fetch;
// {err, text}: "noaccount", "badaddr", "smtp" and "auth" with the server's
// text, or a failure of name resolution (`dns`) or of the connection.
struct MailResult {
  bool ok = false;
  std::string err, text;
  bool dns = false;
  int fresh = 0, total = 0;
};
using MailCb = std::function<void(const MailResult&)>;

struct MailOut {
  std::string to, subject, body;
};
void mailSend(Device& d, const MailOut& m, MailCb cb);
void mailFetch(Device& d, MailCb cb);

// What the Posta tab says of a result.
std::string mailSendText(const MailResult& r, const std::string& to);
std::string mailFetchText(const MailResult& r);

}  // namespace velicora::engine
