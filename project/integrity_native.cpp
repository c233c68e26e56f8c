/*
 * Computes SHA-256 and HMAC-SHA256 through OpenSSL's one-shot calls and passes the raw digest to
 * toHex, which spells it in lower-case hexadecimal. When OpenSSL reports a failure the result is
 * an empty string instead of 64 digits.
 */
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "project/integrity.hpp"

namespace velicora::project {

namespace {

std::string toHex(const unsigned char* bytes, unsigned len) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned i = 0; i < len; ++i) {
    // The high half comes first, so 0xA7 becomes "a7".
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace

std::string hmacSha256Hex(std::string_view key, std::string_view message) {
  // Room for the longest digest OpenSSL has; `len` receives the length really written, 32 for
  // SHA-256.
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  static constexpr unsigned char kNone = 0;  // HMAC wants a non-null pointer for empty input
  const auto* k = key.empty() ? &kNone : reinterpret_cast<const unsigned char*>(key.data());
  const auto* m = message.empty() ? &kNone : reinterpret_cast<const unsigned char*>(message.data());
  if (!HMAC(EVP_sha256(), k, static_cast<int>(key.size()), m, message.size(), mac, &len))
    return {};
  return toHex(mac, len);
}

std::string sha256Hex(std::string_view message) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (!EVP_Digest(message.data(), message.size(), md, &len, EVP_sha256(), nullptr)) return {};
  return toHex(md, len);
}

}  // namespace velicora::project
