/*
 * Turns a filter text into a tree of conditions and tests that tree against the fields of a frame.
 * compile trims the text, cuts it into tokens and runs Parser over them, where expr, conj, neg and
 * primary go from the loosest binding down to a single condition. The nodes lie in one vector and
 * name their children by index. A parse error unwinds as Parser::Fail and ends in compile as a
 * message. passes walks the finished tree with eval, which hands comparisons to test and changes
 * nothing, so one compiled filter serves many frames.
 */
#include "analyzer/filter.hpp"

#include <cmath>
#include <fmt/format.h>

#include "base/num.hpp"
#include "base/utf16.hpp"

namespace velicora::analyzer {

namespace {

// Deeper nesting than any filter a person types; it keeps the parser's
// recursion bounded.
constexpr int kMaxDepth = 200;

// Keywords such as and, not or contains have no kind of their own: they arrive as word and the
// parser recognises them by position, so a quoted one stays plain text.
enum class Tk : uint8_t { str, lp, rp, andOp, orOp, cmp, notOp, word };
struct Token {
  Tk k;
  std::string text;
  Op op = Op::eq;
};

bool wordChar(char c) {
  return !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '(' || c == ')' ||
           c == '!' || c == '=' || c == '<' || c == '>' || c == '&' || c == '|' || c == '"');
}

std::vector<Token> tokens(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  // substr stops at the end of the text, so a single last character compares unequal instead of
  // being read past.
  auto two = [&](std::string_view t) { return s.substr(i, 2) == t; };
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      size_t e = s.find('"', i + 1);
      if (e != std::string_view::npos) {
        out.push_back({Tk::str, std::string(s.substr(i + 1, e - i - 1))});
        i = e + 1;
        continue;
      }
      // An opening quote without a partner is dropped, and what follows it is read as ordinary
      // tokens.
      ++i;
      continue;
    }
    // Two-character operators are tried before '>', '<' and '!', or ">=" would split in two. Their
    // extra ++i passes the first character and the shared one below passes the second.
    if (c == '(') out.push_back({Tk::lp, "("});
    else if (c == ')') out.push_back({Tk::rp, ")"});
    else if (two("&&")) out.push_back({Tk::andOp, "&&"}), ++i;
    else if (two("||")) out.push_back({Tk::orOp, "||"}), ++i;
    else if (two("==")) out.push_back({Tk::cmp, "==", Op::eq}), ++i;
    else if (two("!=")) out.push_back({Tk::cmp, "!=", Op::ne}), ++i;
    else if (two(">=")) out.push_back({Tk::cmp, ">=", Op::ge}), ++i;
    else if (two("<=")) out.push_back({Tk::cmp, "<=", Op::le}), ++i;
    else if (c == '>') out.push_back({Tk::cmp, ">", Op::gt});
    else if (c == '<') out.push_back({Tk::cmp, "<", Op::lt});
    else if (c == '!') out.push_back({Tk::notOp, "!"});
    else if (wordChar(c)) {
      size_t e = i;
      while (e < s.size() && wordChar(s[e])) ++e;
      out.push_back({Tk::word, std::string(s.substr(i, e - i))});
      i = e;
      continue;
    }
    ++i;  // a lone '=', '&', '|' or a blank
  }
  return out;
}

std::string lower(std::string_view s) { return base::jsLower(s); }

