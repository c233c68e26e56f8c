#include "cli/ping.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "cli/term.hpp"
#include "cli/util.hpp"
#include "engine/ipv4.hpp"

namespace velicora::cli {

using engine::I;

namespace {

long long lossPct(const PingDone& d) { return d.sent ? jsRound((d.sent - d.recv) * 100.0 / d.sent) : 0; }

// min/avg/max of the reply times, the mean rounded.
std::string stats(const std::vector<int>& t) {
  long long sum = 0;
  for (int v : t) sum += v;
  return fmt::format("{}/{}/{}", *std::min_element(t.begin(), t.end()), (long long)jsRound(double(sum) / double(t.size())),
                     *std::max_element(t.begin(), t.end()));
}

std::string target(const PingCtx& c) { return c.name.empty() ? c.ip : c.name + " [" + c.ip + "]"; }

// ---- cisco ----
std::string ciscoHead(const PingCtx& c) {
  return fmt::format("Type escape sequence to abort.\nSending {}, 100-byte ICMP Echos to {}, timeout is 2 seconds:\n",
                     c.count, c.ip);
}
std::string ciscoLine(const PingCtx&, const PingReply& r) {
  if (r.ok) return "!";
  return r.err == "ttl" || r.err == "unreach" ? "U" : ".";
}
std::string ciscoTail(const PingCtx& c, const PingDone& d) {
  std::string out = fmt::format("\nSuccess rate is {} percent ({}/{})", 100 - lossPct(d), d.recv, d.sent);
  if (d.recv > 0 && !c.times.empty()) out += ", round-trip min/avg/max = " + stats(c.times) + " ms";
  return out + "\n";
}

// ---- unix ----
std::string unixHead(const PingCtx& c) { return fmt::format("PING {} ({}): 56 data bytes\n", c.ip, c.ip); }
std::string unixLine(const PingCtx&, const PingReply& r) {
  if (r.ok) return fmt::format("64 bytes from {}: icmp_seq={} ttl={} time={}.000 ms\n", I(r.from), r.seq - 1, r.ttl, r.ms);
  if (r.err == "noroute") return "ping: sendto: No route to host\n";
  if (r.err == "ttl") return "36 bytes from " + I(r.from) + ": Time to live exceeded\n";
  if (r.err == "unreach") return "36 bytes from " + I(r.from) + ": Destination Host Unreachable\n";
  return {};
}
std::string unixTail(const PingCtx& c, const PingDone& d) {
  return fmt::format("\n--- {} ping statistics ---\n{} packets transmitted, {} packets received, {}% packet loss\n",
                     c.ip, d.sent, d.recv, lossPct(d));
}

// ---- ros ----
std::string rosHead(const PingCtx&) { return "  SEQ HOST                                     SIZE TTL TIME  STATUS\n"; }
std::string rosLine(const PingCtx& c, const PingReply& r) {
  auto seq = lpad(r.seq - 1, 5);
  if (r.ok)
    return seq + " " + pad(I(r.from), 40) + " " + lpad("56", 4) + " " + lpad(r.ttl, 3) + " " + std::to_string(r.ms) +
           "ms\n";
  const char* st = r.err == "noroute" ? "no route to host"
                   : r.err == "ttl"   ? "TTL exceeded"
                   : r.err == "unreach" ? "host unreachable"
                                        : "timeout";
  return seq + " " + pad(r.from ? I(r.from) : c.ip, 40) + std::string(16, ' ') + st + "\n";
}
std::string rosTail(const PingCtx&, const PingDone& d) {
  return fmt::format("    sent={} received={} packet-loss={}%\n", d.sent, d.recv, lossPct(d));
}

// ---- vrp ----
std::string vrpHead(const PingCtx& c) { return "  PING " + c.ip + ": 56  data bytes, press CTRL_C to break\n"; }
std::string vrpLine(const PingCtx&, const PingReply& r) {
  if (r.ok)
    return fmt::format("    Reply from {}: bytes=56 Sequence={} ttl={} time={} ms\n", I(r.from), r.seq, r.ttl, r.ms);
  return "    Request time out\n";
}
std::string vrpTail(const PingCtx& c, const PingDone& d) {
  double loss = d.sent ? (d.sent - d.recv) * 100.0 / d.sent : 0;
  return fmt::format("\n  --- {} ping statistics ---\n    {} packet(s) transmitted\n    {} packet(s) received\n"
                     "    {}% packet loss\n",
                     c.ip, d.sent, d.recv, toFixed(loss, 2));
}

// ---- win ----
std::string winHead(const PingCtx& c) { return "\nPinging " + target(c) + " with 32 bytes of data:\n"; }
std::string winLine(const PingCtx&, const PingReply& r) {
  if (r.ok) return fmt::format("Reply from {}: bytes=32 time={}ms TTL={}\n", I(r.from), r.ms, r.ttl);
  if (r.err == "noroute") return "PING: transmit failed. General failure.\n";
  if (r.err == "ttl") return "Reply from " + I(r.from) + ": TTL expired in transit.\n";
  if (r.err == "unreach") return "Reply from " + I(r.from) + ": Destination host unreachable.\n";
  return "Request timed out.\n";
}
std::string winTail(const PingCtx& c, const PingDone& d) {
  return fmt::format("\nPing statistics for {}:\n    Packets: Sent = {}, Received = {}, Lost = {} ({}% loss),\n", c.ip,
                     d.sent, d.recv, d.sent - d.recv, lossPct(d));
}

const PingStyle kCisco{5, ciscoHead, ciscoLine, ciscoTail};
const PingStyle kUnix{5, unixHead, unixLine, unixTail};
const PingStyle kRos{4, rosHead, rosLine, rosTail};
const PingStyle kVrp{5, vrpHead, vrpLine, vrpTail};
const PingStyle kWin{4, winHead, winLine, winTail};

}  // namespace

const PingStyle* PF(std::string_view style) {
  if (style == "cisco") return &kCisco;
  if (style == "unix") return &kUnix;
  if (style == "ros") return &kRos;
  if (style == "vrp") return &kVrp;
  if (style == "win") return &kWin;
  return nullptr;
}

PingOut::PingOut(const PingStyle& st, std::string ip, std::string name, int count) : st_(st) {
  c_.ip = std::move(ip);
  c_.name = std::move(name);
  c_.count = count > 0 ? count : st.n;
}

std::string PingOut::reply(const PingReply& r) {
  if (r.ok) c_.times.push_back(r.ms);
  return st_.line(c_, r);
}

std::string traceHead(std::string_view style, std::string_view ip, std::string_view name) {
  if (style == "win") {
    std::string t = name.empty() ? std::string(ip) : std::string(name) + " [" + std::string(ip) + "]";
    return "\nTracing route to " + t + " over a maximum of 16 hops\n\n";
  }
  if (style == "cisco") return "Type escape sequence to abort.\nTracing the route to " + std::string(ip) + "\n\n";
  return fmt::format("traceroute to {} ({}), 16 hops max\n", ip, ip);
}

std::string traceLine(std::string_view style, const TraceHop& h) {
  auto n = lpad(h.hop, 3);
  bool win = style == "win";
  if (h.timeout) return n + (win ? "     *     Request timed out.\n" : "  *\n");
  if (win)
    return n + "  " + lpad(h.ms, 4) + " ms  " + I(h.from) + (h.unreach ? "  Destination host unreachable." : "") + "\n";
  return n + "  " + I(h.from) + "  " + std::to_string(h.ms) + " ms" + (h.unreach ? " !H" : "") + "\n";
}

std::string traceEnd(std::string_view style) { return style == "win" ? "\nTrace complete.\n" : std::string(); }

namespace {

// The cancel operation a terminal holds: it silences the late answers and
// stops the engine's operation, whose own cancel arrives once it started.
struct Running {
  bool live = true;
  engine::Cancel stop;
};

Cancel cancelOf(const std::shared_ptr<Running>& run) {
  return [run] {
    run->live = false;
    if (run->stop) run->stop();
  };
}

}  // namespace

bool cliPing(Term& t, std::string_view addr, std::string_view style, int count, std::string_view name) {
  auto ip = engine::ip2int(addr);
  const PingStyle* st = PF(style);
  if (!ip || !st || !t.dev) return false;
  auto out = std::make_shared<PingOut>(*st, std::string(addr), std::string(name), count);
  t.write(out->head());
  auto run = std::make_shared<Running>();
  t.wait(cancelOf(run));
  engine::PingOpts o;
  o.count = out->count();
  // The terminal holds the run while it is busy; the engine's callback only
  // looks at both, so nothing keeps the other alive.
  std::weak_ptr<Running> wr = run;
  std::weak_ptr<Term> wt = t.shared_from_this();
  auto probes = std::make_shared<int>(0);  // every probe reported counts as sent
  run->stop = engine::ping(*t.dev, *ip, o, [wr, wt, out, probes](const engine::PingEvent& e) {
    auto run = wr.lock();
    auto tp = wt.lock();
    if (!run || !run->live || !tp || !tp->alive()) return;
    if (e.done) {
      run->live = false;
      tp->write(out->done(PingDone{std::max(e.sent, *probes), e.recv}));
      tp->done();
      return;
    }
    ++*probes;
    tp->write(out->reply(PingReply{e.seq, e.ok, e.from, e.ttl.value_or(0), e.ms.value_or(0), e.err}));
  });
  return true;
}

bool cliTrace(Term& t, std::string_view addr, std::string_view style, std::string_view name) {
  auto ip = engine::ip2int(addr);
  if (!ip || !t.dev) return false;
  std::string sty(style);
  t.write(traceHead(sty, addr, name));
  auto run = std::make_shared<Running>();
  t.wait(cancelOf(run));
  std::weak_ptr<Running> wr = run;
  std::weak_ptr<Term> wt = t.shared_from_this();
  run->stop = engine::traceroute(*t.dev, *ip, [wr, wt, sty](const engine::TraceEvent& e) {
    auto run = wr.lock();
    auto tp = wt.lock();
    if (!run || !run->live || !tp || !tp->alive()) return;
    if (e.done) {
      run->live = false;
      tp->write(traceEnd(sty));
      tp->done();
      return;
    }
    tp->write(traceLine(sty, TraceHop{e.hop, e.from, e.ms.value_or(0), e.unreach, e.timeout}));
  });
  return true;
}

}  // namespace velicora::cli
