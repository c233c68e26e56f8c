#include "engine/clock.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "engine/world.hpp"
#include "base/jsontext.hpp"

namespace velicora::engine {

using base::jsNum;

// ---- the queue ----

void EventQueue::push(double t, Fn fn, bool land) {
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
    slots_[slot] = std::move(fn);
  } else {
    slot = uint32_t(slots_.size());
    slots_.push_back(std::move(fn));
  }
  uint64_t s = ++seq_;
  heap_.push_back(Key{t, s, slot, land});
  std::push_heap(heap_.begin(), heap_.end(), later);
  if (land) {
    lands_.push_back(LandKey{t, s});
    std::push_heap(lands_.begin(), lands_.end(), [](const LandKey& a, const LandKey& b) {
      return a.t != b.t ? a.t > b.t : a.seq > b.seq;
    });
  }
}

EventQueue::Fn EventQueue::pop() {
  std::pop_heap(heap_.begin(), heap_.end(), later);
  Key k = heap_.back();
  heap_.pop_back();
  if (k.land) {
    // Entries leave in (time, sequence) order, so the landing that leaves is
    // always the first of the landings.
    std::pop_heap(lands_.begin(), lands_.end(), [](const LandKey& a, const LandKey& b) {
      return a.t != b.t ? a.t > b.t : a.seq > b.seq;
    });
    lands_.pop_back();
  }
  Fn fn = std::move(slots_[k.slot]);
  slots_[k.slot] = nullptr;
  free_.push_back(k.slot);
  return fn;
}

std::optional<double> EventQueue::firstLanding() const {
  if (lands_.empty()) return std::nullopt;
  return lands_.front().t;
}

void EventQueue::clear() {
  heap_.clear();
  lands_.clear();
  slots_.clear();
  free_.clear();
  seq_ = 0;
}

void after(double ms, EventQueue::Fn fn, bool land) {
  if (!(ms >= 0)) ms = 0;
  W.q.push(W.t + ms, std::move(fn), land);
}

namespace {
// Marks a run of the clock. Edits made by hand before it (tests, tools) are
// seen: the routing tables start again at every run.
struct RunScope {
  RunScope() {
    if (W.inRun++ == 0) routesStale();
    treeFresh();
  }
  ~RunScope() { --W.inRun; }
};
}  // namespace

bool advanceSlice(double t, int guard) {
  RunScope run;
  for (int n = 0; !W.q.empty() && W.q.topTime() <= t; ++n) {
    if (n >= guard) return false;
    W.t = std::max(W.t, W.q.topTime());
    auto fn = W.q.pop();
    if (fn) fn();
  }
  if (t > W.t) W.t = t;
  return true;
}

void advanceTo(double t) {
  if (!advanceSlice(t) && t > W.t) W.t = t;
}

std::optional<double> nextLanding() { return W.q.firstLanding(); }

std::optional<double> stepTarget() {
  RunScope run;
  for (int i = 0; i < kStepRounds; ++i) {
    if (auto l = W.q.firstLanding()) return l;
    if (W.q.empty()) return std::nullopt;
    // Run the first timer alone; anything it schedules waits its turn.
    W.t = std::max(W.t, W.q.topTime());
    auto fn = W.q.pop();
    if (fn) fn();
  }
  return std::nullopt;
}

// ---- labels and summaries ----

namespace {

std::string str(const Json& j, const char* k) {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return jsNum(it->get<double>());
  if (it->is_boolean()) return it->get<bool>() ? "true" : "false";
  return it->dump();
}

bool truthy(const Json& j, const char* k) {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) return !it->get<std::string>().empty();
  return true;
}

std::string ipText(const Json& j, const char* k) {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return {};
  if (it->is_number_unsigned() || it->is_number_integer()) return I(uint32_t(it->get<int64_t>()));
  if (it->is_string()) return it->get<std::string>();
  return {};
}

size_t listLen(const Json& j, const char* k) {
  auto it = j.find(k);
  return it != j.end() && it->is_array() ? it->size() : 0;
}

const char* icmpName(const std::string& t) {
  if (t == "echo") return "Echo request";
  if (t == "reply") return "Echo reply";
  if (t == "ttl") return "Time exceeded";
  if (t == "unreach") return "Destination unreachable";
  return "ICMP";
}

std::string appLabel(const AppMessage& a) {
  if (truthy(a, "tls")) return "TLS";
  auto p = str(a, "proto");
  return p.empty() ? "TCP" : p;
}

