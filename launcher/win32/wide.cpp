/*
 * Converts between the UTF-16 of Windows and the launcher's UTF-8 in two independent, stateless
 * loops. Both go through a code point: narrow joins surrogate pairs before encoding, and widen
 * splits large code points back into pairs. Neither reports an error; widen puts U+FFFD in place
 * of bytes it cannot decode.
 */
#include "launcher/win32/wide.hpp"

#include <cstdint>

namespace velicora::launcher {

std::string narrow(std::wstring_view w) {
    std::string out;
    out.reserve(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        uint32_t c = static_cast<uint16_t>(w[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size()) {
            const uint32_t d = static_cast<uint16_t>(w[i + 1]);
            if (d >= 0xDC00 && d <= 0xDFFF) {
                // Each half gives ten bits: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // A surrogate without its partner also lands here: D800 becomes ED A0 80, which widen
            // turns back into D800.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring widen(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = b(i);
        // The lead byte fixes the length; 0 marks a continuation byte (80 to BF) that stands where
        // a character should start.
        size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        bool ok = n > 0 && i + n <= s.size();
        for (size_t k = 1; ok && k < n; ++k) {
            ok = (b(i + k) & 0xC0) == 0x80;
            cp = (cp << 6) | (b(i + k) & 0x3F);
        }
        // Skips one byte, not n, so a valid character right after a broken lead byte is still
        // read.
        if (!ok || cp > 0x10FFFF) {
            out += static_cast<wchar_t>(0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
        i += n;
    }
    return out;
}

}  // namespace velicora::launcher
