// Golden frames: hand-made capture records turned into bytes (hex) and the
// field tree with its exact labels, one table per protocol.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fstream>
#include <functional>

#include "analyzer/dissect.hpp"
#include "engine/proto/app_wire.hpp"
#include "lab.hpp"

namespace velicora::analyzer::testing {
namespace {

// Two lower-case digits for each byte and no separator, so byte n of a frame stands at characters
// 2n and 2n + 1 of the golden. A 60-byte ARP frame gives 120 digits, written in its table as a
// string of 96 and one of 24. A field found at offset 12 in the tree can thus be looked up at
// character 24.
std::string hexOf(const std::vector<uint8_t>& b) {
  std::string s;
  for (uint8_t x : b) s += fmt::format("{:02x}", x);
  return s;
}

// Writes a node before its children, each on a line of its own, with two spaces for each level.
// The nesting is therefore part of the golden: a field moved under another parent fails even if
// its label and range stay the same. The text is appended to out, which the caller must start
// empty.
void treeText(const std::vector<FieldNode>& nodes, int depth, std::string& out) {
  for (auto& n : nodes) {
    // The range is offset and length, and the offset counts from the start of the frame, not from
    // the parent. The type of an ICMP message is [34+1] inside a layer that is itself [34+40]. An
    // error early in the frame so shifts the offsets of all that follows.
    out += std::string(size_t(depth) * 2, ' ') + n.label + fmt::format(" [{}+{}]\n", n.off, n.len);
    treeText(n.kids, depth + 1, out);
  }
}

// One row of a table: how to build a frame and the two texts it must produce. check() reads the
// rows in order and their position matters, because packets sent earlier in the table influence
// the numbers in later ones.
struct Golden {
  const char* name;
  // A function and not a ready frame: it runs when check() calls it, after the test world is set
  // up, not while the table is being initialised.
  std::function<Frame()> frame;
  // The whole frame from the destination MAC on, padding included, without an Ethernet frame check
  // sequence: the ranges in the tree end where these bytes end.
  const char* hex;
  // The output of treeText(), final line break included. Labels are compared letter by letter, so
  // a changed accent or unit in the dissector needs a changed golden.
  const char* tree;
};

// Dissects the frames as records of one link, in order, so that the
// reconstruction pass numbers them as the capture would.
void check(std::span<const Golden> cases) {
  engine::testing::Topo t;
  std::vector<int64_t> nos;
  for (auto& c : cases) nos.push_back(capture(c.frame()).no);
  // Runs after the last capture and before the first stOf(), since the numbers shown for one
  // segment depend on others of its flow. In the TCP table an acknowledgement of 1100 reads as 99
  // only because an earlier case started that direction at 1001.
  sync();
  for (size_t i = 0; i < cases.size(); ++i) {
    auto& rec = W.cap[i];
    auto d = dissect(rec, stOf(rec));
    // Ends check() at a frame that can't be dissected, because d is dereferenced just below. The
    // comparisons that follow are EXPECTs, so one run reports each case that differs and not just
    // the first.
    ASSERT_TRUE(d) << cases[i].name;
    std::string tree;
    treeText(d->tree, 0, tree);
    // Bytes and tree are compared apart, which tells where to look: a wrong label fails only the
    // tree, a wrong value in a field usually both, and a wrong byte that the tree doesn't print
    // only the hex.
    EXPECT_EQ(hexOf(d->bytes), cases[i].hex) << cases[i].name;
    EXPECT_EQ(tree, cases[i].tree) << cases[i].name;
    // With GOLDEN_DUMP set to a path, each case is added to that file as name, hex and tree, with
    // \x1f between them and \x1e at the end, so the line breaks of the tree need no escaping. It
    // is written even when the comparisons above have failed, so the new texts can be taken from
    // it. The file is opened for appending: earlier runs stay in it.
    if (auto* dump = std::getenv("GOLDEN_DUMP"))
      std::ofstream(dump, std::ios::app) << cases[i].name << '\x1f' << hexOf(d->bytes) << '\x1f' << tree << '\x1e';
  }
}

Frame arpReq(std::optional<int> vlan) {
  Frame fr;
  // In the goldens the first number of mkMac() appears in the fifth byte and the second in the
  // last: mkMac(1, 0) is 02:00:5e:00:01:00, and mkMac(3, 1) in the STP case is 02:00:5e:00:03:01.
  fr.src = mkMac(1, 0);
  fr.dst = BCAST;
  fr.vlan = vlan;
  fr.type = FrameType::arp;
  auto a = std::make_shared<ArpPayload>();
  a->sip = A("10.0.0.1");
  // Copied from the frame, so the Ethernet source and the ARP sender agree; fr.src has to be set
  // before this line.
  a->smac = fr.src;
  a->tip = A("10.0.0.2");
  fr.arp = a;
  return fr;
}

// Covers the three things that change an ARP frame's layout or labels: tag, operation and
// destination. All three frames end at 60 bytes through padding. Untagged, 14 + 28 = 42 bytes
// leave 18 to fill; with the tag 18 + 28 = 46 leave 14. Padding is thus worked out after the tag
// is added, and it has a line of its own in the tree.
TEST(WireArp, RequestReplyAndTagged) {
  const Golden cases[] = {
      {"request", [] { return arpReq({}); }, 
       "ffffffffffff02005e0001000806000108000604000102005e0001000a0000010000000000000a000002000000000000"
       "000000000000000000000000",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione ff:ff:ff:ff:ff:ff [0+14]\n"
       "  Destinazione: ff:ff:ff:ff:ff:ff (broadcast) [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: ARP (0x0806) [12+2]\n"
       "Address Resolution Protocol (richiesta) [14+28]\n"
       "  Hardware: Ethernet (1) [14+2]\n"
       "  Protocollo: IPv4 (0x0800) [16+2]\n"
       "  Lunghezze: 6 e 4 [18+2]\n"
       "  Operazione: richiesta (1) [20+2]\n"
       "  MAC di chi invia: 02:00:5e:00:01:00 [22+6]\n"
       "  IP di chi invia: 10.0.0.1 [28+4]\n"
       "  MAC cercato: 00:00:00:00:00:00 [32+6]\n"
       "  IP cercato: 10.0.0.2 [38+4]\n"
       "Riempimento fino a 60 byte (18) [42+18]\n"},
      {"tagged request", [] { return arpReq(20); }, 
       "ffffffffffff02005e000100810000140806000108000604000102005e0001000a0000010000000000000a0000020000"
       "000000000000000000000000",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione ff:ff:ff:ff:ff:ff [0+14]\n"
       "  Destinazione: ff:ff:ff:ff:ff:ff (broadcast) [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: 802.1Q, frame con etichetta VLAN (0x8100) [12+2]\n"
       "802.1Q Virtual LAN, ID 20 [14+4]\n"
       "  Priorità 0 · ID della VLAN: 20 [14+2]\n"
       "  Tipo: ARP (0x0806) [16+2]\n"
       "Address Resolution Protocol (richiesta) [18+28]\n"
       "  Hardware: Ethernet (1) [18+2]\n"
       "  Protocollo: IPv4 (0x0800) [20+2]\n"
       "  Lunghezze: 6 e 4 [22+2]\n"
       "  Operazione: richiesta (1) [24+2]\n"
       "  MAC di chi invia: 02:00:5e:00:01:00 [26+6]\n"
       "  IP di chi invia: 10.0.0.1 [32+4]\n"
       "  MAC cercato: 00:00:00:00:00:00 [36+6]\n"
       "  IP cercato: 10.0.0.2 [42+4]\n"
       "Riempimento fino a 60 byte (14) [46+14]\n"},
      {"reply",
       [] {
         Frame fr = arpReq({});
         auto a = std::make_shared<ArpPayload>(*fr.arp);
         a->op = ArpOp::rep;
         // A reply names the MAC of the station it speaks to, where the request has zeros. The
         // same address becomes the frame's destination below, so the two lines have to change
         // together.
         a->tmac = mkMac(2, 0);
         fr.arp = a;
         // With a single station as destination the "(broadcast)" note disappears from the label
         // of the destination field, which the first two cases have.
         fr.dst = mkMac(2, 0);
         return fr;
       },
       
       "02005e00020002005e0001000806000108000604000202005e0001000a00000102005e0002000a000002000000000000"
       "000000000000000000000000",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: ARP (0x0806) [12+2]\n"
       "Address Resolution Protocol (risposta) [14+28]\n"
       "  Hardware: Ethernet (1) [14+2]\n"
       "  Protocollo: IPv4 (0x0800) [16+2]\n"
       "  Lunghezze: 6 e 4 [18+2]\n"
       "  Operazione: risposta (2) [20+2]\n"
       "  MAC di chi invia: 02:00:5e:00:01:00 [22+6]\n"
       "  IP di chi invia: 10.0.0.1 [28+4]\n"
       "  MAC cercato: 02:00:5e:00:02:00 [32+6]\n"
       "  IP cercato: 10.0.0.2 [38+4]\n"
       "Riempimento fino a 60 byte (18) [42+18]\n"},
  };
  check(cases);
}

std::shared_ptr<IpPacket> echo(IcmpType type, int ttl = 64) {
  auto p = pkt("10.0.0.1", "10.0.0.2", IpProto::icmp);
  // Set for each packet, since the reply in the ICMP table passes 63 to vary the header; the
  // tunnel cases keep 64.
  p->ttl = ttl;
  Icmp c;
  c.type = type;
  c.id = 1;
  c.seq = 3;
  p->icmp = c;
  return p;
}

// An echo is 8 bytes of header and 32 of data, so 60 with the IP header and 74 with Ethernet: no
// padding. An error carries 8 bytes of its own, then the 20-byte header of the packet that caused
// it and 8 bytes of what followed: 36 in all, 56 with IP. The quote is a subtree of the error, not
// a layer beside it.
TEST(WireIcmp, EchoAndErrorsQuotingTheirPacket) {
  // The two echoes show how the checksums follow the fields. Going from type 8 to type 0 takes
  // 0x0800 out of the sum, so the ICMP checksum, its complement, rises from 0x4d58 to 0x5558. In
  // the IP header the TTL going from 64 to 63 adds 0x0100 and the identifier, one higher, takes
  // away 1: 0xea75 becomes 0xeb74.
  const Golden cases[] = {
      {"echo request", [] { return ipFrame(echo(IcmpType::echo)); }, 
       "02005e00020002005e00010008004500003c3c4940004001ea750a0000010a00000208004d5800010003616263646566"
       "6768696a6b6c6d6e6f7071727374757677616263646566676869",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.1, destinazione 10.0.0.2 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 60 [16+2]\n"
       "  Identificativo: 0x3c49 (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: ICMP (1) [23+1]\n"
       "  Checksum dell'intestazione: 0xea75 [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.1 [26+4]\n"
       "  Destinazione: 10.0.0.2 [30+4]\n"
       "Internet Control Message Protocol · Echo (ping) request [34+40]\n"
       "  Tipo: 8 (Echo (ping) request) [34+1]\n"
       "  Codice: 0 [35+1]\n"
       "  Checksum: 0x4d58 [corretto] [36+2]\n"
       "  Identificativo: 1 (0x0001) [38+2]\n"
       "  Numero di sequenza: 3 [40+2]\n"
       "  Dati (32 byte) [42+32]\n"},
      {"echo reply", [] { return ipFrame(echo(IcmpType::reply, 63)); }, 
       "02005e00020002005e00010008004500003c3c4a40003f01eb740a0000010a0000020000555800010003616263646566"
       "6768696a6b6c6d6e6f7071727374757677616263646566676869",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.1, destinazione 10.0.0.2 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 60 [16+2]\n"
       "  Identificativo: 0x3c4a (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 63 [22+1]\n"
       "  Protocollo: ICMP (1) [23+1]\n"
       "  Checksum dell'intestazione: 0xeb74 [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.1 [26+4]\n"
       "  Destinazione: 10.0.0.2 [30+4]\n"
       "Internet Control Message Protocol · Echo (ping) reply [34+40]\n"
       "  Tipo: 0 (Echo (ping) reply) [34+1]\n"
       "  Codice: 0 [35+1]\n"
       "  Checksum: 0x5558 [corretto] [36+2]\n"
       "  Identificativo: 1 (0x0001) [38+2]\n"
       "  Numero di sequenza: 3 [40+2]\n"
       "  Dati (32 byte) [42+32]\n"},
      {"time exceeded, quoting an echo",
       [] {
         auto p = pkt("10.0.0.254", "10.0.0.1", IpProto::icmp);
         Icmp c;
         c.type = IcmpType::ttl;
         IcmpCause o;
         o.dst = A("10.9.0.1");
         // These two fill the last 8 quoted bytes, at [62+8], which is all that is quoted after
         // the IP header; they are what lets a sender match the error to its ping.
         o.id = 1;
         o.seq = 3;
         // The cause is assigned as a finished value, and so is c to the packet in the next line:
         // fields set on o or c after that would not reach the frame.
         c.orig = o;
         p->icmp = c;
         return ipFrame(p);
       },
       
       "02005e00020002005e00010008004500003872f440004001b2d20a0000fe0a0000010b00ecfb000000004500003c0000"
       "4000010165b70a0000010a0900010800000000010003",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.254, destinazione 10.0.0.1 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 56 [16+2]\n"
       "  Identificativo: 0x72f4 (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: ICMP (1) [23+1]\n"
       "  Checksum dell'intestazione: 0xb2d2 [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.254 [26+4]\n"
       "  Destinazione: 10.0.0.1 [30+4]\n"
       "Internet Control Message Protocol · Time-to-live exceeded [34+36]\n"
       "  Tipo: 11 (Time-to-live exceeded) [34+1]\n"
       "  Codice: 0 [35+1]\n"
       "  Checksum: 0xecfb [corretto] [36+2]\n"
       "  Non usato [38+4]\n"
       "  Intestazione del pacchetto che ha causato l'errore [42+28]\n"
       "    IPv4: 10.0.0.1 → 10.9.0.1 [42+20]\n"
       "    ICMP Echo: identificativo 1, sequenza 3 [62+8]\n"},
      {"unreachable, quoting a UDP packet",
       [] {
         auto p = pkt("10.0.0.254", "10.0.0.1", IpProto::icmp);
         Icmp c;
         // Only the type is chosen here; the golden shows it written as type 3 with code 1, the
         // host variant. Time exceeded above has code 0.
         c.type = IcmpType::unreach;
         IcmpCause o;
         // Changes how the last 8 quoted bytes are written and read: with UDP they hold the two
         // ports, 49152 → 53, in the place of the echo's identifier and sequence. The length of
         // the error stays 36.
         o.proto = IpProto::udp;
         o.dst = A("10.9.0.1");
         // The ports are those of the packet that failed, seen from its sender: 49152 is the
         // client's and 53 the one it wanted to reach.
         o.sport = 49152;
         o.dport = 53;
         c.orig = o;
         p->icmp = c;
         return ipFrame(p);
       },
       
       "02005e00020002005e00010008004500003872f540004001b2d10a0000fe0a00000103013cc900000000450000280000"
       "4000011165bb0a0000010a090001c000003500000000",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.254, destinazione 10.0.0.1 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 56 [16+2]\n"
       "  Identificativo: 0x72f5 (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: ICMP (1) [23+1]\n"
       "  Checksum dell'intestazione: 0xb2d1 [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.254 [26+4]\n"
       "  Destinazione: 10.0.0.1 [30+4]\n"
       "Internet Control Message Protocol · Destination unreachable (host) [34+36]\n"
       "  Tipo: 3 (Destination unreachable (host)) [34+1]\n"
       "  Codice: 1 [35+1]\n"
       "  Checksum: 0x3cc9 [corretto] [36+2]\n"
       "  Non usato [38+4]\n"
       "  Intestazione del pacchetto che ha causato l'errore [42+28]\n"
       "    IPv4: 10.0.0.1 → 10.9.0.1 [42+20]\n"
       "    UDP: porta 49152 → 53 [62+8]\n"},
  };
  check(cases);
}

// This frame has a length where the others have an EtherType. It counts the 3 bytes of LLC and the
// 35 of the BPDU, 38, but not the padding: 14 + 38 = 52 bytes, and 8 more bring the frame to 60. A
// reader that ignored the length would take the padding for part of the BPDU.
TEST(WireStp, ConfigurationBpduIsSixtyBytes) {
  const Golden cases[] = {
      {"from a bridge one hop from the root",
       [] {
         Frame fr;
         // The address of a port, mkMac(3, 1), while the BPDU names its bridge as mkMac(3, 0).
         // Keeping them different shows that the frame's source and the bridge identifier come
         // from different fields.
         fr.src = mkMac(3, 1);
         // The group address that 802.1D bridges listen on. The result of parse() is dereferenced
         // at once, so the text has to be a valid MAC.
         fr.dst = *Mac::parse("01:80:c2:00:00:00");
         // This type is what selects the 802.3 form with the LLC header; the golden then titles
         // the layer "IEEE 802.3 Ethernet" instead of "Ethernet II".
         fr.type = FrameType::stp;
         auto b = std::make_shared<Bpdu>();
         // Root and sender are different bridges, so two identifiers of 8 bytes with different
         // addresses are checked, at 22 and at 34. The priority is set for neither: 32769 in the
         // golden is not a choice of this case, and nor are the timers of 20, 2 and 15 seconds.
         b->rootMac = mkMac(2, 0);
         // Not zero, as it must be for a bridge that isn't the root. It takes 4 bytes at offset
         // 30, between the two bridge identifiers.
         b->cost = 19;
         b->mac = mkMac(3, 0);
         // Printed in hexadecimal as it is stored, 0x8002, and not split into its parts.
         b->port = 0x8002;
         fr.stp = b;
         return fr;
       },
       
       "0180c200000002005e00030100264242030000000000800102005e00020000000013800102005e000300800201001400"
       "02000f000000000000000000",
       "IEEE 802.3 Ethernet, sorgente 02:00:5e:00:03:01, destinazione 01:80:c2:00:00:00 [0+14]\n"
       "  Destinazione: 01:80:c2:00:00:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:03:01 [6+6]\n"
       "  Tipo: lunghezza 38: frame 802.3 con intestazione LLC [12+2]\n"
       "Logical-Link Control (LLC) [14+3]\n"
       "  DSAP: Spanning Tree BPDU (0x42) [14+1]\n"
       "  SSAP: Spanning Tree BPDU (0x42) [15+1]\n"
       "  Controllo: trama non numerata (0x03) [16+1]\n"
       "Spanning Tree Protocol (BPDU di configurazione) [17+35]\n"
       "  Identificativo del protocollo: 0 [17+2]\n"
       "  Versione: 0 (Spanning Tree 802.1D) [19+1]\n"
       "  Tipo di BPDU: configurazione (0x00) [20+1]\n"
       "  Flag: nessuno [21+1]\n"
       "  Root bridge: priorità 32769, indirizzo 02:00:5e:00:02:00 [22+8]\n"
       "  Costo del percorso verso il root: 19 [30+4]\n"
       "  Bridge che invia: priorità 32769, indirizzo 02:00:5e:00:03:00 [34+8]\n"
       "  Porta che invia: 0x8002 [42+2]\n"
       "  Età del messaggio: 1 s [44+2]\n"
       "  Età massima: 20 s [46+2]\n"
       "  Intervallo di hello: 2 s [48+2]\n"
       "  Ritardo di inoltro: 15 s [50+2]\n"
       "Riempimento fino alla lunghezza minima [52+8]\n"},
  };
  check(cases);
}

// Only the host is given; the method, the path and the other headers in the golden come from
// defaults. The text is 99 bytes: 16 for the request line, 21, 22, 19 and 19 for the four headers
// and 2 for the empty line, each with its line end counted. A change to any of these also changes
// lengths and checksums in the TCP table.
std::shared_ptr<AppMessage> httpGet() {
  HttpRequest rq;
  rq.host = "www.scuola.it";
  return std::make_shared<AppMessage>(rq);
}

// Two flows share the table. The first two cases are one connection on port 49152, whose absolute
// numbers are worked out for segments that carry none; the last three are another on port 49200,
// with numbers given by the case. The relative numbers depend on the earlier cases of the same
// flow, so the order within each group matters.
TEST(WireTcp, SegmentsWithAndWithoutEngineNumbers) {
  // The SYN is at absolute 3509636609 and relative 0; the SYN-ACK acknowledges 3509636610,
  // relative 1, because a SYN uses up one sequence number. Both have a 24-byte header, 20 plus the
  // 4 of the MSS option. With IP that is 44 bytes and with Ethernet 58, so 2 bytes of padding
  // follow; they are outside the IP length and don't count as TCP data.
  const Golden cases[] = {
      {"old SYN: numbers from the flow key", [] { return tcpFrame("10.0.0.1", "10.0.0.2", seg(49152, 80, TcpFlags::SYN)); },
       
       "02005e00020002005e00010008004500002c3c4940004006ea800a0000010a000002c0000050d130ce01000000006002"
       "faf029b00000020405b40000",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.1, destinazione 10.0.0.2 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 44 [16+2]\n"
       "  Identificativo: 0x3c49 (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: TCP (6) [23+1]\n"
       "  Checksum dell'intestazione: 0xea80 [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.1 [26+4]\n"
       "  Destinazione: 10.0.0.2 [30+4]\n"
       "Transmission Control Protocol, porta 49152 → 80, Seq 0, Lung. 0 [34+24]\n"
       "  Porta sorgente: 49152 [34+2]\n"
       "  Porta di destinazione: 80 [36+2]\n"
       "  Numero di sequenza: 0 (relativo) · 3509636609 (assoluto, simulato) [38+4]\n"
       "  Numero di riscontro: 0 (relativo) · 0 [42+4]\n"
       "  Lunghezza dell'intestazione: 24 byte [46+1]\n"
       "  Flag: 0x002 (SYN) [47+1]\n"
       "  Finestra: 64240 [48+2]\n"
       "  Checksum: 0x29b0 [corretto] [50+2]\n"
       "  Puntatore urgente: 0 [52+2]\n"
       "  Opzione MSS: 1460 byte (il segmento più grande che si accetta) [54+4]\n"
       "Riempimento fino a 60 byte (2) [58+2]\n"},
      {"old SYN-ACK", [] { return tcpFrame("10.0.0.2", "10.0.0.1", seg(80, 49152, TcpFlags::SYN_ACK)); }, 
       "02005e00020002005e00010008004500002c410240004006e5c70a0000020a0000010050c000b3cdd5e3d130ce026012"
       "faf09fed0000020405b40000",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.2, destinazione 10.0.0.1 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 44 [16+2]\n"
       "  Identificativo: 0x4102 (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: TCP (6) [23+1]\n"
       "  Checksum dell'intestazione: 0xe5c7 [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.2 [26+4]\n"
       "  Destinazione: 10.0.0.1 [30+4]\n"
       "Transmission Control Protocol, porta 80 → 49152, Seq 0, Ack 1, Lung. 0 [34+24]\n"
       "  Porta sorgente: 80 [34+2]\n"
       "  Porta di destinazione: 49152 [36+2]\n"
       "  Numero di sequenza: 0 (relativo) · 3016611299 (assoluto, simulato) [38+4]\n"
       "  Numero di riscontro: 1 (relativo) · 3509636610 [42+4]\n"
       "  Lunghezza dell'intestazione: 24 byte [46+1]\n"
       "  Flag: 0x012 (SYN, ACK) [47+1]\n"
       "  Finestra: 64240 [48+2]\n"
       "  Checksum: 0x9fed [corretto] [50+2]\n"
       "  Puntatore urgente: 0 [52+2]\n"
       "  Opzione MSS: 1460 byte (il segmento più grande che si accetta) [54+4]\n"
       "Riempimento fino a 60 byte (2) [58+2]\n"},
      {"engine segment: the request is exactly its text",
       [] {
         // PSH is asked for, and the golden shows 0x018: ACK is set along with it, as on any
         // segment after the first SYN.
         auto t = seg(49200, 80, TcpFlags::PSH, httpGet());
         // Marks the segment as having its own numbers: seq, ack and len below are written as they
         // stand, instead of being derived as in the two cases above.
         t->num = true;
         // The first segment seen in its direction, so 1001 becomes relative 0 even though no SYN
         // came before it.
         t->seq = 1001;
         // Nothing from the server has been seen yet. The golden shows relative 1, as if the
         // server's side had begun at 5000 and only its SYN had been received.
         t->ack = 5001;
         // The length of the message as text, 99, so the payload is neither cut nor filled up. The
         // IP length follows from it: 20 + 20 + 99 = 139. Each header line then gets its own
         // range, and the last one, [151+2], ends at byte 153, the end of the frame.
         t->len = wireLen(*t->app);
         return tcpFrame("10.0.0.1", "10.0.0.2", t);
       },
       
       "02005e00020002005e00010008004500008b3c4a40004006ea200a0000010a000002c0300050000003e9000013895018"
       "faf0aa700000474554202f20485454502f312e310d0a486f73743a207777772e7363756f6c612e69740d0a557365722d"
       "4167656e743a2056656c69636f72610d0a4163636570743a20746578742f68746d6c0d0a436f6e6e656374696f6e3a20"
       "636c6f73650d0a0d0a",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.1, destinazione 10.0.0.2 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 139 [16+2]\n"
       "  Identificativo: 0x3c4a (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: TCP (6) [23+1]\n"
       "  Checksum dell'intestazione: 0xea20 [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.1 [26+4]\n"
       "  Destinazione: 10.0.0.2 [30+4]\n"
       "Transmission Control Protocol, porta 49200 → 80, Seq 0, Ack 1, Lung. 99 [34+20]\n"
       "  Porta sorgente: 49200 [34+2]\n"
       "  Porta di destinazione: 80 [36+2]\n"
       "  Numero di sequenza: 0 (relativo) · 1001 (assoluto, simulato) [38+4]\n"
       "  Numero di riscontro: 1 (relativo) · 5001 [42+4]\n"
       "  Lunghezza dell'intestazione: 20 byte [46+1]\n"
       "  Flag: 0x018 (PSH, ACK) [47+1]\n"
       "  Finestra: 64240 [48+2]\n"
       "  Checksum: 0xaa70 [corretto] [50+2]\n"
       "  Puntatore urgente: 0 [52+2]\n"
       "Hypertext Transfer Protocol · 99 byte [54+99]\n"
       "  GET / HTTP/1.1 [54+16]\n"
       "  Host: www.scuola.it [70+21]\n"
       "  User-Agent: Velicora [91+22]\n"
       "  Accept: text/html [113+19]\n"
       "  Connection: close [132+19]\n"
       "  (riga vuota: fine delle intestazioni) [151+2]\n"},
      {"engine segment 1 of 2: filler only",
       [] {
         // Has no application message, yet has a length: the 12 bytes have to be filled with
         // something, and the tree calls them plain data instead of HTTP. The text belongs to the
         // last segment of a message.
         auto t = seg(80, 49200, TcpFlags::ACK);
         t->num = true;
         // The first segment from the server in this flow, so 7000 is relative 0 for this
         // direction; the base of the client's side, 1001, is separate.
         t->seq = 7000;
         // 1001 + 99 = 1100: the request above is acknowledged in full. Relative to the client's
         // base that is 99.
         t->ack = 1100;
         // With both headers 20 + 20 + 12 = 52 bytes of IP and 66 of frame, over the minimum, so
         // no padding can be confused with the filler.
         t->len = 12;
         // First of two segments, which is where the label gets "segmento 1 di 2" and the remark
         // that the message is put together when the last one arrives.
         t->part = std::pair{1, 2};
         t->cw = 2;
         return tcpFrame("10.0.0.2", "10.0.0.1", t);
       },
       
       "02005e00020002005e000100080045000034410340004006e5be0a0000020a0000010050c03000001b580000044c5010"
       "faf0ab9b00002e2e2e2e2e2e2e2e2e2e2e2e",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.2, destinazione 10.0.0.1 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 52 [16+2]\n"
       "  Identificativo: 0x4103 (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: TCP (6) [23+1]\n"
       "  Checksum dell'intestazione: 0xe5be [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.2 [26+4]\n"
       "  Destinazione: 10.0.0.1 [30+4]\n"
       "Transmission Control Protocol, porta 80 → 49200, Seq 0, Ack 99, Lung. 12 [34+20]\n"
       "  Porta sorgente: 80 [34+2]\n"
       "  Porta di destinazione: 49200 [36+2]\n"
       "  Numero di sequenza: 0 (relativo) · 7000 (assoluto, simulato) [38+4]\n"
       "  Numero di riscontro: 99 (relativo) · 1100 [42+4]\n"
       "  Lunghezza dell'intestazione: 20 byte [46+1]\n"
       "  Flag: 0x010 (ACK) [47+1]\n"
       "  Finestra: 64240 [48+2]\n"
       "  Checksum: 0xab9b [corretto] [50+2]\n"
       "  Puntatore urgente: 0 [52+2]\n"
       "Dati TCP: 12 byte · segmento 1 di 2 di un messaggio che verrà ricomposto all'arrivo dell'ultimo [54+12]\n"
       "  12 byte di dati [54+12]\n"},
      {"engine segment cut shorter than its text",
       [] {
         // A reply that is longer than the segment meant to carry it. The status isn't set, so the
         // 200 in the golden is the default.
         HttpResponse r;
         r.reason = "OK";
         r.ctype = "text/html";
         r.body = "ciao";
         auto t = seg(80, 49200, TcpFlags::PSH, std::make_shared<AppMessage>(r));
         t->num = true;
         // 7000 + 12: it follows the filler segment without a gap, hence relative 12. The
         // acknowledgement is unchanged, as the client has sent nothing more.
         t->seq = 7012;
         t->ack = 1100;
         // The text is cut at this many bytes. The status line takes 17, which leaves 13 for the
         // next one: "Server: Velic". The dissector must show the broken line with its true range,
         // [71+13], and stop there; the type and the body set above never get into the frame.
         t->len = 30;
         return tcpFrame("10.0.0.2", "10.0.0.1", t);
       },
       
       "02005e00020002005e000100080045000046410440004006e5ab0a0000020a0000010050c03000001b640000044c5018"
       "faf0c3390000485454502f312e3120323030204f4b0d0a5365727665723a2056656c6963",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.2, destinazione 10.0.0.1 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 70 [16+2]\n"
       "  Identificativo: 0x4104 (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: TCP (6) [23+1]\n"
       "  Checksum dell'intestazione: 0xe5ab [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.2 [26+4]\n"
       "  Destinazione: 10.0.0.1 [30+4]\n"
       "Transmission Control Protocol, porta 80 → 49200, Seq 12, Ack 99, Lung. 30 [34+20]\n"
       "  Porta sorgente: 80 [34+2]\n"
       "  Porta di destinazione: 49200 [36+2]\n"
       "  Numero di sequenza: 12 (relativo) · 7012 (assoluto, simulato) [38+4]\n"
       "  Numero di riscontro: 99 (relativo) · 1100 [42+4]\n"
       "  Lunghezza dell'intestazione: 20 byte [46+1]\n"
       "  Flag: 0x018 (PSH, ACK) [47+1]\n"
       "  Finestra: 64240 [48+2]\n"
       "  Checksum: 0xc339 [corretto] [50+2]\n"
       "  Puntatore urgente: 0 [52+2]\n"
       "Hypertext Transfer Protocol · 30 byte [54+30]\n"
       "  HTTP/1.1 200 OK [54+17]\n"
       "  Server: Velic [71+13]\n"},
  };
  check(cases);
}

// A DNS message with a fixed identifier. Together resp and ans choose between three forms: false
// with no answer is a query, flags 0x0100; true with an answer is a reply with one record, flags
// 0x8180; true without an answer is a name that doesn't exist, flags 0x8183 and zero records.
DnsMsg dns(const char* q, DnsType type, bool resp, std::optional<std::string> ans) {
  DnsMsg m;
  // Small on purpose of the format: the golden must show it padded to four digits, 0x002a.
  m.id = 0x2a;
  m.q = q;
  m.type = type;
  m.resp = resp;
  // ans was taken by value, so it can be moved from. An empty optional stays empty, and in a reply
  // that alone makes the NXDOMAIN case.
  m.ans = std::move(ans);
  return m;
}

TEST(WireUdp, DnsMessages) {
  // A message is 12 bytes of header, then the question: the name plus 4. An answer points back to
  // the name with 2 bytes, then has 10 bytes of fixed fields and its data: 4 for A, 16 for AAAA,
  // and 9 for MX, 2 of preference and 7 for "mx.it". So the A reply is 12 + 12 + 16 = 40. The
  // label of 70 characters is cut to 63, the most a length byte may state, so that name takes 1 +
  // 63 + 1 + 2 + 1 = 68 bytes.
  const Golden cases[] = {
      {"query with an empty label", [] { return udpFrame("10.0.0.1", "10.0.0.53", 49152, 53, dns("www..it", DnsType::A, false, {})); },
       
       "02005e00020002005e0001000800450000343c4940004011ea3a0a0000010a000035c0000035002038be002a01000001"
       "000000000000037777770269740000010001",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.1, destinazione 10.0.0.53 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 52 [16+2]\n"
       "  Identificativo: 0x3c49 (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: UDP (17) [23+1]\n"
       "  Checksum dell'intestazione: 0xea3a [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.1 [26+4]\n"
       "  Destinazione: 10.0.0.53 [30+4]\n"
       "User Datagram Protocol, porta 49152 → 53 [34+8]\n"
       "  Porta sorgente: 49152 [34+2]\n"
       "  Porta di destinazione: 53 [36+2]\n"
       "  Lunghezza: 32 [38+2]\n"
       "  Checksum: 0x38be [corretto] [40+2]\n"
       "Domain Name System (domanda) [42+24]\n"
       "  Identificativo: 0x002a [42+2]\n"
       "  Flag: 0x0100 domanda, ricorsione richiesta [44+2]\n"
       "  Domande: 1 [46+2]\n"
       "  Risposte: 0 [48+2]\n"
       "  Autorità: 0, aggiuntivi: 0 [50+4]\n"
       "  Domanda: www..it, tipo A, classe IN [54+12]\n"
       "    Nome: www..it [54+8]\n"
       "    Tipo: A (1) [62+2]\n"
       "    Classe: IN (1) [64+2]\n"},
      {"A answer", [] { return udpFrame("10.0.0.53", "10.0.0.1", 53, 49152, dns("www.it", DnsType::A, true, "10.0.0.80")); }, 
       "02005e00020002005e0001000800450000440e7d4000401117f70a0000350a0000010035c0000030ed9b002a81800001"
       "000100000000037777770269740000010001c00c000100010000001e00040a000050",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.53, destinazione 10.0.0.1 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 68 [16+2]\n"
       "  Identificativo: 0x0e7d (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: UDP (17) [23+1]\n"
       "  Checksum dell'intestazione: 0x17f7 [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.53 [26+4]\n"
       "  Destinazione: 10.0.0.1 [30+4]\n"
       "User Datagram Protocol, porta 53 → 49152 [34+8]\n"
       "  Porta sorgente: 53 [34+2]\n"
       "  Porta di destinazione: 49152 [36+2]\n"
       "  Lunghezza: 48 [38+2]\n"
       "  Checksum: 0xed9b [corretto] [40+2]\n"
       "Domain Name System (risposta) [42+40]\n"
       "  Identificativo: 0x002a [42+2]\n"
       "  Flag: 0x8180 risposta, nessun errore [44+2]\n"
       "  Domande: 1 [46+2]\n"
       "  Risposte: 1 [48+2]\n"
       "  Autorità: 0, aggiuntivi: 0 [50+4]\n"
       "  Domanda: www.it, tipo A, classe IN [54+12]\n"
       "    Nome: www.it [54+8]\n"
       "    Tipo: A (1) [62+2]\n"
       "    Classe: IN (1) [64+2]\n"
       "  Risposta: www.it A 10.0.0.80 [66+16]\n"
       "    Nome: (rimando alla domanda) [66+2]\n"
       "    Tipo: A (1) [68+2]\n"
       "    Classe: IN (1) [70+2]\n"
       "    Durata: 30 s [72+4]\n"
       "    Lunghezza dei dati: 4 [76+2]\n"
       "    Indirizzo: 10.0.0.80 [78+4]\n"},
      {"NXDOMAIN", [] { return udpFrame("10.0.0.53", "10.0.0.1", 53, 49152, dns("no.it", DnsType::A, true, {})); }, 
       "02005e00020002005e0001000800450000330e7e4000401118070a0000350a0000010035c000001fccb1002a81830001"
       "000000000000026e6f0269740000010001",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.53, destinazione 10.0.0.1 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 51 [16+2]\n"
       "  Identificativo: 0x0e7e (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: UDP (17) [23+1]\n"
       "  Checksum dell'intestazione: 0x1807 [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.53 [26+4]\n"
       "  Destinazione: 10.0.0.1 [30+4]\n"
       "User Datagram Protocol, porta 53 → 49152 [34+8]\n"
       "  Porta sorgente: 53 [34+2]\n"
       "  Porta di destinazione: 49152 [36+2]\n"
       "  Lunghezza: 31 [38+2]\n"
       "  Checksum: 0xccb1 [corretto] [40+2]\n"
       "Domain Name System (risposta) [42+23]\n"
       "  Identificativo: 0x002a [42+2]\n"
       "  Flag: 0x8183 risposta, nome inesistente [44+2]\n"
       "  Domande: 1 [46+2]\n"
       "  Risposte: 0 [48+2]\n"
       "  Autorità: 0, aggiuntivi: 0 [50+4]\n"
       "  Domanda: no.it, tipo A, classe IN [54+11]\n"
       "    Nome: no.it [54+7]\n"
       "    Tipo: A (1) [61+2]\n"
       "    Classe: IN (1) [63+2]\n"},
      {"MX answer", [] { return udpFrame("10.0.0.53", "10.0.0.1", 53, 49152, dns("it", DnsType::MX, true, "mx.it")); }, 
       "02005e00020002005e0001000800450000450e7f4000401117f40a0000350a0000010035c00000318ec9002a81800001"
       "00010000000002697400000f0001c00c000f00010000001e0009000a026d7802697400",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.53, destinazione 10.0.0.1 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 69 [16+2]\n"
       "  Identificativo: 0x0e7f (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: UDP (17) [23+1]\n"
       "  Checksum dell'intestazione: 0x17f4 [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.53 [26+4]\n"
       "  Destinazione: 10.0.0.1 [30+4]\n"
       "User Datagram Protocol, porta 53 → 49152 [34+8]\n"
       "  Porta sorgente: 53 [34+2]\n"
       "  Porta di destinazione: 49152 [36+2]\n"
       "  Lunghezza: 49 [38+2]\n"
       "  Checksum: 0x8ec9 [corretto] [40+2]\n"
       "Domain Name System (risposta) [42+41]\n"
       "  Identificativo: 0x002a [42+2]\n"
       "  Flag: 0x8180 risposta, nessun errore [44+2]\n"
       "  Domande: 1 [46+2]\n"
       "  Risposte: 1 [48+2]\n"
       "  Autorità: 0, aggiuntivi: 0 [50+4]\n"
       "  Domanda: it, tipo MX, classe IN [54+8]\n"
       "    Nome: it [54+4]\n"
       "    Tipo: MX (15) [58+2]\n"
       "    Classe: IN (1) [60+2]\n"
       "  Risposta: it MX mx.it [62+21]\n"
       "    Nome: (rimando alla domanda) [62+2]\n"
       "    Tipo: MX (15) [64+2]\n"
       "    Classe: IN (1) [66+2]\n"
       "    Durata: 30 s [68+4]\n"
       "    Lunghezza dei dati: 9 [72+2]\n"
       "    Preferenza 10, server di posta mx.it [74+9]\n"},
      {"AAAA answer", [] { return udpFrame("10.0.0.53", "10.0.0.1", 53, 49152, dns("v6.it", DnsType::AAAA, true, "2001:db8::1")); },
       
       "02005e00020002005e00010008004500004f0e804000401117e90a0000350a0000010035c000003bd885002a81800001"
       "00010000000002763602697400001c0001c00c001c00010000001e001020010db8000000000000000000000001",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.53, destinazione 10.0.0.1 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 79 [16+2]\n"
       "  Identificativo: 0x0e80 (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: UDP (17) [23+1]\n"
       "  Checksum dell'intestazione: 0x17e9 [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.53 [26+4]\n"
       "  Destinazione: 10.0.0.1 [30+4]\n"
       "User Datagram Protocol, porta 53 → 49152 [34+8]\n"
       "  Porta sorgente: 53 [34+2]\n"
       "  Porta di destinazione: 49152 [36+2]\n"
       "  Lunghezza: 59 [38+2]\n"
       "  Checksum: 0xd885 [corretto] [40+2]\n"
       "Domain Name System (risposta) [42+51]\n"
       "  Identificativo: 0x002a [42+2]\n"
       "  Flag: 0x8180 risposta, nessun errore [44+2]\n"
       "  Domande: 1 [46+2]\n"
       "  Risposte: 1 [48+2]\n"
       "  Autorità: 0, aggiuntivi: 0 [50+4]\n"
       "  Domanda: v6.it, tipo AAAA, classe IN [54+11]\n"
       "    Nome: v6.it [54+7]\n"
       "    Tipo: AAAA (28) [61+2]\n"
       "    Classe: IN (1) [63+2]\n"
       "  Risposta: v6.it AAAA 2001:db8::1 [65+28]\n"
       "    Nome: (rimando alla domanda) [65+2]\n"
       "    Tipo: AAAA (28) [67+2]\n"
       "    Classe: IN (1) [69+2]\n"
       "    Durata: 30 s [71+4]\n"
       "    Lunghezza dei dati: 16 [75+2]\n"
       "    Indirizzo: 2001:db8::1 [77+16]\n"},
      {"a label of 70 characters is cut to 63",
       [] { return udpFrame("10.0.0.1", "10.0.0.53", 49152, 53, dns((std::string(70, 'a') + ".it").c_str(), DnsType::A, false, {})); },
       
       "02005e00020002005e0001000800450000703c4a40004011e9fd0a0000010a000035c0000035005ca908002a01000001"
       "0000000000003f6161616161616161616161616161616161616161616161616161616161616161616161616161616161"
       "616161616161616161616161616161616161616161610269740000010001",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.1, destinazione 10.0.0.53 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 112 [16+2]\n"
       "  Identificativo: 0x3c4a (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: UDP (17) [23+1]\n"
       "  Checksum dell'intestazione: 0xe9fd [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.1 [26+4]\n"
       "  Destinazione: 10.0.0.53 [30+4]\n"
       "User Datagram Protocol, porta 49152 → 53 [34+8]\n"
       "  Porta sorgente: 49152 [34+2]\n"
       "  Porta di destinazione: 53 [36+2]\n"
       "  Lunghezza: 92 [38+2]\n"
       "  Checksum: 0xa908 [corretto] [40+2]\n"
       "Domain Name System (domanda) [42+84]\n"
       "  Identificativo: 0x002a [42+2]\n"
       "  Flag: 0x0100 domanda, ricorsione richiesta [44+2]\n"
       "  Domande: 1 [46+2]\n"
       "  Risposte: 0 [48+2]\n"
       "  Autorità: 0, aggiuntivi: 0 [50+4]\n"
       "  Domanda: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.it, tipo A, classe IN [54+72]\n"
       "    Nome: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.it [54+68]\n"
       "    Tipo: A (1) [122+2]\n"
       "    Classe: IN (1) [124+2]\n"},
  };
  check(cases);
}

// The part that all DHCP cases share: operation and client MAC. The transaction identifier isn't
// set, yet it is 0x2b1739f0 in all three goldens, so the messages read as one exchange. Addresses
// that a case doesn't set are written as 0.0.0.0.
DhcpMsg dhcp(DhcpOp op) {
  DhcpMsg m;
  m.op = op;
  // The client's own address, not the frame's source: mkMac(5, 0) sits in the 16-byte field at
  // offset 70, while the Ethernet header has the addresses the frame helper gives to all of these
  // packets.
  m.mac = mkMac(5, 0);
  return m;
}

// The fixed part runs from 42 to 278, 236 bytes, and the magic cookie adds 4. After these 240 come
// the options: 3 bytes for the message type, 6 for each that holds an address or a duration, 1 for
// the end mark. That gives 244 for DISCOVER, 240 + 3 + 2 × 6 + 1 = 256 for REQUEST and 240 + 3 + 5
// × 6 + 1 = 274 for ACK.
TEST(WireUdp, DhcpMessages) {
  const Golden cases[] = {
      {"relayed DISCOVER",
       [] {
         DhcpMsg m = dhcp(DhcpOp::DISCOVER);
         // The relay's address on the client's network. It also makes the hop count 1, where the
         // two cases without a relay have 0.
         m.giaddr = A("10.1.0.1");
         // From relay to server both ports are 67 and both addresses are real ones, unlike the
         // broadcasts of the next two cases.
         return udpFrame("10.1.0.1", "10.2.0.10", 67, 67, m);
       },
       
       "02005e00020002005e00010008004500011012ab4000401113250a0100010a02000a0043004300fca070010106012b17"
       "39f0000080000000000000000000000000000a01000102005e0005000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000063825363350101ff",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.1.0.1, destinazione 10.2.0.10 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 272 [16+2]\n"
       "  Identificativo: 0x12ab (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: UDP (17) [23+1]\n"
       "  Checksum dell'intestazione: 0x1325 [corretto] [24+2]\n"
       "  Sorgente: 10.1.0.1 [26+4]\n"
       "  Destinazione: 10.2.0.10 [30+4]\n"
       "User Datagram Protocol, porta 67 → 67 [34+8]\n"
       "  Porta sorgente: 67 [34+2]\n"
       "  Porta di destinazione: 67 [36+2]\n"
       "  Lunghezza: 252 [38+2]\n"
       "  Checksum: 0xa070 [corretto] [40+2]\n"
       "Dynamic Host Configuration Protocol (DISCOVER) [42+244]\n"
       "  Tipo di messaggio: richiesta (1) [42+1]\n"
       "  Hardware: Ethernet, indirizzo di 6 byte · salti: 1 [43+3]\n"
       "  Identificativo della transazione: 0x2b1739f0 [46+4]\n"
       "  Secondi: 0 · flag: broadcast [50+4]\n"
       "  Indirizzo attuale del client: 0.0.0.0 [54+4]\n"
       "  Indirizzo offerto al client: 0.0.0.0 [58+4]\n"
       "  Indirizzo del server: 0.0.0.0 [62+4]\n"
       "  Indirizzo del relay (giaddr): 10.1.0.1 [66+4]\n"
       "  Indirizzo MAC del client: 02:00:5e:00:05:00 [70+16]\n"
       "  Nome del server e file di avvio: non usati [86+192]\n"
       "  Magic cookie: DHCP [278+4]\n"
       "  Opzione 53 · tipo di messaggio DHCP: DISCOVER [282+3]\n"
       "  Opzione 255 · fine [285+1]\n"},
      {"REQUEST",
       [] {
         DhcpMsg m = dhcp(DhcpOp::REQUEST);
         // In a REQUEST this address is a wish, so it goes into option 50, and the field for the
         // offered address at offset 58 stays 0.0.0.0. The ACK below puts the same member into
         // that field and writes no option 50.
         m.yip = A("10.1.0.50");
         // Goes only into option 54, the chosen server; the server field at offset 62 stays empty
         // in a REQUEST.
         m.server = A("10.2.0.10");
         return udpFrame("0.0.0.0", "255.255.255.255", 68, 67, m);
       },
       
       "02005e00020002005e00010008004500011c4af340004011eede00000000ffffffff00440043010874ec010106002b17"
       "39f0000080000000000000000000000000000000000002005e0005000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000006382536335010332040a"
       "01003236040a02000aff",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 0.0.0.0, destinazione 255.255.255.255 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 284 [16+2]\n"
       "  Identificativo: 0x4af3 (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: UDP (17) [23+1]\n"
       "  Checksum dell'intestazione: 0xeede [corretto] [24+2]\n"
       "  Sorgente: 0.0.0.0 [26+4]\n"
       "  Destinazione: 255.255.255.255 [30+4]\n"
       "User Datagram Protocol, porta 68 → 67 [34+8]\n"
       "  Porta sorgente: 68 [34+2]\n"
       "  Porta di destinazione: 67 [36+2]\n"
       "  Lunghezza: 264 [38+2]\n"
       "  Checksum: 0x74ec [corretto] [40+2]\n"
       "Dynamic Host Configuration Protocol (REQUEST) [42+256]\n"
       "  Tipo di messaggio: richiesta (1) [42+1]\n"
       "  Hardware: Ethernet, indirizzo di 6 byte · salti: 0 [43+3]\n"
       "  Identificativo della transazione: 0x2b1739f0 [46+4]\n"
       "  Secondi: 0 · flag: broadcast [50+4]\n"
       "  Indirizzo attuale del client: 0.0.0.0 [54+4]\n"
       "  Indirizzo offerto al client: 0.0.0.0 [58+4]\n"
       "  Indirizzo del server: 0.0.0.0 [62+4]\n"
       "  Indirizzo del relay (giaddr): 0.0.0.0 [66+4]\n"
       "  Indirizzo MAC del client: 02:00:5e:00:05:00 [70+16]\n"
       "  Nome del server e file di avvio: non usati [86+192]\n"
       "  Magic cookie: DHCP [278+4]\n"
       "  Opzione 53 · tipo di messaggio DHCP: REQUEST [282+3]\n"
       "  Opzione 50 · indirizzo richiesto: 10.1.0.50 [285+6]\n"
       "  Opzione 54 · server scelto: 10.2.0.10 [291+6]\n"
       "  Opzione 255 · fine [297+1]\n"},
      {"ACK",
       [] {
         DhcpMsg m = dhcp(DhcpOp::ACK);
         // Now the address really given, written in the fixed field at offset 58.
         m.yip = A("10.1.0.50");
         // A prefix length, turned into the mask of option 1: 24 gives 255.255.255.0.
         m.len = 24;
         // Gateway and DNS server become options 3 and 6. They come after the mask whatever the
         // order of these assignments, as the order on the wire is the writer's.
         m.gw = A("10.1.0.1");
         m.dns = A("10.2.0.53");
         // In a reply the server appears twice, in the fixed field at 62 and in option 54. The
         // lease of one day in option 51 isn't set by this case.
         m.server = A("10.2.0.10");
         return udpFrame("10.2.0.10", "255.255.255.255", 67, 68, m);
       },
       
       "02005e00020002005e00010008004500012e5f5540004011d05e0a02000affffffff00430044011abf17020106002b17"
       "39f000008000000000000a0100320a02000a0000000002005e0005000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000006382536335010536040a"
       "02000a3304000151800104ffffff0003040a01000106040a020035ff",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.2.0.10, destinazione 255.255.255.255 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 302 [16+2]\n"
       "  Identificativo: 0x5f55 (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: UDP (17) [23+1]\n"
       "  Checksum dell'intestazione: 0xd05e [corretto] [24+2]\n"
       "  Sorgente: 10.2.0.10 [26+4]\n"
       "  Destinazione: 255.255.255.255 [30+4]\n"
       "User Datagram Protocol, porta 67 → 68 [34+8]\n"
       "  Porta sorgente: 67 [34+2]\n"
       "  Porta di destinazione: 68 [36+2]\n"
       "  Lunghezza: 282 [38+2]\n"
       "  Checksum: 0xbf17 [corretto] [40+2]\n"
       "Dynamic Host Configuration Protocol (ACK) [42+274]\n"
       "  Tipo di messaggio: risposta (2) [42+1]\n"
       "  Hardware: Ethernet, indirizzo di 6 byte · salti: 0 [43+3]\n"
       "  Identificativo della transazione: 0x2b1739f0 [46+4]\n"
       "  Secondi: 0 · flag: broadcast [50+4]\n"
       "  Indirizzo attuale del client: 0.0.0.0 [54+4]\n"
       "  Indirizzo offerto al client: 10.1.0.50 [58+4]\n"
       "  Indirizzo del server: 10.2.0.10 [62+4]\n"
       "  Indirizzo del relay (giaddr): 0.0.0.0 [66+4]\n"
       "  Indirizzo MAC del client: 02:00:5e:00:05:00 [70+16]\n"
       "  Nome del server e file di avvio: non usati [86+192]\n"
       "  Magic cookie: DHCP [278+4]\n"
       "  Opzione 53 · tipo di messaggio DHCP: ACK [282+3]\n"
       "  Opzione 54 · identificativo del server: 10.2.0.10 [285+6]\n"
       "  Opzione 51 · durata del prestito: 1 giorno [291+6]\n"
       "  Opzione 1 · maschera: 255.255.255.0 [297+6]\n"
       "  Opzione 3 · gateway: 10.1.0.1 [303+6]\n"
       "  Opzione 6 · server DNS: 10.2.0.53 [309+6]\n"
       "  Opzione 255 · fine [315+1]\n"},
  };
  check(cases);
}

// RIP travels in UDP and OSPF directly in IP, as protocol 89, so the RIP layer starts at offset 42
// and the OSPF ones at 34. Both go to multicast addresses, but the destination MAC is the fixed
// one of the frame helper: the tables check the routing messages, not the mapping of groups to MAC
// addresses.
TEST(WireRouting, RipAndOspf) {
  // The sizes add up from fixed blocks. RIP has 4 bytes of header and 20 for each network: 4 + 2 ×
  // 20 = 44. An OSPF hello has 24 of header, 20 of parameters and 4 for each neighbour seen: 48.
  // The update has 24, 4 for the number of LSAs and an LSA of 48: 76.
  const Golden cases[] = {
      {"RIP response",
       [] {
         RipMsg m;
         // Network, prefix length and metric. Two entries with different lengths and metrics show
         // that the mask is computed for each one, and that the second entry starts 20 bytes after
         // the first, at 66.
         m.routes = {{A("10.1.0.0"), 24, 1}, {A("10.9.0.0"), 16, 3}};
         auto f = udpFrame("10.0.0.1", "224.0.0.9", 520, 520, m);
         return f;
       },
       
       "02005e00020002005e0001000800450000483c494000401114520a000001e0000009020802080034fc56020200000002"
       "00000a010000ffffff000000000000000001000200000a090000ffff00000000000000000003",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.1, destinazione 224.0.0.9 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 72 [16+2]\n"
       "  Identificativo: 0x3c49 (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: UDP (17) [23+1]\n"
       "  Checksum dell'intestazione: 0x1452 [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.1 [26+4]\n"
       "  Destinazione: 224.0.0.9 [30+4]\n"
       "User Datagram Protocol, porta 520 → 520 [34+8]\n"
       "  Porta sorgente: 520 [34+2]\n"
       "  Porta di destinazione: 520 [36+2]\n"
       "  Lunghezza: 52 [38+2]\n"
       "  Checksum: 0xfc56 [corretto] [40+2]\n"
       "Routing Information Protocol, versione 2 (risposta) [42+44]\n"
       "  Comando: 2 (risposta) [42+1]\n"
       "  Versione: 2 [43+3]\n"
       "  Rete 10.1.0.0/24, metrica 1 [46+20]\n"
       "  Rete 10.9.0.0/16, metrica 3 [66+20]\n"},
      {"OSPF hello",
       [] {
         auto p = pkt("10.0.0.1", "224.0.0.5", IpProto::ospf);
         // The type isn't set, so the default is a Hello; the area, the mask and the intervals in
         // the golden are defaults as well.
         auto m = std::make_shared<OspfMsg>();
         m->rid = A("1.1.1.1");
         // One neighbour, so one block of 4 bytes after the fixed parameters. With an empty list
         // the message would end at offset 78.
         m->seen = {A("2.2.2.2")};
         p->ospf = m;
         return ipFrame(p);
       },
       
       "02005e00020002005e0001000800450000443c4a4000405914110a000001e0000005020100300101010100000000f6b2"
       "00000000000000000000ffffff000004020100000010000000000000000002020202",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.1, destinazione 224.0.0.5 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 68 [16+2]\n"
       "  Identificativo: 0x3c4a (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: OSPF (89) [23+1]\n"
       "  Checksum dell'intestazione: 0x1411 [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.1 [26+4]\n"
       "  Destinazione: 224.0.0.5 [30+4]\n"
       "Open Shortest Path First · Hello [34+48]\n"
       "  Versione: 2 [34+1]\n"
       "  Tipo: 1 (Hello) [35+1]\n"
       "  Lunghezza: 48 [36+2]\n"
       "  Router ID: 1.1.1.1 [38+4]\n"
       "  Area: 0 [42+4]\n"
       "  Checksum: 0xf6b2 [46+2]\n"
       "  Autenticazione: nessuna [48+10]\n"
       "  Maschera di rete: 255.255.255.0 [58+4]\n"
       "  Intervallo di Hello: 4 s [62+2]\n"
       "  Opzioni: 0x02 (E) [64+1]\n"
       "  Priorità: 1 [65+1]\n"
       "  Intervallo di morte: 16 s [66+4]\n"
       "  Router designato: nessuno [70+4]\n"
       "  Router designato di riserva: nessuno [74+4]\n"
       "  Vicino visto: 2.2.2.2 [78+4]\n"},
      {"OSPF update",
       [] {
         auto p = pkt("10.0.0.1", "224.0.0.5", IpProto::ospf);
         auto m = std::make_shared<OspfMsg>();
         // Selects the other body: the header of 24 bytes stays the same, and a list of LSAs
         // follows instead of the Hello's parameters.
         m->type = OspfType::lsu;
         m->rid = A("1.1.1.1");
         // Not zero, unlike the Hello, so the area field at offset 42 is checked with a value that
         // can't be mistaken for an empty one.
         m->area = 1;
         // Describes one router: 20 bytes of LSA header, 4 of flags and number of links, then 12
         // for each link. With the two below that makes 20 + 4 + 2 × 12 = 48, the length written
         // in the LSA itself.
         OspfLsa l;
         l.rid = A("1.1.1.1");
         // The engine counts from small numbers, and on the wire the count is placed on top of
         // 0x80000000: 2 becomes 0x80000002. The label of the LSA shows the plain 2, the field
         // below it the full value.
         l.seq = 2;
         // A neighbouring router and the cost to reach it, written as a point-to-point link.
         l.links = {{A("2.2.2.2"), 10}};
         // A network with its prefix length and cost. On the wire it is a link like the one above,
         // so the LSA announces 2 links although each list holds one; networks come after
         // neighbours.
         l.nets = {{A("10.1.0.0"), 24, 1}};
         m->lsas = {l};
         p->ospf = m;
         return ipFrame(p);
       },
       
       "02005e00020002005e0001000800450000603c4b4000405913f40a000001e00000050204004c01010101000000016460"
       "000000000000000000000000000100010201010101010101010180000002000000300000000202020202000000000100"
       "000a0a010000ffffff0003000001",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.1, destinazione 224.0.0.5 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 96 [16+2]\n"
       "  Identificativo: 0x3c4b (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: OSPF (89) [23+1]\n"
       "  Checksum dell'intestazione: 0x13f4 [corretto] [24+2]\n"
       "  Sorgente: 10.0.0.1 [26+4]\n"
       "  Destinazione: 224.0.0.5 [30+4]\n"
       "Open Shortest Path First · Link State Update [34+76]\n"
       "  Versione: 2 [34+1]\n"
       "  Tipo: 4 (LS Update) [35+1]\n"
       "  Lunghezza: 76 [36+2]\n"
       "  Router ID: 1.1.1.1 [38+4]\n"
       "  Area: 1 [42+4]\n"
       "  Checksum: 0x6460 [46+2]\n"
       "  Autenticazione: nessuna [48+10]\n"
       "  Numero di LSA: 1 [58+4]\n"
       "  Router-LSA di 1.1.1.1, sequenza 2 [62+48]\n"
       "    Età: 1 s [62+2]\n"
       "    Opzioni: 0x02 [64+1]\n"
       "    Tipo: 1 (Router-LSA) [65+1]\n"
       "    Link State ID: 1.1.1.1 [66+4]\n"
       "    Router che annuncia: 1.1.1.1 [70+4]\n"
       "    Sequenza: 0x80000002 [74+4]\n"
       "    Checksum (non calcolato) [78+2]\n"
       "    Lunghezza: 48 [80+2]\n"
       "    Flag: 0 [82+2]\n"
       "    Collegamenti: 2 [84+2]\n"
       "    Punto-punto verso 2.2.2.2, costo 10 [86+12]\n"
       "    Rete 10.1.0.0/24, costo 1 [98+12]\n"},
  };
  check(cases);
}

// The inner packet is written whole, with its own IP header, identifier and checksum, and its
// layers appear beside the outer ones in the tree, not below them. Only the distance differs: GRE
// puts 4 bytes between the two headers, so the inner one starts at 38 and the outer length is 20 +
// 4 + 60 = 84; with IP in IP it starts at 34 and the length is 80.
TEST(WireIp, TunnelsCarryTheirInnerPacket) {
  const Golden cases[] = {
      {"GRE",
       [] {
         auto p = pkt("203.0.113.2", "198.51.100.2", IpProto::gre);
         // The same echo as in the ICMP table, and the same inner header: identifier 0x3c49,
         // checksum 0xea75. The count belongs to the source address, so being carried inside
         // another packet makes no difference; the outer header takes 0x2ca4 from the count of
         // 203.0.113.2.
         p->inner = echo(IcmpType::echo);
         return ipFrame(p);
       },
       
       "02005e00020002005e0001000800450000542ca44000402fa79ecb007102c6336402000008004500003c3c4940004001"
       "ea750a0000010a00000208004d58000100036162636465666768696a6b6c6d6e6f707172737475767761626364656667"
       "6869",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 203.0.113.2, destinazione 198.51.100.2 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 84 [16+2]\n"
       "  Identificativo: 0x2ca4 (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: GRE (47) [23+1]\n"
       "  Checksum dell'intestazione: 0xa79e [corretto] [24+2]\n"
       "  Sorgente: 203.0.113.2 [26+4]\n"
       "  Destinazione: 198.51.100.2 [30+4]\n"
       "Generic Routing Encapsulation (IP) [34+4]\n"
       "  Flag e versione: 0x0000 [34+2]\n"
       "  Protocollo trasportato: IPv4 (0x0800) [36+2]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.1, destinazione 10.0.0.2 [38+20]\n"
       "  Versione 4 · intestazione di 20 byte [38+1]\n"
       "  Servizi differenziati: 0x00 [39+1]\n"
       "  Lunghezza totale: 60 [40+2]\n"
       "  Identificativo: 0x3c49 (simulato) [42+2]\n"
       "  Flag: non frammentare · scostamento 0 [44+2]\n"
       "  Tempo di vita (TTL): 64 [46+1]\n"
       "  Protocollo: ICMP (1) [47+1]\n"
       "  Checksum dell'intestazione: 0xea75 [corretto] [48+2]\n"
       "  Sorgente: 10.0.0.1 [50+4]\n"
       "  Destinazione: 10.0.0.2 [54+4]\n"
       "Internet Control Message Protocol · Echo (ping) request [58+40]\n"
       "  Tipo: 8 (Echo (ping) request) [58+1]\n"
       "  Codice: 0 [59+1]\n"
       "  Checksum: 0x4d58 [corretto] [60+2]\n"
       "  Identificativo: 1 (0x0001) [62+2]\n"
       "  Numero di sequenza: 3 [64+2]\n"
       "  Dati (32 byte) [66+32]\n"},
      {"IP in IP",
       [] {
         auto p = pkt("203.0.113.2", "198.51.100.2", IpProto::gre);
         // The packet is still built with the gre protocol; this member alone turns it into IP in
         // IP. The outer header then says protocol 4 instead of 47 and no GRE header is written.
         p->enc = Tunnel::ipip;
         p->inner = echo(IcmpType::reply);
         return ipFrame(p);
       },
       
       "02005e00020002005e0001000800450000502ca540004004a7cccb007102c63364024500003c3c4a40004001ea740a00"
       "00010a00000200005558000100036162636465666768696a6b6c6d6e6f7071727374757677616263646566676869",
       "Ethernet II, sorgente 02:00:5e:00:01:00, destinazione 02:00:5e:00:02:00 [0+14]\n"
       "  Destinazione: 02:00:5e:00:02:00 [0+6]\n"
       "  Sorgente: 02:00:5e:00:01:00 [6+6]\n"
       "  Tipo: IPv4 (0x0800) [12+2]\n"
       "Internet Protocol versione 4, sorgente 203.0.113.2, destinazione 198.51.100.2 [14+20]\n"
       "  Versione 4 · intestazione di 20 byte [14+1]\n"
       "  Servizi differenziati: 0x00 [15+1]\n"
       "  Lunghezza totale: 80 [16+2]\n"
       "  Identificativo: 0x2ca5 (simulato) [18+2]\n"
       "  Flag: non frammentare · scostamento 0 [20+2]\n"
       "  Tempo di vita (TTL): 64 [22+1]\n"
       "  Protocollo: IP in IP (4) [23+1]\n"
       "  Checksum dell'intestazione: 0xa7cc [corretto] [24+2]\n"
       "  Sorgente: 203.0.113.2 [26+4]\n"
       "  Destinazione: 198.51.100.2 [30+4]\n"
       "Internet Protocol versione 4, sorgente 10.0.0.1, destinazione 10.0.0.2 [34+20]\n"
       "  Versione 4 · intestazione di 20 byte [34+1]\n"
       "  Servizi differenziati: 0x00 [35+1]\n"
       "  Lunghezza totale: 60 [36+2]\n"
       "  Identificativo: 0x3c4a (simulato) [38+2]\n"
       "  Flag: non frammentare · scostamento 0 [40+2]\n"
       "  Tempo di vita (TTL): 64 [42+1]\n"
       "  Protocollo: ICMP (1) [43+1]\n"
       "  Checksum dell'intestazione: 0xea74 [corretto] [44+2]\n"
       "  Sorgente: 10.0.0.1 [46+4]\n"
       "  Destinazione: 10.0.0.2 [50+4]\n"
       "Internet Control Message Protocol · Echo (ping) reply [54+40]\n"
       "  Tipo: 0 (Echo (ping) reply) [54+1]\n"
       "  Codice: 0 [55+1]\n"
       "  Checksum: 0x5558 [corretto] [56+2]\n"
       "  Identificativo: 1 (0x0001) [58+2]\n"
       "  Numero di sequenza: 3 [60+2]\n"
       "  Dati (32 byte) [62+32]\n"},
  };
  check(cases);
}

}  // namespace
}  // namespace velicora::analyzer::testing