std::optional<Op> wordOp(std::string_view w) {
  std::string l = lower(w);
  if (l == "eq") return Op::eq;
  if (l == "ne") return Op::ne;
  if (l == "gt") return Op::gt;
  if (l == "lt") return Op::lt;
  if (l == "ge") return Op::ge;
  if (l == "le") return Op::le;
  if (l == "contains") return Op::contains;
  return std::nullopt;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Looks like a dotted quad (digits and at least two dots, maybe a prefix).
bool quadLike(std::string_view w) {
  // One dot is enough with a slash, so "10.0/8" goes to quad for judgement, while "1.5" fails here
  // and stays a decimal number.
  auto slash = w.find('/');
  auto a = w.substr(0, slash);
  if (a.empty() || !std::isdigit(static_cast<unsigned char>(a[0]))) return false;
  int dots = 0;
  for (char c : a) {
    if (c == '.') ++dots;
    else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return dots >= 2 || (dots >= 1 && slash != std::string_view::npos);
}

struct QuadErr {};
// A dotted quad, or with "/len" a network; throws on a malformed one.
FilterValue quad(std::string_view w) {
  auto slash = w.find('/');
  auto a = w.substr(0, slash);
  auto ip = engine::ip2int(a);
  bool ok = ip.has_value();
  int len = 32;
  if (ok && slash != std::string_view::npos) {
    auto l = w.substr(slash + 1);
    // The limit of three digits comes before stoi, which would throw on a number too long for an
    // int. "/24" passes; "/33" and a bare "/" fail.
    ok = allDigits(l) && l.size() <= 3 && std::stoi(std::string(l)) <= 32;
    if (ok) len = std::stoi(std::string(l));
  }
  if (!ok) throw QuadErr{};
  FilterValue v;
  if (slash == std::string_view::npos) {
    v.k = FilterValue::num;
    v.n = *ip;
  } else {
    v.k = FilterValue::net;
    v.len = len;
    // test applies the same netOf to the field's address, so both sides are compared in the same
    // form.
    v.addr = engine::netOf(*ip, len);
  }
  v.s = std::string(w);
  return v;
}

// Accepts six hex pairs with the same separator throughout and rewrites them in one form:
// "AA-BB-CC-00-11-22" becomes "aa:bb:cc:00:11:22".
std::optional<std::string> macValue(std::string_view w) {
  if (w.size() != 17) return std::nullopt;
  char sep = w[2];
  if (sep != ':' && sep != '-') return std::nullopt;
  std::string out;
  for (size_t i = 0; i < 17; ++i) {
    if (i % 3 == 2) {
      if (w[i] != sep) return std::nullopt;
      out += ':';
    } else {
      if (!std::isxdigit(static_cast<unsigned char>(w[i]))) return std::nullopt;
      out += char(std::tolower(static_cast<unsigned char>(w[i])));
    }
  }
  return out;
}

// Reads unsigned decimals and 0x numbers; a sign, an exponent or a missing digit on either side of
// the dot gives none. For "0x1F" the loop goes 0, 1, then 1 * 16 + 15 = 31.
std::optional<double> numberText(std::string_view w) {
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    double v = 0;
    for (char c : w.substr(2)) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
      v = v * 16 + d;
    }
    return v;
  }
  auto dot = w.find('.');
  auto ip = w.substr(0, dot);
  if (!allDigits(ip)) return std::nullopt;
  if (dot != std::string_view::npos && !allDigits(w.substr(dot + 1))) return std::nullopt;
  return std::strtod(std::string(w).c_str(), nullptr);
}

// The order decides the type: quoted text stays text even if it looks like a number, and an
// address is tried before a number. A malformed address leaves as QuadErr, which the caller must
// catch.
FilterValue readValue(const Token& t) {
  FilterValue v;
  v.s = t.text;
  if (t.k == Tk::str) return v;
  if (quadLike(t.text)) return quad(t.text);
  if (auto m = macValue(t.text)) {
    v.s = *m;
    return v;
  }
  if (auto n = numberText(t.text)) {
    v.k = FilterValue::num;
    v.n = *n;
    return v;
  }
  std::string l = lower(t.text);
  if (l == "true" || l == "false") {
    v.k = FilterValue::flag;
    v.b = l == "true";
  }
  return v;
}

// One parser serves one text. Children are added to f before their parent, so a parent's index is
// higher than those of its kids and the tree cannot loop.
struct Parser {
  std::vector<Token> tk;
  // The next token to read; the methods move it forward and do not go back.
  size_t i = 0;
  Filter f;
  std::string err;
  int depth = 0;

  struct Fail {};
  [[noreturn]] void fail(std::string m) {
    err = std::move(m);
    throw Fail{};
  }
  bool more() const { return i < tk.size(); }
  bool isWord(std::string_view kw) const { return more() && tk[i].k == Tk::word && lower(tk[i].text) == kw; }
  // Hands out an index because a pointer would dangle once the vector grows.
  int node(FilterNode n) {
    f.nodes.push_back(std::move(n));
    return int(f.nodes.size() - 1);
  }
  // A single kid is returned as it is, so a plain condition gets no wrapper. Callers pass at least
  // one.
  int join(FilterNode::Kind k, std::vector<int> kids) {
    if (kids.size() == 1) return kids[0];
    FilterNode n;
    n.k = k;
    n.kids = std::move(kids);
    return node(std::move(n));
  }
  int cmp(uint16_t field, Op op, FilterValue v) {
    FilterNode n;
    n.k = FilterNode::cmp;
    n.field = field;
    n.op = op;
    n.v = std::move(v);
    return node(std::move(n));
  }

