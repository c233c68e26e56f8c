// The shared parsing and model helpers of the dialects.
#include <gtest/gtest.h>

#include "cli/util.hpp"
#include "engine/world.hpp"

using namespace velicora::cli;
using namespace velicora::engine;

namespace {

using Caps = std::optional<std::vector<std::string>>;
using V = std::vector<std::string>;

// Blanks at either end give no empty word, and tab, carriage return and line feed all split, so a
// line of nothing but blanks gives an empty list. The matcher tests below pass this list straight
// to M.
TEST(Toks, SplitsOnRunsOfBlanks) {
  EXPECT_EQ(toks("  sh \t ip   int br  "), (V{"sh", "ip", "int", "br"}));
  EXPECT_TRUE(toks("").empty());
  EXPECT_TRUE(toks(" \t \r\n").empty());
}

TEST(Matcher, AbbreviationsPlaceholdersAndCounts) {
  struct Case {
    const char* line;
    const char* pattern;
    Caps want;
  } cases[] = {
      {"sh ip int br", "show ip interface brief", V{}},
      {"show ip interface brief", "show ip interface brief", V{}},
      {"SH IP INT BR", "show ip interface brief", V{}},
      {"s ip route", "show ip route", V{}},  // one letter is enough
      {"showw ip route", "show ip route", std::nullopt},  // longer than the keyword
      {"sh ip", "show ip route", std::nullopt},           // a word missing
      {"sh ip route extra", "show ip route", std::nullopt},  // a word left over
      {"ip add 10.0.0.1 255.255.255.0", "ip address <ip> <mask>", V{"10.0.0.1", "255.255.255.0"}},
      {"Desc  Link  to   R2", "description <*>", V{"Link to R2"}},
      {"description", "description <*>", std::nullopt},  // <*> needs a word
      {"int Gi0/1", "interface <name>", V{"Gi0/1"}},    // captured as typed
      {"ping 10.0.0.1 count 3", "ping <ip> count <n>", V{"10.0.0.1", "3"}},
      {"ping 10.0.0.1 cnt 3", "ping <ip> count <n>", std::nullopt},
  };
  // The loop goes on after a failed row, so the streamed line and pattern are needed to tell which
  // one it was.
  for (auto& c : cases) EXPECT_EQ(M(toks(c.line), c.pattern), c.want) << c.line << " ~ " << c.pattern;
}

// There is no ambiguity check: the first pattern tried wins, so the order of
// a dialect's tests decides what an ambiguous prefix means.
TEST(Matcher, FirstPatternWinsOnAmbiguousPrefixes) {
  // The test is whether M returned a value at all, so a match that captured nothing still counts.
  auto first = [](const char* line, std::vector<const char*> order) -> std::string {
    for (auto* p : order)
      if (M(toks(line), p)) return p;
    return "";
  };
  // "e" fits both words, so "end" wins by standing first. "ex" is no prefix of "end" and moves on
  // to "exit".
  std::vector<const char*> conf = {"end", "exit"};
  EXPECT_EQ(first("e", conf), "end");
  EXPECT_EQ(first("ex", conf), "exit");
  EXPECT_EQ(first("en", conf), "end");
  EXPECT_EQ(first("x", conf), "");
  // "e" passes over "show" and "ping" and reaches "enable" before "exit". Moving "exit" forward
  // would change what the single letter means.
  std::vector<const char*> exec = {"show <*>", "ping <ip>", "enable", "disable", "exit"};
  EXPECT_EQ(first("e", exec), "enable");
  EXPECT_EQ(first("di", exec), "disable");
  EXPECT_EQ(first("p 1.2.3.4", exec), "ping <ip>");
}

// Devices live in a world shared by the whole test program, so it is reset before each test to
// keep one test's devices out of the next. The aliases below reuse this fixture under a suite name
// of their own.
struct DevFixture : ::testing::Test {
  void SetUp() override { resetWorld(); }
  Device& add(const char* type) { return *addDevice(type, 0, 0); }
};

using Interfaces = DevFixture;

// The typed text is a type prefix plus a rest. The prefix may be shortened and a blank or hyphen
// between the two may vary, but the rest must agree in full: "ge-0/0/20" does not fall back to
// "ge-0/0/2". The answer is the name as the device spells it, and a port the device lacks gives no
// value. The references to earlier devices are used after later ones are added, so addDevice must
// not move them.
TEST_F(Interfaces, ResolveByPrefixAndRest) {
  Device& r = add("r-cisco");
  Device& s = add("s-cisco");
  Device& j = add("r-juniper");
  Device& m = add("r-mikrotik");
  struct Case {
    Device* d;
    const char* typed;
    std::optional<std::string> want;
  } cases[] = {
      {&r, "g0/1", "GigabitEthernet0/1"},
      {&r, "gi 0/1", "GigabitEthernet0/1"},
      {&r, "GigabitEthernet0/1", "GigabitEthernet0/1"},
      {&r, "gigabitethernet0/5", "GigabitEthernet0/5"},
      {&r, "GIG0/0", "GigabitEthernet0/0"},
      {&r, "g0/9", std::nullopt},
      {&r, "0/1", std::nullopt},   // no prefix, no whole-name match
      {&r, "f0/1", std::nullopt},
      {&r, "", std::nullopt},
      {&s, "fa0/5", "FastEthernet0/5"},
      {&s, "g0/1", "GigabitEthernet0/1"},
      {&s, "g0/0", std::nullopt},
      {&j, "ge-0/0/2", "ge-0/0/2"},
      {&j, "g 0/0/2", "ge-0/0/2"},
      {&j, "ge0/0/2", "ge-0/0/2"},
      {&j, "ge-0/0/20", std::nullopt},
      {&m, "ether3", "ether3"},
      {&m, "eth3", "ether3"},
      {&m, "e3", "ether3"},
  };
  for (auto& c : cases) EXPECT_EQ(resolveIf(c.d->cfg, c.typed), c.want) << c.d->type << " " << c.typed;
}

// Unlike the lookups above, ifGet may add an entry. For "g0/0.10" it resolves "g0/0" to the full
// port name and keeps ".10" as the suffix.
TEST_F(Interfaces, SubinterfacesOnlyOnRouters) {
  Device& r = add("r-cisco");
  Device& s = add("s-cisco");
  auto n = ifGet(r, "g0/0.10");
  ASSERT_EQ(n, "GigabitEthernet0/0.10");
  auto* sub = r.cfg.ifs.find(*n);
  ASSERT_TRUE(sub);
  // A new subinterface is up and has length 24 before it has any address, so a length does not
  // show that an address is set.
  EXPECT_EQ(sub->parent, "GigabitEthernet0/0");
  EXPECT_TRUE(sub->up);
  EXPECT_FALSE(sub->ip);
  EXPECT_EQ(sub->len, 24);
  EXPECT_FALSE(sub->vid);
  // New entries go to the end, after the ports the device came with.
  EXPECT_EQ(r.cfg.ifs.items.back().first, "GigabitEthernet0/0.10");
  // Asking again finds it instead of adding a second one.
  auto before = r.cfg.ifs.size();
  // Another abbreviation leads to the same full name, so the name must be resolved before deciding
  // whether to add.
  EXPECT_EQ(ifGet(r, "gi0/0.10"), "GigabitEthernet0/0.10");
  EXPECT_EQ(r.cfg.ifs.size(), before);
  // No subinterface of a subinterface, of a missing port, or on a switch.
  EXPECT_EQ(ifGet(r, "g0/0.10.5"), std::nullopt);
  EXPECT_EQ(ifGet(r, "g0/9.10"), std::nullopt);
  EXPECT_EQ(ifGet(r, "g0/0.x"), std::nullopt);
  EXPECT_EQ(ifGet(s, "fa0/1.10"), std::nullopt);
  // The refused calls left no half-made entry behind.
  EXPECT_EQ(r.cfg.ifs.size(), before);
}

// Numbers keep the order typed and a repeat is dropped: in "10,10,9-11" the second 10 goes, 9 is
// added, the 10 inside the range goes and 11 is added. One bad item, such as a reversed range or a
// number above 4094, rejects the whole list instead of giving a partial one.
TEST(VlanLists, CommaListsAndRanges) {
  using L = std::optional<std::vector<int>>;
  struct Case {
    const char* text;
    L want;
  } cases[] = {
      {"10", std::vector<int>{10}},
      {"10,20-23", std::vector<int>{10, 20, 21, 22, 23}},
      {"30,10", std::vector<int>{30, 10}},
      {"10,10,9-11", std::vector<int>{10, 9, 11}},
      {"4094", std::vector<int>{4094}},
      {"4095", std::nullopt},
      {"20-10", std::nullopt},
      {"10,", std::nullopt},
      {",10", std::nullopt},
      {"a", std::nullopt},
      {"10-", std::nullopt},
      {"1-2-3", std::nullopt},
      {"", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(parseList(c.text), c.want) << c.text;
  // However long the text, the list holds each VLAN once.
  std::string huge;
  // Kept repeats would make 5000 times 4094, over 20 million entries. The first item gets no comma
  // because a leading one makes the list invalid.
  for (int i = 0; i < 5000; ++i) huge += (i ? "," : "") + std::string("1-4094");
  auto big = parseList(huge);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size(), 4094u);
}

// Here blanks separate the items and the word "to" makes a range, so "10 to 12 20" is 10, 11, 12
// and then 20. A range without an end, or with an end outside 1 to 4094, fails as a whole.
TEST(VlanLists, HuaweiLists) {
  using L = std::optional<std::vector<int>>;
  EXPECT_EQ(parseHwList("10 to 12 20"), (L{std::vector<int>{10, 11, 12, 20}}));
  EXPECT_EQ(parseHwList("10 20"), (L{std::vector<int>{10, 20}}));
  EXPECT_EQ(parseHwList("12 to 10"), std::nullopt);
  EXPECT_EQ(parseHwList("0"), std::nullopt);
  EXPECT_EQ(parseHwList("10 to"), std::nullopt);
  EXPECT_EQ(parseHwList("10 to 4095"), std::nullopt);
  EXPECT_EQ(parseHwList(""), std::nullopt);
}

// The numbers are sorted and repeats removed before runs are folded: 30, 10, 11, 12, 20, 10
// becomes 10, 11, 12, 20, 30 and then "10-12,20,30". Two neighbours are enough for a range.
TEST(VlanLists, Compress) {
  EXPECT_EQ(compress({30, 10, 11, 12, 20, 10}), "10-12,20,30");
  EXPECT_EQ(compress({5, 6}), "5-6");
  EXPECT_EQ(compress({1}), "1");
  EXPECT_EQ(compress({}), "");
}

// pvid is derived from mode and the VLAN fields, so syncPort is called again after each change to
// them. On a trunk the second argument is used only while nat is unset.
TEST(Ports, SyncPort) {
  InterfaceConfig p;
  p.mode = "trunk";
  syncPort(p, 1);
  EXPECT_EQ(p.pvid, 1);
  p.nat = 99;
  syncPort(p, 1);
  EXPECT_EQ(p.pvid, 99);
  // In access mode the 99 left in nat is ignored. With acc unset pvid becomes 1, even though the
  // second argument is 0.
  p.mode = "access";
  syncPort(p, 0);
  EXPECT_EQ(p.pvid, 1);
  p.acc = 30;
  syncPort(p, 0);
  EXPECT_EQ(p.pvid, 30);
  InterfaceConfig j;
  j.mode = "trunk";
  syncPort(j, 0);  // a Juniper trunk without native VLAN
  EXPECT_EQ(j.pvid, 0);
}

using Routes = DevFixture;

TEST_F(Routes, AddKeepsOneOfEachAndDeleteMatches) {
  Device& r = add("r-cisco");
  // The result is dereferenced unchecked, so only valid addresses may be passed.
  auto ip = [](const char* s) { return *ip2int(s); };
  addRoute(r.cfg, ip("10.1.2.3"), 8, ip("192.168.1.2"));
  addRoute(r.cfg, ip("10.0.0.0"), 8, ip("192.168.1.2"));
  ASSERT_EQ(r.cfg.routes->size(), 1u);
  EXPECT_EQ(I((*r.cfg.routes)[0].net), "10.0.0.0");
  // A different gateway makes a second route to the same network, and with the default route there
  // are three.
  addRoute(r.cfg, ip("10.0.0.0"), 8, ip("192.168.1.3"));
  addRoute(r.cfg, ip("0.0.0.0"), 0, ip("192.168.1.1"));
  EXPECT_EQ(r.cfg.routes->size(), 3u);
  // A given gateway must match too. The return value tells whether anything was removed.
  EXPECT_FALSE(delRoute(r.cfg, ip("10.0.0.0"), 8, ip("192.168.1.9")));
  EXPECT_TRUE(delRoute(r.cfg, ip("10.0.0.0"), 8, ip("192.168.1.3")));
  EXPECT_EQ(r.cfg.routes->size(), 2u);
  // Restores the second gateway, so that the next call has two routes to remove at once.
  addRoute(r.cfg, ip("10.0.0.0"), 8, ip("192.168.1.3"));
  EXPECT_TRUE(delRoute(r.cfg, ip("10.0.0.0"), 8));  // without gateway: every one
  ASSERT_EQ(r.cfg.routes->size(), 1u);
  EXPECT_EQ((*r.cfg.routes)[0].len, 0);
  EXPECT_FALSE(delRoute(r.cfg, ip("10.0.0.0"), 8));
}

// A plain number is read as a decimal length, so "08" is 8, and dotted text as a mask. The one
// bits of a mask must be contiguous, which rules out 255.0.255.0.
TEST(Masks, MaskOrLenAndWildcards) {
  struct Case {
    const char* text;
    std::optional<int> len;
  } cases[] = {
      {"24", 24}, {"0", 0}, {"32", 32}, {"08", 8}, {"33", std::nullopt}, {"100", std::nullopt},
      {"255.255.255.0", 24}, {"255.255.255.255", 32}, {"0.0.0.0", 0}, {"255.0.255.0", std::nullopt},
      {"255.255.255", std::nullopt}, {"", std::nullopt}, {"-1", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(maskOrLen(c.text), c.len) << c.text;
  EXPECT_EQ(wild2len("0.0.0.255"), 24);
  EXPECT_EQ(wild2len("0.0.0.0"), 32);
  EXPECT_EQ(wild2len("255.255.255.255"), 0);
  EXPECT_EQ(wild2len("0.0.255.0"), std::nullopt);
  EXPECT_EQ(wild2len("x"), std::nullopt);
}

// The first octet decides the length, except that address 0 gives 0, as a default route needs.
TEST(Routing, ClassfulAndAreas) {
  EXPECT_EQ(classful(0), 0);
  EXPECT_EQ(classful(*ip2int("10.1.0.0")), 8);
  EXPECT_EQ(classful(*ip2int("172.16.5.0")), 16);
  EXPECT_EQ(classful(*ip2int("200.1.1.0")), 24);
  EXPECT_EQ(classful(*ip2int("224.0.0.9")), 24);
  EXPECT_EQ(areaOf("0"), 0u);
  EXPECT_EQ(areaOf("51"), 51u);
  EXPECT_EQ(areaOf("BackBone"), 0u);
  EXPECT_EQ(areaOf("0.0.0.1"), 1u);
  // This is the largest 32-bit area. The next number is refused, as wrapping round would turn it
  // into area 0.
  EXPECT_EQ(areaOf("4294967295"), 0xffffffffu);
  EXPECT_EQ(areaOf("4294967296"), std::nullopt);
  EXPECT_EQ(areaOf("area"), std::nullopt);
  EXPECT_EQ(areaOf(""), std::nullopt);
}

TEST(Names, MacAndShortNames) {
  Mac m = mkMac(1, 1);
  EXPECT_EQ(macFmt(m, "."), "0200.5e00.0101");
  EXPECT_EQ(macFmt(m, "-"), "0200-5e00-0101");
  EXPECT_EQ(shortIf("GigabitEthernet0/1"), "Gi0/1");
  EXPECT_EQ(shortIf("FastEthernet0/14"), "Fa0/14");
  EXPECT_EQ(shortIf("Vlan10"), "Vlan10");
  EXPECT_EQ(geIf("GigabitEthernet0/0/1"), "GE0/0/1");
  // Unit 0 is added only to a name that has no unit yet.
  EXPECT_EQ(unitName("ge-0/0/1"), "ge-0/0/1.0");
  EXPECT_EQ(unitName("ge-0/0/1.10"), "ge-0/0/1.10");
}

// The width is a minimum. Counting bytes would leave the accented text without its two blanks and
// break column alignment.
TEST(Padding, CountsUtf16UnitsAndNeverCuts) {
  EXPECT_EQ(pad("ab", 4), "ab  ");
  EXPECT_EQ(lpad(7, 3), "  7");
  EXPECT_EQ(pad("àè", 4), "àè  ");  // two letters, four bytes
  EXPECT_EQ(lpad("abcdef", 3), "abcdef");
  EXPECT_EQ(dots(12345678), "12.345.678");
  EXPECT_EQ(dots(999), "999");
  EXPECT_EQ(dots(0), "0");
}

// Ties go up, where printf commonly rounds them to even and would give "1.2" for 1.25 and "2" for
// 2.5. Rounding looks at the stored binary value, and a carry may add a digit, as 9.96 shows.
TEST(Numbers, ToFixedRoundsLikeJavaScript) {
  struct Case {
    double x;
    int d;
    const char* want;
  } cases[] = {
      {1.25, 1, "1.3"},  // an exact tie goes up
      {1.35, 1, "1.4"},  // 1.350000000000000088...
      {1.45, 1, "1.4"},  // 1.449999999999999955...
      {66.666666666666671, 2, "66.67"},
      {0, 2, "0.00"},
      {100, 2, "100.00"},
      {9.96, 1, "10.0"},
      {0.5, 0, "1"},
      {2.5, 0, "3"},
      {12.3456, 0, "12"},
  };
  for (auto& c : cases) EXPECT_EQ(toFixed(c.x, c.d), c.want) << c.x;
  // Ties go towards positive infinity, whereas std::round would give -3 here.
  EXPECT_EQ(jsRound(-2.5), -2);
  EXPECT_EQ(jsRound(2.5), 3);
}

using Dyn = DevFixture;

TEST_F(Dyn, NetworksAndInterfaces) {
  Device& r = add("r-cisco");
  auto ip = [](const char* s) { return *ip2int(s); };
  EXPECT_EQ(writeValue(dynOf(r.cfg, "ospf")), (Json{{"on", false}, {"nets", Json::array()}, {"ifs", Json::object()}}));
  dynNet(r.cfg, "ospf", ip("10.0.0.7"), 24, 0, false);
  dynNet(r.cfg, "ospf", ip("10.0.0.0"), 24, 1, false);  // the same network again: replaced
  // Without an area the network is stored in area 0.
  dynNet(r.cfg, "ospf", ip("192.168.1.0"), 24, std::nullopt, false);
  Json b = writeValue(*r.cfg.ospf);
  EXPECT_EQ(b["on"], true);
  ASSERT_EQ(b["nets"].size(), 2u);
  EXPECT_EQ(b["nets"][0], (Json{{"net", ip("10.0.0.0")}, {"len", 24}, {"area", 1}}));
  EXPECT_EQ(b["nets"][1], (Json{{"net", ip("192.168.1.0")}, {"len", 24}, {"area", 0}}));
  // Removal goes by network and length alone: the stored area is 1 and none is given here.
  dynNet(r.cfg, "ospf", ip("10.0.0.0"), 24, std::nullopt, true);
  EXPECT_EQ(r.cfg.ospf->nets.size(), 1u);
  dynIf(r.cfg, "rip", "GigabitEthernet0/0", std::nullopt, false);
  EXPECT_EQ(writeValue(*r.cfg.rip)["ifs"], (Json{{"GigabitEthernet0/0", 0}}));
  EXPECT_EQ(r.cfg.rip->on, true);
  dynIf(r.cfg, "rip", "GigabitEthernet0/0", std::nullopt, true);
  EXPECT_TRUE(r.cfg.rip->ifs.empty());
  // A damaged block from a file is rebuilt rather than trusted.
  Json saved = writeValue(r.cfg);
  // A string where an object belongs makes the reader leave rip unset, and dynOf then starts a new
  // block.
  saved["rip"] = "x";
  r.cfg = fromJson<DeviceConfig>(saved);
  EXPECT_FALSE(r.cfg.rip);
  EXPECT_TRUE(dynOf(r.cfg, "rip").nets.empty());
}

TEST_F(Dyn, Tunnels) {
  Device& r = add("r-cisco");
  auto& t = mkTun(r.cfg, "Tunnel0");
  EXPECT_TRUE(t.up);
  EXPECT_EQ(t.len, 30);
  ASSERT_TRUE(t.tun);
  EXPECT_EQ(t.tun->mode, "gre");
  // Comparing addresses shows that the existing entry itself is returned, so the mode asked for
  // matters only when the tunnel is created.
  EXPECT_EQ(&mkTun(r.cfg, "Tunnel0", "ipip"), r.cfg.ifs.find("Tunnel0"));  // kept as it was
  EXPECT_EQ(r.cfg.ifs.find("Tunnel0")->tun->mode, "gre");
  auto& ic = *r.cfg.ifs.find("Tunnel0");
  EXPECT_EQ(tunFrom(ic), "");
  EXPECT_TRUE(tunSource(r.cfg, ic, "203.0.113.2"));
  EXPECT_EQ(tunFrom(ic), "203.0.113.2");
  // A source is either an address or an interface, and setting one clears the other. The short
  // name is stored in full.
  EXPECT_TRUE(tunSource(r.cfg, ic, "g0/1"));
  EXPECT_EQ(ic.tun->srcIf, "GigabitEthernet0/1");
  EXPECT_FALSE(ic.tun->src);
  EXPECT_EQ(tunFrom(ic), "GigabitEthernet0/1");
  mkTun(r.cfg, "Tunnel1", "ipip");
  EXPECT_EQ(r.cfg.ifs.find("Tunnel1")->tun->mode, "ipip");
  // Looked up again because mkTun has added an entry since the earlier reference was taken.
  auto& ic0 = *r.cfg.ifs.find("Tunnel0");
  EXPECT_FALSE(tunSource(r.cfg, ic0, "Tunnel1"));  // a tunnel is no source
  EXPECT_FALSE(tunSource(r.cfg, ic0, "x9"));
  // The two refused sources left the earlier one in place.
  EXPECT_EQ(tunFrom(ic0), "GigabitEthernet0/1");
}

}  // namespace

namespace {

using LinkState = DevFixture;

// A port that is switched on still has no link until it is cabled, and a subinterface takes its
// state from its parent port. An unknown name counts as down.
TEST_F(LinkState, PortsAndSubinterfacesFollowTheCable) {
  Device& r = add("r-juniper");  // ports up when new
  Device& s = add("s-juniper");
  auto sub = ifGet(r, "ge-0/0/0.10");
  ASSERT_TRUE(sub);
  EXPECT_FALSE(linkUp(r, "ge-0/0/0"));
  EXPECT_FALSE(linkUp(r, *sub));
  ASSERT_TRUE(connect(r, "ge-0/0/0", s, "ge-0/0/0"));
  EXPECT_TRUE(linkUp(r, "ge-0/0/0"));
  EXPECT_TRUE(linkUp(r, *sub));
  EXPECT_FALSE(linkUp(r, "ge-0/0/1"));
  EXPECT_FALSE(linkUp(r, "ge-9/9/9"));
  // A tunnel has no cable of its own, and switching it off is enough to bring its link down.
  auto& t = mkTun(r.cfg, "gr-0/0/0");
  t.up = false;
  EXPECT_FALSE(linkUp(r, "gr-0/0/0"));
}

}  // namespace
