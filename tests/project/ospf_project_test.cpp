// A project of routers that all run OSPF, opened from its file text: it
// converges from nothing, and saving it writes none of what was learned.
#include <gtest/gtest.h>

#include "engine/ipv4.hpp"
#include "engine/routing.hpp"
#include "project/file.hpp"
#include "project/serial.hpp"

using namespace velicora::engine;
namespace pj = velicora::project;

namespace {

constexpr const char* kSaved = "2026-12-21T03:09:37.123Z";

// A w x h grid of routers, each link a /24 of its own; the file text of it.
std::string gridFile(int w, int h, int& links) {
  resetWorld();
  std::vector<Device*> r;
  for (int i = 0; i < w * h; i++) r.push_back(addDevice("r-mikrotik", 80.0 * (i % w), 80.0 * (i / w)));
  links = 0;
  auto join = [&](Device& a, const char* pa, Device& b, const char* pb) {
    uint32_t net = 0x0a000000u | uint32_t(++links) << 8;
    a.cfg.ifs[pa].ip = net | 1;
    a.cfg.ifs[pa].len = 24;
    b.cfg.ifs[pb].ip = net | 2;
    b.cfg.ifs[pb].len = 24;
    connect(a, pa, b, pb);
  };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      if (x + 1 < w) join(*r[y * w + x], "ether1", *r[y * w + x + 1], "ether2");
      if (y + 1 < h) join(*r[y * w + x], "ether3", *r[(y + 1) * w + x], "ether4");
    }
  for (auto* d : r) {
    dynNet(d->cfg, "ospf", 0x0a000000u, 8, 0, false);
    cfgChanged(*d);
  }
  std::string text = pj::fileText("progetto", kSaved);
  resetWorld();
  return text;
}

size_t knowingAll(size_t links) {
  size_t n = 0;
  for (auto& d : W.devs) n += routes(*d).size() >= links;
  return n;
}

TEST(OspfProjectTest, SixtyRoutersOpenConvergeAndSave) {
  int links = 0;
  std::string text = gridFile(10, 6, links);
  ASSERT_EQ(links, 9 * 6 + 10 * 5);
  auto r = pj::rfRead(text, "griglia.velicora");
  ASSERT_TRUE(r.ok()) << r.err;
  ASSERT_EQ(pj::load(r.body), std::nullopt);
  ASSERT_EQ(W.devs.size(), 60u);
  for (auto& d : W.devs) ASSERT_TRUE(d->ospf.lsdb.empty()) << "a project opens with nothing learned";

  // Every router starting at once fills the 500 frames that may be in
  // flight, so some updates are refused; the database refresh at 30 s brings
  // what they carried. Within a minute every router has every network.
  double t0 = W.t;
  while (knowingAll(size_t(links)) < W.devs.size() && W.t - t0 < 60000) advanceTo(W.t + 1000);
  ASSERT_EQ(knowingAll(size_t(links)), W.devs.size()) << "after " << W.t - t0 << " ms";
  const Device& corner = *W.devs.front();
  EXPECT_EQ(corner.ospf.lsdb.size(), 60u);
  const RouteEntry* far = nullptr;
  auto rs = routes(corner);
  for (auto& e : rs)
    if (e.net == uint32_t(0x0a000000u | uint32_t(links) << 8)) far = &e;
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->type, "O");
  EXPECT_EQ(far->metric, 14) << "13 links to the far router, plus the network's own cost";

  // Saved after converging: the same content as the file it came from.
  auto again = pj::rfRead(pj::fileText("progetto", kSaved), "griglia.velicora");
  ASSERT_TRUE(again.ok()) << again.err;
  EXPECT_EQ(again.body, r.body);
}

}  // namespace
