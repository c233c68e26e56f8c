/*
 * Collects the values that display filters test, as pairs of field index and value. fieldsOf adds
 * the frame and Ethernet fields, then goes down by frame type; ipFieldsOf handles the IP layers
 * and calls itself for tunnelled packets, and appFields covers what TCP carries. Plain fields come
 * from the protocols' own tables through addTable, while values that depend on the wire state or
 * have several entries are added by hand. numberFields is separate because number and mark belong
 * to a row of the list, not to the record.
 */
#include "analyzer/fields.hpp"

#include "engine/proto/app_wire.hpp"
#include "engine/proto/eth_wire.hpp"
#include "engine/proto/ip_wire.hpp"
#include "engine/proto/tcp_wire.hpp"

namespace velicora::analyzer {

using namespace engine;

namespace {

// The fields a protocol's table names, with their values; `skip` lists the
// names the analyzer gives another value.
template <class R>
void addTable(FieldSet& fs, std::span<const WireField<R>> table, const R& r,
              std::initializer_list<std::string_view> skip = {}) {
  for (auto& f : table) {
    if (!f.filter) continue;
    std::string_view name = f.filter;
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    int i = fieldIndex(name);
    // A table may name a field that FIELDS lacks; it is passed over at run time, whereas a name
    // given to fid must exist for the code to compile.
    if (i < 0) continue;
    FieldValue v = f.get(r);
    // An unset value adds no entry at all, which differs from an entry of 0.
    if (!v.set) continue;
    switch (f.type) {
      case FieldType::flag: fs.add(uint16_t(i), FVal::yes(v.n != 0)); break;
      case FieldType::num:
      case FieldType::count:
      case FieldType::ipv4: fs.add(uint16_t(i), FVal::of(double(v.n))); break;
      case FieldType::mac: fs.add(uint16_t(i), FVal::text(v.mac.str())); break;
      case FieldType::text: fs.add(uint16_t(i), FVal::text(std::string(v.s))); break;
      case FieldType::choice:
        // The value is an index into the names, and the number stored is that name's code. With
        // three names, 2 takes the last one and 3 adds nothing.
        if (v.n >= 0 && size_t(v.n) < f.names.size()) fs.add(uint16_t(i), FVal::of(f.names[size_t(v.n)].code));
        break;
    }
  }
}

void appFields(FieldSet& fs, const AppMessage& a) {
  // Under TLS the content is hidden from filters too: an HTTP request sent this way gets tls and
  // ssl, but neither http nor its host.
  if (appTls(a)) {
    fs.add(fid("tls"), FVal::yes());
    fs.add(fid("ssl"), FVal::yes());
    return;
  }
  // std::visit needs a branch for each kind of message, so a new kind must be given one here.
  std::visit(Overload{[&](const HttpRequest& m) {
                        fs.add(fid("http"), FVal::yes());
                        addTable(fs, httpRequestFields(), m);
                      },
                      [&](const HttpResponse& m) {
                        fs.add(fid("http"), FVal::yes());
                        addTable(fs, httpResponseFields(), m);
                      },
                      [&](const SmtpRequest&) { fs.add(fid("smtp"), FVal::yes()); },
                      [&](const SmtpReply&) { fs.add(fid("smtp"), FVal::yes()); },
                      [&](const MailRequest& m) {
                        // POP3 goes by two names, so both are added and either one works in a
                        // filter.
                        if (m.proto == MailProto::POP3) {
                          fs.add(fid("pop"), FVal::yes());
                          fs.add(fid("pop3"), FVal::yes());
                        } else {
                          fs.add(fid("imap"), FVal::yes());
                        }
                      },
                      [&](const MailReply& m) {
                        if (m.proto == MailProto::POP3) {
                          fs.add(fid("pop"), FVal::yes());
                          fs.add(fid("pop3"), FVal::yes());
                        } else {
                          fs.add(fid("imap"), FVal::yes());
                        }
                      },
                      [&](const TlsHello&) {
                        fs.add(fid("tls"), FVal::yes());
                        fs.add(fid("ssl"), FVal::yes());
                      },
                      [&](const FtpRequest& m) {
                        // Data transfers are kept apart from commands: they get ftp-data without
                        // ftp or the command fields.
                        if (m.data) return fs.add(fid("ftp-data"), FVal::yes());
                        fs.add(fid("ftp"), FVal::yes());
                        addTable(fs, ftpRequestFields(), m);
                      },
                      [&](const FtpReply& m) {
                        if (m.data) return fs.add(fid("ftp-data"), FVal::yes());
                        fs.add(fid("ftp"), FVal::yes());
                        addTable(fs, ftpReplyFields(), m);
                      }},
             a);
}

void ipFieldsOf(FieldSet& fs, const IpPacket& p, const WireState* st) {
  fs.add(fid("ip"), FVal::yes());
  // ip.proto is skipped because ipProtoNum supplies its value below; otherwise the field could
  // appear twice.
  addTable(fs, ipFields(), p, {"ip.proto"});
  // Source and destination go in under one name, so that a filter on ip.addr can find either end.
  fs.add(fid("ip.addr"), FVal::of(p.src));
  fs.add(fid("ip.addr"), FVal::of(p.dst));
  fs.add(fid("ip.proto"), FVal::of(ipProtoNum(p)));
  // Without a known identification the field is still present, as 0.
  fs.add(fid("ip.id"), FVal::of(st && st->ipid ? *st->ipid : 0));
  switch (p.proto) {
    case IpProto::icmp:
      if (p.icmp) {
        fs.add(fid("icmp"), FVal::yes());
        addTable(fs, icmpFields(), *p.icmp);
      }
      break;
    case IpProto::tcp:
      if (p.tcp) {
        const Tcp& t = *p.tcp;
        TcpView s = tcpSeg(t, st);
        fs.add(fid("tcp"), FVal::yes());
        // These three are skipped because their values come from tcpSeg, which also takes the wire
        // state into account.
        addTable(fs, tcpFields(), t, {"tcp.seq", "tcp.ack", "tcp.len"});
        fs.add(fid("tcp.port"), FVal::of(t.sport));
        fs.add(fid("tcp.port"), FVal::of(t.dport));
        // Flags are added whether set or not: 0x12 gives syn and ack as true, and fin, reset and
        // push as false.
        fs.add(fid("tcp.flags.syn"), FVal::yes(s.flags & 0x02));
        fs.add(fid("tcp.flags.ack"), FVal::yes(s.flags & 0x10));
        fs.add(fid("tcp.flags.fin"), FVal::yes(s.flags & 0x01));
        fs.add(fid("tcp.flags.reset"), FVal::yes(s.flags & 0x04));
        fs.add(fid("tcp.flags.push"), FVal::yes(s.flags & 0x08));
        // Without sequence state both fields are left out, so a filter does not meet made-up
        // numbers. tcp.len below does not depend on this.
        if (st && st->seq) {
          fs.add(fid("tcp.seq"), FVal::of(s.rs));
          fs.add(fid("tcp.ack"), FVal::of(s.ra));
        }
        fs.add(fid("tcp.len"), FVal::of(s.len));
        if (t.app) appFields(fs, *t.app);
      }
      break;
    case IpProto::udp:
      if (p.udp) {
        const Udp& u = *p.udp;
        fs.add(fid("udp"), FVal::yes());
        addTable(fs, udpFields(), u);
        fs.add(fid("udp.port"), FVal::of(u.sport));
        fs.add(fid("udp.port"), FVal::of(u.dport));
        std::visit(Overload{[&](const DhcpMsg&) {
                              fs.add(fid("dhcp"), FVal::yes());
                              fs.add(fid("bootp"), FVal::yes());
                            },
                            [&](const DnsMsg& m) {
                              fs.add(fid("dns"), FVal::yes());
                              addTable(fs, dnsFields(), m);
                            },
                            [&](const RipMsg&) { fs.add(fid("rip"), FVal::yes()); },
                            [&](const RadiusMsg& m) {
                              fs.add(fid("radius"), FVal::yes());
                              // Stores the numeric code that kRadCodes gives for the message, not
                              // the enumerator itself.
                              fs.add(fid("radius.code"), FVal::of(valueOf(kRadCodes, m.code).code));
                            }},
                   u.msg);
      }
      break;
    case IpProto::ospf: fs.add(fid("ospf"), FVal::yes()); break;
    case IpProto::gre:
      fs.add(p.enc == Tunnel::gre ? fid("gre") : fid("ipip"), FVal::yes());
      // The inner packet adds to the same set, so a single tunnel leaves four ip.addr values, two
      // per layer. It needs its own wire state, and null is passed on when there is none.
      if (p.inner) ipFieldsOf(fs, *p.inner, st ? st->inner.get() : nullptr);
      break;
  }
}

}  // namespace

FieldSet fieldsOf(const CaptureRecord& r, const WireState* st, int len) {
  FieldSet fs;
  fs.add(fid("frame.len"), FVal::of(len));
  // Record times are in milliseconds and the field is in seconds: 1500 becomes 1.5.
  fs.add(fid("frame.time"), FVal::of(r.t / 1000));
  // Right only for the moment of the call; the row code replaces this field when it reuses a
  // cached set.
  if (r.drop) fs.add(fid("frame.dropped"), FVal::text(*r.drop));
  if (r.media == "wifi") {
    fs.add(fid("wlan"), FVal::yes());
    fs.add(fid("radiotap"), FVal::yes());
  }
  // A record without a frame keeps the fields added so far and has no addresses.
  if (!r.fr) return fs;
  const Frame& fr = *r.fr;
  fs.add(fid("eth.src"), FVal::text(fr.src.str()));
  fs.add(fid("eth.dst"), FVal::text(fr.dst.str()));
  fs.add(fid("eth.addr"), FVal::text(fr.src.str()));
  fs.add(fid("eth.addr"), FVal::text(fr.dst.str()));
  fs.add(fid("eth.type"), FVal::of(ethType(fr)));
  // An untagged frame gets neither field, rather than a VLAN of 0.
  if (fr.vlan) {
    fs.add(fid("vlan"), FVal::yes());
    fs.add(fid("vlan.id"), FVal::of(*fr.vlan));
  }
  switch (fr.type) {
    case FrameType::stp:
      fs.add(fid("llc"), FVal::yes());
      fs.add(fid("stp"), FVal::yes());
      if (fr.stp) addTable(fs, bpduFields(), *fr.stp);
      break;
    case FrameType::arp:
      fs.add(fid("arp"), FVal::yes());
      if (fr.arp) addTable(fs, arpFields(), *fr.arp);
      break;
    case FrameType::ip:
      if (fr.ip) ipFieldsOf(fs, *fr.ip, st);
      break;
  }
  return fs;
}

// Erases the former values first, so it can run again on the same set: after 5 and then 4, only 4
// is left. frame.marked is added for unmarked rows too, as false.
void numberFields(FieldSet& fs, int n, bool marked) {
  std::erase_if(fs.v, [](auto& x) { return x.first == fid("frame.number") || x.first == fid("frame.marked"); });
  fs.add(fid("frame.number"), FVal::of(n));
  fs.add(fid("frame.marked"), FVal::yes(marked));
}

}  // namespace velicora::analyzer