std::string udpLabel(const std::string& kind) {
  static const std::pair<const char*, const char*> kLabels[] = {
      {"radius", "RADIUS"}, {"wg", "WireGuard"}, {"ike", "IKE"},  {"lora", "LoRaWAN"},
      {"sip", "SIP"},       {"rtp", "RTP"},      {"wsd", "ONVIF"}, {"mdns", "MDNS"},
      {"dns", "DNS"},       {"rip", "RIP"},      {"d6", "DHCPv6"},
  };
  for (auto& [k, l] : kLabels)
    if (kind == k) return l;
  return "DHCP";
}

std::string ipLabel(const IpPacket& p) {
  if (p.proto == "icmp") return "ICMP";
  if (p.proto == "esp") return "ESP";
  if (p.proto == "gre") return p.enc.empty() ? "GRE" : p.enc;
  if (p.proto == "ospf") return "OSPF";
  if (p.proto == "tcp") return p.tcp && p.tcp->app ? appLabel(*p.tcp->app) : "TCP";
  if (p.proto == "udp" && p.udp) return udpLabel(p.udp->kind);
  return "IP";
}

std::string ip6Label(const Json& p) {
  auto nh = str(p, "nh");
  if (nh == "icmp6") return "ICMPv6";
  if (nh == "ospf") return "OSPFv3";
  if (nh == "udp") {
    auto it = p.find("udp");
    if (it != p.end() && it->is_object()) {
      if (it->contains("d6")) return "DHCPv6";
      if (it->contains("rip")) return "RIPng";
      for (auto& [k, v] : it->items())
        if (k != "sport" && k != "dport") return udpLabel(k);
    }
    return "DHCP";
  }
  if (nh == "tcp") {
    auto it = p.find("tcp");
    if (it != p.end() && it->is_object()) {
      auto app = it->find("app");
      if (app != it->end() && app->is_object()) return appLabel(*app);
    }
    return "TCP";
  }
  return "IPv6";
}

std::string arrow(const IpPacket& p) { return I(p.src) + " → " + I(p.dst); }

std::string dhcpSumm(const IpPacket& p, const Json& m) {
  std::string s = "DHCP " + str(m, "op");
  if (m.contains("giaddr") && !m["giaddr"].is_null())
    s += " · inoltrato (relay " + ipText(m, "giaddr") + ")  " + arrow(p);
  if (auto y = ipText(m, "yip"); !y.empty()) {
    s += "  indirizzo " + y;
    if (m.contains("len") && m["len"].is_number()) s += "/" + str(m, "len");
  } else {
    s += "  client " + str(m, "mac");
  }
  return s;
}

std::string dnsSumm(const IpPacket& p, const Json& q) {
  std::string s;
  if (truthy(q, "upd"))
    s = "Aggiornamento dinamico (DDNS): " + str(q, "q") + " ora è " + str(q, "ans");
  else if (!q.contains("ans"))
    s = "Domanda " + str(q, "type") + " " + str(q, "q");
  else if (q["ans"].is_null())
    s = str(q, "q") + ": nome inesistente (NXDOMAIN)";
  else
    s = "Risposta " + str(q, "type") + " " + str(q, "q") + " = " + str(q, "ans");
  return s + "  " + arrow(p);
}

std::string ridList(const Json& o) {
  auto it = o.find("seen");
  if (it == o.end() || !it->is_array() || it->empty()) return "nessuno";
  std::string s;
  for (auto& r : *it) {
    if (!s.empty()) s += ", ";
    s += r.is_number() ? I(uint32_t(r.get<int64_t>())) : (r.is_string() ? r.get<std::string>() : "");
  }
  return s;
}

std::string ospfSumm(const Json& o) {
  if (str(o, "type") == "hello")
    return "Hello del router " + ipText(o, "rid") + " · area " + str(o, "area") +
           " · vicini visti: " + ridList(o);
  return fmt::format("Link State Update del router {} · {} LSA", ipText(o, "rid"), listLen(o, "lsas"));
}

std::string udpSumm(const IpPacket& p, const Udp& u) {
  const Json& m = u.msg();
  if (u.kind == "dhcp") return dhcpSumm(p, m);
  if (u.kind == "dns") return dnsSumm(p, m);
  if (u.kind == "rip")
    return fmt::format("RIPv2 Response di {} · {} reti annunciate", I(p.src), listLen(m, "routes"));
  if (u.kind == "radius") {
    std::string s = "RADIUS " + str(m, "code");
    if (auto eap = str(m, "eap"); !eap.empty()) s += " · EAP " + eap;
    return s;
  }
  if (u.kind == "ike") {
    if (str(m, "phase") == "2") return "IKE fase 2, accordo: canale protetto per i dati (IPsec SA)";
    return "IKE fase 1, accordo: canale di gestione protetto (ISAKMP SA)";
  }
  if (u.kind == "wg") return "WireGuard · intesa accettata: tunnel attivo";
  if (u.kind == "lora") {
    if (auto t = str(m, "text"); !t.empty()) return "LoRaWAN · " + t;
    return "LoRaWAN · PULL_DATA: il gateway " + str(m, "gw") + " tiene aperto il canale di ritorno";
  }
  if (u.kind == "sip") {
    if (auto t = str(m, "text"); !t.empty()) return t;
    return "REGISTER interno " + str(m, "ext");
  }
  if (u.kind == "rtp") return "Voce RTP · pacchetto " + str(m, "seq") + ", codec G.711";
  if (u.kind == "wsd") return "WS-Discovery Probe · chi è una telecamera o un encoder?";
  if (u.kind == "mdns") return "mDNS · chi è un oggetto connesso in questa rete?";
  if (u.kind == "d6") return "DHCPv6 Solicit · il terminale chiede un indirizzo";
  return fmt::format("UDP {} → {}  {}", u.sport, u.dport, arrow(p));
}

