// Access-list rules as the dialects type and show them. A rule is the JSON
// line of cfg.acl: {act, proto, src, dst, port, est}, where an address is
// {net, len} and an absent one means any.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/world.hpp"

namespace velicora::cli {

// "any", "host 10.0.0.5" or "10.0.0.0 0.0.0.255".
std::string aclAddr(const engine::Json* x);
std::string aclLine(const engine::Json& rule, bool std);
// Standard when flagged so or named with a number below 100.
bool aclStd(const engine::Json& list);
// "permit tcp any host 10.0.0.5 eq 80 established" and the like; nothing
// when a word is wrong or left over.
std::optional<engine::Json> aclParse(const std::vector<std::string>& words, bool std);
// The list of that name, added at the end of cfg.acl.lists when missing.
engine::Json& aclList(engine::DeviceConfig& cfg, const std::string& name, bool std);

}  // namespace velicora::cli
