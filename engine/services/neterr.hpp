// The reason shown to the user for a failed network request (web, mail,
// name lookups): one table for every client.
#pragma once

#include <string>

namespace velicora::engine {

// `stage` "dns" when the failure came while resolving the name; `text` is
// what the result carries for codes without a sentence of their own.
std::string netErr(const std::string& err, const std::string& stage = {}, const std::string& text = {});

}  // namespace velicora::engine
