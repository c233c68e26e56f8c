// Ping and traceroute in the five styles, from fixed result records.
#include <gtest/gtest.h>

#include "cli/ping.hpp"
#include "engine/addr.hpp"

using namespace velicora::cli;
using velicora::engine::ip2int;

namespace {

PingReply ok(int seq, const char* from, int ttl, int ms) { return PingReply{seq, true, ip2int(from), ttl, ms, ""}; }
// Without a sender the address stays unset, as for a timeout, where nobody answered.
PingReply bad(int seq, const char* err, const char* from = nullptr) {
  return PingReply{seq, false, from ? ip2int(from) : std::nullopt, 0, 0, err};
}

// The calls must come in this order: head, one reply per record, then done. PingDone carries only
// the two counts, so the round-trip times in the closing line have to be collected by PingOut
// while it handles the replies. The style must be a known key, since PF's result is dereferenced
// unchecked. The number sent is the number of records, whatever count says.
std::string run(const char* style, const std::vector<PingReply>& rs, std::string name = {}, int count = 0) {
  PingOut o(*PF(style), "10.0.0.1", name, count);
  std::string s = o.head();
  int recv = 0;
  for (auto& r : rs) {
    s += o.reply(r);
    recv += r.ok;
  }
  return s + o.done(PingDone{int(rs.size()), recv});
}

// Two replies, a timeout, a time-exceeded and an unreachable answer.
const std::vector<PingReply> kMixed = {ok(1, "10.0.0.1", 254, 3), bad(2, "timeout"), ok(3, "10.0.0.1", 254, 6),
                                       bad(4, "ttl", "10.0.0.254"), bad(5, "unreach", "10.0.0.254")};

// An unknown style gives a null pointer, which callers have to check before building a PingOut. A
// count given explicitly replaces the style's default.
TEST(PingStyles, DefaultsAndUnknownKeys) {
  EXPECT_EQ(PF("cisco")->n, 5);
  EXPECT_EQ(PF("unix")->n, 5);
  EXPECT_EQ(PF("ros")->n, 4);
  EXPECT_EQ(PF("vrp")->n, 5);
  EXPECT_EQ(PF("win")->n, 4);
  EXPECT_EQ(PF("junos"), nullptr);
  EXPECT_EQ(PingOut(*PF("win"), "1.2.3.4").count(), 4);
  EXPECT_EQ(PingOut(*PF("win"), "1.2.3.4", "", 20).count(), 20);
}

// Each record adds one mark: "!" for a reply, "." for a timeout and "U" for both kinds of error
// answer. Only the replies enter the times: 3 and 6 average 4.5, shown as 5.
TEST(PingStyles, Cisco) {
  EXPECT_EQ(run("cisco", kMixed),
            "Type escape sequence to abort.\n"
            "Sending 5, 100-byte ICMP Echos to 10.0.0.1, timeout is 2 seconds:\n"
            "!.!UU\n"
            "Success rate is 40 percent (2/5), round-trip min/avg/max = 3/5/6 ms\n");
  // An unreachable network: five dots, no times.
  std::vector<PingReply> none;
  // The first record differs from the rest, yet all five print a dot. With no reply there is
  // nothing to average, so the closing line leaves the times out.
  for (int s = 1; s <= 5; ++s) none.push_back(bad(s, s == 1 ? "noroute" : "timeout"));
  EXPECT_EQ(run("cisco", none),
            "Type escape sequence to abort.\n"
            "Sending 5, 100-byte ICMP Echos to 10.0.0.1, timeout is 2 seconds:\n"
            ".....\n"
            "Success rate is 0 percent (0/5)\n");
}

// Records count from 1 but icmp_seq from 0. A timeout prints no line, which is why the numbers
// jump from 0 to 2. Error answers show the address of the router that sent them, not the target.
TEST(PingStyles, Unix) {
  EXPECT_EQ(run("unix", kMixed),
            "PING 10.0.0.1 (10.0.0.1): 56 data bytes\n"
            "64 bytes from 10.0.0.1: icmp_seq=0 ttl=254 time=3.000 ms\n"
            "64 bytes from 10.0.0.1: icmp_seq=2 ttl=254 time=6.000 ms\n"
            "36 bytes from 10.0.0.254: Time to live exceeded\n"
            "36 bytes from 10.0.0.254: Destination Host Unreachable\n"
            "\n"
            "--- 10.0.0.1 ping statistics ---\n"
            "5 packets transmitted, 2 packets received, 60% packet loss\n");
  // A missing route is reported as a local send error, yet it still counts as one packet sent and
  // lost.
  EXPECT_EQ(run("unix", {bad(1, "noroute")}),
            "PING 10.0.0.1 (10.0.0.1): 56 data bytes\n"
            "ping: sendto: No route to host\n"
            "\n"
            "--- 10.0.0.1 ping statistics ---\n"
            "1 packets transmitted, 0 packets received, 100% packet loss\n");
  // Two replies out of four.
  auto half = run("unix", {ok(1, "10.0.0.1", 64, 3), bad(2, "timeout"), ok(3, "10.0.0.1", 64, 3), bad(4, "timeout")});
  EXPECT_NE(half.find("4 packets transmitted, 2 packets received, 50% packet loss\n"), std::string::npos);
}

// The sequence starts at 0 here too. Rows without a sender show the target instead, while error
// answers show the router. The blanks matter, because the status must stay in its column even when
// size, TTL and time are empty.
TEST(PingStyles, RouterOs) {
  EXPECT_EQ(run("ros", {ok(1, "10.0.0.1", 64, 3), bad(2, "timeout"), bad(3, "noroute"), bad(4, "ttl", "10.0.0.254"),
                        bad(5, "unreach", "10.0.0.254")}),
            "  SEQ HOST                                     SIZE TTL TIME  STATUS\n"
            "    0 10.0.0.1                                   56  64 3ms\n"
            "    1 10.0.0.1                                                timeout\n"
            "    2 10.0.0.1                                                no route to host\n"
            "    3 10.0.0.254                                              TTL exceeded\n"
            "    4 10.0.0.254                                              host unreachable\n"
            "    sent=5 received=1 packet-loss=80%\n");
}

// Sequence keeps the record's own number, starting at 1. An unreachable answer prints the same
// line as a timeout, so its sender is not shown. Two lost of three gives 66.67.
TEST(PingStyles, Vrp) {
  EXPECT_EQ(run("vrp", {ok(1, "10.0.0.1", 255, 2), bad(2, "timeout"), bad(3, "unreach", "10.0.0.254")}),
            "  PING 10.0.0.1: 56  data bytes, press CTRL_C to break\n"
            "    Reply from 10.0.0.1: bytes=56 Sequence=1 ttl=255 time=2 ms\n"
            "    Request time out\n"
            "    Request time out\n"
            "\n"
            "  --- 10.0.0.1 ping statistics ---\n"
            "    3 packet(s) transmitted\n"
            "    1 packet(s) received\n"
            "    66.67% packet loss\n");
  // The two decimals stay even when nothing is lost.
  auto all = run("vrp", {ok(1, "10.0.0.1", 255, 2)});
  EXPECT_NE(all.find("    0.00% packet loss\n"), std::string::npos);
}

// Each kind of failure has its own text here, and only the two answers that came from a router
// name an address. All four count as lost: 4 of 5 is 80%.
TEST(PingStyles, Windows) {
  EXPECT_EQ(run("win", {ok(1, "10.0.0.1", 128, 3), bad(2, "timeout"), bad(3, "noroute"), bad(4, "ttl", "10.0.0.254"),
                        bad(5, "unreach", "10.0.0.254")}),
            "\n"
            "Pinging 10.0.0.1 with 32 bytes of data:\n"
            "Reply from 10.0.0.1: bytes=32 time=3ms TTL=128\n"
            "Request timed out.\n"
            "PING: transmit failed. General failure.\n"
            "Reply from 10.0.0.254: TTL expired in transit.\n"
            "Reply from 10.0.0.254: Destination host unreachable.\n"
            "\n"
            "Ping statistics for 10.0.0.1:\n"
            "    Packets: Sent = 5, Received = 1, Lost = 4 (80% loss),\n");
  // A typed name shows with the address; the loss is rounded half up.
  std::vector<PingReply> eight;
  // One lost of eight is 12.5%, a tie that shows the direction of rounding.
  for (int s = 1; s <= 8; ++s) eight.push_back(s == 1 ? bad(1, "timeout") : ok(s, "10.0.0.1", 128, 1));
  auto named = run("win", eight, "web1");
  // The first 46 characters include the leading line break and end just before the colon.
  EXPECT_EQ(named.substr(0, 46), "\nPinging web1 [10.0.0.1] with 32 bytes of data");
  EXPECT_NE(named.find("Lost = 1 (13% loss),\n"), std::string::npos);
}

TEST(TraceStyles, ThreeForms) {
  // The last two flags mark an unreachable answer and a timeout. The second hop has no address, so
  // its line must be built without reading one.
  std::vector<TraceHop> hops = {{1, ip2int("10.0.0.254"), 3, false, false},
                                {2, std::nullopt, 0, false, true},
                                {3, ip2int("10.0.2.1"), 12, true, false}};
  // Head, one line per hop and end are separate calls that take the style each time, so no state
  // is carried between them here.
  auto text = [&](const char* st, const char* name = "") {
    std::string s = traceHead(st, "10.0.2.1", name);
    for (auto& h : hops) s += traceLine(st, h);
    return s + traceEnd(st);
  };
  // This style puts the time before the address and right-aligns it, so 3 and 12 end in the same
  // column. It is also the only one of the three with a closing line.
  EXPECT_EQ(text("win", "pc9"),
            "\n"
            "Tracing route to pc9 [10.0.2.1] over a maximum of 16 hops\n"
            "\n"
            "  1     3 ms  10.0.0.254\n"
            "  2     *     Request timed out.\n"
            "  3    12 ms  10.0.2.1  Destination host unreachable.\n"
            "\n"
            "Trace complete.\n");
  EXPECT_EQ(text("cisco"),
            "Type escape sequence to abort.\n"
            "Tracing the route to 10.0.2.1\n"
            "\n"
            "  1  10.0.0.254  3 ms\n"
            "  2  *\n"
            "  3  10.0.2.1  12 ms !H\n");
  // The hop lines equal those of the previous style, and only the heading differs.
  EXPECT_EQ(text("unix"),
            "traceroute to 10.0.2.1 (10.0.2.1), 16 hops max\n"
            "  1  10.0.0.254  3 ms\n"
            "  2  *\n"
            "  3  10.0.2.1  12 ms !H\n");
}

}  // namespace
