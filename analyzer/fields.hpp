// The display-filter fields of a frame, named as in FIELDS.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/recon.hpp"

namespace velicora::analyzer {

// Every name the display filters recognise, in the order the help shows.
inline constexpr std::array<std::string_view, 112> FIELDS = {
    "frame.number", "frame.len", "frame.time", "frame.marked", "frame.dropped", "eth.addr", "eth.src", "eth.dst",
    "vlan", "vlan.id", "arp", "arp.opcode", "ipv6", "ipv6.addr", "ipv6.src", "ipv6.dst", "ipv6.hlim", "icmpv6",
    "icmpv6.type", "ip", "ip.addr", "ip.src", "ip.dst", "ip.ttl", "ip.proto", "ip.id", "icmp", "icmp.type", "tcp",
    "tcp.port", "tcp.srcport", "tcp.dstport", "tcp.seq", "tcp.ack", "tcp.len", "tcp.flags.syn", "tcp.flags.ack",
    "tcp.flags.fin", "tcp.flags.reset", "tcp.flags.push", "udp", "udp.port", "udp.srcport", "udp.dstport", "dns",
    "dns.id", "dns.qry.name", "sip", "sip.method", "sip.status", "rtp", "rtp.seq", "dhcp", "bootp", "dhcpv6",
    "dhcpv6.msgtype", "ospfv3", "ripng", "http", "http.host", "http.request.method", "http.request.uri",
    "http.response.code", "rtsp", "rtsp.method", "rtsp.status", "smtp", "pop", "imap", "ospf", "rip", "gre", "ipip",
    "esp", "esp.spi", "isakmp", "ike", "radius", "radius.code", "wlan", "wlan.ssid", "wlan.bssid", "wlan.addr",
    "wlan.fc.type", "eapol", "radiotap", "eth.type", "llc", "stp", "stp.root.hw", "stp.root.cost", "stp.bridge.hw",
    "stp.port", "ftp", "ftp-data", "ftp.request.command", "ftp.response.code", "ssh", "smb", "modbus", "mqtt",
    "mqtt.msgtype", "mqtt.topic", "mqtt.msg", "mqtt.username", "mqtt.passwd", "tls", "ssl", "mdns", "wsd", "print",
    "pop3",
};

// The index of a name in FIELDS, or -1.
constexpr int fieldIndex(std::string_view name) {
  for (size_t i = 0; i < FIELDS.size(); ++i)
    if (FIELDS[i] == name) return int(i);
  return -1;
}
// For the names written in the code: a misspelt one does not compile.
consteval uint16_t fid(std::string_view name) {
  int i = fieldIndex(name);
  if (i < 0) throw "not a display-filter field";
  return uint16_t(i);
}

struct FVal {
  enum Kind : uint8_t { num, str, flag } k = num;
  double n = 0;
  std::string s;
  bool b = false;
  static FVal of(double v) { return {num, v, {}, false}; }
  static FVal text(std::string v) { return {str, 0, std::move(v), false}; }
  static FVal yes(bool v = true) { return {flag, 0, {}, v}; }
};

// The values of a frame's fields; a field may have several (ip.addr).
struct FieldSet {
  std::vector<std::pair<uint16_t, FVal>> v;
  void add(uint16_t f, FVal x) { v.emplace_back(f, std::move(x)); }
};

// Everything but the numbering, which each rebuild sets afresh.
FieldSet fieldsOf(const CaptureRecord& r, const WireState* st, int len);
// frame.number and frame.marked of one row.
void numberFields(FieldSet& fs, int n, bool marked);

}  // namespace velicora::analyzer
