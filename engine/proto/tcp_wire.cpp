/*
 * Writes a TCP segment as bytes and labelled fields: header, payload, then the checksum over both.
 * tcpSeg first gathers the flags, lengths and sequence numbers from the record and its state, and
 * encTcp lays them out. The checksum is patched at absolute offset 16, so encTcp must start with
 * an empty buffer, as it does when encIp calls it.
 */
#include <fmt/format.h>

#include "base/utf16.hpp"
#include "engine/proto/app_wire.hpp"
#include "engine/proto/ip_wire.hpp"
#include "engine/proto/tcp_wire.hpp"

namespace velicora::engine {

namespace {

constexpr int kWindow = 64240;
constexpr int kMaxLines = 13;
constexpr size_t kLineCut = 110;

// The lines of a text payload, each covering its bytes and its CRLF; what
// is left after the shown lines is one leaf.
void textLines(Buf& b, const std::string& text, int n) {
  int pos = 0, shown = 0;
  while (pos < n && size_t(pos) < text.size()) {
    if (shown == kMaxLines) break;
    size_t crlf = text.find("\r\n", size_t(pos));
    size_t end = crlf == std::string::npos ? text.size() : crlf;
    // The CRLF counts as part of the line's bytes but is left out of its label.
    int cover = int(end - size_t(pos)) + (crlf == std::string::npos ? 0 : 2);
    // The segment may end inside a line. With n = 10, "GET / HTTP/1.1" and its CRLF would cover 16
    // bytes, so the cover shrinks to 10 and the loop stops.
    bool cut = pos + cover > n;
    if (cut) cover = n - pos;
    std::string l = text.substr(size_t(pos), std::min(end - size_t(pos), size_t(cover)));
    std::string label = l.empty() ? "(riga vuota: fine delle intestazioni)" : base::u16cut(l, kLineCut);
    b.f(std::move(label), [&] { b.raw(std::string_view(text).substr(size_t(pos), size_t(cover))); });
    pos += cover;
    ++shown;
    if (cut) break;
  }
  if (pos < n)
    b.f(fmt::format("… altri {} byte", n - pos), [&] {
      // Past the end of the text, dots fill up to n, so the bytes written match the announced
      // length.
      for (int i = pos; i < n; ++i) b.u8(size_t(i) < text.size() ? uint8_t(text[size_t(i)]) : uint8_t('.'));
    });
}

}  // namespace

TcpView tcpSeg(const Tcp& t, const WireState* st) {
  TcpView s;
  s.flags = uint8_t(valueOf(kTcpFlags, t.flags).code);
  s.name = nameOf(kTcpFlags, t.flags);
  s.text = t.app ? appText(*t.app) : std::string();
  // Records without engine numbers take the length from the text; a negative length counts as 0.
  s.len = t.num ? std::max(0, t.len) : int(s.text.size());
  uint32_t seq = st && st->seq ? *st->seq : 0;
  uint32_t ack = st && st->ack ? *st->ack : 0;
  s.seq = seq;
  // Without the ACK bit the acknowledgement is written as 0, even if the state holds one.
  s.ack = s.flags & 0x10 ? ack : 0;
  // Relative to the initial number: 1001 with an initial 1000 reads as 1. Without a known initial
  // number it is 0.
  s.rs = st && st->isn ? seq - *st->isn : 0;
  s.ra = st && st->risn && (s.flags & 0x10) ? ack - *st->risn : 0;
  return s;
}

void encTcp(Buf& b, const IpPacket& p, const Tcp& t, const WireState* st) {
  TcpView s = tcpSeg(t, st);
  bool syn = s.flags & 0x02, ackBit = s.flags & 0x10;
  auto tf = tcpFields();
  auto lab = [&](TcpF f) { return std::string(tf[size_t(f)].label) + ": "; };
  std::string title = fmt::format("{}, porta {} → {}, Seq {}", kTcpName.title, t.sport, t.dport, s.rs);
  if (ackBit) title += fmt::format(", Ack {}", s.ra);
  title += fmt::format(", Lung. {}", s.len);
  NodePath g = b.grp(title, [&] {
    b.f(fmt::format("{}{}", lab(TcpF::sport), t.sport), [&] { b.u16(uint32_t(t.sport)); });
    b.f(fmt::format("{}{}", lab(TcpF::dport), t.dport), [&] { b.u16(uint32_t(t.dport)); });
    b.f(fmt::format("{}{} (relativo) · {} (assoluto, simulato)", lab(TcpF::seq), s.rs, s.seq), [&] { b.u32(s.seq); });
    b.f(fmt::format("{}{} (relativo) · {}", lab(TcpF::ack), s.ra, s.ack), [&] { b.u32(s.ack); });
    // The high four bits count 32-bit words: 0x60 is 6 words, 24 bytes, because a SYN carries the
    // 4-byte MSS option.
    b.f(fmt::format("Lunghezza dell'intestazione: {} byte", syn ? 24 : 20), [&] { b.u8(syn ? 0x60 : 0x50); });
    b.f(fmt::format("Flag: {} ({})", hx(s.flags, 3), s.name), [&] { b.u8(s.flags); });
    b.f(fmt::format("Finestra: {}", kWindow), [&] { b.u16(kWindow); });
    b.f("", [&] { b.u16(0); });
    b.f("Puntatore urgente: 0", [&] { b.u16(0); });
    if (syn)
      b.f("Opzione MSS: 1460 byte (il segmento più grande che si accetta)", [&] {
        b.u8(2);
        b.u8(4);
        b.u16(1460);
      });
  });
  if (s.len > 0) {
    // Only an unencrypted message is shown line by line. TLS data and segments without a message
    // are written as dots of the right length.
    bool text = t.app && !appTls(*t.app);
    if (!text) {
      std::string title = fmt::format("Dati TCP: {} byte", s.len);
      if (t.part)
        title += fmt::format(" · segmento {} di {} di un messaggio che verrà ricomposto all'arrivo dell'ultimo",
                             t.part->first, t.part->second);
      b.grp(title, [&] { b.f(fmt::format("{} byte di dati", s.len), [&] { b.raw(std::string(size_t(s.len), '.')); }); });
    } else {
      b.grp(fmt::format("{} · {} byte", appTitle(*t.app), s.len), [&] { textLines(b, s.text, s.len); });
    }
  }
  int n = b.size();
  // The sum starts from the pseudo-header of addresses, protocol 6 and segment length, so the
  // payload must already be in the buffer and the checksum field still zero.
  uint16_t sum = csum(b.a, 0, size_t(n), pseudo(p.src, p.dst, 6, n));
  b.put16(16, sum);
  // Child 7 is the field left without a label above.
  g.push_back(7);
  b.at(g).label = fmt::format("Checksum: {} [corretto]", hx(sum));
}

}  // namespace velicora::engine
