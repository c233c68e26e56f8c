/*
 * Converts between JSON text and the tree in both directions. Reading is a recursive descent over
 * one cursor: containers call back into the value parser for their contents, and the first failure
 * unwinds every level and becomes the result's error. Writing appends to one string, with scalars
 * handled in a single place and containers walked either in canonical key order or in the tree's
 * own order. Numbers pass through double both ways, so large integers keep only double precision.
 */
#include "base/jsontext.hpp"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/utf16.hpp"

namespace velicora::base {


namespace {

// The strict bound of 2^63 keeps the cast in range, since casting a larger double would be
// undefined. So 1e3 becomes the integer 1000, while 2.5 and 1e19 stay doubles. Negative zero stays
// a double too, because an integer would lose its sign.
Json numberValue(double d) {
  // Whole numbers stay integers so that 1.0 and 1 compare and print alike.
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9223372036854775808.0 &&
      !(d == 0 && std::signbit(d)))
    return Json(static_cast<std::int64_t>(d));
  return Json(d);
}

// Integers are fetched by their own type and then rounded to double: above 2^53 neighbours merge,
// so 9007199254740993 gives 9007199254740992.
double numberOf(const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_integer: return static_cast<double>(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return static_cast<double>(v.get<std::uint64_t>());
    default: return v.get<double>();
  }
}

// ---- reader ---------------------------------------------------------------

class Reader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit Reader(std::string_view s) : s_(s) {}

  JsonRead run() {
    JsonRead r;
    skipWs();
    if (value(r.value, 0)) {
      skipWs();
      // Whitespace may follow the value, but anything else makes the whole text invalid.
      if (p_ < s_.size()) fail("testo in più dopo il valore", p_);
    }
    if (!err_.empty()) {
      // A failed parse may have filled part of the tree; it is dropped so that no caller sees half
      // a record.
      r.value = nullptr;
      r.error = fmt::format("JSON non valido: {} (posizione {})", err_, errAt_);
      r.at = errAt_;
    }
    return r;
  }

 private:
  std::string_view s_;
  std::size_t p_ = 0;
  std::string err_;
  std::size_t errAt_ = 0;

  // Keeps the first fault only, and returns false so that a parser can report and leave in one
  // statement.
  bool fail(const char* what, std::size_t at) {
    if (err_.empty()) {
      err_ = what;
      errAt_ = at;
    }
    return false;
  }

  bool end() const { return p_ >= s_.size(); }
  // Has no bounds check of its own; callers must have ruled out end() first.
  char peek() const { return s_[p_]; }

