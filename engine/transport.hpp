// The transport layer: a simplified TCP that keeps what a student looks for
// in a capture (handshake, sequence numbers, 1460-byte segments, slow start,
// duplicate acknowledgements, retransmission with back-off, closing), and
// UDP datagrams handed on by their payload kind.
//
// A TCP exchange carries one request and one response, then closes; a
// persistent request keeps the connection open for further messages.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/ipv4.hpp"

namespace velicora::engine {

// ---- constants ----

constexpr int MSS = 1460;
constexpr double kCwnd0 = 2, kSsth0 = 8;  // segments
constexpr double kRtoFirst = 3000;        // before the handshake has been timed
constexpr double kRtoMin = 1000, kRtoTop = 8000, kRtoMax = 12000;
constexpr int kTxMax = 6;    // sendings of one segment before giving up
constexpr int kDupAcks = 3;  // duplicate acknowledgements for fast retransmission
constexpr double kSynAgain = 4500;
constexpr double kIdleClient = 10000, kIdleServer = 20000;
constexpr int kFinTries = 3;
constexpr int kPortLow = 49152, kPortHigh = 65000;

using AppPtr = std::shared_ptr<const AppMessage>;

// ---- records ----

struct TcpStats {
  int tx = 0;     // segments sent
  int rtx = 0;    // of which retransmitted
  int rx = 0;     // data segments received
  int dupRx = 0;  // received twice
  int oooRx = 0;  // received ahead of the expected byte
  int rtxRx = 0;  // received that were marked as retransmissions
  int cw = 0;     // largest congestion window reached, segments
  int64_t bytes = 0;  // in-order payload bytes received
  double t0 = 0;
};

// One segment of the send queue; only the last of a message holds it.
struct TcpSeg {
  int64_t seq = 0;
  int len = 0;
  int k = 1, n = 1;
  AppPtr app;
  int sent = 0;  // times sent
};

struct TcpConnection;
using ConnPtr = std::shared_ptr<TcpConnection>;

// A client request and its options.
struct TcpRequest {
  AppPtr app;          // the request; none travels as one empty segment
  bool tls = false;    // a TLS hello first, then the request encrypted
  std::string sni;     // the name the TLS hello asks for
  bool keep = false;   // persistent: the connection stays open
  std::function<void(const AppPtr&)> onMsg;           // later messages of a kept connection
  std::function<void(const std::string&)> onClose;    // "closed", or the failure code
};

// The end of a request: `ok` with the response (and, kept, the connection),
// or `err` ("noroute", "timeout", "refused", "unreach", "tls").
struct TcpResult {
  bool ok = false;
  std::string err;
  AppPtr res;
  std::optional<std::string> cert;  // the server's certificate after TLS
  TcpStats tcp;
  double ms = 0;   // from the call to the answer
  ConnPtr conn;    // kept requests only
};
using TcpCallback = std::function<void(const TcpResult&)>;

// A service answers the request that arrived on a connection; a null
// answer sends nothing back.
using TcpHandler = std::function<AppPtr(Device&, const AppPtr& req, TcpConnection&)>;

struct TcpConnection {
  std::weak_ptr<Device> dev;
  std::string key;  // local port, remote address and remote port: "49153|10.0.0.2|80"
  uint32_t lip = 0, rip = 0;
  int lport = 0, rport = 0;
  // client: "syn", "tls", "est", "live", "done"; server: "synrcvd", "est"
  std::string state;
  bool client = false;
  int64_t isn = 0;
  int64_t snd = 0, una = 0, rcv = 0;
  std::deque<TcpSeg> q;
  int inflight = 0;  // segments at the front of q that have been sent
  std::map<int64_t, TcpSeg> ooo;  // received ahead of rcv, by sequence number
  int64_t lastEmpty = -1;        // sequence number of the last empty message taken
  double cwnd = kCwnd0, ssth = kSsth0;
  int dup = 0;
  double rto = kRtoFirst, rto0 = kRtoFirst;
  std::shared_ptr<bool> tm;  // the running retransmission timer; false once cancelled
  double touch = 0, t0 = 0;
  TcpStats st;
  bool gone = false;  // removed from the table: its timers do nothing
  // client only
  TcpRequest req;
  TcpCallback cb;
  std::optional<std::string> cert;
  bool fail = false;
  double tCall = 0;
  // server only
  TcpHandler h;
};

// ---- interfaces ----

// Opens a connection to dst:port, sends the request and calls back once
// with the answer or a failure, never before 1 ms of simulated time.
void tcpRequest(Device& d, uint32_t dst, int port, TcpRequest req, TcpCallback cb);
// A further message on a kept connection; closing sends FIN and forgets it.
void tcpSend(const ConnPtr& c, AppPtr app);
void tcpClose(const ConnPtr& c);

// A TCP segment addressed to the device.
void tcpRx(Device& d, const PktPtr& pkt);
// An ICMP error quoting a TCP or UDP packet this device sent.
void l4Err(Device& d, const IcmpCause& quoted);

// The source address for a new conversation towards dst, or none.
Ip srcFor(const Device& d, uint32_t dst);
// The next ephemeral port: 49153 upward, 49152 after 65000.
int nextPort(Device& d);
// The first sequence number of a connection on `port` opened now.
int64_t isnFor(const Device& d, int port);
// The retransmission timeout once a handshake has taken `ms`.
double rtoFor(double ms);
// Payload bytes of a message (0 for none).
int64_t appLen(const AppMessage* a);

// The connections of a device, in key order.
std::vector<ConnPtr> tcpTable(const Device& d);

// A UDP datagram from the device's address towards dst; false when it
// could not leave (no source address, switched off).
bool udpSend(Device& d, uint32_t dst, int sport, int dport, UdpPayload msg);

// ---- the services of a host (engine/services/ports.cpp) ----

// The handler for a TCP port of the device, or none: a SYN to it is
// answered with RST.
TcpHandler service(Device& d, int port);
// An ICMP error about a UDP datagram: the service that sent it hears.
void udpErr(Device& d, const IcmpCause& quoted);

}  // namespace velicora::engine
