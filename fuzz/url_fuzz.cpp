// Random text as a URL typed in the browser or after curl: parsed or
// refused, never a crash; what parses writes back to the same URL; the web
// page answers any path with a page whose names are escaped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/services/web.hpp"
#include "engine/world.hpp"

using namespace velicora::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Device* web = [] {
    resetWorld();
    return addDevice("srv-web", 0, 0);
  }();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto u = parseUrl(text);
  if (u) {
    if (u->host.empty() || u->port < 1 || u->port > 65535 || u->path.empty() || u->path[0] != '/') std::abort();
    std::string again = std::string(u->tls ? "https" : "http") + "://" + u->host + ":" + std::to_string(u->port) + u->path;
    auto v = parseUrl(again);
    if (!v || v->host != u->host || v->port != u->port || v->path != u->path || v->tls != u->tls) std::abort();
    HttpRequest q;
    q.path = u->path;
    auto r = httpServe(*web, q);
    if (r.status == 404) {
      // Between "<p>" and the closing "</p>" only escaped text.
      auto from = r.body.find("<p>") + 3, to = r.body.rfind("</p>");
      if (r.body.substr(from, to - from).find_first_of("<>") != std::string::npos) std::abort();
    }
  }
  return 0;
}