  // or binds loosest: "a or b and c" becomes any(a, all(b, c)).
  int expr() {
    // The outermost call counts as one level, so 199 nested parentheses pass and the 200th fails.
    // The same limit bounds the recursion of eval.
    if (++depth > kMaxDepth) fail("manca una parentesi chiusa");
    std::vector<int> kids{conj()};
    while (more() && (tk[i].k == Tk::orOp || isWord("or"))) {
      ++i;
      kids.push_back(conj());
    }
    --depth;
    return join(FilterNode::any, std::move(kids));
  }
  int conj() {
    std::vector<int> kids{neg()};
    while (more() && (tk[i].k == Tk::andOp || isWord("and"))) {
      ++i;
      kids.push_back(neg());
    }
    return join(FilterNode::all, std::move(kids));
  }
  // Counts the negations in a loop, so a long run of them adds no recursion, and keeps just their
  // parity: "!!!a" gives one no node and "!!a" none. Since primary reads a whole comparison, not
  // applies to all of it but not to a following and.
  int neg() {
    int nots = 0;
    while (more() && (tk[i].k == Tk::notOp || isWord("not"))) {
      ++i;
      ++nots;
    }
    int p = primary();
    for (int k = 0; k < nots % 2; ++k) {
      FilterNode n;
      n.k = FilterNode::no;
      n.kids = {p};
      p = node(std::move(n));
    }
    return p;
  }
  int primary() {
    if (!more()) fail("il filtro finisce troppo presto");
    const Token& t = tk[i];
    if (t.k == Tk::lp) {
      ++i;
      int e = expr();
      if (!more() || tk[i].k != Tk::rp) fail("manca una parentesi chiusa");
      ++i;
      return e;
    }
    if (t.k != Tk::word) fail(fmt::format("campo sconosciuto: «{}»", t.text));
    std::string l = lower(t.text);
    if (l == "host" || l == "net") {
      ++i;
      if (!more() || tk[i].k != Tk::word || !quadLike(tk[i].text)) fail(fmt::format("dopo «{}» serve un indirizzo", l));
      // Copied first because i has already moved past the token when quad throws.
      auto raw = tk[i].text;
      try {
        FilterValue v = quad(tk[i++].text);
        return cmp(fid("ip.addr"), Op::eq, std::move(v));
      } catch (QuadErr&) {
        fail("indirizzo non valido: " + raw);
      }
    }
    // A shorthand for two comparisons joined by or: "port 80" holds when either tcp.port or
    // udp.port is 80.
    if (l == "port") {
      ++i;
      if (!more() || tk[i].k != Tk::word || !numberText(tk[i].text)) fail("dopo «port» serve un numero");
      FilterValue v;
      v.k = FilterValue::num;
      v.n = *numberText(tk[i].text);
      v.s = tk[i++].text;
      int a = cmp(fid("tcp.port"), Op::eq, v);
      int b = cmp(fid("udp.port"), Op::eq, v);
      return join(FilterNode::any, {a, b});
    }
    // A bare address is a condition by itself, the same as ip.addr == with that address.
    if (quadLike(t.text)) {
      try {
        FilterValue v = quad(t.text);
        ++i;
        return cmp(fid("ip.addr"), Op::eq, std::move(v));
      } catch (QuadErr&) {
        fail("indirizzo non valido: " + t.text);
      }
    }
    int fi = fieldIndex(l);
    if (fi < 0) fail(fmt::format("campo sconosciuto: «{}»", t.text));
    ++i;
    std::optional<Op> op;
    if (more() && tk[i].k == Tk::cmp) op = tk[i].op;
    else if (more() && tk[i].k == Tk::word) op = wordOp(tk[i].text);
    // Without an operator the field name alone asks for presence. In "tcp and udp" the word and is
    // no operator for wordOp, so it stays unread for conj.
    if (!op) {
      FilterNode n;
      n.k = FilterNode::has;
      n.field = uint16_t(fi);
      return node(std::move(n));
    }
    ++i;
    if (!more() || (tk[i].k != Tk::word && tk[i].k != Tk::str)) fail("manca il valore dopo il confronto");
    auto raw = tk[i].text;
    FilterValue v;
    try {
      v = readValue(tk[i++]);
    } catch (QuadErr&) {
      fail("indirizzo non valido: " + raw);
    }
    // textOf lowers the field's text as well, which makes text comparisons ignore case.
    if (v.k == FilterValue::str) v.s = lower(v.s);
    return cmp(uint16_t(fi), *op, std::move(v));
  }
};

// ---- evaluation ----

bool truthy(const FilterValue& v) {
  // Decides what a flag field is compared with when the value is not a flag: 1 stands for set and
  // 0 for clear.
  switch (v.k) {
    case FilterValue::num: return v.n != 0;
    case FilterValue::str: return !v.s.empty();
    case FilterValue::flag: return v.b;
    case FilterValue::net: return true;
  }
  return false;
}

