/*
 * Encodes a capture record into bytes and a field tree, and writes its four list columns. dissect
 * puts any note on a simulated medium into the buffer, has encFrame add the frame, and takes the
 * columns from colsOf. colsOf chooses its text by frame type and, for IP, by whether there is a
 * TCP segment; other packets get their summary through stripAddrs, since the addresses already
 * have their own columns. The optional WireState supplies values the record itself lacks, and it
 * may be null.
 */
#include "analyzer/dissect.hpp"

#include <fmt/format.h>

#include "base/num.hpp"
#include "engine/proto/app_wire.hpp"
#include "engine/proto/eth_wire.hpp"
#include "engine/proto/tcp_wire.hpp"

namespace velicora::analyzer {

using namespace engine;

namespace {

std::string orbitName(std::string_view o) {
  std::string l;
  for (char c : o) l += char(std::tolower(static_cast<unsigned char>(c)));
  if (l == "leo") return "orbita bassa (LEO)";
  if (l == "meo") return "orbita media (MEO)";
  if (l == "geo") return "orbita geostazionaria (GEO)";
  return "orbita";
}

// A blank is held back until another character follows, so leading and trailing blanks vanish: "
// a   b " gives "a b".
std::string collapse(std::string_view s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

bool addrChar(char c, bool v6) {
  return std::isdigit(static_cast<unsigned char>(c)) || c == '.' ||
         (v6 && (c == ':' || std::isxdigit(static_cast<unsigned char>(c))));
}
bool isV4(std::string_view s) { return ip2int(s).has_value(); }
bool isAddr(std::string_view s) { return isV4(s) || (s.find(':') != std::string_view::npos && s.size() >= 2); }

// "a.b.c.d" or "a.b.c.d:port" at s[i..]: its end, or npos.
size_t v4Port(std::string_view s, size_t i) {
  size_t j = i;
  while (j < s.size() && addrChar(s[j], false)) ++j;
  if (!isV4(s.substr(i, j - i))) return std::string_view::npos;
  if (j < s.size() && s[j] == ':') {
    size_t k = j + 1;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
    if (k > j + 1) j = k;
  }
  return j;
}

constexpr std::string_view kArrow = " → ";

}  // namespace

std::string stripAddrs(std::string_view in) {
  std::string s(in);
  // "  src → dst" at the very end.
  for (size_t i = s.find("  "); i != std::string::npos; i = s.find("  ", i + 1)) {
    size_t a = i + 2, ar = s.find(kArrow, a);
    // If no arrow follows here, none follows a later start either.
    if (ar == std::string::npos) break;
    std::string_view src = std::string_view(s).substr(a, ar - a);
    std::string_view dst = std::string_view(s).substr(ar + kArrow.size());
    if (isAddr(src) && isAddr(dst) && src.find(' ') == std::string_view::npos &&
        dst.find(' ') == std::string_view::npos) {
      s.erase(i);
      break;
    }
  }
  // Then the first "  src[:port] → dst[:port]" anywhere.
  for (size_t i = s.find("  "); i != std::string::npos; i = s.find("  ", i + 1)) {
    size_t e1 = v4Port(s, i + 2);
    if (e1 == std::string::npos || s.compare(e1, kArrow.size(), kArrow) != 0) continue;
    size_t e2 = v4Port(s, e1 + kArrow.size());
    if (e2 == std::string::npos) continue;
    s.erase(i, e2 - i);
    break;
  }
  return collapse(s);
}

Cols colsOf(const CaptureRecord& r, const WireState* st) {
  Cols c;
  if (!r.fr) return c;
  const Frame& fr = *r.fr;
  switch (fr.type) {
    case FrameType::stp: {
      c.src = fr.src.str();
      c.dst = fr.dst.str();
      c.proto = kStpName.label;
      if (fr.stp) {
        const Bpdu& b = *fr.stp;
        c.info = fmt::format("Conf. Root = {} / {}  Costo = {}  Porta = 0x{:04x}", b.rootPrio + 1, b.rootMac.str(), b.cost,
                             b.port);
        if (b.fromRoot) c.info += "  (inviata dal root bridge)";
      }
      return c;
    }
    case FrameType::arp:
      c.src = fr.src.str();
      c.dst = fr.dst.str();
      c.proto = kArpName.label;
      c.info = summ(fr);
      return c;
    case FrameType::ip: break;
  }
  if (!fr.ip) return c;
  const IpPacket& p = *fr.ip;
  c.src = I(p.src);
  c.dst = I(p.dst);
  c.proto = std::string(protoOf(fr));
  if (c.proto == "PRINT") c.proto = "RAW";
  if (p.proto == IpProto::tcp && p.tcp) {
    const Tcp& t = *p.tcp;
    TcpView s = tcpSeg(t, st);
    if (t.app) c.info = collapse(appSumm(*t.app)) + "  ·  ";
    c.info += fmt::format("{} → {} [{}] Seq={}", t.sport, t.dport, s.name, s.rs);
    // Without the ACK bit the acknowledgement number has no meaning, so it is left out.
    if (s.flags & 0x10) c.info += fmt::format(" Ack={}", s.ra);
    // A length in the wire state goes before the segment's own, but only when eng is set too.
    int n = st && st->eng && st->len ? *st->len : s.len;
    c.info += fmt::format(" Win=64240 Len={}", n);
    if (t.part)
      c.info += fmt::format(" [segmento {} di {} · finestra di congestione del mittente: {}]", t.part->first,
                            t.part->second, t.cw.value_or(0));
    if (t.rtx) c.info += " [ritrasmissione]";
    return c;
  }
  // Reached by IP packets other than TCP, and by a TCP packet that carries no segment.
  c.info = stripAddrs(summIp(p));
  return c;
}

std::optional<Dissection> dissect(const CaptureRecord& r, const WireState* st, DissectOpts) {
  if (!r.fr) return std::nullopt;
  Buf b;
  // The notes go into the buffer before the frame is encoded. A "sat" record without satellite
  // data gets no note but still counts as simulated below.
  if (r.media == "cell")
    b.info("Rete mobile: il trasporto radio è semplificato e mostrato come Ethernet · dati simulati");
  else if (r.media == "sat" && r.sat)
    b.info(fmt::format("Collegamento via satellite, {}: questo tratto aggiunge circa {} ms (ritardo tipico di andata e "
                       "ritorno della rete: {} ms) · il trasporto radio è mostrato come Ethernet · dati simulati",
                       orbitName(r.sat->orbit), base::decimalComma(base::jsNum(r.sat->ms)),
                       base::decimalComma(base::jsNum(r.sat->rtt))));
  encFrame(b, *r.fr, st);
  Dissection d;
  // The size is read before the bytes are moved out of the buffer.
  d.len = b.size();
  d.bytes = std::move(b.a);
  d.tree = std::move(b.tree);
  d.cols = colsOf(r, st);
  d.sim = r.media == "wifi" || r.media == "cell" || r.media == "sat";
  return d;
}

}  // namespace velicora::analyzer
