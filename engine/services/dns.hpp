// The name service of the laboratory: the records of a DNS server (`dnsd`),
// the checks of the panel that edits them, the server that answers from its
// own records (no recursion), and the client with its cache that every host
// uses to turn names into addresses.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fields.hpp"
#include "engine/proto/dns.hpp"

namespace velicora::engine {

struct Device;
struct IpPacket;

// ---- constants ----

constexpr int kDnsPort = 53;
constexpr int kDnsClientBase = 50000;  // + (query id mod 10000)
constexpr double kDnsRepeat = 4000;    // the query is sent once more
constexpr double kDnsGiveUp = 8500;    // and then given up
constexpr double kDnsCacheLife = 30000;

// ---- configuration ----

inline constexpr std::string_view kDnsRecTypes[] = {"A", "MX", "AAAA"};

struct DnsRecord {
  std::string name;
  std::string type = "A";
  std::string value;
  std::optional<bool> dyn;  // created by a dynamic update
  Json extra;
  template <class V>
  void fields(V& v) {
    v("name", name);
    v("type", type);  // a record of another type is dropped, not turned into A
    v("value", value);
    v("dyn", dyn);
  }
};

struct DnsdCfg {
  bool on = false;
  std::vector<DnsRecord> records;
  std::optional<bool> ddns;  // accepts dynamic updates
  Json extra;
  template <class V>
  void fields(V& v) {
    v("on", on);
    v("records", records);
    v("ddns", ddns);
  }
};

// The block on every server, switched on for the DNS server type; records
// read from a file are normalised (lower case, known types only).
void dnsdDefaults(Device& d);

// The panel's text: one record per line, "name type value". The records, or
// the sentence refusing the first bad line.
struct DnsLines {
  std::vector<DnsRecord> records;
  std::optional<std::string> why;
};
DnsLines dnsLinesParse(std::string_view text);
std::string dnsLinesText(const std::vector<DnsRecord>& records);

// An IPv6 address in its canonical text (lower case, the longest run of
// zero groups as "::"), or nothing when the text is not one.
std::optional<std::string> ip6Canon(std::string_view text);

// ---- client ----

// {ok, value, cached} or {err}: "nodns", "noroute", "unreach", "timeout",
// "nxdomain".
struct DnsResult {
  bool ok = false;
  std::string value;
  bool cached = false;
  std::string err;
};
using DnsCb = std::function<void(const DnsResult&)>;

// A query waiting for its answer, by id in the device's `dnsq`.
struct DnsPending {
  std::string q;
  DnsType type = DnsType::A;
  DnsCb cb;
  bool over = false;
};
// An answer kept by the client, by type and name in the device's `dnsCache`.
struct DnsCached {
  std::string value;
  double t = 0;
};

// The DNS server the device asks: that of the first card that is up and has
// one (cfg.dns standing for eth0), else cfg.dns.
Ip hostDns(const Device& d);
void dnsQuery(Device& d, std::string_view name, DnsType type, DnsCb cb);
// ipconfig /flushdns.
void dnsFlush(Device& d);
// An ICMP error quoting one of the device's queries.
void dnsUnreach(Device& d, int qid);

// A name or a dotted address turned into an address: {ok, ip, cached} or
// {err} with stage "dns" ("nov6" for an IPv6 literal).
struct Resolved {
  bool ok = false;
  uint32_t ip = 0;
  bool cached = false;
  std::string err;
  std::string stage = "dns";
};
void resolveName(Device& d, std::string_view name, std::function<void(const Resolved&)> cb);

// ---- server ----

// A DNS datagram addressed to the device.
void dnsRx(Device& d, const std::shared_ptr<const IpPacket>& pkt);

}  // namespace velicora::engine
