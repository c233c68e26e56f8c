/*
 * Turns an AppMessage into display text: a protocol label, a one-line summary and rows for a
 * packet's details. appRows joins protoLabel, appSumm and carried, while appLabel puts TLS ahead
 * of the inner protocol. The HTTP and FTP summaries take most values from the field tables by enum
 * position, so table order and enum order must change together. ftpDataLen stands apart and yields
 * a byte count instead of text. No state is kept between calls.
 */
#include "engine/proto/app.hpp"

#include <fmt/format.h>

#include "base/utf16.hpp"

namespace velicora::engine {

namespace {

// Rows follow HttpReqF, whose values appSumm passes as positions: swapping two rows here without
// the enumerators would print the path where the method belongs.
constexpr WireField<HttpRequest> kReqFields[] = {
    {"method", "Metodo", "http.request.method", FieldType::text, {},
     [](const HttpRequest& a) { return FieldValue::text(a.method); }},
    {"path", "Percorso", "http.request.uri", FieldType::text, {},
     [](const HttpRequest& a) { return FieldValue::text(a.path); }},
    {"host", "Host", "http.host", FieldType::text, {}, [](const HttpRequest& a) { return FieldValue::text(a.host); }},
};
constexpr WireField<HttpResponse> kRespFields[] = {
    {"status", "Stato", "http.response.code", FieldType::num, {},
     [](const HttpResponse& a) { return FieldValue::num(a.status); }},
    {"reason", "Motivo", nullptr, FieldType::text, {}, [](const HttpResponse& a) { return FieldValue::text(a.reason); }},
    {"ctype", "Tipo di contenuto", nullptr, FieldType::text, {},
     [](const HttpResponse& a) { return FieldValue::text(a.ctype); }},
};

// For USER the argument column reads `user`, because the login name is stored there and not in
// `arg`; the other commands show `arg`.
constexpr WireField<FtpRequest> kFtpReqFields[] = {
    {"cmd", "Comando", "ftp.request.command", FieldType::text, {},
     [](const FtpRequest& a) { return FieldValue::text(keyOf(kFtpCmds, a.cmd)); }},
    {"arg", "Argomento", "ftp.request.arg", FieldType::text, {},
     [](const FtpRequest& a) { return FieldValue::text(a.cmd == FtpCmd::USER ? a.user : a.arg); }},
};
constexpr WireField<FtpReply> kFtpReplyFields[] = {
    {"code", "Codice", "ftp.response.code", FieldType::num, {}, [](const FtpReply& a) { return FieldValue::num(a.code); }},
    {"text", "Testo", "ftp.response.arg", FieldType::text, {}, [](const FtpReply& a) { return FieldValue::text(a.text); }},
};

// Longest payload shown in the "Dati" row, in UTF-16 units and not bytes.
constexpr size_t kDataCut = 600;

// One entry per line, directories first and marked with a slash. The separator goes in front of an
// entry only when text already exists, so there is no stray newline at either end: directory pub
// and file a.txt of 12 bytes give "pub/", newline, "a.txt · 12 byte". An empty listing gives an
// empty string, which makes appRows drop the data row.
std::string ftpListText(const FtpList& l) {
  std::string s;
  for (auto& d : l.dirs) s += (s.empty() ? "" : "\n") + d + "/";
  for (auto& f : l.files) s += (s.empty() ? "" : "\n") + f.name + " · " + std::to_string(f.size) + " byte";
  return s;
}

// The data connection is tested first, since there `op` tells the direction and `cmd` may still
// hold its default USER.
std::string ftpSumm(const FtpRequest& m) {
  auto f = ftpRequestFields();
  if (m.data) {
    std::string what = m.op == "stor" ? "STOR" : "RETR";
    // Tests that a size is present, not that it is positive, so an empty file still reads "0 byte
    // del file".
    if (m.op == "stor" && m.size) return fmt::format("{} {} · {} byte del file", what, m.arg, *m.size);
    return what + " " + m.arg + " · apertura della connessione dati";
  }
  // Login is one message holding both name and password; the summary mentions PASS but leaves the
  // password out.
  if (m.cmd == FtpCmd::USER) return "USER " + m.user + " · PASS";
  std::string s = show(f, size_t(FtpReqF::cmd), m);
  if (!m.arg.empty()) s += " " + show(f, size_t(FtpReqF::arg), m);
  if (m.cmd == FtpCmd::STOR && m.size) s += fmt::format(" ({} byte)", *m.size);
  return s;
}

// Only a successful data reply is described by its size. A refused one falls through to code and
// text, as control replies do, so the reason for the failure stays visible.
std::string ftpSumm(const FtpReply& m) {
  auto f = ftpReplyFields();
  if (m.data && m.ok) return m.size ? fmt::format("{} byte del file", *m.size) : std::string("file ricevuto");
  return show(f, size_t(FtpReplyF::code), m) + " " + show(f, size_t(FtpReplyF::text), m);
}

// What a message carries, for the "Dati" row.
std::string carried(const AppMessage& a) {
  // There is no catch-all lambda, so a kind added to AppMessage does not compile until its payload
  // is decided here. Kinds without a payload return an empty string.
  return std::visit(Overload{[](const HttpRequest& m) { return m.body.value_or(""); },
                             [](const HttpResponse& m) { return m.body; },
                             [](const SmtpRequest& m) {
                               std::string s;
                               if (!m.subject.empty()) s += "Oggetto: " + m.subject + "\n";
                               return s + m.body;
                             },
                             [](const SmtpReply&) { return std::string(); },
                             [](const MailRequest&) { return std::string(); },
                             [](const MailReply& m) {
                               std::string s;
                               // Lists sender and subject of each mail; the bodies are left out.
                               for (auto& x : m.msgs) s += (s.empty() ? "" : "\n") + x.from + " · " + x.subject;
                               return s;
                             },
                             [](const TlsHello&) { return std::string(); },
                             [](const FtpRequest&) { return std::string(); },
                             [](const FtpReply& m) { return m.list ? ftpListText(*m.list) : std::string(); }},
                    a);
}

// Names the inner protocol and ignores the `tls` flags; appLabel adds that layer. For FTP, `data`
// chooses between the control and the data connection.
const char* protoLabel(const AppMessage& a) {
  return std::visit(Overload{[](const HttpRequest&) { return kHttpName.label; },
                             [](const HttpResponse&) { return kHttpName.label; },
                             [](const SmtpRequest&) { return kSmtpName.label; },
                             [](const SmtpReply&) { return kSmtpName.label; },
                             [](const MailRequest& m) { return nameOf(kMailProtos, m.proto); },
                             [](const MailReply& m) { return nameOf(kMailProtos, m.proto); },
                             [](const TlsHello&) { return kTlsName.label; },
                             [](const FtpRequest& m) { return m.data ? kFtpDataName.label : kFtpName.label; },
                             [](const FtpReply& m) { return m.data ? kFtpDataName.label : kFtpName.label; }},
                    a);
}

}  // namespace

std::span<const WireField<HttpRequest>> httpRequestFields() { return kReqFields; }
std::span<const WireField<HttpResponse>> httpResponseFields() { return kRespFields; }
std::span<const WireField<FtpRequest>> ftpRequestFields() { return kFtpReqFields; }
std::span<const WireField<FtpReply>> ftpReplyFields() { return kFtpReplyFields; }

// Only the message that holds the file counts: a "stor" request when uploading, a successful data
// reply when downloading. The request that opens a "retr" therefore gives 0, and so does a failed
// reply.
int64_t ftpDataLen(const AppMessage& a) {
  std::optional<int64_t> size;
  if (auto* q = std::get_if<FtpRequest>(&a); q && q->data && q->op == "stor") size = q->size;
  if (auto* r = std::get_if<FtpReply>(&a); r && r->data && r->ok) size = r->size;
  // Both ends are inclusive: 1048576 is returned as it is, while 1048577, a zero size or a missing
  // one gives 0.
  return size && *size >= 1 && *size <= kFtpWireMax ? *size : 0;
}

// HTTP messages and SMTP requests hold a `tls` flag; the generic lambda answers false for the
// rest. TlsHello needs no case of its own, because protoLabel already calls it TLS.
const char* appLabel(const AppMessage& a) {
  bool tls = std::visit(Overload{[](const HttpRequest& m) { return m.tls; }, [](const HttpResponse& m) { return m.tls; },
                                 [](const SmtpRequest& m) { return m.tls; }, [](const auto&) { return false; }},
                        a);
  return tls ? kTlsName.label : protoLabel(a);
}

std::string appSumm(const AppMessage& a) {
  return std::visit(
      Overload{[](const HttpRequest& m) {
                 auto f = httpRequestFields();
                 return show(f, size_t(HttpReqF::method), m) + " " + show(f, size_t(HttpReqF::path), m) +
                        "  Host: " + show(f, size_t(HttpReqF::host), m);
               },
               [](const HttpResponse& m) {
                 // The figure comes from the body, not from `bytes`, and can differ from the
                 // Content-Length of appText, which counts UTF-8 bytes: a body of "è" is 1 here
                 // and 2 there.
                 auto f = httpResponseFields();
                 // The length a browser counts: UTF-16 units.
                 return fmt::format("{} {} · {} byte di {}", show(f, size_t(HttpRespF::status), m),
                                    show(f, size_t(HttpRespF::reason), m), base::u16len(m.body),
                                    show(f, size_t(HttpRespF::ctype), m));
               },
               [](const SmtpRequest& m) {
                 return "MAIL FROM:<" + m.from + "> RCPT TO:<" + m.to + ">" + (m.relay ? " (inoltro tra server)" : "");
               },
               [](const SmtpReply& m) { return fmt::format("{} {}", m.code, m.text); },
               [](const MailRequest& m) {
                 return m.proto == MailProto::POP3 ? "USER " + m.user + " · PASS · RETR" : "LOGIN " + m.user + " · FETCH INBOX";
               },
               [](const MailReply& m) { return m.text.empty() ? std::string(nameOf(kMailProtos, m.proto)) : m.text; },
               [](const TlsHello& m) {
                 return std::string(m.server ? "ServerHello" : "ClientHello") + (m.sni.empty() ? "" : " · " + m.sni);
               },
               [](const FtpRequest& m) { return ftpSumm(m); }, [](const FtpReply& m) { return ftpSumm(m); }},
      a);
}

// Appends to `rows` without clearing it, so rows already there stay in front. The first row uses
// protoLabel, so an HTTP message flagged `tls` is still listed as HTTP.
void appRows(const AppMessage& a, PduRows& rows) {
  rows.push_back({std::string("L7 ") + protoLabel(a), appSumm(a)});
  std::string data = carried(a);
  if (data.empty()) return;
  // Length and cut use the same unit: 600 units pass whole, 601 are shortened and get the
  // ellipsis.
  if (base::u16len(data) > kDataCut) data = base::u16cut(data, kDataCut) + "…";
  rows.push_back({"Dati", data});
}

}  // namespace velicora::engine
