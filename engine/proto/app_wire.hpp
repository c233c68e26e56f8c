// The text an application message carries inside TCP.
#pragma once

#include <string>

#include "engine/proto/app.hpp"

namespace velicora::engine {

// The wire text of the message, lines ending with CRLF; empty for a
// message that travels encrypted.
std::string appText(const AppMessage& a);
// The UTF-8 length of appText for the text protocols, 0 for the others:
// the transport takes it as the message's length, so that a text
// message's segments hold exactly its text.
int wireLen(const AppMessage& a);
// The analyzer's title of the message's group ("Hypertext Transfer Protocol").
const char* appTitle(const AppMessage& a);
// Whether the message travels encrypted (TLS).
bool appTls(const AppMessage& a);

}  // namespace velicora::engine
