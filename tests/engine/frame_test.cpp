// Labels, summaries and PDU rows of the protocol units, from typed records.
#include <gtest/gtest.h>

#include <set>

#include "engine/world.hpp"
#include "tests/support/frames.hpp"

using namespace velicora::engine;
using namespace velicora::engine::testing;

namespace {

// Dereferences the parsed address without a check, so it is only for literals known to be valid
// dotted addresses.
uint32_t A(const char* s) { return *ip2int(s); }

// One expected row of the event list: protoOf(fr) must give proto and summ(fr) must give info. The
// name only goes into the failure message, which tells the cases apart when one of them breaks.
struct SummCase {
  const char* name;
  Frame fr;
  const char* proto;
  const char* info;
};

// Builds each frame from typed records, so a case fixes just the fields its text depends on and
// the frame helpers supply the rest. The order matters at the end: LabelsAreStaticTexts takes the
// last case and expects "STP", so new cases go before the BPDU one.
std::vector<SummCase> summCases() {
  std::vector<SummCase> v;
  {
    // The MAC helper's two numbers end up in the last bytes of the address: mkMac(2, 0) is
    // expected to print as 02:00:5e:00:02:00. A reply is summarised by its sender's pair of
    // addresses, a request by the address it asks for and the one to answer.
    Frame f = arpFrame(ArpOp::rep, "10.0.0.2", "10.0.0.1", mkMac(2, 0));
    v.push_back({"arpReply", f, "ARP", "10.0.0.2 si trova a 02:00:5e:00:02:00"});
    v.push_back({"arpRequest", arpFrame(ArpOp::req, "10.0.0.1", "10.0.0.2"), "ARP",
                 "Chi ha 10.0.0.2? Rispondere a 10.0.0.1"});
  }
  {
    auto p = packet(IpProto::icmp, "10.0.0.1", "10.0.1.1");
    // Differs from the 64 that the tunnel cases below show for an untouched packet, so the summary
    // has to read the TTL from this packet and a constant would fail.
    p->ttl = 63;
    p->icmp = Icmp{IcmpType::echo, 1, 1, {}};
    v.push_back({"echo", ipFrame(p), "ICMP", "Echo request  10.0.0.1 → 10.0.1.1  TTL 63"});
  }
  {
    // A client that has no address yet: only the operation and MAC are filled in, and the summary
    // stops after them. The missing offered address must not show up as 0.0.0.0.
    DhcpMsg m;
    m.op = DhcpOp::DISCOVER;
    m.mac = *Mac::parse("02:00:5e:00:03:00");
    v.push_back({"dhcpDiscover", udpFrame(m, "0.0.0.0", "255.255.255.255"), "DHCP",
                 "DHCP DISCOVER  client 02:00:5e:00:03:00"});
    DhcpMsg o;
    o.op = DhcpOp::OFFER;
    // The relay address is what sets this case apart. With it the summary gains the relay note and
    // the source and destination; the DISCOVER and REQUEST cases leave it unset and expect
    // neither.
    o.giaddr = A("10.0.1.1");
    o.yip = A("10.0.1.100");
    o.len = 24;
    v.push_back({"dhcpRelayedOffer", udpFrame(o, "10.0.9.9", "10.0.1.1"), "DHCP",
                 "DHCP OFFER · inoltrato (relay 10.0.1.1)  10.0.9.9 → 10.0.1.1  indirizzo 10.0.1.100/24"});
    DhcpMsg r;
    r.op = DhcpOp::REQUEST;
    r.yip = A("10.0.1.100");
    v.push_back({"dhcpRequestWithoutLength", udpFrame(r), "DHCP", "DHCP REQUEST  indirizzo 10.0.1.100"});
  }
  // The initialiser gives id, name, type, response flag, answer and dynamic-update flag. With both
  // flags false this is a question; the next three cases change one or two of these at a time to
  // reach the other texts.
  v.push_back({"dnsQuery", udpFrame(DnsMsg{7, "www.scuola.it", DnsType::A, false, {}, false}), "DNS",
               "Domanda A www.scuola.it  10.0.0.1 → 10.0.0.2"});
  v.push_back({"dnsAnswer", udpFrame(DnsMsg{7, "www.scuola.it", DnsType::MX, true, "mail.scuola.it", false}), "DNS",
               "Risposta MX www.scuola.it = mail.scuola.it  10.0.0.1 → 10.0.0.2"});
  // A response whose answer is empty is how a nonexistent name is represented; there is no
  // separate error code in the record.
  v.push_back({"dnsNx", udpFrame(DnsMsg{7, "nulla.it", DnsType::A, true, {}, false}), "DNS",
               "nulla.it: nome inesistente (NXDOMAIN)  10.0.0.1 → 10.0.0.2"});
  // The response flag is false here, as in a plain question, yet the text is that of an update:
  // the last flag has to be looked at before the question and answer forms.
  v.push_back({"ddns", udpFrame(DnsMsg{0, "casa.ddns.it", DnsType::A, false, "5.6.7.8", true}), "DNS",
               "Aggiornamento dinamico (DDNS): casa.ddns.it ora è 5.6.7.8  10.0.0.1 → 10.0.0.2"});
  // The summary gives just the number of routes, three here, and the sender. The routes themselves
  // are listed in the PDU rows, which RipListsItsRoutes covers.
  v.push_back({"rip", udpFrame(RipMsg{{{1, 8, 1}, {2, 8, 1}, {3, 8, 1}}}), "RIP",
               "RIPv2 Response di 10.0.0.1 · 3 reti annunciate"});
  {
    // A hello is described by its area and the neighbours it lists, joined by commas in the order
    // stored.
    auto p = packet(IpProto::ospf);
    p->ospf = std::make_shared<const OspfMsg>(OspfMsg{OspfType::hello, A("1.1.1.1"), 2, {A("2.2.2.2"), A("3.3.3.3")}, {}});
    v.push_back({"ospfHello", ipFrame(p), "OSPF", "Hello del router 1.1.1.1 · area 2 · vicini visti: 2.2.2.2, 3.3.3.3"});
    auto u = packet(IpProto::ospf);
    // Two default-constructed LSAs are enough because the summary only counts them. An update does
    // not mention its area, unlike the hello above.
    u->ospf = std::make_shared<const OspfMsg>(OspfMsg{OspfType::lsu, A("1.1.1.1"), 0, {}, {OspfLsa{}, OspfLsa{}}});
    v.push_back({"ospfUpdate", ipFrame(u), "OSPF", "Link State Update del router 1.1.1.1 · 2 LSA"});
  }
  // The application message travels with the last segment, and its presence turns the label from
  // TCP into HTTP. The segment note comes from part and len: {4, 4} and 620 give "segmento 4 di 4
  // (620 byte)". The earlierSegment case below is the counterpart.
  v.push_back({"httpLastSegment", tcpFrame([](Tcp& t) {
                 t.flags = TcpFlags::PSH;
                 t.len = 620;
                 t.part = std::pair{4, 4};
                 t.app = std::make_shared<const AppMessage>(HttpRequest{"GET", "/", "www.scuola.it", {}, {}, false});
               }),
               "HTTP", "GET /  Host: www.scuola.it · segmento 4 di 4 (620 byte)  10.0.0.1:49152 → 10.0.0.80:80"});
  // The label follows the request's last flag and not the port: the destination is still 80, yet
  // the flag alone makes it TLS. Without a part the summary has no segment note.
  v.push_back({"httpsIsTls", tcpFrame([](Tcp& t) {
                 t.flags = TcpFlags::PSH;
                 t.app = std::make_shared<const AppMessage>(HttpRequest{"GET", "/", "banca.it", {}, {}, true});
               }),
               "TLS", "GET /  Host: banca.it  10.0.0.1:49152 → 10.0.0.80:80"});
  // No application message is attached, so the label stays TCP and the text says only that data is
  // passing, with its place in the series.
  v.push_back({"earlierSegment", tcpFrame([](Tcp& t) {
                 t.flags = TcpFlags::PSH;
                 t.len = 1460;
                 t.part = std::pair{1, 4};
               }),
               "TCP", "TCP dati · segmento 1 di 4 (1460 byte)  10.0.0.1:49152 → 10.0.0.80:80"});
  v.push_back({"synRetransmitted", tcpFrame([](Tcp& t) {
                 t.flags = TcpFlags::SYN;
                 t.rtx = true;
               }),
               "TCP", "TCP SYN · ritrasmissione  10.0.0.1:49152 → 10.0.0.80:80"});
  v.push_back({"finAck", tcpFrame([](Tcp& t) { t.flags = TcpFlags::FIN_ACK; }), "TCP",
               "TCP FIN-ACK  10.0.0.1:49152 → 10.0.0.80:80"});
  // The first TlsHello field picks the side, false for ClientHello and true for ServerHello. The
  // server's third field, "WEB1" in the next case, must not appear in the summary.
  v.push_back({"clientHello", tcpFrame([](Tcp& t) {
                 t.flags = TcpFlags::PSH;
                 t.app = std::make_shared<const AppMessage>(TlsHello{false, "banca.it", {}});
               }),
               "TLS", "ClientHello · banca.it  10.0.0.1:49152 → 10.0.0.80:80"});
  v.push_back({"serverHello", tcpFrame([](Tcp& t) {
                 t.flags = TcpFlags::PSH;
                 t.app = std::make_shared<const AppMessage>(TlsHello{true, "banca.it", "WEB1"});
               }),
               "TLS", "ServerHello · banca.it  10.0.0.1:49152 → 10.0.0.80:80"});
  {
    // One inner packet is shared by both tunnel cases, so any difference between their texts can
    // only come from the outer packet.
    auto inner = packet(IpProto::icmp, "192.168.1.1", "192.168.2.1");
    inner->icmp = Icmp{IcmpType::reply, 1, 2, {}};
    auto p = packet(IpProto::gre, "1.1.1.1", "2.2.2.2");
    p->enc = Tunnel::gre;
    p->inner = inner;
    v.push_back({"gre", ipFrame(p), "GRE",
                 "Tunnel GRE 1.1.1.1 → 2.2.2.2 · all'interno: Echo reply  192.168.1.1 → 192.168.2.1  TTL 64"});
    // The protocol stays IpProto::gre even for IPIP. It is enc that decides both the label and the
    // name in the text.
    auto q = packet(IpProto::gre, "1.1.1.1", "2.2.2.2");
    q->enc = Tunnel::ipip;
    q->inner = inner;
    v.push_back({"ipip", ipFrame(q), "IPIP",
                 "Tunnel IPIP 1.1.1.1 → 2.2.2.2 · all'interno: Echo reply  192.168.1.1 → 192.168.2.1  TTL 64"});
  }
  {
    // Only the type and the BPDU are set, so labelling must branch on the frame type before it
    // looks for an IP packet. This case has to stay last, see the top of the function.
    Frame f;
    f.type = FrameType::stp;
    f.stp = std::make_shared<const Bpdu>();
    v.push_back({"bpdu", f, "STP", "Spanning tree BPDU"});
  }
  return v;
}

TEST(FrameText, LabelsAndSummaries) {
  for (auto& c : summCases()) {
    EXPECT_EQ(protoOf(c.fr), c.proto) << c.name;
    EXPECT_EQ(summ(c.fr), c.info) << c.name;
  }
}

TEST(FrameText, LabelsAreStaticTexts) {
  // The event log keeps the label as a view: it must outlive the frame.
  std::string_view label;
  {
    auto cases = summCases();
    // The last case is the BPDU. The vector and its frames are destroyed at the end of this block,
    // before the view is read.
    label = protoOf(cases.back().fr);
  }
  EXPECT_EQ(label, "STP");
}

// Calls the application layer directly, without frame or transport, so the expected texts carry no
// addresses. In the length rule "perché" takes 7 bytes in UTF-8 but counts as 6, because "é" is
// one UTF-16 unit. The mail requests name the PASS or LOGIN step but never print the password
// "qbzt".
TEST(FrameText, ApplicationSummaries) {
  struct Case {
    AppMessage a;
    const char* label;
    const char* info;
  } cases[] = {
      {HttpResponse{200, "OK", "text/html", "web1", "abcd", {}, {}, false}, "HTTP", "200 OK · 4 byte di text/html"},
      // A browser counts UTF-16 units: "è" is one.
      {HttpResponse{200, "OK", "text/html", "web1", "perché", {}, {}, false}, "HTTP", "200 OK · 6 byte di text/html"},
      {SmtpRequest{"a@x.it", "b@y.it", "Ciao", "...", true, {}, {}, false}, "SMTP",
       "MAIL FROM:<a@x.it> RCPT TO:<b@y.it> (inoltro tra server)"},
      {SmtpRequest{"a@x.it", "b@y.it", "Ciao", "...", false, {}, {}, false}, "SMTP", "MAIL FROM:<a@x.it> RCPT TO:<b@y.it>"},
      {SmtpReply{250, "OK"}, "SMTP", "250 OK"},
      {MailRequest{MailProto::POP3, "anna", "qbzt"}, "POP3", "USER anna · PASS · RETR"},
      {MailRequest{MailProto::IMAP, "anna", "qbzt"}, "IMAP", "LOGIN anna · FETCH INBOX"},
      {MailReply{MailProto::POP3, true, "+OK 2 messaggi", {}}, "POP3", "+OK 2 messaggi"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(appLabel(c.a), std::string(c.label)) << c.info;
    EXPECT_EQ(appSumm(c.a), c.info);
  }
}

// ---- PDU rows ----

std::vector<std::pair<std::string, std::string>> kv(const PduRows& rows) {
  // Copies keys and values into plain string pairs, which can be compared as a whole list and
  // which gtest can print when they differ.
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& r : rows) out.emplace_back(r.k, r.v);
  return out;
}
using Rows = std::vector<std::pair<std::string, std::string>>;

TEST(PduLayers, ArpRequestAndReply) {
  Frame fr = arpFrame(ArpOp::req, "192.168.1.2", "192.168.1.1", *Mac::parse("02:00:5e:00:01:00"));
  // The tag adds a row of its own between Ethernet and ARP. Without it the list would have two
  // rows.
  fr.vlan = 10;
  EXPECT_EQ(kv(pduLayers(fr)),
            (Rows{{"L2 Ethernet", "02:00:5e:00:01:00 → ff:ff:ff:ff:ff:ff (broadcast)"},
                  {"802.1Q", "tag VLAN 10"},
                  {"ARP", "richiesta: chi ha 192.168.1.1? Chiede 192.168.1.2 (02:00:5e:00:01:00)"}}));
  // An ARP row is the last one, so back() is enough to check the reply's wording.
  Frame rep = arpFrame(ArpOp::rep, "192.168.1.1", "192.168.1.2", *Mac::parse("02:00:5e:00:02:00"));
  EXPECT_EQ(pduLayers(rep).back().v, "risposta: 192.168.1.1 si trova a 02:00:5e:00:02:00");
}

TEST(PduLayers, EchoReplyAndADropWithoutAddresses) {
  auto ip = packet(IpProto::icmp);
  ip->ttl = 63;
  ip->icmp = Icmp{IcmpType::reply, 7, 2, {}};
  Frame fr = ipFrame(ip);
  EXPECT_EQ(kv(pduLayers(fr)), (Rows{{"L2 Ethernet", "02:00:5e:00:01:00 → 02:00:5e:00:02:00"},
                                     {"L3 IPv4", "10.0.0.1 → 10.0.0.2 · TTL 63"},
                                     {"ICMP", "Echo reply · id 7, sequenza 2"}}));
  // Changes the same frame by one flag: the MAC addresses are still stored in it, yet the Ethernet
  // row must show a dash in place of both.
  fr.noAddr = true;
  EXPECT_EQ(pduLayers(fr).front().v, "—");
}

// An ICMP error carries a short description of the packet that caused it. TCP and UDP causes are
// named by destination and port; an echo has no ports and is named by its sequence number instead.
TEST(PduLayers, IcmpErrorsNameWhatCausedThem) {
  auto seg = packet(IpProto::icmp);
  seg->icmp = Icmp{IcmpType::unreach, 0, 0, IcmpCause{IpProto::tcp, A("10.0.0.9"), 0, 0, 49152, 80, {}}};
  EXPECT_EQ(pduLayers(ipFrame(seg)).back().v, "Destination unreachable · riferito al segmento TCP verso 10.0.0.9:80");
  auto dns = packet(IpProto::icmp);
  dns->icmp = Icmp{IcmpType::unreach, 0, 0, IcmpCause{IpProto::udp, A("10.0.0.3"), 0, 0, 50007, 53, 7}};
  EXPECT_EQ(pduLayers(ipFrame(dns)).back().v, "Destination unreachable · riferito al segmento UDP verso 10.0.0.3:53");
  auto echo = packet(IpProto::icmp);
  // Of the two numbers after the address, 3 and 7, the second is the sequence that the row prints.
  // Both ports are zero and must not appear.
  echo->icmp = Icmp{IcmpType::ttl, 0, 0, IcmpCause{IpProto::icmp, A("10.0.0.9"), 3, 7, 0, 0, {}}};
  EXPECT_EQ(pduLayers(ipFrame(echo)).back().v, "Time exceeded · riferito alla sequenza 7 verso 10.0.0.9");
}

TEST(PduLayers, DhcpOffer) {
  DhcpMsg m;
  m.op = DhcpOp::OFFER;
  m.mac = *Mac::parse("02:00:5e:00:07:00");
  m.yip = A("192.168.20.100");
  m.len = 24;
  m.gw = A("192.168.20.1");
  Frame fr = udpFrame(m, "192.168.20.2", "255.255.255.255", 67, 68);
  fr.dst = BCAST;
  auto rows = kv(pduLayers(fr));
  // Stops the test here if a row is missing, since the lines below index rows 2 and 3 directly.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"L4 UDP", "porta 67 → 68"}));
  EXPECT_EQ(rows[3], (std::pair<std::string, std::string>{
                         "DHCP", "OFFER · client 02:00:5e:00:07:00 · indirizzo 192.168.20.100/24 · gateway 192.168.20.1"}));
}

TEST(PduLayers, DnsQuestionAnswerAndNxdomain) {
  struct Case {
    DnsMsg m;
    const char* row;
  } cases[] = {
      {DnsMsg{1, "www.scuola.it", DnsType::A, false, {}, false}, "domanda A www.scuola.it"},
      {DnsMsg{1, "www.scuola.it", DnsType::A, true, "10.0.0.80", false}, "risposta: www.scuola.it = 10.0.0.80"},
      {DnsMsg{1, "nulla.it", DnsType::AAAA, true, {}, false}, "risposta: nulla.it non esiste (NXDOMAIN)"},
  };
  for (auto& c : cases) {
    // The DNS row is the last one in all three cases, including the nonexistent name, whose AAAA
    // type is left out of the text.
    auto rows = pduLayers(udpFrame(c.m, "10.0.0.1", "10.0.0.3", 50001, 53));
    EXPECT_EQ(rows.back().k, "L7 DNS");
    EXPECT_EQ(rows.back().v, c.row);
  }
}

TEST(PduLayers, TcpCarriesTheApplicationAndItsDataCut) {
  std::string body(700, 'a');
  // Replaces two letters with the two bytes of "è", so the body stays 700 bytes and the letter
  // sits at offsets 599 and 600. Keeping 600 characters gives 599 "a" plus "è", which is 601
  // bytes; a cut at 600 bytes would leave half a letter before the ellipsis.
  body.replace(599, 2, "è");  // the cut must not split the letter
  Frame fr = tcpFrame([&](Tcp& t) {
    t.flags = TcpFlags::PSH;
    t.app = std::make_shared<const AppMessage>(HttpResponse{200, "OK", "text/html", "web1", body, {}, {}, false});
  });
  auto rows = kv(pduLayers(fr));
  // Ethernet, IPv4, TCP, the application row and the data row. The indexes below rely on this
  // count.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2].second, "porta 49152 → 80 · flag PSH");
  EXPECT_EQ(rows[3].first, "L7 HTTP");
  EXPECT_EQ(rows[4].first, "Dati");
  EXPECT_EQ(rows[4].second, std::string(599, 'a') + "è…");
}

TEST(PduLayers, MailCarriesSubjectBodyOrTheMessageList) {
  Frame send = tcpFrame([](Tcp& t) {
    t.app = std::make_shared<const AppMessage>(SmtpRequest{"a@x.it", "b@y.it", "Gita", "Si parte alle 8.", false, {}, {}, false});
  });
  EXPECT_EQ(pduLayers(send).back().v, "Oggetto: Gita\nSi parte alle 8.");
  // A reply with stored messages shows them as its data: one line per message with sender and
  // subject, leaving out the recipient and the body.
  MailReply r{MailProto::IMAP, true, "OK", {}};
  r.msgs.push_back(StoredMail{"m-1", "luca@x.it", "anna@x.it", "Compiti", "...", 0, {}});
  r.msgs.push_back(StoredMail{"m-2", "sara@x.it", "anna@x.it", "Orario", "...", 0, {}});
  Frame list = tcpFrame([&](Tcp& t) { t.app = std::make_shared<const AppMessage>(r); });
  auto rows = kv(pduLayers(list));
  EXPECT_EQ(rows[3].first, "L7 IMAP");
  EXPECT_EQ(rows[4].second, "luca@x.it · Compiti\nsara@x.it · Orario");
  Frame login = tcpFrame([](Tcp& t) { t.app = std::make_shared<const AppMessage>(MailRequest{MailProto::POP3, "anna", "x"}); });
  EXPECT_EQ(pduLayers(login).size(), 4u) << "a request carries no data row";
}

TEST(PduLayers, RipListsItsRoutes) {
  auto rows = pduLayers(udpFrame(RipMsg{{{A("192.168.1.0"), 24, 1}, {A("10.0.0.0"), 8, 3}}}, "10.0.0.1", "224.0.0.9", 520, 520));
  EXPECT_EQ(rows[2].v, "porta 520 → 520");
  EXPECT_EQ(rows[3].k, "RIPv2");
  EXPECT_EQ(rows[3].v, "192.168.1.0/24 metrica 1\n10.0.0.0/8 metrica 3");
  // An empty announcement still gets its row, with a sentence in place of the list, so the row
  // count does not depend on the number of routes.
  EXPECT_EQ(pduLayers(udpFrame(RipMsg{})).back().v, "nessuna rete annunciata");
}

TEST(PduLayers, OspfUpdateListsItsLsasAndTunnelsTheirInnerPacket) {
  auto u = packet(IpProto::ospf);
  OspfMsg m{OspfType::lsu, A("1.1.1.1"), 0, {}, {}};
  // The second number of each LSA, 3 and 1, is not shown. The row opens with the same text as the
  // summary and then adds one line per LSA, in stored order.
  m.lsas.push_back(OspfLsa{A("1.1.1.1"), 3, {}, {}});
  m.lsas.push_back(OspfLsa{A("2.2.2.2"), 1, {}, {}});
  u->ospf = std::make_shared<const OspfMsg>(m);
  EXPECT_EQ(pduLayers(ipFrame(u)).back().v,
            "Link State Update del router 1.1.1.1 · 2 LSA\nLSA del router 1.1.1.1\nLSA del router 2.2.2.2");

  auto inner = packet(IpProto::icmp, "192.168.1.1", "192.168.2.1");
  inner->icmp = Icmp{IcmpType::echo, 1, 1, {}};
  auto g = packet(IpProto::gre, "1.1.1.1", "2.2.2.2");
  // The tunnel adds its own row between the two IP headers, keyed by enc. The inner packet then
  // gets its rows just as an outer one would, but under "IPv4 interno" so that the two headers can
  // be told apart.
  g->enc = Tunnel::ipip;
  g->inner = inner;
  auto rows = kv(pduLayers(ipFrame(g)));
  EXPECT_EQ(rows, (Rows{{"L2 Ethernet", "02:00:5e:00:01:00 → 02:00:5e:00:02:00"},
                        {"L3 IPv4", "1.1.1.1 → 2.2.2.2 · TTL 64"},
                        {"IPIP", "tunnel 1.1.1.1 → 2.2.2.2"},
                        {"IPv4 interno", "192.168.1.1 → 192.168.2.1 · TTL 64"},
                        {"ICMP", "Echo request · id 1, sequenza 1"}}));
}

// ---- the field tables ----

template <class R>
void checkTable(const char* unit, std::span<const WireField<R>> table, const R& sample) {
  // Collects the keys seen so far; insert reports false in its second member when a key is already
  // there, which is how a duplicate is caught.
  std::set<std::string> keys;
  for (auto& f : table) {
    EXPECT_TRUE(keys.insert(f.key).second) << unit << ": key " << f.key << " twice";
    EXPECT_NE(std::string(f.label), "") << unit << "." << f.key;
    // A choice is stored as an ordinal into names, so an empty list would leave it with nothing to
    // print.
    if (f.type == FieldType::choice) EXPECT_FALSE(f.names.empty()) << unit << "." << f.key;
    // A field may have no filter name, hence the null check. One that exists must be a single word
    // without spaces.
    if (f.filter) EXPECT_EQ(std::string(f.filter).find(' '), std::string::npos) << unit << "." << f.key;
    (void)f.get(sample);  // every getter reads the record
  }
}

// The samples are default-constructed, so every getter must also cope with a record in which
// nothing has been filled in. A new protocol unit needs a line here to be covered.
TEST(FieldTables, KeysAreUniqueAndChoicesHaveNames) {
  checkTable<ArpPayload>("arp", arpFields(), ArpPayload{});
  checkTable<Icmp>("icmp", icmpFields(), Icmp{});
  checkTable<IpPacket>("ip", ipFields(), IpPacket{});
  checkTable<Udp>("udp", udpFields(), Udp{});
  checkTable<Tcp>("tcp", tcpFields(), Tcp{});
  checkTable<DhcpMsg>("dhcp", dhcpFields(), DhcpMsg{});
  checkTable<DnsMsg>("dns", dnsFields(), DnsMsg{});
  checkTable<RipMsg>("rip", ripFields(), RipMsg{});
  checkTable<RipRoute>("rip route", ripRouteFields(), RipRoute{});
  checkTable<OspfMsg>("ospf", ospfFields(), OspfMsg{});
  checkTable<Bpdu>("stp", bpduFields(), Bpdu{});
  checkTable<HttpRequest>("http request", httpRequestFields(), HttpRequest{});
  checkTable<HttpResponse>("http response", httpResponseFields(), HttpResponse{});
}

TEST(FieldTables, ValuesReadThroughTheTable) {
  ArpPayload a{ArpOp::rep, A("10.0.0.1"), mkMac(3, 1), A("10.0.0.2"), std::nullopt};
  auto t = arpFields();
  // The table is indexed by the enum's ordinal, so the order of ArpF and the order of the rows in
  // arpFields() must match. A row inserted in only one of them would shift the values after it.
  auto get = [&](ArpF f) { return t[size_t(f)].get(a); };
  // A choice value holds a position in kArpOps, not the number on the wire. The next check follows
  // that position to the entry whose code is 2, the ARP reply opcode.
  EXPECT_EQ(valueText(FieldType::choice, kArpOps, get(ArpF::op)), "risposta");
  EXPECT_EQ(kArpOps[get(ArpF::op).n].code, 2) << "the opcode a filter compares";
  EXPECT_EQ(get(ArpF::sip).n, int64_t(A("10.0.0.1"))) << "addresses are numbers for the filters";
  EXPECT_FALSE(get(ArpF::tmac).set) << "a reply without a target MAC";
  // An unset value prints as empty text, not as a zero MAC.
  EXPECT_EQ(valueText(FieldType::mac, {}, get(ArpF::tmac)), "");
  EXPECT_EQ(valueText(FieldType::choice, kArpOps, FieldValue::num(9)), "") << "an ordinal out of the list";
}

// Keys must match exactly, and unknown text gives nullopt instead of a default. The codes are the
// protocols' own numbers: FIN-ACK is 0x01 | 0x10 = 0x11, and a DHCP ACK is message type 5.
TEST(FieldTables, KeysMapBothWays) {
  EXPECT_EQ(byKey<IcmpType>(kIcmpTypes, "unreach"), IcmpType::unreach);
  EXPECT_EQ(byKey<IcmpType>(kIcmpTypes, "Echo"), std::nullopt);
  EXPECT_STREQ(keyOf(kTcpFlags, TcpFlags::SYN_ACK), "SYN-ACK");
  EXPECT_EQ(valueOf(kTcpFlags, TcpFlags::FIN_ACK).code, 0x11);
  EXPECT_EQ(valueOf(kDhcpOps, DhcpOp::ACK).code, 5);
}

}  // namespace
