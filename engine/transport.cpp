/*
 * Runs TCP for simulated devices, with lengths and sequence numbers standing for the payload while
 * the message object travels on its last segment. tcpRequest opens a client connection and tcpRx
 * drives it on: handshake, optional TLS hello, request, answer, then FIN or a kept "live"
 * connection. Outgoing messages pass through queueMsg and pump under a congestion window that
 * ackRx moves; incoming ones are put in order by dataRx and go to clientMsg or serverMsg. Each
 * device's tcp table owns its connections, so timers mostly hold weak pointers and look at gone
 * before acting.
 */
#include "engine/transport.hpp"

#include <algorithm>
#include <cmath>

#include "engine/proto/app_text.hpp"

namespace velicora::engine {

namespace {

// The local address is not part of the key, so two connections that differ in nothing else share
// one table slot.
std::string connKey(int lport, uint32_t rip, int rport) {
  return std::to_string(lport) + "|" + I(rip) + "|" + std::to_string(rport);
}

// A device marked dead counts as absent, which turns sending and timers into no-ops even while
// something still holds the device.
DevicePtr devOf(const TcpConnection& c) {
  auto d = c.dev.lock();
  return d && !d->dead ? d : nullptr;
}

// Ends a connection silently, with no segment and no callback. Erasing the table entry may release
// the last owner, so a caller that uses the connection afterwards must hold its own ConnPtr.
void forget(TcpConnection& c) {
  if (c.gone) return;
  c.gone = true;
  if (c.tm) *c.tm = false;
  if (auto d = c.dev.lock()) {
    auto it = d->tcp.find(c.key);
    // The pointer comparison protects a newer connection that has taken over the same key.
    if (it != d->tcp.end() && it->second.get() == &c) d->tcp.erase(it);
  }
}

// ---- sending segments ----

void sendSeg(TcpConnection& c, TcpFlags f, int64_t seq, int64_t ack, int len = 0, AppPtr app = nullptr,
             std::optional<std::pair<int, int>> part = std::nullopt, bool rtx = false) {
  auto d = devOf(c);
  if (!d) return;
  auto t = std::make_shared<Tcp>();
  t->sport = c.lport;
  t->dport = c.rport;
  t->flags = f;
  t->seq = seq;
  t->ack = ack;
  t->len = len;
  t->app = std::move(app);
  t->part = part;
  // The window is noted only on segments of a message cut into several.
  if (part) t->cw = int(std::floor(c.cwnd));
  t->rtx = rtx;
  auto p = std::make_shared<IpPacket>();
  p->src = c.lip;
  p->dst = c.rip;
  p->ttl = d->ttl;
  p->proto = IpProto::tcp;
  p->tcp = std::move(t);
  c.st.tx++;
  if (rtx) c.st.rtx++;
  originate(*d, p);
}

void sendData(TcpConnection& c, TcpSeg& s, bool rtx) {
  // Counts the first transmission too, so kTxMax in timerFired limits total sends, not just
  // repeats.
  s.sent++;
  std::optional<std::pair<int, int>> part;
  if (s.n > 1) part = std::pair{s.k, s.n};
  sendSeg(c, TcpFlags::PSH, s.seq, c.rcv, s.len, s.app, part, rtx);
}

void ackNow(TcpConnection& c) { sendSeg(c, TcpFlags::ACK, c.snd, c.rcv); }

// ---- the retransmission timer and the window ----

void stopTimer(TcpConnection& c) {
  if (c.tm) *c.tm = false;
  c.tm.reset();
}

void fail(TcpConnection& c, const std::string& code);
void arm(const ConnPtr& c);

void timerFired(const ConnPtr& c) {
  // The front of q is the oldest unacknowledged segment, and it has been sent only if inflight is
  // above zero.
  if (c->gone || !devOf(*c) || c->q.empty() || c->inflight == 0) return;
  TcpSeg& s = c->q.front();
  if (s.sent >= kTxMax) {
    if (c->client) fail(*c, "timeout");
    else forget(*c);
    return;
  }
  // A timeout halves the threshold and restarts from a window of one: with cwnd 9, ssth becomes 4
  // and cwnd 1. Only the front segment is resent; inflight stays as it was, so pump sends nothing
  // new until acknowledgements bring it below the window.
  c->ssth = std::max(2.0, std::floor(c->cwnd / 2));
  c->cwnd = 1;
  c->dup = 0;
  c->rto = std::min(2 * c->rto, kRtoMax);
  sendData(*c, s, true);
  arm(c);
}

void arm(const ConnPtr& c) {
  stopTimer(*c);
  if (c->inflight == 0) return;
  // Every arming gets its own token. An event already scheduled cannot be withdrawn, but it finds
  // its token false and does nothing.
  auto tok = std::make_shared<bool>(true);
  c->tm = tok;
  std::weak_ptr<TcpConnection> w = c;
  after(c->rto, [w, tok] {
    if (!*tok) return;
    if (auto c = w.lock()) {
      c->tm.reset();
      timerFired(c);
    }
  });
}

// The first inflight entries of q are sent and unacknowledged, so q[inflight] is the next one to
// send. A running timer is left alone when nothing was sent, otherwise repeated calls would keep
// postponing the timeout.
void pump(const ConnPtr& c) {
  bool sent = false;
  while (size_t(c->inflight) < c->q.size() && c->inflight < int(std::floor(c->cwnd))) {
    sendData(*c, c->q[size_t(c->inflight)], false);
    c->inflight++;
    sent = true;
  }
  if (sent || !c->tm) arm(c);
}

// Cuts a message into segments and fills the window.
void queueMsg(const ConnPtr& c, AppPtr app) {
  int64_t len = appLen(app.get());
  // Rounds up: 2 * MSS + 100 bytes give three segments of MSS, MSS and 100. An empty message still
  // gets one segment of length zero, so the peer hears of it.
  int64_t n = std::max<int64_t>(1, (len + MSS - 1) / MSS);
  for (int64_t k = 1; k <= n; ++k) {
    TcpSeg s;
    s.seq = c->snd;
    s.len = int(k < n ? MSS : len - (n - 1) * MSS);
    s.k = int(k);
    s.n = int(n);
    if (k == n) s.app = app;
    c->snd += s.len;
    c->q.push_back(std::move(s));
  }
  pump(c);
}

void ackRx(const ConnPtr& c, const Tcp& t) {
  if (t.ack > c->una) {
    int dropped = 0;
    // Acknowledgements are cumulative, but a segment leaves the queue only when it is covered to
    // its end.
    while (!c->q.empty() && c->q.front().seq + c->q.front().len <= t.ack && c->inflight > 0) {
      c->q.pop_front();
      c->inflight--;
      dropped++;
    }
    c->una = t.ack;
    c->dup = 0;
    if (dropped) {
      // Progress cancels the doubling done by timeouts and returns to the value measured at the
      // handshake.
      c->rto = c->rto0;
      // Below ssth the window grows by one per acknowledged segment, above it by about one per
      // full window: with cwnd and ssth both 4, one segment gives 4.25.
      for (int i = 0; i < dropped; ++i) c->cwnd += c->cwnd < c->ssth ? 1 : 1 / c->cwnd;
      c->st.cw = std::max(c->st.cw, int(std::floor(c->cwnd)));
      // With the timer cleared, pump arms a fresh one for the segment now at the front, or none if
      // nothing is in flight.
      stopTimer(*c);
    }
    pump(c);
    return;
  }
  if (t.ack == c->una && t.flags == TcpFlags::ACK && !c->q.empty() && c->q.front().sent > 0) {
    // The test is for equality, so further duplicates do not resend again; dup returns to zero
    // when una advances or the timer fires. Here the window is halved instead of falling to one.
    if (++c->dup == kDupAcks) {
      c->ssth = std::max(2.0, std::floor(c->cwnd / 2));
      c->cwnd = c->ssth;
      sendData(*c, c->q.front(), true);
      arm(c);
    }
  }
}

// ---- the end of a client's request ----

TcpResult resultOf(const TcpConnection& c) {
  TcpResult r;
  r.tcp = c.st;
  r.ms = W.t - c.tCall;
  return r;
}

void report(TcpConnection& c, TcpResult r) {
  if (c.fail || !c.cb) return;
  c.fail = true;  // a request ends once
  // The callback is moved out first, so it is released after the call and code it runs cannot
  // reach it again through the connection.
  auto cb = std::move(c.cb);
  c.cb = nullptr;
  cb(r);
}

// Ends a connection with an error code. A live one has already reported its result, so the code
// goes to onClose; one still waiting gets a failed TcpResult. The caller must hold a ConnPtr,
// since forget may drop the table's.
void fail(TcpConnection& c, const std::string& code) {
  bool live = c.state == "live";
  std::string st = c.state;
  forget(c);
  if (live) {
    if (c.req.onClose) c.req.onClose(code);
    return;
  }
  if (st == "done") return;  // the answer has been given
  TcpResult r = resultOf(c);
  r.err = code;
  report(c, std::move(r));
}

// Repeats the FIN every rto0, without backing off, until the FIN_ACK makes tcpRx forget the
// connection or kFinTries sends have gone out.
void finAgain(const ConnPtr& c, int k) {
  if (c->gone || !devOf(*c)) return;
  if (k >= kFinTries) {
    forget(*c);
    return;
  }
  sendSeg(*c, TcpFlags::FIN, c->snd, c->rcv, 0, nullptr, std::nullopt, k > 0);
  std::weak_ptr<TcpConnection> w = c;
  after(c->rto0, [w, k] {
    if (auto c = w.lock()) finAgain(c, k + 1);
  });
}

// The watch holds the connection: a client whose device has gone still
// hears of its request.
void idleWatch(const ConnPtr& c, double limit) {
  double from = W.t;
  after(limit, [c, limit, from] {
    if (c->gone) return;
    // A kept client connection may stay quiet for as long as it likes, so its watch ends here and
    // is not renewed.
    if (c->state == "live" && devOf(*c)) return;
    if (!devOf(*c)) {
      // The device has gone: its request ends as one that got no answer.
      if (c->client) fail(*c, "timeout");
      else forget(*c);
      return;
    }
    // Any segment received since the watch began buys another whole interval. With a limit of 100,
    // a watch from 0 and a last segment at 10, the check at 100 renews and the one at 200 ends it.
    if (c->touch <= from) {
      if (c->client) fail(*c, "timeout");
      else forget(*c);
      return;
    }
    idleWatch(c, limit);
  });
}

// Marks a copy, so the message the caller handed in keeps its own flag. Types other than HTTP and
// SMTP requests pass through unchanged.
AppPtr withTls(const AppPtr& app) {
  if (!app) return app;
  auto copy = std::make_shared<AppMessage>(*app);
  std::visit(Overload{[](HttpRequest& m) { m.tls = true; }, [](SmtpRequest& m) { m.tls = true; },
                      [](auto&) {}},
             *copy);
  return copy;
}

// Names the protocol so that clientMsg can compare request and answer; FTP control and data count
// as different.
const char* protoName(const AppMessage& a) {
  return std::visit(Overload{[](const HttpRequest&) { return "HTTP"; }, [](const HttpResponse&) { return "HTTP"; },
                             [](const SmtpRequest&) { return "SMTP"; }, [](const SmtpReply&) { return "SMTP"; },
                             [](const MailRequest& m) { return m.proto == MailProto::POP3 ? "POP3" : "IMAP"; },
                             [](const MailReply& m) { return m.proto == MailProto::POP3 ? "POP3" : "IMAP"; },
                             [](const TlsHello&) { return "TLS"; },
                             [](const FtpRequest& m) { return m.data ? "FTP-DATA" : "FTP"; },
                             [](const FtpReply& m) { return m.data ? "FTP-DATA" : "FTP"; }},
                    a);
}

// ---- a message has arrived whole ----

void clientMsg(const ConnPtr& c, const AppPtr& app) {
  if (c->state == "tls") {
    auto* h = app ? std::get_if<TlsHello>(app.get()) : nullptr;
    if (!h || !h->server) return fail(*c, "tls");
    c->cert = h->cert;
    c->state = "est";
    queueMsg(c, withTls(c->req.app));
    return;
  }
  if (c->state == "live") {
    ackNow(*c);
    if (c->req.onMsg) c->req.onMsg(app);
    return;
  }
  if (c->state != "est") return ackNow(*c);
  bool sameProto = app && c->req.app && std::string_view(protoName(*app)) == protoName(*c->req.app);
  TcpResult r = resultOf(*c);
  r.ok = true;
  r.res = app;
  r.cert = c->cert;
  if (c->req.keep && sameProto) {
    // The state changes before report because the callback may call tcpSend at once, and that
    // needs "live".
    c->state = "live";
    stopTimer(*c);
    ackNow(*c);
    r.conn = c;
    report(*c, std::move(r));
    return;
  }
  c->state = "done";
  stopTimer(*c);
  // The FIN carries rcv and so acknowledges the answer; no separate ACK is needed.
  finAgain(c, 0);
  report(*c, std::move(r));
}

void serverMsg(const ConnPtr& c, Device& d, const AppPtr& app) {
  // A client hello is answered here without reaching the service handler; the certificate name is
  // the device's hostname.
  if (auto* h = app ? std::get_if<TlsHello>(app.get()) : nullptr; h && !h->server) {
    TlsHello sh;
    sh.server = true;
    sh.sni = h->sni;
    sh.cert = d.cfg.hostname;
    queueMsg(c, std::make_shared<const AppMessage>(sh));
    return;
  }
  if (!c->h) return;
  auto handler = c->h;  // the handler may close the connection
  AppPtr res = handler(d, app, *c);
  if (res && !c->gone) queueMsg(c, std::move(res));
}

// Takes a segment at rcv; true when it completed a message.
bool take(TcpConnection& c, const Tcp& t, std::vector<AppPtr>& done) {
  c.rcv += t.len;
  c.st.bytes += t.len;
  // An empty segment does not advance rcv, so its repeat would look new. Remembering its sequence
  // number lets dataRx tell the two apart.
  if (t.len == 0) c.lastEmpty = t.seq;
  bool last = t.app || !t.part || t.part->first == t.part->second;
  if (last) done.push_back(t.app);
  return last;
}

void dataRx(const ConnPtr& c, Device& d, const Tcp& t) {
  c->st.rx++;
  if (t.rtx) c->st.rtxRx++;
  std::vector<AppPtr> done;
  bool empty = t.len == 0;
  if (t.seq == c->rcv && !(empty && t.seq == c->lastEmpty)) {
    take(*c, t, done);
    // Closes gaps from the held segments, in sequence order. With rcv at 100 and segments held at
    // 150 and 200, each 50 long, one arriving at 100 moves rcv to 250. Entries that fell below rcv
    // are just erased.
    for (auto it = c->ooo.begin(); it != c->ooo.end() && it->first <= c->rcv;) {
      if (it->first == c->rcv) {
        Tcp s;
        s.seq = it->second.seq;
        s.len = it->second.len;
        s.app = it->second.app;
        if (it->second.n > 1) s.part = std::pair{it->second.k, it->second.n};
        take(*c, s, done);
      }
      it = c->ooo.erase(it);
    }
  } else if (t.seq > c->rcv) {
    c->st.oooRx++;
    if (!c->ooo.count(t.seq)) {
      TcpSeg s;
      s.seq = t.seq;
      s.len = t.len;
      s.app = t.app;
      if (t.part) {
        s.k = t.part->first;
        s.n = t.part->second;
      }
      c->ooo.emplace(t.seq, std::move(s));
    }
  } else {
    c->st.dupRx++;
  }
  // After a gap this repeats the old rcv, which is the duplicate acknowledgement the sender counts
  // in ackRx. A completed message is left to clientMsg or serverMsg, whose reply can carry the
  // acknowledgement.
  if (done.empty()) return ackNow(*c);
  for (auto& app : done) {
    if (c->gone) return;
    if (c->client) clientMsg(c, app);
    else serverMsg(c, d, app);
  }
}

// ---- opening ----

ConnPtr newConn(Device& d, uint32_t lip, uint32_t rip, int lport, int rport, bool client) {
  auto c = std::make_shared<TcpConnection>();
  c->dev = devPtr(d.id);
  c->lip = lip;
  c->rip = rip;
  c->lport = lport;
  c->rport = rport;
  c->key = connKey(lport, rip, rport);
  c->client = client;
  c->t0 = c->touch = W.t;
  c->st.t0 = W.t;
  c->st.cw = int(kCwnd0);
  // One that held the same key is replaced: its timers fall silent, and a
  // client still hears of its request.
  if (auto it = d.tcp.find(c->key); it != d.tcp.end()) {
    ConnPtr old = it->second;
    if (old->client) fail(*old, "timeout");
    else forget(*old);
  }
  d.tcp[c->key] = c;
  return c;
}

// Opens the server side, or answers a repeated SYN from the existing entry with another SYN_ACK
// while the handshake is unfinished. A client entry under the same key does not count and is
// replaced by newConn.
void synRx(Device& d, const IpPacket& p, const Tcp& t) {
  std::string key = connKey(t.dport, p.src, t.sport);
  auto it = d.tcp.find(key);
  ConnPtr c = it != d.tcp.end() ? it->second : nullptr;
  if (!c || c->client) {
    TcpHandler h = service(d, t.dport);
    if (!h) {
      // No connection exists for sendSeg to use, so the refusal is built by hand with the
      // addresses and ports swapped.
      auto r = std::make_shared<Tcp>();
      r->sport = t.dport;
      r->dport = t.sport;
      r->flags = TcpFlags::RST;
      r->seq = 0;
      r->ack = t.seq + 1;
      auto rp = std::make_shared<IpPacket>();
      rp->src = p.dst;
      rp->dst = p.src;
      rp->ttl = d.ttl;
      rp->proto = IpProto::tcp;
      rp->tcp = std::move(r);
      originate(d, rp);
      return;
    }
    c = newConn(d, p.dst, p.src, t.dport, t.sport, false);
    c->state = "synrcvd";
    c->h = std::move(h);
    c->isn = isnFor(d, t.sport);
    c->snd = c->una = c->isn;
    // A SYN takes up one sequence number although it carries no data.
    c->rcv = t.seq + 1;
    idleWatch(c, kIdleServer);
  }
  c->touch = W.t;
  if (c->state == "synrcvd") sendSeg(*c, TcpFlags::SYN_ACK, c->isn, c->rcv);
}

}  // namespace

// ---- public ----

Ip srcFor(const Device& d, uint32_t dst) {
  if (isLocalIp(d, dst)) return dst;
  auto rt = lookup(d, dst);
  if (!rt) return std::nullopt;
  const InterfaceConfig* ic = d.cfg.ifs.find(rt->ifn);
  if (!ic || !ic->ip) return std::nullopt;
  return ic->ip;
}

// Twice the measured round trip plus 400, then clamped: 100 gives 600 before the limits apply.
double rtoFor(double ms) { return std::clamp(2 * ms + 400, kRtoMin, kRtoTop); }

// Goes round the range without looking at ports in use; newConn ends an older connection if the
// whole key matches.
int nextPort(Device& d) {
  d.nport = d.nport >= kPortHigh ? kPortLow : d.nport + 1;
  return d.nport;
}

// Depends only on device, port and simulated time, so a run can be repeated. Device 1, port 100 at
// time 70 give 7919 + 3100 + 10 = 11029, hence 144377.
int64_t isnFor(const Device& d, int port) {
  int64_t v = (int64_t(d.id) * 7919 + int64_t(port) * 31 + int64_t(std::floor(W.t / 7))) % 64000;
  return 1000 + v * 13;
}

// An explicit byte count wins, then the protocol's own length if it is not zero, and last an
// estimate: an HTTP request with a 20-byte body that reaches it counts as 200.
int64_t appLen(const AppMessage* a) {
  if (!a) return 0;
  if (auto* r = std::get_if<HttpResponse>(a); r && r->bytes) return std::max<int64_t>(1, *r->bytes);
  if (int64_t n = wireLen(*a)) return n;
  if (int64_t n = ftpDataLen(*a)) return n;
  size_t body = std::visit(Overload{[](const HttpRequest& m) { return m.body ? m.body->size() : size_t(0); },
                                    [](const HttpResponse& m) { return m.body.size(); },
                                    [](const SmtpRequest& m) { return m.body.size(); },
                                    [](const auto&) { return size_t(0); }},
                           *a);
  size_t msgs = 0;
  if (auto* m = std::get_if<MailReply>(a)) msgs = m->msgs.size();
  return int64_t(180 + body + 600 * msgs);
}

void tcpRequest(Device& d, uint32_t dst, int port, TcpRequest req, TcpCallback cb) {
  Ip src = srcFor(d, dst);
  if (!src) {
    TcpResult r;
    r.err = "noroute";
    r.tcp.t0 = W.t;
    // Reported through the scheduler, so the callback does not run inside tcpRequest on this path.
    after(1, [cb = std::move(cb), r] { cb(r); });
    return;
  }
  int lport = nextPort(d);
  ConnPtr c = newConn(d, *src, dst, lport, port, true);
  c->state = "syn";
  c->isn = isnFor(d, lport);
  c->snd = c->una = c->isn;
  c->req = std::move(req);
  c->cb = std::move(cb);
  c->tCall = W.t;
  sendSeg(*c, TcpFlags::SYN, c->isn, 0);
  std::weak_ptr<TcpConnection> w = c;
  after(kSynAgain, [w] {
    auto c = w.lock();
    // The SYN is repeated once at most; after that idleWatch ends the request.
    if (c && !c->gone && c->state == "syn" && devOf(*c)) sendSeg(*c, TcpFlags::SYN, c->isn, 0, 0, nullptr, std::nullopt, true);
  });
  idleWatch(c, kIdleClient);
}

void tcpSend(const ConnPtr& c, AppPtr app) {
  if (!c || c->gone || c->state != "live" || !devOf(*c)) return;
  queueMsg(c, std::move(app));
}

// Sends a single FIN and forgets at once, without onClose. The peer's FIN_ACK then finds no entry
// and is dropped by tcpRx.
void tcpClose(const ConnPtr& c) {
  if (!c || c->gone) return;
  if (devOf(*c)) sendSeg(*c, TcpFlags::FIN, c->snd, c->rcv);
  forget(*c);
}

void tcpRx(Device& d, const PktPtr& pkt) {
  if (!pkt->tcp) return;
  const Tcp& t = *pkt->tcp;
  if (t.flags == TcpFlags::SYN) return synRx(d, *pkt, t);
  auto it = d.tcp.find(connKey(t.dport, pkt->src, t.sport));
  if (it == d.tcp.end()) return;
  ConnPtr c = it->second;  // kept: handling may remove it from the table
  c->touch = W.t;
  switch (t.flags) {
    case TcpFlags::RST:
      if (c->client) fail(*c, "refused");
      else forget(*c);
      return;
    case TcpFlags::SYN_ACK:
      if (!c->client) return;
      // A repeated SYN_ACK suggests that the ACK was lost, so it is sent again without restarting
      // the exchange.
      if (c->state != "syn") return ackNow(*c);
      c->rcv = t.seq + 1;
      c->snd = c->una = c->isn + 1;
      c->rto = c->rto0 = rtoFor(W.t - c->t0);
      ackNow(*c);
      if (c->req.tls) {
        c->state = "tls";
        TlsHello h;
        h.sni = c->req.sni;
        queueMsg(c, std::make_shared<const AppMessage>(h));
      } else {
        c->state = "est";
        queueMsg(c, c->req.app);
      }
      return;
    case TcpFlags::FIN_ACK:
      if (!c->client) return;
      forget(*c);
      // Sending still works after forget, because it needs just the device and the numbers kept in
      // the connection. The FIN used one sequence number, hence snd + 1.
      sendSeg(*c, TcpFlags::ACK, c->snd + 1, t.seq + 1);
      return;
    default: break;
  }
  // Any segment that gets this far completes the handshake, so data arriving first makes up for a
  // lost ACK.
  if (!c->client && c->state == "synrcvd") {
    c->state = "est";
    c->snd = c->una = c->isn + 1;
    c->rto = c->rto0 = rtoFor(W.t - c->t0);
  }
  if (t.flags == TcpFlags::FIN) {
    ackRx(c, t);
    if (c->client && c->state != "live") return;
    sendSeg(*c, TcpFlags::FIN_ACK, c->snd, t.seq + 1);
    bool live = c->state == "live";
    forget(*c);
    // onClose runs after forget, so a callback that opens a new connection finds the old one
    // already out of the table.
    if (live && c->req.onClose) c->req.onClose("closed");
    return;
  }
  ackRx(c, t);
  if (c->gone) return;
  if (t.flags == TcpFlags::PSH || t.len > 0 || t.app) dataRx(c, d, t);
}

void l4Err(Device& d, const IcmpCause& q) {
  if (q.proto == IpProto::udp) return udpErr(d, q);
  if (q.proto != IpProto::tcp) return;
  // The quoted packet is one this device sent, so its source port is the local one. Server
  // connections are left to their idle watch.
  auto it = d.tcp.find(connKey(q.sport, q.dst, q.dport));
  if (it == d.tcp.end() || !it->second->client) return;
  ConnPtr c = it->second;
  fail(*c, "unreach");
}

// The copies share ownership, so a listed connection stays valid even if it is forgotten
// meanwhile.
std::vector<ConnPtr> tcpTable(const Device& d) {
  std::vector<ConnPtr> out;
  for (auto& [k, c] : d.tcp) out.push_back(c);
  return out;
}

bool udpSend(Device& d, uint32_t dst, int sport, int dport, UdpPayload msg) {
  Ip src = srcFor(d, dst);
  if (!src) return false;
  return originate(d, udpPacket(*src, dst, d.ttl, sport, dport, std::move(msg)));
}

}  // namespace velicora::engine