std::string tcpSumm(const IpPacket& p, const Tcp& t) {
  std::string s;
  if (t.app) s = appSumm(*t.app);
  else if (t.part) s = "TCP dati";
  else s = "TCP " + t.flags;
  if (t.part) s += fmt::format(" · segmento {} di {} ({} byte)", t.part->first, t.part->second, t.len);
  if (t.rtx) s += " · ritrasmissione";
  s += fmt::format("  {}:{} → {}:{}", I(p.src), t.sport, I(p.dst), t.dport);
  return s;
}

const char* cipherName(const std::string& enc) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"aes", "AES"}, {"aes256", "AES-256"}, {"3des", "3DES"}, {"des", "DES"}, {"chacha", "ChaCha20"}};
  for (auto& [k, n] : kNames)
    if (enc == k) return n;
  return nullptr;
}

}  // namespace

const Json& Udp::msg() const {
  static const Json kEmpty = Json::object();
  return body ? *body : kEmpty;
}

std::string protoOf(const Frame& fr) {
  switch (fr.type) {
    case FrameType::arp:
      return "ARP";
    case FrameType::stp:
      return "STP";
    case FrameType::ip6:
      return fr.ip6 ? ip6Label(*fr.ip6) : "IPv6";
    case FrameType::ip:
      return fr.ip ? ipLabel(*fr.ip) : "IP";
  }
  return "?";
}

std::string appSumm(const AppMessage& a) {
  auto proto = str(a, "proto");
  if (proto == "HTTP") {
    if (a.contains("method"))
      return str(a, "method") + " " + str(a, "path") + "  Host: " + str(a, "host");
    size_t len = a.contains("body") && a["body"].is_string() ? a["body"].get<std::string>().size() : 0;
    return fmt::format("{} {} · {} byte di {}", str(a, "status"), str(a, "reason"), len, str(a, "ctype"));
  }
  if (proto == "SMTP") {
    if (a.contains("code")) return str(a, "code") + " " + str(a, "text");
    return "MAIL FROM:<" + str(a, "from") + "> RCPT TO:<" + str(a, "to") + ">" +
           (truthy(a, "relay") ? " (inoltro tra server)" : "");
  }
  if (proto == "POP3" || proto == "IMAP") {
    if (auto t = str(a, "text"); !t.empty()) return t;
    return proto == "POP3" ? "USER " + str(a, "user") + " · PASS · RETR"
                           : "LOGIN " + str(a, "user") + " · FETCH INBOX";
  }
  if (truthy(a, "tlsh")) return "TLS " + str(a, "tlsh");
  if (truthy(a, "tls")) return "TLS · dati cifrati";
  if (proto == "SSH") return "SSH · dati cifrati";
  if (proto == "MODBUS" && !a.contains("text"))
    return "Modbus TCP · lettura dei registri (funzione 3), unità " +
           (a.contains("unit") ? str(a, "unit") : std::string("1"));
  if (auto t = str(a, "text"); !t.empty()) return t;
  return proto.empty() ? "TCP" : proto;
}

std::string summIp(const IpPacket& p) {
  if (p.proto == "icmp" && p.icmp)
    return fmt::format("{}  {}  TTL {}", icmpName(p.icmp->type), arrow(p), p.ttl);
  if (p.proto == "tcp" && p.tcp) return tcpSumm(p, *p.tcp);
  if (p.proto == "udp" && p.udp) return udpSumm(p, *p.udp);
  if (p.proto == "ospf" && p.ospf) return ospfSumm(*p.ospf);
  if (p.proto == "gre") {
    std::string s = "Tunnel " + (p.enc.empty() ? std::string("GRE") : p.enc) + " " + arrow(p) + " · all'interno: ";
    return s + (p.inner ? summIp(*p.inner) : std::string("?"));
  }
  if (p.proto == "esp") {
    const char* n = cipherName(p.enc);
    return fmt::format("ESP  {}  SPI {} · contenuto cifrato con {}", arrow(p), p.spi.value_or(0),
                       n ? std::string(n) : p.enc);
  }
  return p.proto + "  " + arrow(p);
}

