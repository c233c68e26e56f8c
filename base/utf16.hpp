#pragma once
// Text measured the way the page measures it: in UTF-16 code units.
//
// Strings inside the program are UTF-8; a lone surrogate that came from a
// "\ud800" escape is carried as its generalised UTF-8 form (WTF-8, three
// bytes ED A0..BF xx). Bytes that are not valid UTF-8 read as U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace velicora::base {

// Decodes the code point at s[i] and moves i past it. A WTF-8 high surrogate
// directly followed by a WTF-8 low one decodes as the pair's code point.
// Malformed bytes give U+FFFD, consuming the longest valid-looking prefix.
char32_t nextCp(std::string_view s, std::size_t& i);

// The same for outside text, decoded as a browser decodes UTF-8 bytes: here
// the bytes of a surrogate are malformed too.
char32_t nextUtf8(std::string_view s, std::size_t& i);

// Appends cp in UTF-8 (surrogates in WTF-8). A low surrogate appended right
// after a lone high surrogate is joined with it into one code point.
void appendCp(std::string& out, char32_t cp);

// The text as UTF-16 code units, as a browser holds it.
std::u16string toU16(std::string_view utf8);

std::size_t u16len(std::string_view utf8);
// The longest prefix of at most n units; never splits a letter or a
// surrogate pair (when the cut would fall inside a pair, it falls before).
std::string u16cut(std::string_view utf8, std::size_t n);
// Pads with fill up to n units. An astral fill that would overshoot by one
// unit is left out rather than split.
std::string u16padEnd(std::string_view utf8, std::size_t n, char32_t fill = U' ');
std::string u16padStart(std::string_view utf8, std::size_t n, char32_t fill = U' ');

// A white-space character as a browser's \s matches it: the ASCII blanks,
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
// and U+FEFF.
bool isJsSpace(char32_t cp);

// JavaScript's toLowerCase / toUpperCase for Basic Latin, Latin-1,
// Latin Extended-A, Greek and Coptic, Cyrillic (with its supplement) and
// Latin Extended Additional, including the expansions (ß → SS, İ → i̇) and
// the Greek final sigma. Other letters are left as they are.
std::string jsLower(std::string_view utf8);
std::string jsUpper(std::string_view utf8);
// The page's "ignoring case": equal after jsLower.
bool sameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace velicora::base
