/*
 * Checks the helpers that measure, cut, pad and fold UTF-8 text in UTF-16 code units, as
 * JavaScript strings do. Hand-written tables fix the edge cases: astral letters, lone surrogates
 * and broken bytes. Two tests go further and compare whole ranges of code points with the answers
 * of a real Node process, and they are skipped when Node is not installed. Texts travel to Node
 * and back as hex.
 */
#include "base/utf16.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/base/node_oracle.hpp"

namespace velicora::base {
namespace {

// Three bytes but a single code unit: 0xD000 + (0x20 << 6) + 0x3D = 0xD83D, the first half of 😀.
// Adding ed b8 80 (U+DE00) completes the pair.
const std::string kHigh = "\xed\xa0\xbd";  // lone U+D83D in WTF-8

TEST(U16, LengthCountsCodeUnits) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},      {"abc", 3},           {"città", 5},   {"\xf0\x9f\x98\x80", 2},
      {"a😀b", 4},  {kHigh, 1},           {"\xff", 1},    {"\xe2\x82", 1},
      {"€", 1},     {kHigh + "\xed\xb8\x80", 2},  // a WTF-8 pair is one astral letter
  };
  for (const auto& [s, n] : cases) EXPECT_EQ(u16len(s), n) << s;
}

// A limit that falls inside a surrogate pair drops the whole letter: "ab😀" is 1 + 1 + 2 = 4 units,
// so a limit of 3 gives "ab". A lone half is a letter of its own and is kept.
TEST(U16, CutNeverSplitsALetter) {
  const std::tuple<std::string, std::size_t, std::string> cases[] = {
      {"città", 4, "citt"}, {"città", 5, "città"},   {"città", 50, "città"},
      {"ab😀", 3, "ab"},    {"ab😀", 4, "ab😀"},     {"è", 0, ""},
      {"a" + kHigh + "b", 2, "a" + kHigh},
  };
  for (const auto& [s, n, want] : cases) EXPECT_EQ(u16cut(s, n), want) << s << " " << n;

  // Every cut of a mixed text is a whole-letter prefix of the longest fit.
  const std::string text = "È già l'ora: 😀 Σίσυφος ★ 𝄞 fine";
  // Runs one past the length, so the limits that keep the whole text are tried too.
  for (std::size_t n = 0; n <= u16len(text) + 1; ++n) {
    const std::string cut = u16cut(text, n);
    ASSERT_EQ(text.compare(0, cut.size(), cut), 0);
    EXPECT_EQ(cut.find("\xef\xbf\xbd"), std::string::npos) << n;  // re-decodes cleanly
    EXPECT_LE(u16len(cut), n);
    EXPECT_GE(u16len(cut) + 1, std::min(n, u16len(text))) << n;  // only a pair can fall short
    std::size_t i = 0;
    while (i < cut.size()) nextCp(cut, i);
    EXPECT_EQ(i, cut.size());
  }
}

// Widths count code units: "😀" already fills two of three, so one dot is added. With an astral
// fill, three missing units take one 😀 and leave the last unit empty.
TEST(U16, Pads) {
  EXPECT_EQ(u16padEnd("è", 3), "è  ");
  EXPECT_EQ(u16padEnd("😀", 3, U'.'), "😀.");
  EXPECT_EQ(u16padEnd("abcd", 3), "abcd");
  EXPECT_EQ(u16padStart("7", 3, U'0'), "007");
  EXPECT_EQ(u16padStart("x", 4, U'😀'), "😀x");  // a half letter is left out
  EXPECT_EQ(u16padStart("perché", 8, U'·'), "··perché");
}

TEST(U16, ItalianAccentsFold) {
  EXPECT_EQ(jsLower("ÀÈÉÌÒÙ PERCHÉ"), "àèéìòù perché");
  EXPECT_EQ(jsUpper("àèéìòù perché"), "ÀÈÉÌÒÙ PERCHÉ");
  EXPECT_TRUE(sameIgnoringCase("Città", "CITTÀ"));
  EXPECT_TRUE(sameIgnoringCase("Ufficio-Pèrsico", "ufficio-pÈrsico"));
  EXPECT_FALSE(sameIgnoringCase("citta", "città"));
  EXPECT_FALSE(sameIgnoringCase("R1", "R2"));
}

