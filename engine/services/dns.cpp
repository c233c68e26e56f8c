/*
 * Turns DNS record text into configuration and back, and plays both ends of a simulated DNS
 * exchange. On the client side a query is answered from the device's cache, or entered in its
 * pending table and sent; a reply, an unreachable error or the timeout then ends it through one
 * function that runs the callback. On the server side incoming packets are answered from, or
 * update, the configured records. Names are brought to one lower-case form before they are stored
 * or looked up, so plain string comparison is enough. Callbacks run later, never inside the call
 * that asked.
 */
#include "engine/services/dns.hpp"

#include <algorithm>

#include "base/utf16.hpp"
#include "engine/ipv4.hpp"
#include "engine/physical.hpp"

namespace velicora::engine {

// ---- configuration ----

namespace {

// Carriage returns count as blanks, so text with CRLF line ends parses like text with LF. Runs of
// blanks give no empty words.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r') ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// Names compare and are kept without a final dot.
std::string nameKey(std::string_view s) {
  std::string n = base::jsLower(s);
  while (!n.empty() && n.back() == '.') n.pop_back();
  return n;
}

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One group list of an IPv6 text: hex groups, and an embedded IPv4 address
// at the end counting as two.
bool groupsOf(std::string_view s, std::vector<uint16_t>& out, bool last) {
  // No groups at all is valid here, since either side of "::" may be empty, as in "::1".
  if (s.empty()) return true;
  size_t i = 0;
  // The test includes the end of the text so that a trailing colon, as in "1:", yields an empty
  // group and is refused.
  while (i <= s.size()) {
    size_t j = s.find(':', i);
    if (j == std::string_view::npos) j = s.size();
    auto g = s.substr(i, j - i);
    if (g.empty()) return false;
    if (last && j == s.size() && g.find('.') != std::string_view::npos) {
      auto v4 = ip2int(g);
      if (!v4) return false;
      out.push_back(uint16_t(*v4 >> 16));
      out.push_back(uint16_t(*v4 & 0xffff));
      return true;
    }
    // Four digits at most keep v within 16 bits.
    if (g.size() > 4) return false;
    unsigned v = 0;
    for (char c : g) {
      int h = hexVal(c);
      if (h < 0) return false;
      v = v * 16 + unsigned(h);
    }
    out.push_back(uint16_t(v));
    if (j == s.size()) break;
    i = j + 1;
  }
  return true;
}

}  // namespace

std::optional<std::string> ip6Canon(std::string_view text) {
  // 45 is the longest valid text: six groups of four digits with their colons (30) and a dotted
  // address (15).
  if (text.size() > 45) return std::nullopt;
  std::vector<uint16_t> g;
  auto dbl = text.find("::");
  if (dbl != std::string_view::npos) {
    // Searching from the next character also refuses ":::".
    if (text.find("::", dbl + 1) != std::string_view::npos) return std::nullopt;
    std::vector<uint16_t> head, tail;
    if (!groupsOf(text.substr(0, dbl), head, false) || !groupsOf(text.substr(dbl + 2), tail, true)) return std::nullopt;
    // "::" has to stand for at least one group, which leaves room for seven written ones.
    if (head.size() + tail.size() > 7) return std::nullopt;
    g = head;
    // For "2001:db8::1" the head has 2 groups and the tail 1: the head grows with zeros to 7, and
    // the tail completes the 8.
    g.resize(8 - tail.size(), 0);
    g.insert(g.end(), tail.begin(), tail.end());
  } else {
    if (!groupsOf(text, g, true) || g.size() != 8) return std::nullopt;
  }
  // The longest run of two or more zero groups, the first among equals.
  int best = -1, bestLen = 1;
  for (int i = 0; i < 8;) {
    if (g[size_t(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && g[size_t(j)] == 0) ++j;
    if (j - i > bestLen) best = i, bestLen = j - i;
    i = j;
  }
  static const char* const kHex = "0123456789abcdef";
  auto hex = [&](uint16_t v) {
    std::string s;
    bool any = false;
    for (int sh = 12; sh >= 0; sh -= 4) {
      int n = (v >> sh) & 15;
      // Leading zeros are dropped, but the last digit is written regardless, so a zero group gives
      // "0".
      if (n || any || sh == 0) s += kHex[n], any = true;
    }
    return s;
  };
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      out += "::";
      i += bestLen - 1;
      continue;
    }
    // No colon is added at the start or straight after "::", so 2001:db8:0:0:0:0:0:1 comes out as
    // "2001:db8::1".
    if (!out.empty() && out.back() != ':') out += ':';
    out += hex(g[size_t(i)]);
  }
  return out;
}

// Stops at the first bad line with its reason in why; records then holds just the lines before it.
// Blank lines are skipped but still counted, so the number reported matches the text.
DnsLines dnsLinesParse(std::string_view text) {
  DnsLines r;
  size_t at = 0;
  for (int i = 0; at <= text.size(); ++i) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    auto w = words(text.substr(at, nl - at));
    at = nl + 1;
    if (w.empty()) continue;
    auto line = "Riga " + std::to_string(i + 1) + ": ";
    // A line without exactly three words gets an empty type and fails the check below.
    auto type = w.size() == 3 ? upper(w[1]) : std::string();
    if (type != "A" && type != "MX" && type != "AAAA") {
      r.why = line + "scrivi «nome A indirizzo», «nome AAAA indirizzo IPv6» oppure «dominio MX nome-del-server».";
      return r;
    }
    DnsRecord rec;
    rec.name = nameKey(w[0]);
    rec.type = type;
    if (type == "A") {
      if (!ip2int(w[2])) {
        r.why = line + w[2] + " non è un indirizzo IP valido.";
        return r;
      }
      rec.value = I(*ip2int(w[2]));
    } else if (type == "AAAA") {
      auto v6 = ip6Canon(w[2]);
      if (!v6) {
        r.why = line + w[2] + " non è un indirizzo IPv6 valido.";
        return r;
      }
      // The canonical form is stored, so "2001:DB8:0::1" and "2001:db8::1" give equal records.
      rec.value = *v6;
    } else {
      rec.value = nameKey(w[2]);
    }
    // "." alone names nothing.
    if (rec.name.empty() || rec.value.empty()) {
      r.why = line + "scrivi «nome A indirizzo», «nome AAAA indirizzo IPv6» oppure «dominio MX nome-del-server».";
      return r;
    }
    r.records.push_back(std::move(rec));
  }
  return r;
}

