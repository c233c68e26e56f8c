// The application messages a TCP exchange carries: web, mail and file
// transfer. Each
// message kind is its own record; `AppMessage` is one of them.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "engine/proto/field.hpp"

namespace velicora::engine {

struct Auth {
  std::string user, pass;
  bool operator==(const Auth&) const = default;
};

struct HttpRequest {
  std::string method = "GET", path = "/", host;
  std::optional<std::string> body;  // form data of a POST
  std::optional<Auth> auth;
  bool tls = false;  // inside HTTPS
  bool operator==(const HttpRequest&) const = default;
};

struct HttpResponse {
  int status = 200;
  std::string reason, ctype, server, body;
  std::optional<int64_t> bytes;   // length to transfer instead of the body's
  std::optional<std::string> www; // realm of a 401
  bool tls = false;
  bool operator==(const HttpResponse&) const = default;
};

// A message kept in a mailbox or a client's inbox.
struct StoredMail {
  std::string id, from, to, subject, body;
  double t = 0;
  std::optional<std::string> fromName;
  bool operator==(const StoredMail&) const = default;
  // Kept in a server's boxes and a client's inbox, so saved with the project.
  template <class V>
  void fields(V& v) {
    v("id", id);
    v("from", from);
    v("to", to);
    v("subject", subject);
    v("body", body);
    v("t", t);
    v("fromName", fromName);
  }
};

struct SmtpRequest {
  std::string from, to, subject, body;
  bool relay = false;  // between servers
  std::optional<Auth> auth;
  std::optional<std::string> fromName;
  bool tls = false;
  bool operator==(const SmtpRequest&) const = default;
};

struct SmtpReply {
  int code = 250;
  std::string text;
  bool operator==(const SmtpReply&) const = default;
};

enum class MailProto : uint8_t { POP3, IMAP };
inline constexpr ValueName kMailProtos[] = {{110, "POP3", "POP3"}, {143, "IMAP", "IMAP"}};

struct MailRequest {
  MailProto proto = MailProto::POP3;
  std::string user, pass;
  bool operator==(const MailRequest&) const = default;
};

struct MailReply {
  MailProto proto = MailProto::POP3;
  bool ok = false;
  std::string text;
  std::vector<StoredMail> msgs;  // only when ok
  bool operator==(const MailReply&) const = default;
};

// The TLS hello that opens an encrypted exchange: the client's names the
// server it asks for, the server's carries its certificate.
struct TlsHello {
  bool server = false;  // ServerHello, else ClientHello
  std::string sni;
  std::optional<std::string> cert;  // the certificate's subject, on the ServerHello
  bool operator==(const TlsHello&) const = default;
};

// FTP: commands on the control connection (port 21) and the transfer of a
// file on the data connection (port 20, `data`: "FTP-DATA").
enum class FtpCmd : uint8_t { USER, PWD, CWD, LIST, MKD, RMD, DELE, RETR, STOR };
inline constexpr ValueName kFtpCmds[] = {{0, "USER", "USER"}, {1, "PWD", "PWD"},   {2, "CWD", "CWD"},
                                         {3, "LIST", "LIST"}, {4, "MKD", "MKD"},   {5, "RMD", "RMD"},
                                         {6, "DELE", "DELE"}, {7, "RETR", "RETR"}, {8, "STOR", "STOR"}};

struct FtpRequest {
  bool data = false;  // FTP-DATA: `op` "retr" or "stor" of the file `arg`
  std::string sid, cwd = "/";
  FtpCmd cmd = FtpCmd::USER;
  std::string user, pass, arg;
  std::optional<int64_t> size;  // STOR, and the file a "stor" carries
  std::string op;
  bool operator==(const FtpRequest&) const = default;
};

struct FtpEntry {
  std::string name;
  int64_t size = 0;
  bool operator==(const FtpEntry&) const = default;
};
struct FtpList {
  std::vector<std::string> dirs;
  std::vector<FtpEntry> files;
  bool operator==(const FtpList&) const = default;
};

struct FtpReply {
  bool data = false;  // the answer on the data connection; a "retr" carries the file
  int code = 0;
  std::string text, banner, sid, cwd;
  std::optional<FtpList> list;
  std::optional<int64_t> size;
  bool ok = false;
  bool operator==(const FtpReply&) const = default;
};

// Files of this size travel with their length on the wire; larger ones are
// a nominal message (the transfer time is the client's).
inline constexpr int64_t kFtpWireMax = 1048576;

using AppMessage =
    std::variant<HttpRequest, HttpResponse, SmtpRequest, SmtpReply, MailRequest, MailReply, TlsHello, FtpRequest, FtpReply>;

inline constexpr ProtoName kHttpName{"HTTP", "http", "Hypertext Transfer Protocol"};
inline constexpr ProtoName kSmtpName{"SMTP", "smtp", "Simple Mail Transfer Protocol"};
inline constexpr ProtoName kPop3Name{"POP3", "pop", "Post Office Protocol"};
inline constexpr ProtoName kImapName{"IMAP", "imap", "Internet Message Access Protocol"};
inline constexpr ProtoName kTlsName{"TLS", "tls", "Transport Layer Security"};
inline constexpr ProtoName kFtpName{"FTP", "ftp", "File Transfer Protocol (FTP)"};
inline constexpr ProtoName kFtpDataName{"FTP-DATA", "ftp-data", "FTP Data"};

enum class HttpReqF : uint8_t { method, path, host };
std::span<const WireField<HttpRequest>> httpRequestFields();
enum class HttpRespF : uint8_t { status, reason, ctype };
std::span<const WireField<HttpResponse>> httpResponseFields();

enum class FtpReqF : uint8_t { cmd, arg };
std::span<const WireField<FtpRequest>> ftpRequestFields();
enum class FtpReplyF : uint8_t { code, text };
std::span<const WireField<FtpReply>> ftpReplyFields();

// The bytes of a file that a data message carries on the wire, or 0.
int64_t ftpDataLen(const AppMessage& a);

// The protocol of the message, "TLS" when it travels encrypted.
const char* appLabel(const AppMessage& a);
std::string appSumm(const AppMessage& a);
// "L7 <protocol>" with the summary, and "Dati" with what it carries.
void appRows(const AppMessage& a, PduRows& rows);

}  // namespace velicora::engine
