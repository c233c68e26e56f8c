/*
 * Checks the JSON reader, the number formatter, the canonical form and the two writers against
 * JavaScript's behaviour. Where Node is installed it acts as the judge: inputs go to a small
 * script as lines of hex, and its answers are compared one by one with ours. Those tests are
 * skipped without Node, while the others hold fixed expectations and run anywhere. The random
 * inputs use fixed seeds, so a failure can be repeated.
 */
#include "base/jsontext.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/utf16.hpp"
#include "tests/base/node_oracle.hpp"

namespace velicora::base {
namespace {

using test::hexOf;
using test::runNode;

// Copying the bytes is the defined way to reinterpret them; a pointer cast would break the
// aliasing rules.
double fromBits(std::uint64_t b) {
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}
std::uint64_t bitsOf(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Mixes random bit patterns with values picked around the places where formatting changes. Random
// NaNs are left out, and a single NaN is added at the end.
std::vector<double> numberSample() {
  std::vector<double> v;
  std::mt19937_64 rng(20261221);
  for (int i = 0; i < 6000; ++i) {
    const double d = fromBits(rng());
    if (!std::isnan(d)) v.push_back(d);
  }
  const double two53 = 9007199254740992.0;
  // Above 2^53 neighbouring doubles are 2 apart, so odd offsets such as 2^53 + 1 round to an even
  // neighbour. Below it each whole number is exact.
  for (int k = -40; k <= 40; ++k) {
    v.push_back(two53 + k);
    v.push_back(-(two53 + 2 * k));
  }
  // JavaScript switches to exponent form at 1e21 and below 1e-6. Walking 25 neighbouring doubles
  // each way tests both sides of those limits.
  for (double centre : {1e21, 1e-6, 1e-7, 1e20, 1e16, 1e15, 123e18}) {
    double up = centre, down = centre;
    for (int k = 0; k < 25; ++k) {
      v.push_back(up);
      v.push_back(-down);
      up = std::nextafter(up, INFINITY);
      down = std::nextafter(down, 0.0);
    }
  }
  // The range runs past both ends on purpose: 1e-330 underflows to zero and 1e310 overflows to
  // infinity.
  for (int e = -330; e <= 310; ++e) v.push_back(std::pow(10.0, e));
  for (int e = -1074; e <= 1023; e += 7) v.push_back(std::ldexp(1.0, e));
  for (int i = 0; i < 2000; ++i) {
    v.push_back(fromBits(rng() & 0x000FFFFFFFFFFFFFull));  // subnormals
    // Amounts with two decimals, from -10000.00 to 10000.00.
    v.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) / 100);
    // The random shift varies the number of significant bits, so small and large whole numbers
    // both occur.
    v.push_back(static_cast<double>(rng() >> (rng() % 64)));
  }
  v.insert(v.end(), {0.0, -0.0, 0.1, 0.2, 0.1 + 0.2, 1.0 / 3, 5e-324, 2.2250738585072014e-308,
                     std::numeric_limits<double>::max(), INFINITY, -INFINITY,
                     std::numeric_limits<double>::quiet_NaN(), 0.5, 1.5, 100, 1e21 - 65536});
  return v;
}

TEST(JsNum, AgreesWithJavaScriptString) {
  if (!test::haveNode()) GTEST_SKIP() << "node is not installed";
  const auto sample = numberSample();
  std::vector<std::string> lines;
  // Sixteen hex digits with the most significant first, which is the byte order readDoubleBE
  // expects.
  for (double d : sample) lines.push_back(fmt::format("{:016x}", bitsOf(d)));
  const auto js = runNode(std::string(test::kNodeLines) +
                              "const b = Buffer.alloc(8);\n"
                              "for (const l of lines) { b.write(l, 'hex'); "
                              "console.log(String(b.readDoubleBE(0))); }\n",
                          lines);
  ASSERT_TRUE(js.has_value());
  ASSERT_EQ(js->size(), sample.size());
  int wrong = 0;
  // Stops after ten mismatches, so a general fault does not flood the output with thousands of
  // failures.
  for (std::size_t i = 0; i < sample.size() && wrong < 10; ++i) {
    if (jsNum(sample[i]) != (*js)[i]) {
      ++wrong;
      ADD_FAILURE() << "bits " << lines[i] << ": jsNum " << jsNum(sample[i]) << ", JavaScript "
                    << (*js)[i];
    }
  }
}

TEST(JsNum, Layout) {
  // Fixed results that need no Node. They include both layout limits: 1e20 is written out and 1e21
  // is not, 1e-6 is a plain decimal and 1.5e-7 is not. Negative zero loses its sign.
  const std::pair<double, const char*> cases[] = {
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1.5e-7, "1.5e-7"},
      {1e-6, "0.000001"},
      {1.25e-6, "0.00000125"},
      {-0.0, "0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-1.5, "-1.5"},
      {2.5e300, "2.5e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-INFINITY, "-Infinity"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(jsNum(x), text);
}

// Texts the browser's JSON.parse takes or refuses, and what it makes of
// them; Node is the judge.
TEST(ReadJson, AcceptsWhatJsonParseAccepts) {
  if (!test::haveNode()) GTEST_SKIP() << "node is not installed";
  const std::vector<std::string> texts = {
      "{}", "[]", " \t\r\n1 ", "-0", "1.0", "1E2", "1e400", "-1e-400", "0.5e-3",
      "123456789012345678901234567890", "9007199254740993", "true", "null",
      R"("\ud800")", R"("\udc00\ud800x")", R"("\ud83d\ude00")", R"("\uD83D\uDE00")",
      R"("\ud83d\u0041")", R"("a\/b\\c\"d\b\f\n\r\t")", R"("\u0000\u001f\u007f")",
      R"({"a":1,"b":2,"a":3})", R"({"":{"":[]}})", "[1,[2,[3,{}]]]", "\"città 😀\"",
      "\"\xff\"", "\"a\xe2\x82\"", "\"\xed\xa0\x80\"", "\"\xed\xa0\"", "\"\xed\x9f\xbf\"",
      "\"\xed\xa0\xbd\xed\xb8\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xef\xbb\xbf\"", "\"\xf0\x9f\x98\"", "\"\xc0\xaf\"",
      // refused
      "", " ", "01", "1.", ".5", "+1", "-", "1e", "1e+", "0x10", "[1,]", "{\"a\":1,}",
      "{'a':1}", R"("\x")", R"("\u12")", R"("\u12g4")", "NaN", "Infinity", "[1 2]",
      "\"a\tb\"", "\"abc", "{\"a\"}", "{\"a\" 1}", "{1:2}", "1 2", "tru", "nul", "\xEF\xBB\xBF{}",
      "[", "{", "\"\\", "[1,,2]", "\x01", "\"\\u", "truex", "-01"};
  std::vector<std::string> lines;
  // Hex keeps control characters and broken UTF-8 intact on their way to the script, where a raw
  // newline would split a case in two.
  for (const auto& t : texts) lines.push_back(hexOf(t));
  // TextDecoder replaces malformed bytes instead of failing, so the reader must make the same
  // replacements. With ignoreBOM a leading byte order mark stays in the text, and JSON.parse then
  // refuses it.
  const auto js =
      runNode(std::string(test::kNodeLines) +
                  "const dec = new TextDecoder('utf-8', { ignoreBOM: true });\n"
                  "for (const l of lines) {\n"
                  "  const t = dec.decode(Buffer.from(l, 'hex'));\n"
                  "  let out;\n"
                  "  try { out = JSON.stringify(JSON.parse(t), null, 1); } catch (e) { out = 'ERR'; }\n"
                  "  console.log(Buffer.from(out, 'utf8').toString('hex'));\n"
                  "}\n",
              lines);
  ASSERT_TRUE(js.has_value());
  ASSERT_EQ(js->size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const JsonRead r = readJson(texts[i]);
    // A refusal becomes ERR on both sides. No accepted text can be written that way, because a
    // string would be in quotes.
    const std::string ours = r.ok() ? writeIndented(r.value) : "ERR";
    EXPECT_EQ(hexOf(ours), (*js)[i]) << "text: " << texts[i] << "\nours: " << ours;
    if (!r.ok()) {
      EXPECT_FALSE(r.error.empty());
    }
  }
}

TEST(ReadJson, NumbersAreDoublesKeptAsIntegersWhenWhole) {
  EXPECT_TRUE(readJson("1.0").value.is_number_integer());
  EXPECT_EQ(readJson("1.0").value, readJson("1").value);
  EXPECT_EQ(readJson("1e2").value.get<std::int64_t>(), 100);
  EXPECT_TRUE(readJson("1.5").value.is_number_float());
  // JSON.parse rounds to a double first.
  EXPECT_EQ(readJson("9007199254740993").value.get<std::int64_t>(), 9007199254740992);
  // An integer cannot hold the sign of zero, so -0 is the whole number that must stay a float.
  const Json negZero = readJson("-0").value;
  ASSERT_TRUE(negZero.is_number_float());
  EXPECT_TRUE(std::signbit(negZero.get<double>()));
  // A number too large for a double is read as infinity, not refused, as JSON.parse does.
  EXPECT_TRUE(std::isinf(readJson("-1e999").value.get<double>()));
}

TEST(ReadJson, LoneSurrogatesTravelAsWtf8) {
  // A surrogate without its partner is kept as the three bytes its code point would take in UTF-8.
  // A proper pair is joined into one four-byte character, as the next line shows.
  EXPECT_EQ(readJson(R"("\ud800")").value.get<std::string>(), "\xed\xa0\x80");
  EXPECT_EQ(readJson(R"("\ud83d\ude00")").value.get<std::string>(), "\xf0\x9f\x98\x80");
  const Json v = readJson(R"({"\udfff":"a\ud800b"})").value;
  // Writing turns lone halves back into escapes, in keys as well as in values, so the output is
  // valid UTF-8.
  EXPECT_EQ(writeCompact(v), R"({"\udfff":"a\ud800b"})");
  // The key takes three bytes but counts as one UTF-16 unit, as its length would in JavaScript.
  EXPECT_EQ(u16len(v.begin().key()), 1u);
}

TEST(ReadJson, RepeatedKeysKeepFirstPlaceAndLastValue) {
  const Json v = readJson(R"({"a":1,"b":2,"a":{"x":3}})").value;
  // The later value replaces the first one whole, but `a` stays ahead of `b`, as in a JavaScript
  // object.
  EXPECT_EQ(writeCompact(v), R"({"a":{"x":3},"b":2})");
}

TEST(ReadJson, DeepNestingIsRefusedNotFatal) {
  // The limit is inclusive: exactly kJsonMaxDepth levels are read, and one more is refused.
  const std::string ok = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
  EXPECT_TRUE(readJson(ok).ok());
  const std::string deep = std::string(kJsonMaxDepth + 1, '[') + std::string(kJsonMaxDepth + 1, ']');
  EXPECT_FALSE(readJson(deep).ok());
  // A reader that recursed without a limit would run out of stack here. The message must mention
  // nesting, because this text is also unterminated and could be refused for that alone.
  const JsonRead r = readJson(std::string(1'000'000, '['));
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find("annidamento"), std::string::npos);
  std::string objs;
  // Nested objects must count towards the limit just as arrays do.
  for (int i = 0; i < 100'000; ++i) objs += "{\"a\":";
  EXPECT_FALSE(readJson(objs).ok());
}

TEST(ReadJson, ManyKeysAndRepeats) {
  // Would take hours if each key were looked up linearly.
  std::string text = "{";
  // Indexes from 150,000 on repeat the first 50,000 keys. So `k7` is set at 7 and again at
  // 150,007, and the object ends with 150,000 keys plus `end`.
  for (int i = 0; i < 200'000; ++i) text += fmt::format("\"k{}\":{},", i % 150'000, i);
  text += "\"end\":0}";
  const JsonRead r = readJson(text);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.size(), 150'001u);
  EXPECT_EQ(r.value["k7"], 150'007);
}

TEST(ReadJson, NeverThrowsOnDamagedText) {
  const std::string base =
      R"({"velicora":{"firma":"VELICORA","n":[1,2.5,-3e-7,true,null]},"s":"\ud800\u00e8x","o":{}})";
  std::mt19937 rng(7);
  for (int i = 0; i < 5000; ++i) {
    std::string t = base;
    // One to four random edits per text: overwrite a byte, erase up to five, or insert one
    // character.
    for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; ++k) {
      const std::size_t at = rng() % t.size();
      switch (rng() % 3) {
        case 0: t[at] = static_cast<char>(rng()); break;
        case 1: t.erase(at, 1 + rng() % 5); break;
        // The literal has ten characters, so index 10 picks its terminating NUL and embedded zero
        // bytes are tried as well.
        default: t.insert(at, 1, "[]{}\",:\\u0"[rng() % 11]);
      }
      // An empty text would make the next `rng() % t.size()` divide by zero.
      if (t.empty()) t = "x";
    }
    const JsonRead r = readJson(t);
    if (r.ok()) {
      // Whatever is read writes back to a text that reads the same.
      const JsonRead again = readJson(writeIndented(r.value));
      ASSERT_TRUE(again.ok()) << t;
      EXPECT_EQ(canon(again.value), canon(r.value)) << t;
    } else {
      EXPECT_FALSE(r.error.empty());
      // A failed read must not hand back a half-built value.
      EXPECT_TRUE(r.value.is_null());
    }
  }
}

// ---- canonical form ---------------------------------------------------------

TEST(Canon, SortsKeysByUtf16CodeUnits) {
  // In UTF-8 order U+E000 and U+FF5E would come before U+1F600.
  const Json v = readJson("{\"\xef\xbd\x9e\":1,\"\xf0\x9f\x98\x80\":2,\"\xee\x80\x80\":3,"
                          "\"a\":4,\"B\":5,\"\xc3\xa9\":6,\"ab\":7,\"\":8}")
                     .value;
  // U+1F600 is stored as the units D83D DE00, and D83D is below E000 and FF5E, so it sorts ahead
  // of both.
  EXPECT_EQ(canon(v),
            "{\"\":8,\"B\":5,\"a\":4,\"ab\":7,\"\xc3\xa9\":6,\"\xf0\x9f\x98\x80\":2,"
            "\"\xee\x80\x80\":3,\"\xef\xbd\x9e\":1}");
}

TEST(Canon, SortOrderMatchesJavaScript) {
  if (!test::haveNode()) GTEST_SKIP() << "node is not installed";
  std::mt19937 rng(3);
  // The pool sits on the edges where the two orders can differ: just below and above the
  // surrogates, the first and last code points beyond U+FFFF, and lone halves.
  const char32_t pool[] = {'a', 'Z', '0', 0xE8, 0x3A3, 0x4E2D, 0xD7FF, 0xE000, 0xFFFD,
                           0x10000, 0x1F600, 0x10FFFF, 0xD800, 0xDC00};
  Json obj = Json::object();
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) {
    std::string key;
    for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k)
      appendCp(key, pool[rng() % std::size(pool)]);
    // A skipped duplicate leaves a gap in the values of `i`, so a key's value can differ from its
    // position.
    if (obj.contains(key)) continue;
    obj[key] = i;
    std::string units;
    // Keys travel as UTF-16 units because lone surrogates would not survive a UTF-8 round trip
    // through Node.
    for (char16_t u : toU16(key)) units += fmt::format("{:04x}", static_cast<unsigned>(u));
    lines.push_back(units);
  }
  const auto js = runNode(std::string(test::kNodeLines) +
                              "const keys = lines.map(l => String.fromCharCode("
                              "...l.match(/..../g).map(h => parseInt(h, 16))));\n"
                              "const o = {}; keys.forEach((k, i) => o[k] = i);\n"
                              "for (const k of keys.slice().sort()) console.log(o[k]);\n",
                          lines);
  ASSERT_TRUE(js.has_value());
  std::string expected = "{";
  for (const auto& idx : *js) {
    // The script prints positions in the list of lines. They match positions in `obj`, which keeps
    // insertion order, and are not the stored values.
    const auto it = std::next(obj.begin(), std::stoi(idx));
    if (expected.size() > 1) expected += ',';
    expected += jsonQuote(it.key()) + ":" + std::to_string(it.value().get<int>());
  }
  expected += "}";
  EXPECT_EQ(canon(obj), expected);
}

