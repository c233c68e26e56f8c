/*
 * Walks the capture ring in order and gives each IP record the identification and TCP numbers to
 * show for it. sync drives the pass: stamp numbers a packet and its tunnelled inner packet, and
 * stampTcp follows both directions of a connection. Order matters, since each segment moves the
 * counters for the next. The state hangs from W.ana, and stOf only reads it.
 */
#include "analyzer/recon.hpp"

#include "engine/proto/app_wire.hpp"

namespace velicora::analyzer {

using namespace engine;

namespace {

bool synLike(TcpFlags f) { return f == TcpFlags::SYN || f == TcpFlags::SYN_ACK; }
// SYN and FIN take up one sequence number though they carry no data.
bool takesOne(TcpFlags f) { return synLike(f) || f == TcpFlags::FIN || f == TcpFlags::FIN_ACK; }

void stampTcp(Recon& S, const std::string& where, const IpPacket& p, const Tcp& t, WireState& st) {
  // The place is part of the key because a packet is captured on every link it crosses; one shared
  // counter would advance several times for it.
  std::string ends = std::to_string(p.src) + "|" + std::to_string(t.sport) + "|" + std::to_string(p.dst) + "|" +
                     std::to_string(t.dport);
  std::string key = where + "|" + ends;
  std::string rkey = where + "|" + std::to_string(p.dst) + "|" + std::to_string(t.dport) + "|" +
                     std::to_string(p.src) + "|" + std::to_string(t.sport);
  int n = t.num ? t.len : (t.app ? int(appText(*t.app).size()) : 0);
  bool syn = t.flags == TcpFlags::SYN;
  auto fl = S.tcp.find(key);
  if (t.num) {
    uint32_t seq = uint32_t(t.seq), ack = uint32_t(t.ack);
    if (synLike(t.flags) || fl == S.tcp.end()) {
      // A repeated SYN with the same number keeps the flow; a different number starts a new one.
      if (fl == S.tcp.end() || fl->second.isn != seq) fl = S.tcp.insert_or_assign(key, Flow{seq, seq}).first;
    }
    // A new connection on the same ports must not inherit the other side's old initial number.
    if (syn && !t.rtx) S.tcp.erase(rkey);
    auto rv = S.tcp.find(rkey);
    st.seq = seq;
    st.ack = ack;
    st.isn = fl->second.isn;
    if (!syn) {
      // The other direction has not been seen, so its initial number is taken from the
      // acknowledgement.
      if (rv != S.tcp.end()) st.risn = rv->second.isn;
      else if ((valueOf(kTcpFlags, t.flags).code & 0x10) && ack > 0) st.risn = ack - 1;
    }
    st.len = n;
    st.eng = true;
    return;
  }
  if (synLike(t.flags) || fl == S.tcp.end()) {
    // Hashed without the place, so a connection starts from the same number on every link.
    uint32_t isn = fnv(ends);
    fl = S.tcp.insert_or_assign(key, Flow{isn, isn}).first;
  }
  if (syn) S.tcp.erase(rkey);
  auto rv = S.tcp.find(rkey);
  st.isn = fl->second.isn;
  st.seq = fl->second.next;
  if (syn || rv == S.tcp.end()) {
    st.ack = 0;
  } else {
    st.ack = rv->second.next;
    st.risn = rv->second.isn;
  }
  st.len = n;
  // A SYN at 1000 leaves next at 1001; 200 bytes of data then go out as 1001 and leave 1201.
  fl->second.next += uint32_t(n) + (takesOne(t.flags) ? 1u : 0u);
}

void stamp(Recon& S, const std::string& where, const IpPacket& p, WireState& st) {
  std::string key = where + "|" + std::to_string(p.src);
  auto it = S.ipid.find(key);
  // Starts between 1 and 32768 for each sender and place, then counts up and wraps from 65535 to
  // 0.
  int id = it == S.ipid.end() ? int(fnv(key) % 32768) + 1 : (it->second + 1) % 65536;
  S.ipid[key] = id;
  st.ipid = id;
  if (p.proto == IpProto::tcp && p.tcp) stampTcp(S, where, p, *p.tcp, st);
  if (p.proto == IpProto::gre && p.inner) {
    st.inner = std::make_shared<WireState>();
    stamp(S, where, *p.inner, *st.inner);
  }
}

}  // namespace

Recon& recon() {
  if (!W.ana) W.ana = std::make_shared<Recon>();
  return *std::static_pointer_cast<Recon>(W.ana);
}

std::string placeKey(const CaptureRecord& r) {
  if (r.link) return "l" + std::to_string(*r.link);
  if (r.radio) return "r" + std::to_string(*r.radio);
  return "";
}

void sync() {
  Recon& S = recon();
  // A counter that went backwards means the capture began anew, so nothing kept still applies.
  if (W.capn < S.capn) S = Recon{};
  S.capn = W.capn;
  for (auto& r : W.cap) {
    if (r.no <= S.last) continue;
    S.last = r.no;
    WireState& st = S.st[r.no];
    st = WireState{};
    if (r.fr && r.fr->type == FrameType::ip && r.fr->ip) stamp(S, placeKey(r), *r.fr->ip, st);
  }
  // Records the ring has dropped take their state with them.
  if (!W.cap.empty() && S.st.size() > W.cap.size() + 1000) {
    // The margin of 1000 keeps this sweep from running on every pass.
    int64_t first = W.cap.front().no;
    std::erase_if(S.st, [&](auto& kv) { return kv.first < first; });
  }
}

const WireState* stOf(const CaptureRecord& r) {
  if (!W.ana || r.no <= 0) return nullptr;
  auto& S = *std::static_pointer_cast<Recon>(W.ana);
  auto it = S.st.find(r.no);
  return it == S.st.end() ? nullptr : &it->second;
}

void anaReset() { W.ana.reset(); }

void capClear() {
  W.cap.clear();
  anaReset();
}

}  // namespace velicora::analyzer