// Writes the form dnsLinesParse reads, with no newline after the last record.
std::string dnsLinesText(const std::vector<DnsRecord>& records) {
  std::string out;
  for (auto& r : records) out += (out.empty() ? "" : "\n") + r.name + " " + r.type + " " + r.value;
  return out;
}

// Only a missing block is created, so an existing on or off setting is kept; records are filtered
// and normalised either way.
void dnsdDefaults(Device& d) {
  if (!d.typ().server) return;
  auto& c = d.cfg;
  if (!c.dnsd) {
    DnsdCfg s;
    s.on = d.typ().role == "dns";
    c.dnsd = s;
  }
  auto& rs = c.dnsd->records;
  rs.erase(std::remove_if(rs.begin(), rs.end(),
                          [](const DnsRecord& r) {
                            return r.name.empty() || std::find(std::begin(kDnsRecTypes), std::end(kDnsRecTypes),
                                                               r.type) == std::end(kDnsRecTypes);
                          }),
           rs.end());
  for (auto& r : rs) {
    r.name = nameKey(r.name);
    r.value = base::jsLower(r.value);
  }
}

// ---- client ----

Ip hostDns(const Device& d) {
  for (auto& [name, ic] : d.cfg.ifs) {
    Ip dns = name == "eth0" ? d.cfg.dns : ic.radio ? ic.dns : std::nullopt;
    if (dns && ifUp(d, name)) return dns;
  }
  // With no suitable interface up the device-wide server is still returned, so dnsQuery reports
  // "nodns" only when that is unset too.
  return d.cfg.dns;
}

