/*
 * Turns raw bytes into text that a script or an address can carry, and measures text in UTF-16
 * units. The JSON writer and the length count share one strict UTF-8 decoder, so they agree on
 * which bytes are invalid, and both step over such a byte singly. Address escaping works on plain
 * bytes and does not check UTF-8.
 */
#include "launcher/core/text.hpp"

#include <cstdint>

namespace velicora::launcher {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the byte
// there does not start one (overlong forms, surrogates and values above
// U+10FFFF are not valid).
size_t seqLen(std::string_view s, size_t i, uint32_t& cp) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t c = b(i);
    size_t n;
    uint32_t minCp;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        // C0 and C1 are left out because they could only start overlong forms; minCp catches the
        // overlong forms of the longer sequences.
        n = 2, cp = c & 0x1F, minCp = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F, minCp = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07, minCp = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, and ED A0 80 to the surrogate D800; both are refused. cp
    // is then already overwritten, so callers may use it only when the length is not 0.
    if (cp < minCp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

constexpr char kHex[] = "0123456789abcdef";
constexpr char kHexUp[] = "0123456789ABCDEF";

void uEscape(std::string& out, uint32_t v) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Path characters that may stand as they are: unreserved, sub-delims, ":", "@", "/".
bool pathKeeps(unsigned char c) {
    if (isUnreserved(c)) return true;
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*':
        case '+': case ',': case ';': case '=': case ':': case '@': case '/':
            return true;
        default:
            return false;
    }
}

// Escapes byte by byte: "é" (C3 A9) becomes %C3%A9. "%" and "#" are escaped too, so a file name
// holding them cannot be read as an escape or as the start of the fragment.
void percent(std::string& out, std::string_view s, bool fragment) {
    for (unsigned char c : s) {
        if (pathKeeps(c) || (fragment && c == '?')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHexUp[c >> 4];
            out += kHexUp[c & 0xF];
        }
    }
}

}  // namespace

void jsonString(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '<': case '>': case '&': uEscape(out, c); break;
                default:
                    if (c < 0x20) uEscape(out, c);
                    else out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const size_t n = seqLen(s, i, cp);
        if (n == 0) {
            // Moves on by one byte only, so valid text after a broken sequence survives: E2 82 41
            // gives two replacement characters and then "A".
            uEscape(out, 0xFFFD);
            ++i;
        } else if (cp == 0x2028 || cp == 0x2029) {
            uEscape(out, cp);
            i += n;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    out += '"';
}

std::string fileURL(std::string_view path, std::string_view fragment, char sep) {
    std::string p(path);
    if (sep == '\\') {
        for (char& c : p)
            if (c == '\\') c = '/';
        p.insert(p.begin(), '/');
    } else if (p.empty() || p[0] != '/') {
        p.insert(p.begin(), '/');
    }
    std::string url = "file://";
    percent(url, p, false);
    if (!fragment.empty()) {
        url += '#';
        percent(url, fragment, true);
    }
    return url;
}

size_t u16len(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        const size_t k = seqLen(s, i, cp);
        if (k == 0) {
            ++n;
            ++i;
        } else {
            // Code points from U+10000 up take a surrogate pair in UTF-16.
            n += cp >= 0x10000 ? 2 : 1;
            i += k;
        }
    }
    return n;
}

// Changes ASCII letters only, whatever the locale, so multi-byte UTF-8 sequences stay intact.
std::string asciiLower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

}  // namespace velicora::launcher
