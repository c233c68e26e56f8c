// The help texts of the dialects and the quick-reference cards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/world.hpp"

namespace velicora::cli {

// HELP: key -> lines ("cisco", "generic", "zyxel:fw", "srv:huawei" ...).
const std::vector<std::string>* helpText(std::string_view key);

struct Snippet {
  std::string title;
  std::string script;  // command lines separated by line feeds
};

// CHEAT: card key -> snippets ("cisco:router", "generic:host" ...).
const std::vector<Snippet>* cheatCard(std::string_view key);

// What the Prontuario tab shows for a device.
struct CheatView {
  std::string key;
  std::string intro;
  std::vector<Snippet> snippets;
  std::vector<std::string> help;
};
// The card key: srv:<brand>, else <vendor>:fw when the device has a firewall
// and such a card exists, else <vendor>:<kind>.
std::string cheatKey(const engine::Device& d);
CheatView cheatOf(const engine::Device& d);

}  // namespace velicora::cli
