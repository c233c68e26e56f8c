#pragma once
// SHA-256 and HMAC-SHA256. The native build uses OpenSSL; the WebAssembly
// build calls the page's @noble/hashes synchronously (page/wasm/).
#include <string>
#include <string_view>

namespace velicora::project {

// 64 lower-case hexadecimal digits. `key` is raw bytes.
std::string hmacSha256Hex(std::string_view key, std::string_view message);
std::string sha256Hex(std::string_view message);

// The project file's HMAC key (RFKEY) as its 32 raw bytes. It is a build
// setting; this is the only place that reads it.
std::string rfKey();

}  // namespace velicora::project
