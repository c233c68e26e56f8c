/*
 * Parses the short type texts into Ty trees, checks JSON values against them and writes the trees
 * out as JSON. Parsing is recursive descent and throws at the first syntax fault; checking instead
 * collects its faults as text. A reference to a shape stays a name until a value is checked, so
 * shapes may mention each other in any order. The table of shapes is parsed on first use and then
 * kept.
 */
#include "api/meta.hpp"

#include <cctype>
#include <cmath>
#include <fmt/format.h>
#include <stdexcept>

namespace velicora::api {

namespace {

// `i` is the next unread character. The view is not copied, so the text must outlive the Reader;
// the trees it returns own their strings.
struct Reader {
  std::string_view s;
  size_t i = 0;

  [[noreturn]] void fail(std::string_view what) const {
    throw std::invalid_argument(fmt::format("{} at {} in \"{}\"", what, i, s));
  }
  void space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n')) ++i;
  }
  // Leading space is consumed even when the character does not match, but nothing else is, so
  // callers can try one symbol after another.
  bool eat(char c) {
    space();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  void need(char c) {
    if (!eat(c)) fail(fmt::format("'{}' expected", c));
  }
  std::string word() {
    space();
    size_t b = i;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
    if (b == i) fail("a name expected");
    return std::string(s.substr(b, i - b));
  }

  // Lowest precedence: "int|str[]" is an int or a list of str, and "(int|str)[]" a list of either.
  // A single alternative comes back unwrapped, so an Alt built here has at least two items.
  Ty alt() {
    Ty first = list();
    if (!eat('|')) return first;
    Ty t;
    t.k = Ty::Alt;
    t.items.push_back(std::move(first));
    do t.items.push_back(list());
    while (eat('|'));
    return t;
  }
  Ty list() {
    Ty t = base();
    // Each pair of brackets wraps what was read so far, so "int[][]" is a list of lists. A bracket
    // after a type must close at once; one at the start of a type opens a tuple in `base`.
    while (eat('[')) {
      need(']');
      Ty l;
      l.k = Ty::List;
      l.items.push_back(std::move(t));
      t = std::move(l);
    }
    return t;
  }
  Ty base() {
    space();
    Ty t;
    if (eat('(')) {
      t = alt();
      need(')');
    } else if (eat('\'')) {
      // The text is taken raw up to the next quote: spaces count and there is no escape.
      size_t b = i;
      while (i < s.size() && s[i] != '\'') ++i;
      if (i == s.size()) fail("unterminated text");
      t.k = Ty::Lit;
      t.name = std::string(s.substr(b, i - b));
      ++i;
    } else if (eat('[')) {
      t.k = Ty::Tuple;
      do t.items.push_back(alt());
      while (eat(','));
      need(']');
    } else if (eat('{')) {
      t.k = Ty::Obj;
      // The empty object needs its own exit because the loop below insists on a member; for the
      // same reason a trailing comma is a fault.
      if (eat('}')) return t;
      do {
        space();
        if (s.substr(i, 3) == "...") {
          i += 3;
          t.spreads.push_back(word());
          // In a do-while, `continue` jumps to the condition, so the comma after a spread or a "*"
          // is still consumed.
          continue;
        }
        if (eat('*')) {
          need(':');
          // One "*" at most, so `items` of an Obj is either empty or holds that single type, as
          // `gather` and `tyJson` assume.
          if (!t.items.empty()) fail("'*' given twice");
          t.items.push_back(alt());
          continue;
        }
        Field f;
        f.key = word();
        f.opt = eat('?');
        need(':');
        f.ty = alt();
        for (auto& g : t.fields)
          if (g.key == f.key) fail("key '" + f.key + "' given twice");
        t.fields.push_back(std::move(f));
      } while (eat(','));
      need('}');
    } else {
      auto w = word();
      static const std::pair<const char*, Ty::Kind> kPrims[] = {
          {"int", Ty::Int}, {"num", Ty::Num}, {"str", Ty::Str}, {"bool", Ty::Bool}, {"null", Ty::Null}, {"any", Ty::Any}};
      // Starts as a reference and is overridden by a primitive's name. The capital required of
      // shape names makes a misspelling such as "strng" fail while parsing; whether a shape exists
      // comes out only on checking.
      t.k = Ty::Ref;
      for (auto& [n, k] : kPrims)
        if (w == n) t.k = k;
      if (t.k == Ty::Ref) {
        if (!std::isupper(static_cast<unsigned char>(w[0]))) fail("unknown type '" + w + "'");
        t.name = w;
      }
    }
    return t;
  }
};

const char* kindName(const nlohmann::ordered_json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "bool";
  if (v.is_number()) return "number";
  if (v.is_string()) return "text";
  if (v.is_array()) return "list";
  return "object";
}

// Names the outer kind only, to keep messages short; alternatives are joined, as in "int|null".
std::string brief(const Ty& t) {
  switch (t.k) {
    case Ty::Int: return "int";
    case Ty::Num: return "num";
    case Ty::Str: return "str";
    case Ty::Bool: return "bool";
    case Ty::Null: return "null";
    case Ty::Any: return "any";
    case Ty::Lit: return "'" + t.name + "'";
    case Ty::Obj: return "object";
    case Ty::List: return "list";
    case Ty::Tuple: return fmt::format("list of {}", t.items.size());
    case Ty::Ref: return t.name;
    case Ty::Alt: {
      std::string out;
      for (auto& a : t.items) out += (out.empty() ? "" : "|") + brief(a);
      return out;
    }
  }
  return "?";
}

// The fields of an object with those of the shapes it spreads, and its "*".
void gather(const Ty& t, std::vector<const Field*>& fields, const Ty*& rest, std::vector<std::string>& out) {
  // Spread fields go in before the object's own, and `check` depends on that order. An own "*"
  // likewise replaces one that came from a spread.
  for (auto& n : t.spreads) {
    auto it = shapes().find(n);
    if (it == shapes().end() || it->second.k != Ty::Obj) out.push_back("no object shape named " + n);
    else gather(it->second, fields, rest, out);
  }
  for (auto& f : t.fields) fields.push_back(&f);
  if (!t.items.empty()) rest = &t.items[0];
}

void check(const Ty& t, const nlohmann::ordered_json& v, const std::string& path, std::vector<std::string>& out) {
  auto wrong = [&] { out.push_back(fmt::format("{}: {} expected, found {}", path, brief(t), kindName(v))); };
  switch (t.k) {
    case Ty::Any: return;
    case Ty::Int:
      // Judged by value, not by storage: 3.0 passes as an int, 3.5 does not.
      if (!v.is_number() || std::floor(v.get<double>()) != v.get<double>()) wrong();
      return;
    case Ty::Num:
      if (!v.is_number()) wrong();
      return;
    case Ty::Str:
      if (!v.is_string()) wrong();
      return;
    case Ty::Bool:
      if (!v.is_boolean()) wrong();
      return;
    case Ty::Null:
      if (!v.is_null()) wrong();
      return;
    case Ty::Lit:
      if (!v.is_string() || v.get<std::string>() != t.name)
        out.push_back(fmt::format("{}: '{}' expected, found {}", path, t.name, v.dump()));
      return;
    case Ty::Ref: {
      auto it = shapes().find(t.name);
      if (it == shapes().end()) out.push_back(fmt::format("{}: no shape named {}", path, t.name));
      else check(it->second, v, path, out);
      return;
    }
    case Ty::Obj: {
      if (!v.is_object()) return wrong();
      std::vector<const Field*> fields;
      const Ty* rest = nullptr;
      gather(t, fields, rest, out);
      for (auto* f : fields)
        if (!f->opt && !v.contains(f->key)) out.push_back(fmt::format("{}.{}: missing", path, f->key));
      for (auto& [k, x] : v.items()) {
        const Field* f = nullptr;
        // There is no break, so the last match wins: a key declared again beside a spread is
        // checked against the object's own type.
        for (auto* g : fields)
          if (g->key == k) f = g;
        if (f) check(f->ty, x, path + "." + k, out);
        else if (rest) check(*rest, x, path + "." + k, out);
        else out.push_back(fmt::format("{}.{}: not declared", path, k));
      }
      return;
    }
    case Ty::List:
      if (!v.is_array()) return wrong();
      for (size_t i = 0; i < v.size(); ++i) check(t.items[0], v[i], fmt::format("{}[{}]", path, i), out);
      return;
    case Ty::Tuple:
      if (!v.is_array() || v.size() != t.items.size()) return wrong();
      for (size_t i = 0; i < v.size(); ++i) check(t.items[i], v[i], fmt::format("{}[{}]", path, i), out);
      return;
    case Ty::Alt: {
      // The alternative that fits; else the faults of the closest one.
      std::vector<std::string> best;
      // An empty `best` means nothing has been tried yet, since a fitting alternative returns at
      // once. For {"a": "x"} against "{a: int}|null" both alternatives have one fault, and the tie
      // keeps the first, which names the inner key.
      for (auto& a : t.items) {
        std::vector<std::string> mine;
        check(a, v, path, mine);
        if (mine.empty()) return;
        if (best.empty() || mine.size() < best.size()) best = std::move(mine);
      }
      out.insert(out.end(), best.begin(), best.end());
      return;
    }
  }
}

}  // namespace

const std::map<std::string, Ty, std::less<>>& shapes() {
  // If a text does not parse, the exception leaves the static uninitialised and the next call
  // tries again. For a repeated name, emplace keeps the first text.
  static const auto k = [] {
    std::map<std::string, Ty, std::less<>> m;
    for (auto& s : shapeTexts()) m.emplace(s.name, parseTy(s.text));
    return m;
  }();
  return k;
}

Ty parseTy(std::string_view text) {
  Reader r{text};
  Ty t = r.alt();
  r.space();
  // Anything left over is a fault: "int]" stops at position 3 instead of passing as int.
  if (r.i != text.size()) r.fail("unexpected text");
  return t;
}

std::vector<std::string> checkTy(const Ty& t, const nlohmann::ordered_json& v, const std::string& path) {
  std::vector<std::string> out;
  check(t, v, path, out);
  return out;
}

// References and spreads are written by name, not expanded, so the output stays finite even for
// shapes that refer to themselves.
nlohmann::ordered_json tyJson(const Ty& t) {
  using J = nlohmann::ordered_json;
  auto each = [](const std::vector<Ty>& ts) {
    J a = J::array();
    for (auto& x : ts) a.push_back(tyJson(x));
    return a;
  };
  switch (t.k) {
    case Ty::Int: return "int";
    case Ty::Num: return "num";
    case Ty::Str: return "str";
    case Ty::Bool: return "bool";
    case Ty::Null: return "null";
    case Ty::Any: return "any";
    case Ty::Lit: return J{{"lit", t.name}};
    case Ty::Ref: return J{{"ref", t.name}};
    case Ty::List: return J{{"list", tyJson(t.items[0])}};
    case Ty::Tuple: return J{{"tuple", each(t.items)}};
    case Ty::Alt: return J{{"alt", each(t.items)}};
    case Ty::Obj: {
      // Fields go into a list rather than an object, which keeps their declared order and leaves
      // room for the optional flag.
      J fs = J::array();
      for (auto& f : t.fields) fs.push_back(J{{"key", f.key}, {"opt", f.opt}, {"ty", tyJson(f.ty)}});
      J o{{"obj", fs}};
      if (!t.items.empty()) o["rest"] = tyJson(t.items[0]);
      if (!t.spreads.empty()) o["spread"] = t.spreads;
      return o;
    }
  }
  return "any";
}

}  // namespace velicora::api
