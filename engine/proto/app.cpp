#include "engine/proto/app.hpp"

#include <fmt/format.h>

#include "base/utf16.hpp"

namespace velicora::engine {

namespace {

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

constexpr size_t kDataCut = 600;

// What a message carries, for the "Dati" row.
std::string carried(const AppMessage& a) {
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
                               for (auto& x : m.msgs) s += (s.empty() ? "" : "\n") + x.from + " · " + x.subject;
                               return s;
                             },
                             [](const TlsHello&) { return std::string(); }},
                    a);
}

const char* protoLabel(const AppMessage& a) {
  return std::visit(Overload{[](const HttpRequest&) { return kHttpName.label; },
                             [](const HttpResponse&) { return kHttpName.label; },
                             [](const SmtpRequest&) { return kSmtpName.label; },
                             [](const SmtpReply&) { return kSmtpName.label; },
                             [](const MailRequest& m) { return nameOf(kMailProtos, m.proto); },
                             [](const MailReply& m) { return nameOf(kMailProtos, m.proto); },
                             [](const TlsHello&) { return kTlsName.label; }},
                    a);
}

}  // namespace

std::span<const WireField<HttpRequest>> httpRequestFields() { return kReqFields; }
std::span<const WireField<HttpResponse>> httpResponseFields() { return kRespFields; }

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
               }},
      a);
}

void appRows(const AppMessage& a, PduRows& rows) {
  rows.push_back({std::string("L7 ") + protoLabel(a), appSumm(a)});
  std::string data = carried(a);
  if (data.empty()) return;
  if (base::u16len(data) > kDataCut) data = base::u16cut(data, kDataCut) + "…";
  rows.push_back({"Dati", data});
}

}  // namespace velicora::engine