namespace {

// The type is part of the key, so A and AAAA answers for one name don't overwrite each other.
std::string cacheKey(DnsType t, const std::string& q) { return std::string(keyOf(kDnsTypes, t)) + "|" + q; }

// The address a new conversation towards dst starts from.
Ip srcToward(const Device& d, uint32_t dst) {
  if (isLocalIp(d, dst)) return dst;
  auto rt = lookup(d, dst);
  if (!rt) return std::nullopt;
  auto* ic = d.cfg.ifs.find(rt->ifn);
  return ic ? ic->ip : std::nullopt;
}

// Even an answer known at once arrives a little later.
void soon(DnsCb cb, DnsResult r) {
  after(1, [cb = std::move(cb), r = std::move(r)] { cb(r); });
}

// The over flag makes the callback run once, whichever of reply, error or timeout comes first. The
// entry is erased before the callback, and only if it still holds this very query.
void dnsEnd(Device& d, int id, const std::shared_ptr<DnsPending>& p, const DnsResult& r) {
  if (p->over) return;
  p->over = true;
  auto it = d.dnsq.find(id);
  if (it != d.dnsq.end() && it->second == p) d.dnsq.erase(it);
  p->cb(r);
}

void dnsSend(Device& d, uint32_t src, uint32_t server, int id, const DnsPending& p) {
  DnsMsg m;
  m.id = id;
  m.q = p.q;
  m.type = p.type;
  // The source port wraps every 10000 ids: id 12345 uses kDnsClientBase + 2345. Replies are
  // matched by id, not by port.
  originate(d, udpPacket(src, server, d.ttl, kDnsClientBase + id % 10000, kDnsPort, m));
}

}  // namespace

void dnsQuery(Device& d, std::string_view name, DnsType type, DnsCb cb) {
  Ip server = hostDns(d);
  if (!server) return soon(std::move(cb), DnsResult{.err = "nodns"});
  auto q = nameKey(name);
  auto hit = d.dnsCache.find(cacheKey(type, q));
  // An expired entry is just passed over; the next successful answer overwrites it.
  if (hit != d.dnsCache.end() && W.t - hit->second.t < kDnsCacheLife)
    return soon(std::move(cb), DnsResult{.ok = true, .value = hit->second.value, .cached = true});
  Ip src = srcToward(d, *server);
  if (!src) return soon(std::move(cb), DnsResult{.err = "noroute"});
  int id = ++W.pid;
  auto p = std::make_shared<DnsPending>(DnsPending{q, type, std::move(cb)});
  // Registered before sending, so that a reply or error finds the query however early it comes.
  d.dnsq[id] = p;
  dnsSend(d, *src, *server, id, *p);
  // The timers outlive this call, so they hold a DevicePtr instead of the reference d.
  DevicePtr dp = devPtr(d.id);
  uint32_t s = *src, to = *server;
  after(kDnsRepeat, [dp, s, to, id, p] {
    // The single repeat reuses the id, so an answer to either copy ends the query.
    if (!p->over && !dp->dead) dnsSend(*dp, s, to, id, *p);
  });
  after(kDnsGiveUp, [dp, id, p] { dnsEnd(*dp, id, p, DnsResult{.err = "timeout"}); });
}

void dnsFlush(Device& d) { d.dnsCache.clear(); }

void dnsUnreach(Device& d, int qid) {
  auto it = d.dnsq.find(qid);
  if (it == d.dnsq.end()) return;
  // This copy keeps the query alive while dnsEnd erases the map entry that held it.
  auto p = it->second;
  dnsEnd(d, qid, p, DnsResult{.err = "unreach"});
}

