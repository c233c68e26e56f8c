/*
 * Gives the analyzer its group title for a message and tells whether it travels under TLS, both
 * derived from the names in app.hpp.
 */
#include "engine/proto/app_wire.hpp"

namespace velicora::engine {

// Relies on appLabel to settle encryption. The string_view makes this a comparison of characters,
// not of pointers.
bool appTls(const AppMessage& a) { return std::string_view(appLabel(a)) == kTlsName.label; }

// Ignores the `tls` flags, so an encrypted HTTP request keeps its HTTP title; callers learn about
// encryption from appTls.
const char* appTitle(const AppMessage& a) {
  return std::visit(Overload{[](const HttpRequest&) { return kHttpName.title; },
                             [](const HttpResponse&) { return kHttpName.title; },
                             [](const SmtpRequest&) { return kSmtpName.title; },
                             [](const SmtpReply&) { return kSmtpName.title; },
                             [](const MailRequest& m) { return m.proto == MailProto::POP3 ? kPop3Name.title : kImapName.title; },
                             [](const MailReply& m) { return m.proto == MailProto::POP3 ? kPop3Name.title : kImapName.title; },
                             [](const TlsHello&) { return kTlsName.title; },
                             [](const FtpRequest& m) { return m.data ? kFtpDataName.title : kFtpName.title; },
                             [](const FtpReply& m) { return m.data ? kFtpDataName.title : kFtpName.title; }},
                    a);
}

}  // namespace velicora::engine