// Every letter of the blocks we fold, and a few words for the final sigma,
// against the browser's own toLowerCase/toUpperCase.
TEST(U16, CaseFoldingMatchesJavaScript) {
  if (!test::haveNode()) GTEST_SKIP() << "node is not installed";
  std::vector<std::string> texts;
  const std::pair<char32_t, char32_t> blocks[] = {
      {0x20, 0x17F}, {0x370, 0x3FF}, {0x400, 0x52F}, {0x1E00, 0x1EFF}};
  for (const auto& [from, to] : blocks)
    for (char32_t c = from; c <= to; ++c) {
      std::string s;
      appendCp(s, c);
      texts.push_back(s);
    }
  for (const char* w : {"ΟΔΟΣ", "ΟΔΟΣ ΚΑΙ", "Σ", "ΑΣ.", "ΑΣΑ", "ΑΣ'Σ", "ΟΔΟΣ.", "1Σ", "ΑΣ1",
                        "ΑΣ'", "İstanbul", "Straße", "ŉ", "ΐΰ", "Москва"})
    texts.push_back(w);
  std::vector<std::string> lines;
  // Hex makes each text one plain ASCII line, whatever letters it holds.
  for (const auto& t : texts) lines.push_back(test::hexOf(t));
  const auto js = test::runNode(
      std::string(test::kNodeLines) +
          "for (const l of lines) {\n"
          "  const s = Buffer.from(l, 'hex').toString('utf8');\n"
          "  console.log(Buffer.from(s.toLowerCase()).toString('hex') + ' ' +\n"
          "              Buffer.from(s.toUpperCase()).toString('hex'));\n"
          "}\n",
      lines);
  ASSERT_TRUE(js.has_value());
  ASSERT_EQ(js->size(), texts.size());
  // Stops after 20 mismatches, so that one wrong range does not flood the log.
  int wrong = 0;
  for (std::size_t i = 0; i < texts.size() && wrong < 20; ++i) {
    const std::string ours = test::hexOf(jsLower(texts[i])) + " " + test::hexOf(jsUpper(texts[i]));
    if (ours != (*js)[i]) {
      ++wrong;
      ADD_FAILURE() << "text " << texts[i] << " (" << lines[i] << "): ours " << ours
                    << ", JavaScript " << (*js)[i];
    }
  }
}

// Every code point that the browser's \s matches, and no other.
TEST(U16, BlanksAreWhatJavaScriptCallsSpace) {
  if (!test::haveNode()) GTEST_SKIP() << "node is not installed";
  const auto js = test::runNode(
      "for (let c = 0; c <= 0x10ffff; c++)\n"
      "  if (/\\s/u.test(String.fromCodePoint(c))) console.log(c.toString(16));\n",
      {});
  ASSERT_TRUE(js.has_value());
  // Both sides list the code points upwards in lower-case hex, so the two vectors compare
  // directly.
  std::vector<std::string> ours;
  for (char32_t c = 0; c <= 0x10ffff; ++c)
    if (isJsSpace(c)) ours.push_back(fmt::format("{:x}", uint32_t(c)));
  EXPECT_EQ(ours, *js);
  EXPECT_EQ(ours.size(), 25u);
}

TEST(U16, ReplacesBadBytesAndJoinsSurrogates) {
  std::string s;
  appendCp(s, 0xD83D);
  appendCp(s, 0xDE00);
  EXPECT_EQ(s, "😀");
  std::size_t i = 0;
  // The bad pair yields U+FFFD for its first byte and moves on by one, leaving 0xaf to the next
  // call.
  EXPECT_EQ(nextCp("\xc0\xaf", i), 0xFFFDu);
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(toU16("a😀" + kHigh), (std::u16string{u'a', 0xD83D, 0xDE00, 0xD83D}));
}

}  // namespace
}  // namespace velicora::base