std::string summ(const Frame& fr) {
  switch (fr.type) {
    case FrameType::arp:
      if (!fr.arp) return "ARP";
      if (fr.arp->op == "req") return "Chi ha " + I(fr.arp->tip) + "? Rispondere a " + I(fr.arp->sip);
      return I(fr.arp->sip) + " si trova a " + fr.arp->smac.str();
    case FrameType::ip:
      return fr.ip ? summIp(*fr.ip) : "IP";
    case FrameType::stp:
      return "Spanning tree BPDU";
    case FrameType::ip6: {
      if (!fr.ip6) return "IPv6";
      const Json& p = *fr.ip6;
      auto tail = "  " + str(p, "src") + " → " + str(p, "dst") + "  hop limit " + str(p, "hl");
      if (auto s = str(p, "text"); !s.empty()) return s + tail;
      auto nh = str(p, "nh");
      if (nh == "icmp6") {
        auto c = p.value("icmp6", Json::object());
        auto type = str(c, "type");
        if (type == "ns") return "Neighbor Solicitation · chi ha " + str(c, "tgt") + "? Chiede " + str(p, "src") + tail;
        if (type == "na") return "Neighbor Advertisement · " + str(c, "tgt") + " è qui" + tail;
        if (type == "rs") return "Router Solicitation · c'è un router?" + tail;
        if (type == "ra") return "Router Advertisement · prefisso " + str(c, "prefix") + tail;
        if (type == "echo") return "Echo request" + tail;
        if (type == "reply") return "Echo reply" + tail;
        return "ICMPv6 " + type + tail;
      }
      if (nh == "ospf") {
        auto o = p.value("ospf", Json::object());
        return "OSPFv3 · " + ospfSumm(o);
      }
      if (nh == "udp") {
        auto u = p.value("udp", Json::object());
        if (u.contains("rip"))
          return fmt::format("RIPng Response di {} · {} reti annunciate", str(p, "src"),
                             listLen(u["rip"], "routes"));
        if (u.contains("d6")) return "DHCPv6 " + str(u["d6"], "op") + tail;
      }
      return "IPv6 " + nh + tail;
    }
  }
  return {};
}

// ---- capture ring, event log, notices ----

CaptureRecord& capPush(CaptureRecord rec) {
  rec.no = ++W.capn;
  rec.t = std::max(0.0, W.t + rec.dt.value_or(0));
  W.cap.push_back(std::move(rec));
  if (W.cap.size() > kCapMax) W.cap.dropFront(W.cap.size() - (kCapMax - kCapTrim));
  return W.cap.back();
}

namespace {
void markCaptureDropped(int64_t no, const std::string& note) {
  if (no <= 0 || W.cap.empty()) return;
  int64_t first = W.cap.front().no;
  if (no < first || no > W.cap.back().no) return;
  auto& rec = W.cap[size_t(no - first)];
  if (rec.no == no) rec.drop = note.empty() ? "scartato" : note;
}
}  // namespace

void logEv(const Device* at, const Device* from, const Frame& fr, const std::string& status,
           const std::string& note) {
  if (status == "drop") markCaptureDropped(fr.capNo, note);
  auto proto = protoOf(fr);
  if (!W.opts.logRouting && (proto == "OSPF" || proto == "RIP")) return;
  EventRecord ev;
  ev.n = ++W.evn;
  ev.t = W.t;
  ev.at = at ? at->cfg.hostname : "—";
  ev.from = from ? from->cfg.hostname : "—";
  ev.proto = std::move(proto);
  ev.fr = fr;
  ev.status = status;
  ev.note = note;
  W.events.push_back(std::move(ev));
  while (W.events.size() > kMaxEvents) W.events.pop_front();
  hook("event", HookArg{nullptr, &W.events.back()});
}

void note(Device& d, std::string text) {
  double secs = std::floor(W.t / 100.0 + 0.5) / 10.0;  // seconds, one decimal, half up
  d.gwLog.push_back(Notice{secs, std::move(text)});
  while (d.gwLog.size() > kMaxNotices) d.gwLog.pop_front();
}

}  // namespace velicora::engine

namespace velicora::engine {
const char* frameTypeName(FrameType t) {
  switch (t) {
    case FrameType::arp: return "arp";
    case FrameType::ip: return "ip";
    case FrameType::ip6: return "ip6";
    case FrameType::stp: return "stp";
  }
  return "ip";
}
}  // namespace velicora::engine
