// The page's half of project/integrity.hpp: the hashes come from
// @noble/hashes through the functions that integrity.js puts on Module.
#include <emscripten.h>

#include "project/integrity.hpp"

namespace {

// Writes 64 hex digits and a NUL into out; an empty text when the page has
// no hash functions (the error goes to the console).
EM_JS(void, velicoraHmacJs,
      (const char* key, int keyLen, const char* msg, int msgLen, char* out), {
  var hex = "";
  try {
    hex = Module['velicoraHmac'](HEAPU8.slice(key, key + keyLen), HEAPU8.slice(msg, msg + msgLen));
  } catch (e) {
    console.error(e);
  }
  stringToUTF8(String(hex), out, 65);
});

EM_JS(void, velicoraSha256Js, (const char* msg, int msgLen, char* out), {
  var hex = "";
  try {
    hex = Module['velicoraSha256'](HEAPU8.slice(msg, msg + msgLen));
  } catch (e) {
    console.error(e);
  }
  stringToUTF8(String(hex), out, 65);
});

}  // namespace

namespace velicora::project {

std::string hmacSha256Hex(std::string_view key, std::string_view message) {
  char out[65] = {};
  velicoraHmacJs(key.data(), static_cast<int>(key.size()), message.data(),
                 static_cast<int>(message.size()), out);
  return out;
}

std::string sha256Hex(std::string_view message) {
  char out[65] = {};
  velicoraSha256Js(message.data(), static_cast<int>(message.size()), out);
  return out;
}

}  // namespace velicora::project
