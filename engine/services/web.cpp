/*
 * Answers web requests on a simulated server and fetches URLs for a client. httpGet takes the text
 * through parseUrl, name resolution and a TCP request, filling one HttpResult that travels by
 * value through the callbacks. httpServe is the other end and chooses between the test download,
 * the configured page and a 404. Durations are differences of the simulated clock W.t.
 */
#include "engine/services/web.hpp"

#include <algorithm>

#include "base/utf16.hpp"
#include "engine/world.hpp"

namespace velicora::engine {

// Works byte by byte on the input, so the "&" of an entity just written is not escaped again.
// Quotes pass unchanged: the result suits element text, not attribute values.
std::string esc(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string httpdPage(const std::string& hostname) {
  return "<h1>Benvenuti su " + esc(hostname) +
         "</h1>\n<p>Questa pagina arriva dal server web della rete di laboratorio.</p>\n<ul>\n"
         "<li>Il testo si modifica dalla scheda Configurazione del server.</li>\n"
         "<li>Si apre da qualsiasi PC con la scheda Browser.</li>\n</ul>";
}

void httpdDefaults(Device& d) {
  const auto& t = d.typ();
  // A block already present is kept, even when switched off or edited, so a second call changes
  // nothing.
  if (!t.server || d.cfg.httpd) return;
  HttpdCfg h;
  // Each server gets a block and a page, but only the role "web" starts with the service on.
  h.on = t.role == "web";
  h.html = httpdPage(d.cfg.hostname);
  d.cfg.httpd = std::move(h);
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string lower(std::string_view s) { return base::jsLower(s); }

std::string_view trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && isSpace(s[a])) ++a;
  while (b > a && isSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

}  // namespace

std::optional<Url> parseUrl(std::string_view text) {
  std::string_view v = trim(text);
  bool https = false;
  auto sep = v.find("://");
  if (sep != std::string_view::npos) {
    auto scheme = lower(v.substr(0, sep));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    https = scheme == "https";
    v = v.substr(sep + 3);
  }
  Url u;
  size_t i = 0;
  // The colons inside brackets belong to the address, so the scan jumps past "]" before looking
  // for a port. Empty brackets are refused.
  if (!v.empty() && v[0] == '[') {
    auto close = v.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    i = close + 1;
  } else {
    while (i < v.size() && v[i] != '/' && v[i] != ':' && !isSpace(v[i])) ++i;
  }
  u.host = lower(v.substr(0, i));
  if (u.host.empty() || u.host.find_first_of(" \t\r\n\f\v") != std::string::npos) return std::nullopt;
  u.port = https ? 443 : 80;
  if (i < v.size() && v[i] == ':') {
    size_t j = ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    // Five digits at most keep stoi within range; the test below then refuses values such as 0 or
    // 99999.
    if (i == j || i - j > 5) return std::nullopt;
    u.port = std::stoi(std::string(v.substr(j, i - j)));
    if (u.port < 1 || u.port > 65535) return std::nullopt;
  }
  if (i < v.size()) {
    // After the host and port only a path may follow, so "web.lab:80x" is refused. With nothing
    // left the path stays "/".
    if (v[i] != '/') return std::nullopt;
    auto path = v.substr(i);
    if (std::any_of(path.begin(), path.end(), isSpace)) return std::nullopt;
    u.path = std::string(path);
  }
  u.tls = https || u.port == 443;
  return u;
}

namespace {

constexpr int kProvaDefault = 32, kProvaMax = 256;

// The size of the test download asked for, when the path asks for one.
std::optional<int> provaKb(std::string_view path) {
  if (path == "/prova") return kProvaDefault;
  constexpr std::string_view pre = "/prova?kb=";
  if (path.substr(0, pre.size()) != pre) return std::nullopt;
  auto n = path.substr(pre.size());
  // The limit of 12 digits keeps stoll from overflowing before the clamp: "0" becomes 1 and "999"
  // becomes 256. Text that isn't a number is no download, and httpServe answers it with 404.
  if (n.empty() || n.size() > 12 || n.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return int(std::clamp<long long>(std::stoll(std::string(n)), 1, kProvaMax));
}

}  // namespace

HttpResponse httpServe(const Device& d, const HttpRequest& req) {
  HttpResponse r;
  r.server = d.cfg.hostname;
  r.tls = req.tls;
  if (auto kb = provaKb(req.path)) {
    r.status = 200;
    r.reason = "OK";
    r.ctype = "application/octet-stream";
    r.body = "(" + std::to_string(*kb) + " kB di dati di prova)";
    // The body is only a short label; the simulated size travels here, 32768 bytes for the default
    // of 32 kB.
    r.bytes = int64_t(*kb) * 1024;
    return r;
  }
  if (req.path == "/" || req.path == "/index.html") {
    r.status = 200;
    r.reason = "OK";
    r.ctype = "text/html";
    // A device without a web block still answers 200, with an empty page.
    r.body = d.cfg.httpd ? d.cfg.httpd->html : std::string();
    return r;
  }
  r.status = 404;
  r.reason = "Not Found";
  r.ctype = "text/html";
  r.body = "<h1>404 Not Found</h1>\n<p>Su " + esc(d.cfg.hostname) + " non esiste la pagina " + esc(req.path) + ".</p>";
  return r;
}

void httpGet(Device& d, const std::string& text, std::function<void(const HttpResult&)> cb,
             std::function<void(const std::string&, uint32_t)> onStage, HttpOpts o) {
  double t0 = W.t;
  auto u = parseUrl(text);
  if (!u) {
    HttpResult r;
    r.err = "badurl";
    // A bad URL is also answered through the clock, so the callback never runs inside httpGet.
    after(1, [cb = std::move(cb), r, t0]() mutable {
      r.ms = W.t - t0;
      cb(r);
    });
    return;
  }
  // The weak reference lets a removed device go while the lookup is pending; the fetch then ends
  // as "timeout".
  std::weak_ptr<Device> wd = devPtr(d.id);
  resolveName(d, u->host, [wd, u = *u, cb = std::move(cb), onStage = std::move(onStage), o = std::move(o),
                           t0](const Resolved& rs) mutable {
    HttpResult r;
    r.url = u;
    r.tls = u.tls;
    if (!rs.ok) {
      r.err = rs.err;
      r.stage = "dns";
      r.ms = W.t - t0;
      return cb(r);
    }
    auto d = wd.lock();
    r.ip = rs.ip;
    if (!d || d->dead) {
      r.err = "timeout";
      r.ms = W.t - t0;
      return cb(r);
    }
    if (onStage) onStage("tcp", rs.ip);
    HttpRequest q;
    q.method = o.method;
    q.path = u.path;
    q.host = u.host;
    q.body = o.body;
    q.auth = o.auth;
    TcpRequest tr;
    tr.app = std::make_shared<const AppMessage>(std::move(q));
    tr.tls = u.tls;
    tr.sni = u.host;
    // The copy of `r` already holds url, ip and tls, so a failed connection still reports the
    // address it tried.
    tcpRequest(*d, rs.ip, u.port, std::move(tr), [r, cb = std::move(cb), t0](const TcpResult& t) mutable {
      // Statistics, time and certificate are taken before the test of `ok`, so a failure carries
      // them too.
      r.tcp = t.tcp;
      r.ms = W.t - t0;
      r.cert = t.cert;
      if (!t.ok) {
        r.err = t.err;
        return cb(r);
      }
      auto* res = t.res ? std::get_if<HttpResponse>(t.res.get()) : nullptr;
      if (!res) {
        r.err = "badresp";
        return cb(r);
      }
      r.ok = true;
      r.res = *res;
      cb(r);
    });
  });
}

}  // namespace velicora::engine