  void skipWs() {
    while (!end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++p_;
  }

  bool literal(std::string_view word, Json v, Json& out) {
    // Near the end substr gives a shorter piece, so a cut "tru" fails the comparison without
    // reading past the text.
    if (s_.substr(p_, word.size()) != word) return fail("valore non riconosciuto", p_);
    p_ += word.size();
    out = std::move(v);
    return true;
  }

  // Expects the cursor on the value's first character, with whitespace already skipped. Only
  // containers add to the depth: the outermost is 1, so 512 nested levels pass and the next is
  // refused.
  bool value(Json& out, int depth) {
    if (end()) return fail("il testo finisce dove serve un valore", p_);
    switch (peek()) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        std::string str;
        if (!string(str)) return false;
        out = std::move(str);
        return true;
      }
      case 't': return literal("true", true, out);
      case 'f': return literal("false", false, out);
      case 'n': return literal("null", nullptr, out);
      default: return number(out);
    }
  }

  bool array(Json& out, int depth) {
    if (depth > kJsonMaxDepth) return fail("annidamento troppo profondo", p_);
    ++p_;
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    skipWs();
    // The empty list is settled before the loop. After a comma a value is required, so "[1,]"
    // fails at the bracket.
    if (!end() && peek() == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      skipWs();
      Json item;
      if (!value(item, depth)) return false;
      items.push_back(std::move(item));
      skipWs();
      if (end()) return fail("lista non chiusa", p_);
      if (peek() == ',') {
        ++p_;
        continue;
      }
      if (peek() == ']') {
        ++p_;
        return true;
      }
      return fail("atteso \",\" o \"]\"", p_);
    }
  }

  bool object(Json& out, int depth) {
    if (depth > kJsonMaxDepth) return fail("annidamento troppo profondo", p_);
    ++p_;
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    // A repeated key keeps its first place and takes the last value, as in
    // the browser; the index keeps large records linear to read.
    std::unordered_map<std::string, std::size_t> index;
    skipWs();
    if (!end() && peek() == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      skipWs();
      if (end() || peek() != '"') return fail("atteso il nome di un campo tra virgolette", p_);
      std::string key;
      if (!string(key)) return false;
      skipWs();
      if (end() || peek() != ':') return fail("atteso \":\"", p_);
      ++p_;
      skipWs();
      Json item;
      if (!value(item, depth)) return false;
      // Appending to the member list does not look for duplicates, so the index has to.
      // {"a":1,"b":2,"a":3} ends as a:3, b:2.
      if (auto it = index.find(key); it != index.end()) {
        (members.begin() + static_cast<std::ptrdiff_t>(it->second))->second = std::move(item);
      } else {
        // The index copies the key and takes the position before the key is moved into the list;
        // swapping these two lines would store an empty or stale key and a position one too high.
        index.emplace(key, members.size());
        members.emplace_back(std::move(key), std::move(item));
      }
      skipWs();
      if (end()) return fail("record non chiuso", p_);
      if (peek() == ',') {
        ++p_;
        continue;
      }
      if (peek() == '}') {
        ++p_;
        return true;
      }
      return fail("atteso \",\" o \"}\"", p_);
    }
  }

  // Gives -1 for a short or non-hex sequence and leaves the cursor alone; "00e9" gives 233.
  int hex4(std::size_t at) const {
    if (at + 4 > s_.size()) return -1;
    int v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
      const char c = s_[k];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return -1;
      v = v * 16 + d;
    }
    return v;
  }

  bool string(std::string& out) {
    // The opening quote's position is kept, so an unclosed string is reported where it starts and
    // not at the end of the text.
    const std::size_t start = p_;
    ++p_;
    for (;;) {
      if (end()) return fail("stringa non chiusa", start);
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return fail("carattere di controllo dentro una stringa", p_);
      if (c >= 0x80) {
        appendCp(out, nextUtf8(s_, p_));
        continue;
      }
      if (c != '\\') {
        // Copy the plain run in one go.
        std::size_t q = p_;
        while (q < s_.size()) {
          const auto b = static_cast<unsigned char>(s_[q]);
          // Stops at exactly the bytes the outer loop treats specially. The current byte is none
          // of them, so the run is at least one byte long and the loop moves on.
          if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
          ++q;
        }
        out.append(s_, p_, q - p_);
        p_ = q;
        continue;
      }
      // The cursor passes the escape before it is examined, so the backslash's position is saved
      // for the error.
      const std::size_t esc = p_;
      if (p_ + 1 >= s_.size()) return fail("stringa non chiusa", start);
      const char e = s_[p_ + 1];
      p_ += 2;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          const int u = hex4(p_);
          if (u < 0) return fail("sequenza \\u non valida", esc);
          p_ += 4;
          appendCp(out, static_cast<char32_t>(u));  // joins an escaped pair
          break;
        }
        default: return fail("sequenza di escape non valida", esc);
      }
    }
  }

  // False means no digit was found, which is how "1." and "1e" get refused.
  bool digits() {
    const std::size_t from = p_;
    while (!end() && peek() >= '0' && peek() <= '9') ++p_;
    return p_ > from;
  }

  bool number(Json& out) {
    const std::size_t start = p_;
    if (peek() == '-') ++p_;
    if (end()) return fail("numero non valido", start);
    // Nothing may follow a leading zero but a fraction or exponent. In "01" the number ends after
    // the 0 and the caller then rejects the 1.
    if (peek() == '0') {
      ++p_;
    } else if (peek() >= '1' && peek() <= '9') {
      digits();
    } else {
      return fail(p_ == start ? "valore non riconosciuto" : "numero non valido", start);
    }
    if (!end() && peek() == '.') {
      ++p_;
      if (!digits()) return fail("numero non valido", start);
    }
    if (!end() && (peek() == 'e' || peek() == 'E')) {
      ++p_;
      if (!end() && (peek() == '+' || peek() == '-')) ++p_;
      if (!digits()) return fail("numero non valido", start);
    }
    // strtod needs a terminated string, which a view into the text does not give.
    std::string text(s_.substr(start, p_ - start));
    // strtod follows the C locale's decimal point, which may not be '.'.
    const char point = *std::localeconv()->decimal_point;
    if (point != '.') std::replace(text.begin(), text.end(), '.', point);
    // A number too large for a double, such as 1e999, becomes infinity here and is not refused;
    // the writers later put it out as null.
    out = numberValue(std::strtod(text.c_str(), nullptr));
    return true;
  }
};