TEST(Canon, StringsAreEscapedAsJsonStringify) {
  if (!test::haveNode()) GTEST_SKIP() << "node is not installed";
  std::vector<std::string> strings;
  for (char32_t c = 0; c < 0x80; ++c) {
    std::string s = "a";
    appendCp(s, c);
    strings.push_back(s);
  }
  for (char32_t c : {0x7Fu, 0x80u, 0xA0u, 0x2028u, 0x2029u, 0xFEFFu, 0xFFFDu, 0xD800u, 0xDBFFu,
                     0xDC00u, 0xDFFFu, 0x1F600u, 0x10FFFFu}) {
    std::string s;
    appendCp(s, c);
    strings.push_back(s);
  }
  strings.push_back("\xed\xb0\x80\xed\xa0\x80");  // low then high: two lone halves
  strings.push_back("\xed\xa0\xbd\xed\xb8\x80");  // high then low: a pair
  strings.push_back("città/perché \"ok\" \\ fine");
  std::vector<std::string> lines;
  for (const auto& s : strings) {
    std::string units;
    for (char16_t u : toU16(s)) units += fmt::format("{:04x}", static_cast<unsigned>(u));
    lines.push_back(units);
  }
  const auto js = runNode(std::string(test::kNodeLines) +
                              "for (const l of lines) {\n"
                              "  const s = String.fromCharCode(...(l.match(/..../g) || [])"
                              ".map(h => parseInt(h, 16)));\n"
                              "  console.log(Buffer.from(JSON.stringify(s)).toString('hex'));\n"
                              "}\n",
                          lines);
  ASSERT_TRUE(js.has_value());
  ASSERT_EQ(js->size(), strings.size());
  for (std::size_t i = 0; i < strings.size(); ++i) {
    EXPECT_EQ(hexOf(jsonQuote(strings[i])), (*js)[i]) << "units " << lines[i];
    // A string on its own has the same canonical form as its quoted text, so the two functions
    // cannot drift apart.
    EXPECT_EQ(canon(Json(strings[i])), jsonQuote(strings[i]));
  }
}

