// The records that describe traffic: a frame on the wire and its packet.
// A frame is copied at every hop: header fields are plain values, payload
// records are shared and immutable; a layer that changes a payload makes a
// new one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/addr.hpp"
#include "engine/fields.hpp"

namespace velicora::engine {

enum class FrameType { arp, ip, ip6, stp };
const char* frameTypeName(FrameType t);

struct ArpPayload {
  std::string op;  // "req", "rep"
  uint32_t sip = 0;
  Mac smac;
  uint32_t tip = 0;
  std::optional<Mac> tmac;  // none in a request
};

struct Icmp {
  std::string type;  // "echo", "reply", "ttl", "unreach"
  int id = 0, seq = 0;
  // Errors: what caused them ({id, seq, dst} of an echo, or
  // {proto, sport, dport, dst, qid} of a TCP or UDP packet).
  std::shared_ptr<const Json> orig;
};

// A datagram: ports and exactly one payload, named by `kind`
// ("dhcp", "dns", "rip", "radius", "ike", "wg", "d6", "sip", "rtp", ...).
// The payload is the protocol's message record with its own field names.
struct Udp {
  int sport = 0, dport = 0;
  std::string kind;
  std::shared_ptr<const Json> body;
  const Json& msg() const;
};

// An application message carried by a TCP exchange; its `proto` names the
// protocol (HTTP, SMTP, MQTT, ...).
using AppMessage = Json;

struct Tcp {
  int sport = 0, dport = 0;
  std::string flags;  // "SYN", "SYN-ACK", "ACK", "PSH", "FIN", "FIN-ACK", "RST"
  int64_t seq = 0, ack = 0;
  int len = 0;
  std::shared_ptr<const AppMessage> app;
  std::optional<std::pair<int, int>> part;
  std::optional<int> cw;
  bool rtx = false;
};

struct IpPacket {
  uint32_t src = 0, dst = 0;
  int ttl = 64;
  std::string proto;  // "icmp", "udp", "tcp", "ospf", "esp", "gre"
  std::optional<Icmp> icmp;
  std::shared_ptr<const Udp> udp;
  std::shared_ptr<const Tcp> tcp;
  std::shared_ptr<const Json> ospf;
  std::optional<double> lat;  // extra one-way delay of satellite hops, ms
  std::string enc;            // "GRE"/"IPIP", or the cipher of ESP
  std::shared_ptr<const IpPacket> inner;
  std::optional<int64_t> spi;
};

struct Frame {
  Mac src, dst;
  std::optional<int> vlan;
  FrameType type = FrameType::ip;
  std::shared_ptr<const ArpPayload> arp;
  std::shared_ptr<const IpPacket> ip;
  std::shared_ptr<const Json> ip6;  // {src, dst, hl, nh, and the payload}
  std::optional<int> hops;
  std::optional<int> wv;
  // Collision bookkeeping on hubs (shared token, sender record, attempt).
  std::shared_ptr<struct CollToken> ctok;
  std::shared_ptr<struct CollSender> cds;
  int catt = 0;
  std::shared_ptr<const Json> stp;
  // Frames made up only to log an IP-level drop carry "—" as addresses.
  bool noAddr = false;
  // Number of the capture record of this very instance (0: none); a copy
  // handed to the next device does not carry it.
  int64_t capNo = 0;
};

}  // namespace velicora::engine