std::string textOf(const FVal& x) {
  switch (x.k) {
    case FVal::num: return base::jsNum(x.n);
    case FVal::str: return lower(x.s);
    case FVal::flag: return x.b ? "true" : "false";
  }
  return {};
}
std::string textOf(const FilterValue& v) {
  switch (v.k) {
    case FilterValue::num: return base::jsNum(v.n);
    case FilterValue::flag: return v.b ? "true" : "false";
    default: return v.s;
  }
}

std::optional<double> asNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  auto n = numberText(s);
  return n;
}

// c is the sign of a three-way comparison. Equality and contains are settled in test before this
// is reached.
bool order(Op op, int c) {
  switch (op) {
    case Op::gt: return c > 0;
    case Op::lt: return c < 0;
    case Op::ge: return c >= 0;
    case Op::le: return c <= 0;
    default: return false;
  }
}

// The branches go from the strictest type to the loosest: flag fields, network values, text for
// equality and contains, and last the ordering.
bool test(const FVal& x, Op op, const FilterValue& v) {
  if (x.k == FVal::flag) {
    if (op != Op::eq && op != Op::ne) return false;
    // Comparing the outcome with (op == eq) inverts it for ne; the branches below use the same
    // trick.
    return (x.b == truthy(v)) == (op == Op::eq);
  }
  if (v.k == FilterValue::net) {
    if (x.k != FVal::num || (op != Op::eq && op != Op::ne)) return false;
    // The range check must precede the cast, since converting a double outside uint32_t is
    // undefined.
    bool in = x.n >= 0 && x.n <= 4294967295.0 && engine::netOf(uint32_t(x.n), v.len) == v.addr;
    return in == (op == Op::eq);
  }
  std::string xt = textOf(x), vt = textOf(v);
  switch (op) {
    case Op::eq:
    case Op::ne: {
      // The text forms are compared too, so a text field can equal a number written the same way.
      bool same = (x.k == FVal::num && v.k == FilterValue::num && x.n == v.n) || xt == vt;
      return same == (op == Op::eq);
    }
    case Op::contains: return xt.find(vt) != std::string::npos;
    default: break;
  }
  bool xnum = x.k == FVal::num, vnum = v.k == FilterValue::num;
  // One number makes the comparison numeric: text "9" is less than 10, though as text it would
  // sort after it. If the other side is no number, the result is false for all four orderings.
  if (xnum || vnum) {
    std::optional<double> a = xnum ? std::optional<double>(x.n) : asNumber(xt);
    std::optional<double> b = vnum ? std::optional<double>(v.n) : asNumber(vt);
    if (!a || !b) return false;
    return order(op, *a < *b ? -1 : *a > *b ? 1 : 0);
  }
  return order(op, xt.compare(vt));
}

bool eval(const Filter& f, int at, const FieldSet& fs) {
  const FilterNode& n = f.nodes[size_t(at)];
  switch (n.k) {
    case FilterNode::all:
      for (int k : n.kids)
        if (!eval(f, k, fs)) return false;
      return true;
    case FilterNode::any:
      for (int k : n.kids)
        if (eval(f, k, fs)) return true;
      return false;
    case FilterNode::no: return !eval(f, n.kids[0], fs);
    case FilterNode::has:
      // A flag that is present but clear counts as absent.
      for (auto& [id, x] : fs.v)
        if (id == n.field && !(x.k == FVal::flag && !x.b)) return true;
      return false;
    case FilterNode::cmp:
      // A field can occur more than once in a frame and one match is enough. With ports 80 and
      // 5000 both == 80 and != 80 hold, so excluding a port takes not with ==.
      for (auto& [id, x] : fs.v)
        if (id == n.field && test(x, n.op, n.v)) return true;
      return false;
  }
  return false;
}

std::string_view trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

}  // namespace

// Sets either the filter or the error. Blank text gives an empty filter, which is no error.
Compiled compile(std::string_view text) {
  Compiled c;
  text = trim(text);
  if (text.empty()) {
    c.filter = Filter{};
    return c;
  }
  Parser p;
  p.tk = tokens(text);
  try {
    // Text such as a lone "=" is not blank yet yields no tokens.
    if (p.tk.empty()) p.fail("il filtro finisce troppo presto");
    p.f.root = p.expr();
    // expr stops at the first token it cannot join, so "tcp udp" ends with the second word unread.
    if (p.more()) p.fail(fmt::format("non capisco «{}»: tra due condizioni serve and oppure or", p.tk[p.i].text));
  } catch (Parser::Fail&) {
    c.error = p.err;
    return c;
  }
  // A Filter starts out as empty, and passes would let every frame through if this stayed set.
  p.f.empty = false;
  c.filter = std::move(p.f);
  return c;
}

bool passes(const Filter& f, const FieldSet& fs) { return f.empty || f.root < 0 || eval(f, f.root, fs); }

}  // namespace velicora::analyzer
