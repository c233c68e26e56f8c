/*
 * Reads and writes the service settings of a device, and starts its DNS and mail requests as jobs.
 * A form operation checks with needForm that the device has the service, edits a copy of the
 * stored settings, puts the copy back and calls applied. Refusals come before the copy is put
 * back, so a refused request leaves the old settings whole. The client operations return a job
 * number at once; a callback later finds the job by that number and stores the result.
 */
#include "api/svc_ops.hpp"

#include "api/l3_ops.hpp"
#include "api/world_ops.hpp"
#include "base/utf16.hpp"
#include "cli/util.hpp"
#include "engine/services/dns.hpp"
#include "engine/services/ftp.hpp"
#include "engine/services/httpd.hpp"
#include "engine/services/mail.hpp"
#include "engine/services/neterr.hpp"
#include "engine/world.hpp"

namespace velicora::api {

using namespace velicora::engine;

// The single rule for who has which form: needForm refuses by this list and svcFormJson fills its
// fields from it. The views point at string literals, so they outlive the call. A device that is
// not a host gets an empty list and is refused by each form operation.
std::vector<std::string_view> svcFormsOf(const Device& d) {
  if (d.kind != "host") return {};
  if (d.typ().server) return {"httpd", "dnsd", "maild", "ftpd"};
  return {"mailc"};
}

namespace {

// `what` completes the sentence begun by the host name, so callers pass a bare predicate such as
// "non è un server".
void needForm(const Device& d, std::string_view form, const char* what) {
  for (auto f : svcFormsOf(d))
    if (f == form) return;
  throw Refusal(d.cfg.hostname + " " + what);
}

std::string text(const Json& req, const char* key) { return optStr(req, key).value_or(""); }

std::string trimmed(std::string_view s) { return cli::trim(s); }

Json inboxJson(const std::vector<StoredMail>& box) {
  Json a = Json::array();
  for (auto& m : box) a.push_back(writeValue(m));
  return a;
}

// Runs after the new settings are stored and before the reply is built, so the reply shows the
// settings as these two calls leave them.
void applied(Device& d) {
  ensureCfg(d);
  cfgChanged(d);
}

}  // namespace

// Adds one key to f for each form of the device. A service never configured is shown with the
// defaults of its structure, and since d is const those defaults are not stored by looking.
void svcFormJson(const Device& d, Json& f) {
  for (auto form : svcFormsOf(d)) {
    if (form == "httpd") {
      auto h = d.cfg.httpd.value_or(HttpdCfg{});
      f["httpd"] = Json{{"on", h.on}, {"html", h.html}};
    } else if (form == "dnsd") {
      auto s = d.cfg.dnsd.value_or(DnsdCfg{});
      f["dnsd"] = Json{{"on", s.on}, {"records", dnsLinesText(s.records)}, {"ddns", s.ddns.value_or(false)}};
    } else if (form == "maild") {
      auto m = d.cfg.maild.value_or(MaildCfg{});
      Json boxes = Json::object();
      // Only the number of messages in each box goes out, not the messages.
      for (auto& [user, box] : m.boxes) boxes[user] = box.size();
      f["maild"] = Json{{"on", m.on}, {"domain", m.domain}, {"users", mailUsersText(m.users)}, {"boxes", boxes}};
    } else if (form == "mailc") {
      auto c = d.cfg.mailc.value_or(MailcCfg{});
      f["mailc"] = Json{{"addr", c.addr}, {"user", c.user}, {"pass", c.pass}, {"smtp", c.smtp},
                        {"incoming", c.incoming}, {"proto", c.proto}, {"inbox", inboxJson(c.inbox)},
                        {"example", kMailExample}};
    } else if (form == "ftpd") {
      auto c = d.cfg.ftpd.value_or(FtpdCfg{});
      f["ftpd"] = Json{{"on", c.on},
                       {"anon", c.anon},
                       {"users", ftpUsersText(c.users)},
                       {"tree", ftpTreeText(c)},
                       {"free", fmtSize(diskFree(d))},
                       {"capacity", fmtSize(diskCapacity(d))}};
    }
  }
}

// The page is the user's own text: kept as typed, shown sanitised.
Json opHttpdForm(const Json& req) {
  Device& d = deviceArg(req);
  needForm(d, "httpd", "non è un server");
  bool on = argBool(req, "on");
  HttpdCfg h = d.cfg.httpd.value_or(HttpdCfg{});
  h.on = on;
  // An absent html keeps the current page, while an empty string replaces it with an empty one.
  if (auto html = optStr(req, "html")) h.html = *html;
  d.cfg.httpd = std::move(h);
  applied(d);
  return Json{{"message", d.cfg.hostname + ": servizio web " + (on ? "attivo" : "spento")},
              {"httpd", writeValue(*d.cfg.httpd)}};
}

Json opDnsdForm(const Json& req) {
  Device& d = deviceArg(req);
  needForm(d, "dnsd", "non è un server");
  bool on = argBool(req, "on");
  // The text stands for the whole list: the parsed records replace the old ones, and an absent
  // field is parsed as empty text.
  auto lines = dnsLinesParse(text(req, "records"));
  if (lines.why) throw Refusal(*lines.why);
  DnsdCfg s = d.cfg.dnsd.value_or(DnsdCfg{});
  s.on = on;
  s.records = std::move(lines.records);
  if (auto dd = optBool(req, "ddns")) {
    // Off is stored as an absent value rather than as false; svcFormJson reads both as false.
    // Leaving ddns out of the request keeps the current choice.
    if (*dd) s.ddns = true;
    else s.ddns.reset();
  }
  d.cfg.dnsd = std::move(s);
  applied(d);
  return Json{{"message", d.cfg.hostname + ": servizio DNS " + (on ? "attivo" : "spento")},
              {"dnsd", writeValue(*d.cfg.dnsd)}};
}

Json opMaildForm(const Json& req) {
  Device& d = deviceArg(req);
  needForm(d, "maild", "non è un server");
  bool on = argBool(req, "on");
  auto domain = trimmed(text(req, "domain"));
  if (auto why = mailDomainWhy(domain)) throw Refusal(*why);
  auto users = mailUsersParse(text(req, "users"));
  if (users.why) throw Refusal(*users.why);
  // The boxes and the counter stay: only the settings change.
  MaildCfg m = d.cfg.maild.value_or(MaildCfg{});
  m.on = on;
  // The domain is checked as typed, without outer spaces, and then stored in lower case.
  m.domain = base::jsLower(domain);
  m.users = std::move(users.users);
  d.cfg.maild = std::move(m);
  applied(d);
  return Json{{"message", d.cfg.hostname + ": servizio di posta " + (on ? "attivo" : "spento")},
              {"maild", writeValue(*d.cfg.maild)}};
}

Json opMailcForm(const Json& req) {
  Device& d = deviceArg(req);
  needForm(d, "mailc", "non ha un programma di posta");
  MailcCfg c = d.cfg.mailc.value_or(MailcCfg{});
  auto proto = base::jsLower(trimmed(text(req, "proto")));
  // A missing or blank protocol means the current one. setFromText works on the copy c, so a
  // refused value does not reach the device.
  if (proto.empty()) proto = c.proto;
  if (auto why = setFromText(c, "proto", proto)) throw Refusal(*why);
  // The inbox belongs to one way of reading the box.
  if (d.cfg.mailc && c.proto != d.cfg.mailc->proto) c.inbox.clear();
  // Unlike the protocol, these fields are overwritten even when absent from the request, which
  // empties them.
  c.addr = trimmed(text(req, "addr"));
  c.user = trimmed(text(req, "user"));
  // The password is not trimmed, since spaces at its ends may be part of it.
  c.pass = text(req, "pass");
  c.smtp = trimmed(text(req, "smtp"));
  c.incoming = trimmed(text(req, "incoming"));
  d.cfg.mailc = std::move(c);
  applied(d);
  Json f = Json::object();
  svcFormJson(d, f);
  return Json{{"mailc", f["mailc"]}};
}

// The folders and files of the server are the user's own lab material; they
// must fit the server's disk beside the files it keeps.
Json opFtpdForm(const Json& req) {
  Device& d = deviceArg(req);
  needForm(d, "ftpd", "non è un server");
  bool on = argBool(req, "on");
  FtpdCfg c = d.cfg.ftpd.value_or(FtpdCfg{});
  // Users, tree and anon are optional, and each one left out keeps its present value. Both parsed
  // texts go into the copy, so a tree refused below also discards the users accepted here.
  if (auto users = optStr(req, "users")) {
    auto u = ftpUsersParse(*users);
    if (u.why) throw Refusal(*u.why);
    c.users = std::move(u.users);
  }
  if (auto tree = optStr(req, "tree")) {
    auto t = ftpTreeParse(*tree);
    if (t.why) throw Refusal(*t.why);
    long long total = 0, before = 0;
    for (auto& x : t.files) total += x.size;
    for (auto& x : c.files) before += x.size;
    // The new tree replaces the old files, so their space counts as available. With 700 free and
    // 300 in old files the room is 1000: a tree of 900 is accepted, though it exceeds the 700 free
    // now.
    long long room = diskFree(d) + before;
    if (total > room)
      throw Refusal("I file non entrano nel disco del server: servono " + fmtSize(total) + ", liberi " +
                    fmtSize(room) + ".");
    c.dirs = std::move(t.dirs);
    c.files = std::move(t.files);
  }
  if (auto anon = optBool(req, "anon")) c.anon = *anon;
  c.on = on;
  d.cfg.ftpd = std::move(c);
  applied(d);
  Json f = Json::object();
  svcFormJson(d, f);
  return Json{{"message", d.cfg.hostname + ": servizio FTP " + (on ? "attivo" : "spento")}, {"ftpd", f["ftpd"]}};
}

void svcDeviceJson(const Device& d, Json& j) {
  Json cache = Json::array();
  for (auto& [key, e] : d.dnsCache) {
    auto bar = key.find('|');
    // What remains is the lifetime minus the age of the entry. An entry stored at 100 and read at
    // 130 has used 30 of its life.
    double left = kDnsCacheLife - (W.t - e.t);
    if (left <= 0) continue;  // expired: the next query asks again
    cache.push_back(Json{{"type", key.substr(0, bar)}, {"name", key.substr(bar + 1)}, {"value", e.value},
                         {"t", e.t}, {"left", left}});
  }
  j["dnsCache"] = std::move(cache);
}

// There is no needForm here: the lookup does not depend on the device having a service form. The
// type defaults to A, and an unknown one is refused before a job is made.
Json opDnsLookup(const Json& req) {
  Device& d = deviceArg(req);
  auto name = trimmed(argStr(req, "name"));
  if (name.empty()) throw Refusal("manca il nome da cercare");
  auto type = optStr(req, "type").value_or("A");
  auto t = byKey<DnsType>(kDnsTypes, type);
  if (!t) throw Refusal("tipo di record non valido: A, MX oppure AAAA");
  // The job exists before the query starts, so the callback finds it even if it runs before
  // dnsQuery returns.
  int id = jobNew("dns", Json::object());
  // The callback captures the number, not a pointer, because the job may be gone when the answer
  // comes. A job already marked done keeps the result it has.
  dnsQuery(d, name, *t, [id](const DnsResult& r) {
    Job* j = jobFind(id);
    if (!j || j->done) return;
    j->done = true;
    if (r.ok) j->result = Json{{"ok", true}, {"value", r.value}, {"cached", r.cached}};
    else j->result = Json{{"ok", false}, {"err", r.err}, {"text", netErr(r.err, "dns")}};
  });
  return Json{{"job", id}};
}

namespace {

// The text is present in both outcomes; the counts come only with success and the error code only
// with failure.
Json mailJson(const MailResult& r, const std::string& text) {
  Json j{{"ok", r.ok}, {"text", text}};
  if (r.ok) {
    j["fresh"] = r.fresh;
    j["total"] = r.total;
  } else {
    j["err"] = r.err;
  }
  return j;
}

}  // namespace

Json opMailSend(const Json& req) {
  Device& d = deviceArg(req);
  needForm(d, "mailc", "non ha un programma di posta");
  MailOut m{text(req, "to"), text(req, "subject"), text(req, "body")};
  int id = jobNew("mailSend", Json::object());
  auto to = trimmed(m.to);
  mailSend(d, m, [id, to](const MailResult& r) {
    Job* j = jobFind(id);
    if (!j || j->done) return;
    j->done = true;
    j->result = mailJson(r, mailSendText(r, to));
  });
  return Json{{"job", id}};
}

// The finished job reports counts and a text. The messages themselves are read through the inbox
// field that svcFormJson builds.
Json opMailFetch(const Json& req) {
  Device& d = deviceArg(req);
  needForm(d, "mailc", "non ha un programma di posta");
  int id = jobNew("mailFetch", Json::object());
  mailFetch(d, [id](const MailResult& r) {
    Job* j = jobFind(id);
    if (!j || j->done) return;
    j->done = true;
    j->result = mailJson(r, mailFetchText(r));
  });
  return Json{{"job", id}};
}

}  // namespace velicora::api
