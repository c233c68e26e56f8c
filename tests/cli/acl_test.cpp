// Access-list rules typed and shown.
#include <gtest/gtest.h>

#include "cli/acl.hpp"
#include "cli/util.hpp"
#include "engine/world.hpp"

using namespace velicora::cli;
using namespace velicora::engine;

namespace {

// Builds the address part of an expected rule. The result of ip2int is dereferenced unchecked, so
// pass only valid addresses.
Json net(const char* ip, int len) { return Json{{"net", *ip2int(ip)}, {"len", len}}; }

TEST(Acl, ParseRules) {
  struct Case {
    const char* line;
    bool std;
    std::optional<Json> want;
  } cases[] = {
      {"permit tcp any host 10.0.0.5 eq 80 established", false,
       Json{{"act", "permit"}, {"proto", "tcp"}, {"dst", net("10.0.0.5", 32)}, {"port", 80}, {"est", true}}},
      {"permit udp any any established", false, std::nullopt},
      {"permit icmp any any eq 80", false, std::nullopt},
      {"permit ip any any eq 80", false, std::nullopt},
      {"deny ip 10.1.1.0 0.0.0.255 any", false,
       Json{{"act", "deny"}, {"proto", "ip"}, {"src", net("10.1.1.0", 24)}}},
      {"DENY IP 10.1.1.77 0.0.0.255 ANY", false,  // reduced to the prefix
       Json{{"act", "deny"}, {"proto", "ip"}, {"src", net("10.1.1.0", 24)}}},
      {"permit tcp 192.168.1.0 0.0.0.255 host 192.168.2.20 eq 80", false,
       Json{{"act", "permit"}, {"proto", "tcp"}, {"src", net("192.168.1.0", 24)}, {"dst", net("192.168.2.20", 32)},
            {"port", 80}}},
      {"permit udp any any eq 65535", false, Json{{"act", "permit"}, {"proto", "udp"}, {"port", 65535}}},
      {"permit udp any any eq 65536", false, std::nullopt},
      {"permit udp any any eq 0", false, std::nullopt},
      {"permit udp any any eq", false, std::nullopt},
      {"permit tcp any", false, std::nullopt},
      {"permit tcp any any any", false, std::nullopt},
      {"permit tcp 10.0.0.1 any", false, std::nullopt},  // extended: an address needs its wildcard
      {"permit tcp 10.0.0.0 0.0.255.0 any", false, std::nullopt},
      {"permit gre any any", false, std::nullopt},
      {"allow ip any any", false, std::nullopt},
      {"", false, std::nullopt},
      {"permit 10.1.1.1", true, Json{{"act", "permit"}, {"proto", "ip"}, {"src", net("10.1.1.1", 32)}}},
      {"permit 10.1.1.0 0.0.0.255", true, Json{{"act", "permit"}, {"proto", "ip"}, {"src", net("10.1.1.0", 24)}}},
      {"deny any", true, Json{{"act", "deny"}, {"proto", "ip"}}},
      {"permit host 10.1.1.1", true, Json{{"act", "permit"}, {"proto", "ip"}, {"src", net("10.1.1.1", 32)}}},
      {"permit 10.1.1.1 any", true, std::nullopt},
      {"permit host", true, std::nullopt},
      {"permit", true, std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(aclParse(toks(c.line), c.std), c.want) << c.line;
}

TEST(Acl, LinesReadBackAsTheyParse) {
  const char* ext[] = {
      "permit tcp any host 10.0.0.5 eq 80 established",
      "deny ip 10.1.1.0 0.0.0.255 any",
      "permit udp 172.16.0.0 0.15.255.255 10.0.0.0 0.255.255.255 eq 53",
      "permit icmp any any",
  };
  for (auto* l : ext) {
    auto r = aclParse(toks(l), false);
    ASSERT_TRUE(r) << l;
    EXPECT_EQ(aclLine(*r, false), l);
  }
  // A bare address is stored as a /32, and that is shown with "host", so this line does not come
  // back as typed.
  auto s = aclParse(toks("permit 10.1.1.1"), true);
  ASSERT_TRUE(s);
  EXPECT_EQ(aclLine(*s, true), "permit host 10.1.1.1");
  EXPECT_EQ(aclAddr(nullptr), "any");
  // Each value has the wrong type, and the line falls back to permit, to any and to no port
  // instead of throwing. The absent protocol reads as ip.
  Json odd = {{"act", 5}, {"src", "x"}, {"port", "80"}};  // a damaged rule from a file
  EXPECT_EQ(aclLine(odd, false), "permit ip any any");
}

// Without a std flag the name decides: 99 is standard, while 100 and a word are not. A value that
// is not an object is simply not standard.
TEST(Acl, StandardLists) {
  EXPECT_TRUE(aclStd(Json{{"name", "10"}}));
  EXPECT_TRUE(aclStd(Json{{"name", "99"}}));
  EXPECT_FALSE(aclStd(Json{{"name", "100"}}));
  EXPECT_FALSE(aclStd(Json{{"name", "WEB"}}));
  EXPECT_TRUE(aclStd(Json{{"name", "WEB"}, {"std", true}}));
  EXPECT_FALSE(aclStd(Json("x")));
}

TEST(Acl, ListsAreCreatedAtTheEnd) {
  resetWorld();
  Device& r = *addDevice("r-cisco", 0, 0);
  // aclList returns a reference into the lists, creating the entry if needed. The rule is added
  // through it before the next list is made, because a growing array may move its elements.
  Json& a = aclList(r.cfg, "110", false);
  EXPECT_EQ(a, (Json{{"name", "110"}, {"rules", Json::array()}, {"miss", 0}}));
  a["rules"].push_back(Json{{"act", "permit"}, {"proto", "ip"}});
  Json& b = aclList(r.cfg, "WEB", true);
  EXPECT_EQ(b["std"], true);
  // Asking for a known name finds the existing list with its rule, so the total stays at two.
  EXPECT_EQ(aclList(r.cfg, "110", false)["rules"].size(), 1u);
  auto& lists = r.cfg.acl->lists;
  ASSERT_TRUE(lists.is_array());
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[1]["name"], "WEB");
}

}  // namespace