void resolveName(Device& d, std::string_view name, std::function<void(const Resolved&)> cb) {
  // Moves the callback out of cb, so it may be used once, and each use returns at once.
  auto later = [&cb](Resolved r) { after(1, [cb = std::move(cb), r] { cb(r); }); };
  if (auto v4 = ip2int(name)) return later(Resolved{.ok = true, .ip = *v4});
  if (name.find(':') != std::string_view::npos) return later(Resolved{.err = "nov6"});
  dnsQuery(d, name, DnsType::A, [cb = std::move(cb)](const DnsResult& r) {
    if (!r.ok) return cb(Resolved{.err = r.err});
    auto v4 = ip2int(r.value);
    // A value that isn't an IPv4 address is reported like a name that doesn't exist.
    if (!v4) return cb(Resolved{.err = "nxdomain"});
    cb(Resolved{.ok = true, .ip = *v4, .cached = r.cached});
  });
}

// ---- server ----

namespace {

void dnsAnswer(Device& d, const IpPacket& pkt, const DnsMsg& q) {
  DnsMsg a;
  a.id = q.id;
  // The name goes back exactly as asked, because dnsReply compares it with the pending one.
  a.q = q.q;
  a.type = q.type;
  a.resp = true;
  auto want = nameKey(q.q);
  const char* type = keyOf(kDnsTypes, q.type);
  for (auto& r : d.cfg.dnsd->records)
    if (r.type == type && r.name == want) {
      // The first match wins; with none, ans stays unset, which the client reads as "nxdomain".
      a.ans = r.value;
      break;
    }
  originate(d, udpPacket(pkt.dst, pkt.src, d.ttl, kDnsPort, pkt.udp->sport, a));
}

void dnsUpdate(Device& d, const DnsMsg& u) {
  if (!d.cfg.dnsd->ddns.value_or(false) || !u.ans) return;
  auto name = nameKey(u.q);
  auto& rs = d.cfg.dnsd->records;
  // The first A record of that name is overwritten, even one entered by hand, and becomes dynamic.
  auto it = std::find_if(rs.begin(), rs.end(), [&](const DnsRecord& r) { return r.type == "A" && r.name == name; });
  if (it == rs.end()) {
    rs.push_back(DnsRecord{});
    // push_back may move the records, so the iterator is taken afresh.
    it = rs.end() - 1;
    it->name = name;
  }
  it->value = *u.ans;
  it->dyn = true;
  hook("change");
}

void dnsReply(Device& d, const DnsMsg& a) {
  auto it = d.dnsq.find(a.id);
  if (it == d.dnsq.end()) return;
  auto p = it->second;
  // A reply with the right id but another name or type is ignored, and the query goes on waiting.
  if (p->q != a.q || p->type != a.type) return;
  if (!a.ans) return dnsEnd(d, a.id, p, DnsResult{.err = "nxdomain"});
  // Only found values are cached; a missing name is asked for again each time.
  d.dnsCache[cacheKey(a.type, a.q)] = DnsCached{*a.ans, W.t};
  dnsEnd(d, a.id, p, DnsResult{.ok = true, .value = *a.ans});
}

}  // namespace

void dnsRx(Device& d, const std::shared_ptr<const IpPacket>& pkt) {
  const DnsMsg* m = pkt->udp ? pkt->udp->dns() : nullptr;
  if (!m) return;
  // Replies are handled before the server checks, since a client needs no dnsd block to receive
  // them. Requests to a server that is off are dropped silently, so the asker times out.
  if (m->resp) return dnsReply(d, *m);
  if (pkt->udp->dport != kDnsPort || !d.cfg.dnsd || !d.cfg.dnsd->on) return;
  if (m->upd) return dnsUpdate(d, *m);
  dnsAnswer(d, *pkt, *m);
}

}  // namespace velicora::engine
