// The hand-off script's strings and the page address.
#include <gtest/gtest.h>

#include "launcher/core/text.hpp"

namespace velicora::launcher {
namespace {

// jsonString appends to its first argument, so each case needs a fresh string.
std::string js(std::string_view s) {
    std::string out;
    jsonString(out, s);
    return out;
}

TEST(JsonString, escapes) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"empty", "", "\"\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"controls", "\n\r\t\b\f\x01\x1f", "\"\\n\\r\\t\\b\\f\\u0001\\u001f\""},
        {"nul", std::string("a\0b", 3), "\"a\\u0000b\""},
        {"markup", "</script><b>&amp;", "\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026amp;\""},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "\"a\\u2028b\\u2029\""},
        {"letters stay as they are", "è€😀\x7f", "\"è€😀\x7f\""},
        {"stray continuation byte", "a\x80z", "\"a\\ufffdz\""},
        {"sequence cut short", "a\xE2\x82", "\"a\\ufffd\\ufffd\""},
        {"sequence interrupted", "\xE2\x82x", "\"\\ufffd\\ufffdx\""},
        {"overlong slash", "\xC0\xAF", "\"\\ufffd\\ufffd\""},
        {"encoded surrogate", "\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
        {"Latin-1 text", "caff\xE8 citt\xE0", "\"caff\\ufffd citt\\ufffd\""},
    };
    for (const auto& c : cases) EXPECT_EQ(js(c.in), c.out) << c.what;
}

TEST(FileURL, escaping) {
    struct Case {
        std::string path, fragment;
        char sep;
        std::string url;
    };
    // The separator decides what a backslash means: a folder break that becomes a slash, or an
    // ordinary character escaped as %5C. A question mark is escaped in the path but kept in the
    // fragment, and an empty fragment adds no #.
    const std::vector<Case> cases = {
        {"C:\\Users\\u\\AppData\\Local\\Velicora\\Velicora.html", "exe&apri=apri-1700000000000.js", '\\',
         "file:///C:/Users/u/AppData/Local/Velicora/Velicora.html#exe&apri=apri-1700000000000.js"},
        {"C:\\Users\\Anna Maria\\Velicora.html", "exe", '\\', "file:///C:/Users/Anna%20Maria/Velicora.html#exe"},
        {"C:\\Users\\Nicolò\\V.html", "exe", '\\', "file:///C:/Users/Nicol%C3%B2/V.html#exe"},
        {"C:\\a%b#c?d[e]", "", '\\', "file:///C:/a%25b%23c%3Fd%5Be%5D"},
        {"C:\\l'app (1);x=y,z+w@v$!*~", "", '\\', "file:///C:/l'app%20(1);x=y,z+w@v$!*~"},
        {"/home/u/a\\b.html", "exe", '/', "file:///home/u/a%5Cb.html#exe"},
        {"rel/x.html", "exe", '/', "file:///rel/x.html#exe"},
        {"/x.html", "a b#c?d/é", '/', "file:///x.html#a%20b%23c?d/%C3%A9"},
    };
    for (const auto& c : cases) EXPECT_EQ(fileURL(c.path, c.fragment, c.sep), c.url) << c.path;
}

// Length is counted in UTF-16 units, as browsers do: the emoji takes a surrogate pair, and each
// invalid byte counts as one unit.
TEST(Text, browserLengthAndLowerCase) {
    EXPECT_EQ(u16len("abc"), 3u);
    EXPECT_EQ(u16len("/è"), 2u);
    EXPECT_EQ(u16len("😀"), 2u);
    EXPECT_EQ(u16len("\xff\xfe"), 2u);
    EXPECT_EQ(asciiLower(".VELICORA.Json"), ".velicora.json");
    EXPECT_EQ(asciiLower("È"), "È");
}

}  // namespace
}  // namespace velicora::launcher
