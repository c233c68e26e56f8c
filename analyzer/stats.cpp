/*
 * Computes the statistics views from captured rows: protocol tree, conversations, endpoints, flow
 * diagram, followed TCP stream and timeline. The functions are independent passes that keep
 * nothing between calls and return finished values, with labels and notes already worded. Most
 * reach the packet through ipOf and leave out rows without one. Conversations and endpoints are
 * gathered in first-seen order, sorted by bytes and then cut. Some results carry filter text in
 * the language of the display filter, so a view can lead back to its frames.
 */
#include "analyzer/stats.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>

#include "base/num.hpp"
#include "base/utf16.hpp"
#include "analyzer/list.hpp"
#include "engine/proto/app_wire.hpp"

namespace velicora::analyzer {

using namespace engine;

namespace {

constexpr size_t kTop = 40;
constexpr size_t kFlowMax = 200;

// Appends to the caller's list and calls itself for a tunnelled packet, so TCP inside GRE reads
// IPv4, GRE, IPv4, TCP.
void ipLayers(const IpPacket& p, std::vector<std::string>& out) {
  out.push_back("IPv4");
  switch (p.proto) {
    case IpProto::icmp: out.push_back("ICMP"); break;
    case IpProto::tcp:
      out.push_back("TCP");
      if (p.tcp && p.tcp->app) out.push_back(appLabel(*p.tcp->app));
      break;
    case IpProto::udp:
      out.push_back("UDP");
      if (p.udp) out.push_back(udpLabel(*p.udp));
      break;
    case IpProto::ospf: out.push_back("OSPF"); break;
    case IpProto::gre:
      out.push_back(p.enc == Tunnel::gre ? "GRE" : "IP in IP");
      if (p.inner) ipLayers(*p.inner, out);
      break;
  }
}

// The pointer belongs to the record's frame and is null for anything but an IP packet.
const IpPacket* ipOf(const CaptureRecord& r) {
  return r.fr && r.fr->type == FrameType::ip && r.fr->ip ? r.fr->ip.get() : nullptr;
}

// The stable sort leaves protocols with equal counts in the order they were first seen.
void sortKids(HierNode& n) {
  std::stable_sort(n.kids.begin(), n.kids.end(), [](auto& a, auto& b) { return a.frames > b.frames; });
  for (auto& k : n.kids) sortKids(k);
}

// Addresses of one device give the same text and therefore share a column. flows looks for the
// broadcast text literally to move that column, so the two spellings must agree.
std::string flowCol(const std::string& addr, const Names& nm) {
  if (addr == "ff:ff:ff:ff:ff:ff" || addr == "255.255.255.255" || addr == "224.0.0.5" || addr == "224.0.0.9")
    return "Broadcast / multicast";
  if (addr == "0.0.0.0") return "Senza indirizzo";
  const std::string* name = nm.device(addr);
  return name ? *name : addr;
}

// Cuts to keep only when the text is longer than over, both in UTF-16 units. With 22 and 44, a
// text of 44 stays whole and one of 45 shrinks to 22 and an ellipsis.
std::string cutText(const std::string& s, size_t keep, size_t over) {
  if (base::u16len(s) > over) return base::u16cut(s, keep) + "…";
  return s;
}

}  // namespace

// Names run from the outermost layer inwards, because hierarchy uses the list as a path down its
// tree.
std::vector<std::string> layers(const CaptureRecord& r) {
  std::vector<std::string> out;
  out.push_back(r.media == "wifi" ? "802.11 (simulato)" : "Ethernet");
  if (!r.fr) {
    if (r.mgmt) out.push_back(r.mgmt->starts_with("eapol") ? "EAPOL" : "Gestione");
    return out;
  }
  const Frame& fr = *r.fr;
  if (fr.vlan) out.push_back("802.1Q");
  switch (fr.type) {
    case FrameType::stp:
      out.push_back("LLC");
      out.push_back("STP");
      break;
    case FrameType::arp: out.push_back("ARP"); break;
    case FrameType::ip:
      if (fr.ip) ipLayers(*fr.ip, out);
      break;
  }
  return out;
}

HierNode hierarchy(const std::vector<const Row*>& rows) {
  HierNode root{"Tutti i frame", 0, 0, {}};
  for (auto* r : rows) {
    root.frames += 1;
    // The whole frame length is added at every level, so a node's bytes include those of its kids
    // and are not just its own header.
    root.bytes += r->d.len;
    HierNode* at = &root;
    for (auto& l : layers(*r->rec)) {
      auto it = std::find_if(at->kids.begin(), at->kids.end(), [&](auto& k) { return k.name == l; });
      if (it == at->kids.end()) {
        at->kids.push_back(HierNode{l, 0, 0, {}});
        // push_back may move the kids, so the iterator has to be taken again.
        it = at->kids.end() - 1;
      }
      it->frames += 1;
      it->bytes += r->d.len;
      // Stays valid while the row descends, since later insertions go into this node's own kids.
      at = &*it;
    }
  }
  sortKids(root);
  return root;
}

std::vector<Conversation> conversations(const std::vector<const Row*>& rows) {
  std::map<std::pair<uint32_t, uint32_t>, Conversation> m;
  std::vector<std::pair<uint32_t, uint32_t>> order;
  for (auto* r : rows) {
    const IpPacket* p = ipOf(*r->rec);
    if (!p) continue;
    // The lower address comes first, so both directions share one entry. It also means a is not
    // necessarily the side that began.
    auto key = std::minmax(p->src, p->dst);
    auto [it, fresh] = m.try_emplace(key);
    Conversation& c = it->second;
    if (fresh) {
      c.a = key.first;
      c.b = key.second;
      c.first = r->rec->t;
      order.push_back(key);
    }
    (p->src == c.a ? c.ab : c.ba) += 1;
    c.bytes += r->d.len;
    c.last = r->rec->t;
  }
  std::vector<Conversation> out;
  // Follows first appearance rather than the map's address order, and the stable sort keeps that
  // for equal byte counts.
  for (auto& k : order) out.push_back(m[k]);
  std::stable_sort(out.begin(), out.end(), [](auto& x, auto& y) { return x.bytes > y.bytes; });
  // Cut after sorting, so the largest remain.
  if (out.size() > kTop) out.resize(kTop);
  return out;
}

std::vector<Endpoint> endpoints(const std::vector<const Row*>& rows) {
  std::map<uint32_t, Endpoint> m;
  std::vector<uint32_t> order;
  auto at = [&](uint32_t ip) -> Endpoint& {
    auto [it, fresh] = m.try_emplace(ip);
    if (fresh) {
      it->second.ip = ip;
      order.push_back(ip);
    }
    return it->second;
  };
  for (auto* r : rows) {
    const IpPacket* p = ipOf(*r->rec);
    if (!p) continue;
    Endpoint& s = at(p->src);
    s.sent += 1;
    s.bytes += r->d.len;
    // s remains valid although at may insert here, because a std::map does not move its entries.
    Endpoint& d = at(p->dst);
    d.received += 1;
    // A packet sent to its own address would otherwise add its bytes twice.
    if (p->dst != p->src) d.bytes += r->d.len;
  }
  std::vector<Endpoint> out;
  for (auto ip : order) out.push_back(m[ip]);
  std::stable_sort(out.begin(), out.end(), [](auto& x, auto& y) { return x.bytes > y.bytes; });
  if (out.size() > kTop) out.resize(kTop);
  return out;
}

// Works in three steps: collect the columns and each row's two ends, reorder the columns, then
// draw the arrows through remap. Only the first kFlowMax rows are used.
FlowDiagram flows(const std::vector<const Row*>& all, bool allPoint) {
  FlowDiagram fd;
  if (all.empty()) {
    fd.note = "Nessun frame da disegnare: cambia il punto di cattura o il filtro.";
    return fd;
  }
  size_t n = std::min(all.size(), kFlowMax);
  Names nm = nameMap();
  auto colOf = [&](const std::string& name) {
    auto it = std::find(fd.cols.begin(), fd.cols.end(), name);
    if (it != fd.cols.end()) return size_t(it - fd.cols.begin());
    fd.cols.push_back(name);
    return fd.cols.size() - 1;
  };
  // Indexes into the columns as first met; they must pass through remap once the order has
  // changed.
  std::vector<std::pair<size_t, size_t>> ends;
  for (size_t i = 0; i < n; ++i) {
    const Row& r = *all[i];
    size_t a = colOf(flowCol(r.d.cols.src, nm));
    size_t b = colOf(flowCol(r.d.cols.dst, nm));
    ends.emplace_back(a, b);
  }
  // Broadcast and multicast go last.
  std::vector<size_t> remap(fd.cols.size());
  std::vector<std::string> cols;
  for (size_t i = 0; i < fd.cols.size(); ++i)
    if (fd.cols[i] != "Broadcast / multicast") {
      remap[i] = cols.size();
      cols.push_back(fd.cols[i]);
    }
  for (size_t i = 0; i < fd.cols.size(); ++i)
    if (fd.cols[i] == "Broadcast / multicast") {
      remap[i] = cols.size();
      cols.push_back(fd.cols[i]);
    }
  fd.cols = std::move(cols);
  double t0 = all[0]->rec->t;
  for (size_t i = 0; i < n; ++i) {
    const Row& r = *all[i];
    FlowArrow a;
    a.n = r.n;
    a.from = remap[ends[i].first];
    a.to = remap[ends[i].second];
    // An arrow between neighbouring columns, or back to its own, has less room, so its text is cut
    // shorter.
    bool near = a.from == a.to || (a.from > a.to ? a.from - a.to : a.to - a.from) == 1;
    std::string inf = near ? cutText(r.d.cols.info, 22, 44) : cutText(r.d.cols.info, 58, 60);
    a.label = r.d.cols.proto + " · " + inf + (r.rec->drop ? " · scartato" : "");
    a.time = fmt::format("{:.3f} s", (r.rec->t - t0) / 1000);
    a.drop = r.rec->drop.has_value();
    fd.arrows.push_back(std::move(a));
  }
  if (all.size() > n) fd.note = fmt::format("Disegnati i primi {} frame su {}: restringi con un filtro. ", n, all.size());
  fd.note +=
      "Ogni colonna è un dispositivo: indirizzi MAC e IP dello stesso apparato stanno insieme. Un clic su una freccia "
      "apre quel frame nell'elenco.";
  if (allPoint)
    fd.note +=
        " Con «tutti i collegamenti» lo stesso pacchetto compare una volta per ogni tratto che percorre: scegli un solo "
        "punto di cattura per un diagramma pulito.";
  return fd;
}

Follow follow(const std::vector<Row>& rows, const CaptureRecord& sel) {
  Follow fo;
  const IpPacket* sp = ipOf(sel);
  if (!sp || sp->proto != IpProto::tcp || !sp->tcp) {
    fo.message = "Seleziona prima un segmento TCP.";
    return fo;
  }
  const Tcp& st = *sp->tcp;
  // Restricting the search to the selected segment's place keeps a packet from appearing once per
  // link.
  std::string place = placeKey(sel);
  // Matches the four ends in either direction.
  auto same = [&](const IpPacket& p, const Tcp& t) {
    return (p.src == sp->src && t.sport == st.sport && p.dst == sp->dst && t.dport == st.dport) ||
           (p.src == sp->dst && t.sport == st.dport && p.dst == sp->src && t.dport == st.sport);
  };
  std::vector<const Row*> segs;
  for (auto& r : rows) {
    const IpPacket* p = ipOf(*r.rec);
    if (!p || p->proto != IpProto::tcp || !p->tcp || placeKey(*r.rec) != place || !same(*p, *p->tcp)) continue;
    segs.push_back(&r);
  }
  // The null entry stands for a selection not found among the rows: the ends then come from the
  // selected packet and the count is 0.
  if (segs.empty()) segs.push_back(nullptr);
  const IpPacket* first = segs[0] ? ipOf(*segs[0]->rec) : sp;
  // The sender of the first plain SYN is the client. If the capture missed it, the sender of the
  // first segment found is taken instead.
  for (auto* r : segs)
    if (r && ipOf(*r->rec)->tcp->flags == TcpFlags::SYN) {
      first = ipOf(*r->rec);
      break;
    }
  uint32_t cip = first->src, sip = first->dst;
  int cport = first->tcp->sport, sport = first->tcp->dport;
  fo.ok = true;
  fo.count = segs[0] ? int(segs.size()) : 0;
  for (auto* r : segs) {
    if (!r) continue;
    const IpPacket& p = *ipOf(*r->rec);
    if (!p.tcp->app) continue;
    std::string text = appText(*p.tcp->app);
    if (text.empty()) continue;
    // Address and port are both compared, since the two ends may share an address.
    bool fromClient = p.src == cip && p.tcp->sport == cport;
    fo.parts.push_back(FollowPart{r->n, fromClient,
                                  fmt::format("{} · frame {}", fromClient ? "Client → server" : "Server → client", r->n),
                                  std::move(text)});
  }
  fo.message = fmt::format(
      "Client {}:{} ⇄ server {}:{} · {} segmenti, {} con dati. Il testo è quello che passa in chiaro sulla connessione.",
      I(cip), cport, I(sip), sport, fo.count, fo.parts.size());
  if (fo.parts.empty()) fo.none = "In questa connessione non sono passati dati: solo apertura e chiusura.";
  fo.filter = fmt::format("ip.addr == {} and ip.addr == {} and tcp.port == {} and tcp.port == {}", I(cip), I(sip), cport,
                          sport);
  return fo;
}

Timeline timeline(const std::vector<const Row*>& rows) {
  Timeline tl;
  if (rows.empty()) return tl;
  static constexpr double kSteps[] = {100, 200, 500, 1000, 2000, 5000, 10000, 30000, 60000, 120000, 300000, 600000};
  double first = rows.front()->rec->t, last = rows.back()->rec->t;
  // At least 1 ms, so rows with equal times still give a positive span.
  double span = std::max(last - first, 1.0);
  // Stands when even the longest step needs more than 48. Otherwise the shortest that fits wins:
  // 60000 ms needs 60 steps of 1000 but 30 of 2000, so 2000 is taken.
  tl.step = 600000;
  for (double s : kSteps)
    if (span / s <= 48) {
      tl.step = s;
      break;
    }
  // Rounded down to a multiple of the step: a first frame at 3700 with step 2000 starts the axis
  // at 2000.
  tl.from = std::floor(first / tl.step) * tl.step;
  // Counted in doubles first: a clock far out would not fit an index.
  constexpr double kMaxBuckets = 100000;
  auto at = [&](double t) { return std::clamp(std::floor((t - tl.from) / tl.step), 0.0, kMaxBuckets - 1); };
  // Sized from the last row, so the rows must be in time order or an index could pass the end.
  tl.buckets.assign(size_t(at(last)) + 1, {0, 0});
  for (auto* r : rows) {
    size_t i = size_t(at(r->rec->t));
    tl.buckets[i].first += 1;
    tl.buckets[i].second += r->d.len;
  }
  tl.first = first;
  int64_t most = 0;
  for (auto& b : tl.buckets) most = std::max(most, b.first);
  // Aims at about three grid lines. With 25 frames at most, nice(8.33) gives a step of 10 and the
  // top is rounded up to 30.
  tl.ystep = std::max<int64_t>(1, int64_t(nice(double(most) / 3)));
  tl.top = std::max<int64_t>(tl.ystep, (most + tl.ystep - 1) / tl.ystep * tl.ystep);
  // One label every so many buckets, rounded up so that at most eight appear: 48 buckets give 6.
  tl.every = (tl.buckets.size() + 7) / 8;
  return tl;
}

// Returns the smallest 1, 2, 5 or 10 times a power of ten that is not below v, so 8.33 gives 10
// and 12 gives 20. Zero, negatives and NaN give 1.
double nice(double v) {
  if (!(v > 0)) return 1;
  double p = std::pow(10, std::floor(std::log10(v)));
  // log10 may land one power off near exact powers of ten.
  if (p > v) p /= 10;
  if (p * 10 <= v) p *= 10;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= v) return m * p;
  return 10 * p;
}