TEST(Canon, ValuesAndAbsentMembers) {
  Json v = Json::object();
  // Inside an array an absent value becomes null, because dropping it would shift the elements
  // after it. NaN becomes null too, and -0.0 becomes 0.
  v["z"] = Json::array({1.0, -0.0, Json(Json::value_t::discarded), nullptr, NAN, 0.5});
  // As an object member an absent value disappears together with its key.
  v["gone"] = Json(Json::value_t::discarded);
  v["m"] = {{"y", INFINITY}, {"x", true}};
  // Large integers are written as JavaScript would show them after rounding to a double:
  // 9223372036854775807 becomes 2^63, printed as 9223372036854776000.
  v["big"] = std::numeric_limits<std::int64_t>::max();
  v["ubig"] = std::numeric_limits<std::uint64_t>::max();
  v["e"] = 1e21;
  v["s"] = 1.5e-7;
  EXPECT_EQ(canon(v),
            R"({"big":9223372036854776000,"e":1e+21,"m":{"x":true,"y":null},"s":1.5e-7,)"
            R"("ubig":18446744073709552000,"z":[1,0,null,null,null,0.5]})");
}

TEST(Canon, LayoutAndOrderDoNotMatter) {
  const Json a = readJson(R"({"b":[1,2,{"d":"\u00e8","c":1.0}],"a":null})").value;
  const Json b = readJson("{\n \"a\": null,\n \"b\": [\n  1,\n  2.0,\n  {\n   \"c\": 1,\n   "
                          "\"d\": \"\xc3\xa8\"\n  }\n ]\n}")
                     .value;
  // Whitespace, key order, 1.0 against 1 and an escaped against a literal letter must all give the
  // same canonical text.
  EXPECT_EQ(canon(a), canon(b));
  EXPECT_EQ(canon(a), "{\"a\":null,\"b\":[1,2,{\"c\":1,\"d\":\"\xc3\xa8\"}]}");
}

