// The text an application message carries inside TCP, and its length,
// which is the length TCP sends for it.
#pragma once

#include <string>

#include "engine/proto/app.hpp"

namespace velicora::engine {

// The wire text of a text protocol's message (lines end with CRLF); empty
// for messages that have none or travel under TLS.
std::string appText(const AppMessage& a);
// The UTF-8 length of appText for HTTP, SMTP, POP3, IMAP and FTP messages
// not inside TLS; 0 for the others (FTP-DATA among them).
int64_t wireLen(const AppMessage& a);

}  // namespace velicora::engine
