/*
 * Turns the 64-digit hexadecimal text set by the build into the 32 raw bytes that rfKey returns,
 * decoding it anew on each call.
 */
#include "project/integrity.hpp"

#ifndef VELICORA_RFKEY
#error "VELICORA_RFKEY (64 hexadecimal digits) must be set by the build"
#endif

namespace velicora::project {

namespace {

constexpr std::string_view kKeyHex = VELICORA_RFKEY;
static_assert(kKeyHex.size() == 64, "VELICORA_RFKEY must hold 64 hexadecimal digits");

constexpr int hexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c - 'A' + 10;
}

}  // namespace

std::string rfKey() {
  std::string key(32, '\0');
  // Two digits make one byte, high half first: "a7" gives 10 * 16 + 7 = 167.
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<char>(hexDigit(kKeyHex[2 * i]) * 16 + hexDigit(kKeyHex[2 * i + 1]));
  return key;
}

}  // namespace velicora::project
