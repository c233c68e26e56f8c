/*
 * Writes out the dialogue a message stands for as protocol text, and measures it. One SMTP or mail
 * request becomes the client's whole series of commands, from greeting or login to the last
 * command, although a real session would send them one at a time. appText fills a Lines buffer
 * through one visitor per kind, and wireLen measures that same text, so the length and the text
 * cannot drift apart.
 */
#include "engine/proto/app_text.hpp"

#include <fmt/format.h>

namespace velicora::engine {

namespace {

// Adds CRLF after each piece, so streaming an empty string produces the blank line that separates
// headers from body.
struct Lines {
  std::string s;
  Lines& operator<<(std::string_view line) {
    s.append(line);
    s.append("\r\n");
    return *this;
  }
};

std::string afterAt(const std::string& a) {
  auto at = a.find('@');
  return at == std::string::npos ? "client" : a.substr(at + 1);
}

void mailLines(Lines& l, const StoredMail& m) {
  l << "From: " + m.from << "Subject: " + m.subject << "" << m.body;
}

// TlsHello counts as encrypted although it has no flag, so it yields no text either.
bool encrypted(const AppMessage& a) {
  return std::visit(Overload{[](const HttpRequest& m) { return m.tls; }, [](const HttpResponse& m) { return m.tls; },
                             [](const SmtpRequest& m) { return m.tls; }, [](const TlsHello&) { return true; },
                             [](const auto&) { return false; }},
                    a);
}

}  // namespace

std::string appText(const AppMessage& a) {
  // Must come before the visitor, which does not look at `tls` and would write the content in
  // clear.
  if (encrypted(a)) return {};  // what travels under TLS cannot be read
  Lines l;
  std::visit(Overload{[&](const HttpRequest& m) {
                        l << fmt::format("{} {} HTTP/1.1", m.method, m.path.empty() ? "/" : m.path)
                          << "Host: " + m.host << "User-Agent: Velicora" << "Accept: text/html" << "Connection: close"
                          << "";
                      },
                      [&](const HttpResponse& m) {
                        l << fmt::format("HTTP/1.1 {} {}", m.status, m.reason)
                          << "Server: " + (m.server.empty() ? std::string("Velicora") : m.server)
                          << "Content-Type: " + m.ctype + "; charset=utf-8"
                          << fmt::format("Content-Length: {}", m.body.size()) << "Connection: close" << "";
                        // Appended directly, not with <<, because a closing CRLF would be two
                        // bytes beyond the announced Content-Length.
                        l.s += m.body;
                      },
                      [&](const SmtpRequest& m) {
                        l << "EHLO " + afterAt(m.from) << "MAIL FROM:<" + m.from + ">" << "RCPT TO:<" + m.to + ">"
                          << "DATA" << "From: " + m.from << "To: " + m.to << "Subject: " + m.subject << "" << m.body
                          << "." << "QUIT";
                      },
                      [&](const SmtpReply& m) { l << fmt::format("{} {}", m.code, m.text); },
                      [&](const MailRequest& m) {
                        if (m.proto == MailProto::POP3)
                          l << "USER " + m.user << "PASS " + m.pass << "STAT" << "RETR 1" << "QUIT";
                        else
                          l << "a1 LOGIN " + m.user + " " + m.pass << "a2 SELECT INBOX" << "a3 FETCH 1:* BODY[]";
                      },
                      [&](const MailReply& m) {
                        if (m.proto == MailProto::POP3) {
                          l << m.text;
                          for (auto& x : m.msgs) {
                            mailLines(l, x);
                            // A line with a single dot ends each message in POP3.
                            l << ".";
                          }
                        } else {
                          l << "a1 " + m.text;
                          // IMAP numbers messages from 1, so msgs[0] is announced as "* 1 FETCH".
                          for (size_t i = 0; i < m.msgs.size(); ++i) {
                            auto& x = m.msgs[i];
                            l << fmt::format("* {} FETCH (BODY[] {{{}}}", i + 1, x.body.size()) << "From: " + x.from
                              << "Subject: " + x.subject << "" << x.body + ")";
                          }
                        }
                      },
                      [&](const TlsHello&) {},
                      [&](const FtpRequest& m) {
                        // Leaves the buffer empty, so wireLen gives 0; ftpDataLen supplies the
                        // file's length.
                        if (m.data) return;  // the file's bytes are no text
                        if (m.cmd == FtpCmd::USER) {
                          l << "USER " + m.user << "PASS " + m.pass;
                          return;
                        }
                        std::string w = keyOf(kFtpCmds, m.cmd);
                        // The space is added only with an argument: "PWD" alone, but "CWD /pub".
                        l << (m.arg.empty() ? w : w + " " + m.arg);
                      },
                      [&](const FtpReply& m) {
                        if (!m.data) l << fmt::format("{} {}", m.code, m.text);
                      }},
             a);
  return l.s;
}

// Counts the CRLFs too: an SMTP reply 250 with text "OK" is 8 bytes.
int64_t wireLen(const AppMessage& a) {
  if (encrypted(a)) return 0;
  return int64_t(appText(a).size());
}

}  // namespace velicora::engine
