/*
 * Builds the file name proposed on saving and tells whether a stored project record holds
 * anything. rfName drops a known extension, replaces the characters listed in `unsafe`, trims, and
 * puts the project extension back; hasWork only looks at the record.
 */
#include "project/save.hpp"

#include "base/utf16.hpp"

namespace velicora::project {

namespace {

// `tail` must be given in lower case, since only the characters of `s` are folded.
bool endsNoCase(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = s[s.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

bool unsafe(char c) {
  return c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
}

// JavaScript's trim: every white space at both ends, not only ASCII.
std::string jsTrim(const std::string& s) {
  size_t i = 0, from = 0, to = 0;
  bool seen = false;
  while (i < s.size()) {
    size_t at = i;
    char32_t cp = base::nextUtf8(s, i);
    if (base::isJsSpace(cp)) continue;
    if (!seen) from = at, seen = true;
    // `i` already stands past this character, so `to` is the end of the text kept so far.
    to = i;
  }
  return seen ? s.substr(from, to - from) : std::string();
}

}  // namespace

std::string rfName(std::string_view name) {
  std::string_view n = name;
  if (endsNoCase(n, ".velicora")) n.remove_suffix(9);
  else if (endsNoCase(n, ".json")) n.remove_suffix(5);
  std::string out;
  for (size_t i = 0; i < n.size(); ++i) {
    if (!unsafe(n[i])) {
      out += n[i];
      continue;
    }
    // A run of such characters gives a single dash: "a<>b.json" becomes "a-b.velicora".
    out += '-';
    while (i + 1 < n.size() && unsafe(n[i + 1])) ++i;
  }
  out = jsTrim(out);
  // A name of spaces alone, or just an extension, is empty by now.
  if (out.empty()) out = "velicora-progetto";
  return out + ".velicora";
}

bool hasWork(const base::Json& r) {
  if (!r.is_object() || r.value("app", base::Json()) != "velicora") return false;
  auto full = [&](const base::Json& o, const char* k) {
    auto it = o.find(k);
    return it != o.end() && it->is_array() && !it->empty();
  };
  if (full(r, "devs") || full(r, "notes") || full(r, "racks")) return true;
  auto cab = r.find("cab");
  return cab != r.end() && cab->is_object() && full(*cab, "sites");
}

}  // namespace velicora::project