// ---- writers ------------------------------------------------------------------

TEST(WriteIndented, FileLayout) {
  Json v = Json::object();
  v["velicora"] = {{"firma", "VELICORA"}, {"formato", 2}};
  v["devs"] = Json::array({Json{{"id", 1}, {"x", 10.5}}});
  v["links"] = Json::array();
  v["cab"] = {{"sites", Json::array()}, {"geo", Json::object()}};
  v["n"] = Json::array({Json::array({1, 2}), nullptr});
  v["skip"] = Json(Json::value_t::discarded);
  v["s"] = "a\"b\n\xed\xa0\x80";
  // One space per level, members in insertion order unlike the canonical form, and empty
  // containers closed on the same line. The absent `skip` leaves no trace, not even a stray comma.
  EXPECT_EQ(writeIndented(v),
            "{\n"
            " \"velicora\": {\n"
            "  \"firma\": \"VELICORA\",\n"
            "  \"formato\": 2\n"
            " },\n"
            " \"devs\": [\n"
            "  {\n"
            "   \"id\": 1,\n"
            "   \"x\": 10.5\n"
            "  }\n"
            " ],\n"
            " \"links\": [],\n"
            " \"cab\": {\n"
            "  \"sites\": [],\n"
            "  \"geo\": {}\n"
            " },\n"
            " \"n\": [\n"
            "  [\n"
            "   1,\n"
            "   2\n"
            "  ],\n"
            "  null\n"
            " ],\n"
            " \"s\": \"a\\\"b\\n\\ud800\"\n"
            "}");
  EXPECT_EQ(writeCompact(v),
            R"({"velicora":{"firma":"VELICORA","formato":2},"devs":[{"id":1,"x":10.5}],)"
            R"("links":[],"cab":{"sites":[],"geo":{}},"n":[[1,2],null],"s":"a\"b\n\ud800"})");
  EXPECT_EQ(writeIndented(Json::object()), "{}");
  // An object whose only member is absent must look like an empty one, without a line break
  // between the braces.
  EXPECT_EQ(writeIndented(Json{{"only", Json(Json::value_t::discarded)}}), "{}");
  EXPECT_EQ(writeIndented(Json(-0.0)), "0");
}

}  // namespace
}  // namespace velicora::base
