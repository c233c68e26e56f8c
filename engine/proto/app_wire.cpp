#include "engine/proto/app_wire.hpp"

#include <fmt/format.h>

namespace velicora::engine {

namespace {

constexpr const char* kCrlf = "\r\n";

void line(std::string& s, std::string_view l) {
  s += l;
  s += kCrlf;
}

void mailLines(std::string& s, const StoredMail& m) {
  line(s, "From: " + m.from);
  line(s, "Subject: " + m.subject);
  line(s, "");
}

}  // namespace

bool appTls(const AppMessage& a) { return std::string_view(appLabel(a)) == kTlsName.label; }

std::string appText(const AppMessage& a) {
  if (appTls(a)) return {};
  std::string s;
  std::visit(Overload{[&](const HttpRequest& m) {
                        line(s, fmt::format("{} {} HTTP/1.1", m.method, m.path.empty() ? "/" : m.path));
                        line(s, "Host: " + m.host);
                        line(s, "User-Agent: Velicora");
                        line(s, "Accept: text/html");
                        line(s, "Connection: close");
                        line(s, "");
                      },
                      [&](const HttpResponse& m) {
                        line(s, fmt::format("HTTP/1.1 {} {}", m.status, m.reason));
                        line(s, "Server: " + (m.server.empty() ? std::string("Velicora") : m.server));
                        line(s, "Content-Type: " + m.ctype + "; charset=utf-8");
                        line(s, fmt::format("Content-Length: {}", m.body.size()));
                        line(s, "Connection: close");
                        line(s, "");
                        s += m.body;
                      },
                      [&](const SmtpRequest& m) {
                        auto at = m.from.find('@');
                        line(s, "EHLO " + (at == std::string::npos ? std::string("client") : m.from.substr(at + 1)));
                        line(s, "MAIL FROM:<" + m.from + ">");
                        line(s, "RCPT TO:<" + m.to + ">");
                        line(s, "DATA");
                        line(s, "From: " + m.from);
                        line(s, "To: " + m.to);
                        line(s, "Subject: " + m.subject);
                        line(s, "");
                        line(s, m.body);
                        line(s, ".");
                        line(s, "QUIT");
                      },
                      [&](const SmtpReply& m) { line(s, fmt::format("{} {}", m.code, m.text)); },
                      [&](const MailRequest& m) {
                        if (m.proto == MailProto::POP3) {
                          line(s, "USER " + m.user);
                          line(s, "PASS " + m.pass);
                          line(s, "STAT");
                          line(s, "RETR 1");
                          line(s, "QUIT");
                        } else {
                          line(s, "a1 LOGIN " + m.user + " " + m.pass);
                          line(s, "a2 SELECT INBOX");
                          line(s, "a3 FETCH 1:* BODY[]");
                        }
                      },
                      [&](const MailReply& m) {
                        if (m.proto == MailProto::POP3) {
                          line(s, m.text);
                          for (auto& x : m.msgs) {
                            mailLines(s, x);
                            line(s, x.body);
                            line(s, ".");
                          }
                        } else {
                          line(s, "a1 " + m.text);
                          for (size_t i = 0; i < m.msgs.size(); ++i) {
                            auto& x = m.msgs[i];
                            line(s, fmt::format("* {} FETCH (BODY[] {{{}}}", i + 1, x.body.size()));
                            mailLines(s, x);
                            line(s, x.body + ")");
                          }
                        }
                      }},
             a);
  return s;
}

int wireLen(const AppMessage& a) { return int(appText(a).size()); }

const char* appTitle(const AppMessage& a) {
  return std::visit(Overload{[](const HttpRequest&) { return kHttpName.title; },
                             [](const HttpResponse&) { return kHttpName.title; },
                             [](const SmtpRequest&) { return kSmtpName.title; },
                             [](const SmtpReply&) { return kSmtpName.title; },
                             [](const MailRequest& m) { return m.proto == MailProto::POP3 ? kPop3Name.title : kImapName.title; },
                             [](const MailReply& m) { return m.proto == MailProto::POP3 ? kPop3Name.title : kImapName.title; }},
                    a);
}

}  // namespace velicora::engine
