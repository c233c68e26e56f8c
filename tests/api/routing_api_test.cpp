// Dynamic routing driven the way a front end drives it: devices, forms and
// the `cfg` op, then a ping across the converged network.
#include "tests/api/api_fixture.hpp"

namespace velicora::test {
namespace {

struct RoutingApi : ApiFixture {
  void port(int id, const char* p, const char* ip) {
    ok({{"op", "ifForm"}, {"id", id}, {"port", p}, {"ip", ip}, {"mask", "255.255.255.0"}, {"up", true}});
  }
  void host(int id, const char* ip, const char* gw) {
    ok({{"op", "hostForm"}, {"id", id}, {"ip", ip}, {"mask", "255.255.255.0"}, {"gw", gw}});
  }
  void link(int a, const char* pa, int b, const char* pb) {
    ok({{"op", "connect"}, {"a", a}, {"pa", pa}, {"b", b}, {"pb", pb}});
  }
  // The ping's result once it is done, advancing a second at a time.
  Json pingResult(int from, const char* dst) {
    int job = ok({{"op", "ping"}, {"id", from}, {"dst", dst}, {"count", 4}})["job"];
    for (int s = 0; s < 60; ++s) {
      Json r = ok({{"op", "job"}, {"job", job}});
      if (r["done"] == true) return r["result"];
      ok({{"op", "advance"}, {"ms", 1000}});
    }
    ADD_FAILURE() << "the ping never ended";
    return {};
  }
};

// PC1 - R1 - R2 - R3 - PC2, RIP on the routers only: the far LAN is learned,
// the ping gets through, and the routers' pages show what they learned.
TEST_F(RoutingApi, PingAcrossARipNetwork) {
  int r1 = add("r-mikrotik"), r2 = add("r-mikrotik"), r3 = add("r-mikrotik");
  int pc1 = add("pc"), pc2 = add("pc");
  port(r1, "ether1", "192.168.1.1");
  port(r1, "ether2", "10.0.12.1");
  port(r2, "ether1", "10.0.12.2");
  port(r2, "ether2", "10.0.23.2");
  port(r3, "ether1", "10.0.23.3");
  port(r3, "ether2", "192.168.3.1");
  host(pc1, "192.168.1.10", "192.168.1.1");
  host(pc2, "192.168.3.10", "192.168.3.1");
  link(pc1, "eth0", r1, "ether1");
  link(r1, "ether2", r2, "ether1");
  link(r2, "ether2", r3, "ether1");
  link(r3, "ether2", pc2, "eth0");

  Json before = pingResult(pc1, "192.168.3.10");
  EXPECT_EQ(before["received"], 0) << "no route yet: " << before.dump();

  for (int r : {r1, r2, r3})
    ok({{"op", "cfg"}, {"id", r}, {"path", {"rip"}},
        {"value", {{"on", true}, {"nets", {{{"net", "0.0.0.0"}, {"len", 0}}}}, {"ifs", Json::object()}}}});
  ok({{"op", "advance"}, {"ms", 20000}});

  Json rip = ok({{"op", "device"}, {"id", r1}})["rip"];
  ASSERT_FALSE(rip.empty()) << rip.dump();
  EXPECT_NE(rip.dump().find("192.168.3.0"), std::string::npos) << rip.dump();

  Json after = pingResult(pc1, "192.168.3.10");
  EXPECT_EQ(after["received"], 4) << after.dump();
}

}  // namespace
}  // namespace velicora::test
