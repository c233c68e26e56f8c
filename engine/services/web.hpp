// The web service: the server's one page and the test download, and the
// web client that fetches a URL over TCP.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/services/httpd.hpp"
#include "engine/transport.hpp"

namespace velicora::engine {

// &, < and > as HTML entities.
std::string esc(std::string_view s);

struct Url {
  std::string host;  // lower case; an IPv6 address keeps its brackets
  int port = 80;
  std::string path = "/";
  bool tls = false;
};
// An optional http:// or https:// scheme, a host, an optional port and a
// path without spaces; none when the text is anything else.
std::optional<Url> parseUrl(std::string_view text);

// The answer of the device's web page to a request.
HttpResponse httpServe(const Device& d, const HttpRequest& req);

struct HttpOpts {
  std::string method = "GET";
  std::optional<std::string> body;
  std::optional<Auth> auth;
};

// The end of a fetch: `ok` with the response, or `err` with the address
// reached so far and, for names that did not resolve, `stage` "dns".
struct HttpResult {
  bool ok = false;
  std::string err;
  std::string stage;  // "dns" when the name did not resolve
  std::optional<uint32_t> ip;
  std::optional<Url> url;
  std::optional<HttpResponse> res;
  bool tls = false;
  std::optional<std::string> cert;
  std::optional<TcpStats> tcp;
  double ms = 0;
};

// Fetches a URL; `onStage` hears "tcp" with the address once the name is
// resolved. The callback runs once, never before 1 ms of simulated time.
void httpGet(Device& d, const std::string& url, std::function<void(const HttpResult&)> cb,
             std::function<void(const std::string& stage, uint32_t ip)> onStage = nullptr, HttpOpts o = {});

}  // namespace velicora::engine
