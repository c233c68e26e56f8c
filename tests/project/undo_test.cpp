// Undo and redo through the api, as the page drives them: gestures with the
// page's clock, edits, changes by the simulation, the limits of the stack.
#include <gtest/gtest.h>

#include "../api/api_fixture.hpp"
#include "engine/world.hpp"
#include "project/undo.hpp"

using namespace velicora::engine;
namespace pj = velicora::project;

namespace {

struct Undo : velicora::test::ApiFixture {
  void SetUp() override {
    ApiFixture::SetUp();
    ok({{"op", "unReset"}});
  }
  Json begin(double now, bool own = false) { return ok({{"op", "unBegin"}, {"now", now}, {"own", own}}); }
  Json undo() { return ok({{"op", "unUndo"}}); }
  Json redo() { return ok({{"op", "unRedo"}}); }
  int place(const char* type, double x) {
    return ok({{"op", "addDevice"}, {"type", type}, {"x", x}, {"y", 0}})["id"];
  }
  size_t devs() { return W.devs.size(); }
};

TEST_F(Undo, EachGestureThatChangedIsOneStep) {
  begin(0);
  int pc = place("pc", 0);
  begin(100);
  place("pc", 80);
  begin(200);
  ok({{"op", "placeItems"}, {"devs", Json::array({Json{{"id", pc}, {"x", 40}, {"y", 90}}})}, {"done", true}});
  // A gesture that changes nothing is no step.
  begin(300);
  begin(400);

  Json u = undo();
  EXPECT_EQ(u["message"], "Ultima operazione annullata.");
  EXPECT_EQ(dev(pc)->x, 0);
  EXPECT_EQ(undo()["message"], "Ultima operazione annullata.");
  EXPECT_EQ(devs(), 1u);
  u = undo();
  EXPECT_EQ(u["message"], "Ultima operazione annullata: non ce ne sono altre da annullare.");
  EXPECT_EQ(u["undo"], false);
  EXPECT_EQ(devs(), 0u);
  Json none = undo();
  EXPECT_EQ(none["done"], false);
  EXPECT_EQ(none["message"], "Non c'è niente da annullare.");

  EXPECT_EQ(redo()["message"], "Operazione ripetuta.");
  EXPECT_EQ(devs(), 1u);
  redo();
  redo();
  EXPECT_EQ(dev(pc)->x, 40);
  EXPECT_EQ(redo()["message"], "Non c'è niente da ripetere.");
}

TEST_F(Undo, ANewChangeEmptiesRedo) {
  begin(0);
  place("pc", 0);
  undo();
  EXPECT_EQ(ok({{"op", "unState"}})["redo"], true);
  begin(100);
  place("hub", 0);
  begin(200);
  EXPECT_EQ(ok({{"op", "unState"}}), (Json{{"ok", true}, {"undo", true}, {"redo", false}}));
}

// The simulation's own changes happen between gestures: they are never a
// step, and undoing the user's next edit keeps them.
TEST_F(Undo, ChangesOfTheSimulationAreNoStep) {
  begin(0);
  addDevice("pc", 10, 10);  // not through an edit: as the running simulation would
  ok({{"op", "unTouch"}, {"now", 2000}});
  begin(2100);
  EXPECT_EQ(ok({{"op", "unState"}})["undo"], false);
  place("hub", 0);
  begin(2200);
  undo();
  ASSERT_EQ(devs(), 1u);
  EXPECT_EQ(W.devs[0]->type, "pc");
}

TEST_F(Undo, SevenHundredMillisecondsMakeAChangeTheUsers) {
  struct Case {
    double after;
    bool step;
  } cases[] = {{0, true}, {699, true}, {700, false}, {5000, false}};
  for (auto c : cases) {
    SetUp();
    begin(1000);
    addDevice("pc", 0, 0);
    ok({{"op", "unTouch"}, {"now", 1000 + c.after}});
    begin(9000);
    EXPECT_EQ(ok({{"op", "unState"}})["undo"], c.step) << c.after;
  }
  // Input other than the gesture's start counts too.
  SetUp();
  begin(0);
  ok({{"op", "unInput"}, {"now", 1500}});
  addDevice("pc", 0, 0);
  ok({{"op", "unTouch"}, {"now", 2000}});
  begin(3000);
  EXPECT_EQ(ok({{"op", "unState"}})["undo"], true);
}

TEST_F(Undo, TheRestoreItselfIsNoStep) {
  begin(0);
  place("pc", 0);
  begin(100, true);
  undo();
  // The reload's notification arrives at once, in the own gesture.
  ok({{"op", "unTouch"}, {"now", 110}});
  begin(200);
  EXPECT_EQ(ok({{"op", "unState"}}), (Json{{"ok", true}, {"undo", false}, {"redo", true}}));
}

TEST_F(Undo, ResetForgetsTheHistory) {
  begin(0);
  place("pc", 0);
  begin(100);
  ok({{"op", "unReset"}});
  EXPECT_EQ(ok({{"op", "unState"}})["undo"], false);
  // the load right after belongs to the reset's gesture
  ok({{"op", "example"}});
  ok({{"op", "unTouch"}, {"now", 110}});
  begin(200);
  EXPECT_EQ(ok({{"op", "unState"}})["undo"], false);
}

TEST_F(Undo, TerminalsKeepTheirTextAndHistory) {
  int r = place("r-huawei", 0);
  ok({{"op", "termState"}, {"id", r}, {"open", true}});
  ok({{"op", "term"}, {"id", r}, {"line", "display foo"}});
  std::string buf = ok({{"op", "termState"}, {"id", r}})["buf"];
  begin(0);
  place("pc", 50);
  begin(100);
  undo();
  Json s = ok({{"op", "termState"}, {"id", r}});
  EXPECT_EQ(s["buf"], buf + "\n");
  EXPECT_EQ(s["hist"], Json::array({"display foo"}));
  EXPECT_EQ(s["prompt"], "<R1>");
}

TEST_F(Undo, AFailedRestorePutsBothBack) {
  begin(0);
  place("pc", 0);
  begin(100);
  pj::UN.stack.back() = "{not json";
  Json u = undo();
  EXPECT_EQ(u["done"], false);
  EXPECT_EQ(u["message"], "Non riesco a tornare indietro: Il testo non è un JSON valido.");
  EXPECT_EQ(pj::UN.stack.size(), 1u);
  EXPECT_TRUE(pj::UN.redo.empty());
  EXPECT_EQ(devs(), 1u);
}

TEST(UndoLimits, CountAndSize) {
  struct Case {
    size_t n, chars, kept;
  } cases[] = {
      {60, 10, 60},
      {61, 10, 60},
      {100, 10, 60},
      {3, 10000000, 3},   // exactly 30 000 000: within the limit
      {4, 8000000, 3},    // 32 000 000: the oldest goes
      {5, 16000000, 3},   // far over, but three always stay
      {2, 20000000, 2},
  };
  for (auto c : cases) {
    pj::UN = {};
    for (size_t i = 0; i < c.n; ++i) pj::UN.stack.push_back(std::string(c.chars, char('a' + i % 26)));
    std::string newest = pj::UN.stack.back();
    pj::unTrim();
    EXPECT_EQ(pj::UN.stack.size(), c.kept) << c.n << " x " << c.chars;
    EXPECT_EQ(pj::UN.stack.back(), newest);
  }
  pj::UN = {};
}

}  // namespace