// ---- writers --------------------------------------------------------------

void quoteTo(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const char32_t cp = nextCp(s, i);
      if (cp >= 0xD800 && cp <= 0xDFFF) {
        out += "\\u";
        for (int sh = 12; sh >= 0; sh -= 4) out += kHex[(cp >> sh) & 0xF];
      } else {
        appendCp(out, cp);
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// False means that `v` is a container and nothing was written, so the caller must write it.
bool scalarTo(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return true;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
      const double d = numberOf(v);
      // JSON has no NaN or infinity, so the names jsNum would give for them must not reach the
      // text.
      out += std::isfinite(d) ? jsNum(d) : "null";
      return true;
    }
    case Json::value_t::string:
      quoteTo(out, v.get_ref<const std::string&>());
      return true;
    case Json::value_t::array:
    case Json::value_t::object:
      return false;
    default:  // null, and what JSON cannot hold
      out += "null";
      return true;
  }
}

void canonTo(std::string& out, const Json& v) {
  if (scalarTo(out, v)) return;
  if (v.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& item : v) {
      if (!first) out += ',';
      first = false;
      canonTo(out, item);
    }
    out += ']';
    return;
  }
  using Member = std::pair<std::u16string, const Json::object_t::value_type*>;
  // Pointers are sorted, not the members, so the tree is neither copied nor reordered.
  std::vector<Member> members;
  members.reserve(v.size());
  for (const auto& m : v.get_ref<const Json::object_t&>())
    if (!m.second.is_discarded()) members.emplace_back(toU16(m.first), &m);
  // UTF-16 order differs from byte order: U+1F600 starts with 0xD83D and so sorts before U+FF5E,
  // while in UTF-8 it would come after.
  std::sort(members.begin(), members.end(),
            [](const Member& a, const Member& b) { return a.first < b.first; });
  out += '{';
  bool first = true;
  for (const auto& [_, m] : members) {
    if (!first) out += ',';
    first = false;
    quoteTo(out, m->first);
    out += ':';
    canonTo(out, m->second);
  }
  out += '}';
}

// With indent 0 nothing is added, which lets one writer serve both layouts.
void newline(std::string& out, int indent, int level) {
  if (indent == 0) return;
  out += '\n';
  out.append(static_cast<std::size_t>(indent * level), ' ');
}

// Contents are placed one level deeper and the closing bracket at the container's own level. With
// indent 1, {"a":[1]} puts "a" after one space, the 1 after two, and the closing bracket after
// one.
void writeTo(std::string& out, const Json& v, int indent, int level) {
  if (scalarTo(out, v)) return;
  if (v.is_array()) {
    if (v.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const auto& item : v) {
      if (!first) out += ',';
      first = false;
      newline(out, indent, level + 1);
      writeTo(out, item, indent, level + 1);
    }
    newline(out, indent, level);
    out += ']';
    return;
  }
  out += '{';
  bool first = true;
  for (const auto& m : v.get_ref<const Json::object_t&>()) {
    if (m.second.is_discarded()) continue;
    if (!first) out += ',';
    first = false;
    newline(out, indent, level + 1);
    quoteTo(out, m.first);
    out += indent ? ": " : ":";
    writeTo(out, m.second, indent, level + 1);
  }
  // `first` is still true when each member was discarded, so such an object is written as {} just
  // like an empty one.
  if (!first) newline(out, indent, level);
  out += '}';
}

}  // namespace

JsonRead readJson(std::string_view text) {
  try {
    return Reader(text).run();
  } catch (const std::bad_alloc&) {
    // The fresh result already holds a null value and position 0, so only the error needs setting.
    JsonRead r;
    r.error = "JSON non valido: memoria insufficiente per leggerlo";
    return r;
  }
}

std::string jsonQuote(std::string_view s) {
  std::string out;
  // Room for the text and its two quotes; escapes may still make the string grow.
  out.reserve(s.size() + 2);
  quoteTo(out, s);
  return out;
}

std::string canon(const Json& v) {
  std::string out;
  canonTo(out, v);
  return out;
}

std::string writeCompact(const Json& v) {
  std::string out;
  writeTo(out, v, 0, 0);
  return out;
}

std::string writeIndented(const Json& v) {
  std::string out;
  writeTo(out, v, 1, 0);
  return out;
}

}  // namespace velicora::base
