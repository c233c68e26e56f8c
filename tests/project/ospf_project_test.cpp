// A project of routers that all run OSPF, opened from its file text: it
// converges from nothing, and saving it writes none of what was learned.
#include <gtest/gtest.h>

#include "engine/ipv4.hpp"
#include "engine/routing.hpp"
#include "project/file.hpp"
#include "project/serial.hpp"
#include "tests/support/router_grid.hpp"

using namespace velicora::engine;
namespace pj = velicora::project;

namespace {

constexpr const char* kSaved = "2026-12-21T03:09:37.123Z";

// The file text of a w x h grid of routers running OSPF; the table is left
// empty.
std::string gridFile(int w, int h, int& links) {
  links = velicora::testing::routerGrid(w, h, "ospf").links;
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

  // Every router starts at once; within a minute every router has every
  // network.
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

// 500 routers starting at once would send more updates than the frames
// that may be in flight: the routers' jittered timers and the updates that
// wait for a quieter network let all of them converge, and stay converged.
TEST(OspfProjectTest, FiveHundredRoutersConvergeAndStay) {
  int links = 0;
  std::string text = gridFile(25, 20, links);
  auto r = pj::rfRead(text, "griglia.velicora");
  ASSERT_TRUE(r.ok()) << r.err;
  ASSERT_EQ(pj::load(r.body), std::nullopt);
  ASSERT_EQ(W.devs.size(), 500u);
  double t0 = W.t;
  while (knowingAll(size_t(links)) < W.devs.size() && W.t - t0 < 120000) advanceTo(W.t + 1000);
  ASSERT_EQ(knowingAll(size_t(links)), W.devs.size()) << "after " << W.t - t0 << " ms";
  // A minute later, the database refreshes included, nothing has been lost.
  advanceTo(W.t + 60000);
  EXPECT_EQ(knowingAll(size_t(links)), W.devs.size());
  size_t adj = 0;
  for (auto& d : W.devs)
    for (auto& [k, n] : d->ospf.nbr) adj += n.full;
  EXPECT_EQ(adj, size_t(2 * links)) << "every link a full adjacency both ways";
  auto again = pj::rfRead(pj::fileText("progetto", kSaved), "griglia.velicora");
  ASSERT_TRUE(again.ok()) << again.err;
  EXPECT_EQ(again.body, r.body);
}

}  // namespace