std::string edgeText(const Timeline& tl, size_t edge) {
  // Seconds count from the first frame, which may lie after the first edge, hence the floor at 0.
  // Steps under a second need a decimal to tell edges apart.
  double s = std::max(0.0, tl.from + double(edge) * tl.step - tl.first) / 1000;
  return base::decimalComma(base::toFixed(s, tl.step < 1000 ? 1 : 0));
}

// Units are powers of 1000, not 1024: 1500 reads "1,5 kB".
std::string bytesText(int64_t n) {
  if (n < 1000) return std::to_string(n) + " byte";
  if (n < 1000000) return base::decimalComma(base::toFixed(double(n) / 1000, 1)) + " kB";
  return base::decimalComma(base::toFixed(double(n) / 1e6, 2)) + " MB";
}

std::string secsText(double ms) {
  double s = ms / 1000;
  return base::decimalComma(base::toFixed(s, s >= 100 ? 1 : 3)) + " s";
}

// STP and ARP have no IP packet to match, so they are narrowed by source MAC and show one sender.
// Elsewhere the paired tests do not fix a direction, so replies match too; other frames without a
// packet give an empty text.
std::string convFilter(const CaptureRecord& r) {
  if (!r.fr) return {};
  const Frame& fr = *r.fr;
  if (fr.type == FrameType::stp) return "stp and eth.addr == " + fr.src.str();
  if (fr.type == FrameType::arp) return "arp and eth.addr == " + fr.src.str();
  const IpPacket* p = ipOf(r);
  if (!p) return {};
  std::string f = fmt::format("ip.addr == {} and ip.addr == {}", I(p->src), I(p->dst));
  if (p->proto == IpProto::tcp && p->tcp)
    f += fmt::format(" and tcp.port == {} and tcp.port == {}", p->tcp->sport, p->tcp->dport);
  else if (p->proto == IpProto::udp && p->udp)
    f += fmt::format(" and udp.port == {} and udp.port == {}", p->udp->sport, p->udp->dport);
  return f;
}

}  // namespace velicora::analyzer
