// How an application message carried inside TCP is shown (its text is
// engine/proto/app_text).
#pragma once

#include <string>

#include "engine/proto/app.hpp"
#include "engine/proto/app_text.hpp"

namespace velicora::engine {

// The analyzer's title of the message's group ("Hypertext Transfer Protocol").
const char* appTitle(const AppMessage& a);
// Whether the message travels encrypted (TLS).
bool appTls(const AppMessage& a);

}  // namespace velicora::engine
