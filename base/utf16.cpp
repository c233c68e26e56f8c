/*
 * Turns UTF-8 and WTF-8 bytes into code points and back, and on that basis measures, cuts, pads
 * and case-maps text as JavaScript would. Decoding rests on decodeOne: nextCp adds the joining of
 * surrogate pairs and feeds the measuring, cutting and case functions, while nextUtf8 asks for the
 * strict form. Output goes through encode, either directly or by way of appendCp, which also joins
 * surrogates across separate calls. No state is kept between calls; a reader's position lives in
 * the caller's index, which must be below the text's size when a decoder is called.
 */
#include "base/utf16.hpp"

#include <vector>

namespace velicora::base {

namespace {

constexpr char32_t kRepl = 0xFFFD;

bool isHigh(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One code point, surrogates left unpaired. Follows the WHATWG decoder; unless
// strict, ED A0..BF is accepted too, which is how a lone surrogate travels in
// WTF-8.
char32_t decodeOne(std::string_view s, std::size_t& i, bool strict = false) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int need = 0;
  char32_t cp = 0;
  // These bounds apply to the byte right after the lead. The narrower ones below refuse overlong
  // forms (E0, F0), values above U+10FFFF (F4) and, when strict, surrogates (ED).
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong forms, so they fall to the last branch with stray
  // continuation bytes and F5..FF, each giving one U+FFFD.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED && strict) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kRepl;
  }
  std::size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    // The text ends inside a sequence: the whole prefix counts as one U+FFFD and i lands on the
    // end, so the caller's loop stops.
    if (j >= s.size()) {
      i = j;
      return kRepl;
    }
    const auto b = static_cast<unsigned char>(s[j]);
    // E2 82 41 gives one U+FFFD for the first two bytes, and the next call reads 'A'.
    if (b < lo || b > hi) {
      i = j;  // the offending byte starts the next sequence
      return kRepl;
    }
    lo = 0x80;
    hi = 0xBF;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  i = j;
  return cp;
}

// There is no range check here. A surrogate takes the three-byte branch, which gives its WTF-8
// form: 0xD83D becomes ED A0 BD.
void encode(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t unitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

// ---- case mapping ---------------------------------------------------------
// Pairs laid out as (upper, lower) on even/odd or odd/even code points.
bool evenOddPair(char32_t c) {
  // The first range takes in 0x130 and 0x131, which are not a pair; lowerOne and upperOne must
  // deal with them before asking here.
  return (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) ||
         (c >= 0x370 && c <= 0x373) || c == 0x376 || c == 0x377 ||
         (c >= 0x3D8 && c <= 0x3EF) || (c >= 0x460 && c <= 0x481) ||
         (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F) ||
         (c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF);
}
bool oddEvenPair(char32_t c) {
  return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) ||
         (c >= 0x4C1 && c <= 0x4CE);
}

char32_t lowerOne(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // 0xD7, the multiplication sign, sits among the capitals and has no lower case; 0xF7 is its
  // counterpart in upperOne.
  if (c < 0x100) return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 32 : c;
  // Must come before the pair test, where c | 1 would turn it into 0x131, the dotless i.
  if (c == 0x130) return c;  // expands, handled by the caller
  if (evenOddPair(c)) return c | 1;
  if (oddEvenPair(c)) return (c & 1) ? c + 1 : c;
  // Not a mirror of upperOne: 0x3F4 lowers to 0x3B8, but that letter's upper case is 0x398.
  switch (c) {
    case 0x178: return 0xFF;
    case 0x37F: return 0x3F3;
    case 0x386: return 0x3AC;
    case 0x38C: return 0x3CC;
    case 0x38E: return 0x3CD;
    case 0x38F: return 0x3CE;
    case 0x3CF: return 0x3D7;
    case 0x3F4: return 0x3B8;
    case 0x3F7: return 0x3F8;
    case 0x3F9: return 0x3F2;
    case 0x3FA: return 0x3FB;
    case 0x4C0: return 0x4CF;
    case 0x1E9E: return 0xDF;
    default: break;
  }
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  // The gap at 0x3A2 is an unassigned code point. Capital sigma gets its ordinary small form here;
  // jsLower picks the final one itself.
  if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 32;
  if (c >= 0x3FD && c <= 0x3FF) return c - 130;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  return c;
}

char32_t upperOne(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  if (c < 0x100) {
    // The upper cases of 0xB5 and 0xFF lie outside Latin-1, so the distance of 32 does not hold
    // for them.
    if (c == 0xB5) return 0x39C;
    if (c == 0xFF) return 0x178;
    return (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? c - 32 : c;
  }
  // Before the pair test for the same reason as 0x130 in lowerOne: clearing the low bit would give
  // the dotted capital.
  if (c == 0x131) return 'I';
  if (evenOddPair(c)) return c & ~char32_t{1};
  if (oddEvenPair(c)) return (c & 1) ? c : c - 1;
  switch (c) {
    case 0x17F: return 'S';
    case 0x3AC: return 0x386;
    case 0x3C2: return 0x3A3;
    case 0x3CC: return 0x38C;
    case 0x3CD: return 0x38E;
    case 0x3CE: return 0x38F;
    case 0x3D0: return 0x392;
    case 0x3D1: return 0x398;
    case 0x3D5: return 0x3A6;
    case 0x3D6: return 0x3A0;
    case 0x3D7: return 0x3CF;
    case 0x3F0: return 0x39A;
    case 0x3F1: return 0x3A1;
    case 0x3F2: return 0x3F9;
    case 0x3F3: return 0x37F;
    case 0x3F5: return 0x395;
    case 0x3F8: return 0x3F7;
    case 0x3FB: return 0x3FA;
    case 0x4CF: return 0x4C0;
    case 0x1E9B: return 0x1E60;
    default: break;
  }
  if (c >= 0x37B && c <= 0x37D) return c + 130;
  if (c >= 0x3AD && c <= 0x3AF) return c - 37;
  if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

// Upper-case forms longer than one code point.
bool upperExpands(char32_t c, std::string& out) {
  // Writes the expansion and returns true, so a case both emits and reports. On false, out is
  // untouched and the caller still has to write the letter.
  auto put = [&](std::initializer_list<char32_t> cps) {
    for (char32_t x : cps) encode(out, x);
    return true;
  };
  switch (c) {
    case 0xDF: return put({'S', 'S'});
    case 0x149: return put({0x2BC, 'N'});
    case 0x390: return put({0x399, 0x308, 0x301});
    case 0x3B0: return put({0x3A5, 0x308, 0x301});
    case 0x1E96: return put({'H', 0x331});
    case 0x1E97: return put({'T', 0x308});
    case 0x1E98: return put({'W', 0x30A});
    case 0x1E99: return put({'Y', 0x30A});
    case 0x1E9A: return put({'A', 0x2BE});
    default: return false;
  }
}

bool isCased(char32_t c) {
  if (lowerOne(c) != c || upperOne(c) != c) return true;
  // Cased letters that neither one-to-one mapping changes, such as 0xDF, whose upper case exists
  // only as an expansion.
  switch (c) {
    case 0xAA: case 0xBA: case 0xDF: case 0x130: case 0x138: case 0x149:
    case 0x37A: case 0x390: case 0x3B0: case 0x3D2: case 0x3D3: case 0x3D4:
    case 0x3FC:
      return true;
    default:
      return c >= 0x1E96 && c <= 0x1E9F;
  }
}

// Marks, modifiers and word-inner punctuation that the final-sigma rule
// looks through.
bool isCaseIgnorable(char32_t c) {
  switch (c) {
    case '\'': case '.': case ':': case '^': case '`': case 0xA8: case 0xAD:
    case 0xAF: case 0xB4: case 0xB7: case 0xB8: case 0x374: case 0x375:
    case 0x37A: case 0x384: case 0x385: case 0x387: case 0x2018: case 0x2019:
    case 0x2024: case 0x2027: case 0xFEFF:
      return true;
    default:
      return (c >= 0x2B0 && c <= 0x36F) || (c >= 0x483 && c <= 0x489) ||
             (c >= 0x200B && c <= 0x200F) || (c >= 0x2060 && c <= 0x2064);
  }
}

std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> cps;
  // A code point takes at least one byte, so the byte count is an upper bound and the vector does
  // not grow again.
  cps.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) cps.push_back(nextCp(s, i));
  return cps;
}

// Σ becomes ς at the end of a word: after a cased letter, and with no cased
// letter following (looking through case-ignorable characters both ways).
bool finalSigma(const std::vector<char32_t>& cps, std::size_t at) {
  bool before = false;
  // Testing before decrementing lets the unsigned index count down to 0; with at == 0 the loop
  // does not run and the sigma is not final.
  for (std::size_t k = at; k-- > 0;) {
    if (isCaseIgnorable(cps[k])) continue;
    before = isCased(cps[k]);
    break;
  }
  if (!before) return false;
  for (std::size_t k = at + 1; k < cps.size(); ++k) {
    if (isCaseIgnorable(cps[k])) continue;
    // The first character that is not ignorable decides: in "ΑΣ." the sigma is final, in "ΑΣ.Α" it
    // is not.
    return !isCased(cps[k]);
  }
  return true;
}

bool pureAscii(std::string_view s) {
  for (char ch : s)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

std::string padTo(std::string_view s, std::size_t n, char32_t fill) {
  std::string pad;
  const std::size_t w = unitsOf(fill);
  // A text already n units long or more gets no padding. With 3 units, n = 6 and a two-unit fill,
  // one fill is added and the result stops at 5.
  for (std::size_t len = u16len(s); len + w <= n; len += w) encode(pad, fill);
  return pad;
}

}  // namespace

char32_t nextCp(std::string_view s, std::size_t& i) {
  const char32_t c = decodeOne(s, i);
  if (isHigh(c) && i < s.size()) {
    std::size_t j = i;
    // Decoded on a copy of the index: if no low surrogate follows, i stays put and the next call
    // reads that character again.
    const char32_t d = decodeOne(s, j);
    if (isLow(d)) {
      i = j;
      // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
    }
  }
  return c;
}

// Strictly read, ED A0 80 gives three U+FFFD, because A0 is refused after ED and then each
// remaining byte is malformed on its own.
char32_t nextUtf8(std::string_view s, std::size_t& i) { return decodeOne(s, i, true); }

void appendCp(std::string& out, char32_t cp) {
  if (isLow(cp) && out.size() >= 3) {
    const std::size_t n = out.size();
    const auto a = static_cast<unsigned char>(out[n - 3]);
    const auto b = static_cast<unsigned char>(out[n - 2]);
    const auto c = static_cast<unsigned char>(out[n - 1]);
    if (a == 0xED && b >= 0xA0 && b <= 0xAF && (c & 0xC0) == 0x80) {
      // Rebuilds the high surrogate from its last two bytes: A0 BD gives 0xD000 | 0x800 | 0x3D =
      // 0xD83D.
      const char32_t high = 0xD000 | (char32_t{b & 0x3Fu} << 6) | (c & 0x3F);
      // The three old bytes must go before encode writes the joined code point, or the high half
      // would stay in front of it.
      out.resize(n - 3);
      cp = 0x10000 + ((high - 0xD800) << 10) + (cp - 0xDC00);
    }
  }
  encode(out, cp > 0x10FFFF ? kRepl : cp);
}

std::u16string toU16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = nextCp(s, i);
    if (cp >= 0x10000) {
      // The reverse of the joining in nextCp: 0x1F600 less 0x10000 is 0xF600, which splits into
      // 0x3D and 0x200, hence D83D DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::size_t u16len(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) n += unitsOf(nextCp(s, i));
  return n;
}

std::string u16cut(std::string_view s, std::size_t n) {
  std::size_t units = 0, i = 0;
  while (i < s.size()) {
    // i moves only once the code point is known to fit, so it stays on a boundary. The result is a
    // slice of the original bytes, malformed ones included.
    std::size_t j = i;
    const std::size_t w = unitsOf(nextCp(s, j));
    if (units + w > n) break;
    units += w;
    i = j;
  }
  return std::string(s.substr(0, i));
}

std::string u16padEnd(std::string_view s, std::size_t n, char32_t fill) {
  return std::string(s) + padTo(s, n, fill);
}

std::string u16padStart(std::string_view s, std::size_t n, char32_t fill) {
  return padTo(s, n, fill) + std::string(s);
}

std::string jsLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  if (pureAscii(s)) {
    for (char ch : s) out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    return out;
  }
  // The final-sigma rule looks both ways from a letter, so the text is decoded whole first;
  // jsUpper needs no context and works in one pass.
  const auto cps = codePoints(s);
  for (std::size_t k = 0; k < cps.size(); ++k) {
    const char32_t c = cps[k];
    if (c == 0x130) {
      encode(out, 'i');
      encode(out, 0x307);
    } else if (c == 0x3A3) {
      encode(out, finalSigma(cps, k) ? 0x3C2 : 0x3C3);
    } else {
      appendCp(out, lowerOne(c));
    }
  }
  return out;
}

std::string jsUpper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  if (pureAscii(s)) {
    for (char ch : s) out += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
    return out;
  }
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = nextCp(s, i);
    // Expansions are tried first, since upperOne would leave a letter such as 0xDF unchanged.
    if (!upperExpands(c, out)) appendCp(out, upperOne(c));
  }
  return out;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  // Lower-casing does not expand ß, so "STRASSE" and "straße" count as different.
  return jsLower(a) == jsLower(b);
}

bool isJsSpace(char32_t cp) {
  switch (cp) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
    case 0x00a0: case 0x1680: case 0x2028: case 0x2029: case 0x202f: case 0x205f:
    case 0x3000: case 0xfeff:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200a;
  }
}

}  // namespace velicora::base
