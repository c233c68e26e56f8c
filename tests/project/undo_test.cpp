// Undo and redo through the api, as the page drives them: gestures with the
// page's clock, edits, changes by the simulation, the limits of the stack.
#include <gtest/gtest.h>

#include <random>

#include "../api/api_fixture.hpp"
#include "engine/world.hpp"
#include "project/undo.hpp"

using namespace velicora::engine;
namespace pj = velicora::project;

namespace {

// Drives undo by api calls with a clock the test sets. The history is held in pj::UN, apart from
// the world, so SetUp clears it with unReset after the base fixture has run.
struct Undo : velicora::test::ApiFixture {
  void SetUp() override {
    ApiFixture::SetUp();
    ok({{"op", "unReset"}});
  }
  // Starting a gesture also closes the one before: changes made since then become a step at this
  // point, which is why the tests call begin once more after their last edit.
  Json begin(double now, bool own = false) { return ok({{"op", "unBegin"}, {"now", now}, {"own", own}}); }
  Json undo() { return ok({{"op", "unUndo"}}); }
  Json redo() { return ok({{"op", "unRedo"}}); }
  int place(const char* type, double x) {
    return ok({{"op", "addDevice"}, {"type", type}, {"x", x}, {"y", 0}})["id"];
  }
  size_t devs() { return W.devs.size(); }
};

// Three steps are recorded: first PC, second PC, move. Undoing gives x back as 0, then one device,
// then none, and the third message differs because the stack is then empty.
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

  // Redo replays in the original order: one device, then two, then the move to x 40.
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
  // No begin comes between the edit and this undo, so undo itself has to close the open gesture
  // for the PC to become a step.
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
  // The notice comes 2000 ms after the last input, too late to be the user's, so the PC joins the
  // state that later steps are compared with.
  ok({{"op", "unTouch"}, {"now", 2000}});
  begin(2100);
  EXPECT_EQ(ok({{"op", "unState"}})["undo"], false);
  place("hub", 0);
  begin(2200);
  undo();
  ASSERT_EQ(devs(), 1u);
  EXPECT_EQ(W.devs[0]->type, "pc");
}

// A change counts as the user's when its notice comes less than 700 ms after the last input: 1699
// against 1000 is a step, 1700 is not.
TEST_F(Undo, SevenHundredMillisecondsMakeAChangeTheUsers) {
  struct Case {
    double after;
    bool step;
  } cases[] = {{0, true}, {699, true}, {700, false}, {5000, false}};
  for (auto c : cases) {
    // Called by hand because the cases share one test, and devices or steps of the case before
    // would change the answer.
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
  // Moves the last input to 1500, so the notice at 2000 is 500 ms later and counts; measured from
  // the gesture's start it would be 2000 ms and would not.
  ok({{"op", "unInput"}, {"now", 1500}});
  addDevice("pc", 0, 0);
  ok({{"op", "unTouch"}, {"now", 2000}});
  begin(3000);
  EXPECT_EQ(ok({{"op", "unState"}})["undo"], true);
}

TEST_F(Undo, TheRestoreItselfIsNoStep) {
  begin(0);
  place("pc", 0);
  // The second argument marks the gesture as undo's own. The notice at 110 is well within 700 ms,
  // and without the mark it would be taken for a user's edit, adding a step and emptying redo.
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
  // Just 10 ms after the gesture began, so the time rule alone would make the loaded example a
  // step.
  ok({{"op", "unTouch"}, {"now", 110}});
  begin(200);
  EXPECT_EQ(ok({{"op", "unState"}})["undo"], false);
}

TEST_F(Undo, TerminalsKeepTheirTextAndHistory) {
  // The router is placed before the first gesture, so it exists on both sides of the undo and its
  // terminal can be carried over.
  int r = place("r-huawei", 0);
  ok({{"op", "termState"}, {"id", r}, {"open", true}});
  ok({{"op", "term"}, {"id", r}, {"line", "display foo"}});
  std::string buf = ok({{"op", "termState"}, {"id", r}})["buf"];
  begin(0);
  place("pc", 50);
  begin(100);
  undo();
  Json s = ok({{"op", "termState"}, {"id", r}});
  // The restored terminal has its old text plus one line break, ahead of the new prompt.
  EXPECT_EQ(s["buf"], buf + "\n");
  EXPECT_EQ(s["hist"], Json::array({"display foo"}));
  EXPECT_EQ(s["prompt"], "<R1>");
}

TEST_F(Undo, AFailedRestorePutsBothBack) {
  begin(0);
  place("pc", 0);
  begin(100);
  // Spoils the one stored state, so undo takes it from the stack and then fails to load it.
  pj::UN.stack.back() = "{not json";
  Json u = undo();
  EXPECT_EQ(u["done"], false);
  EXPECT_EQ(u["message"], "Non riesco a tornare indietro: Il testo non è un JSON valido.");
  // The entry is back on the stack, nothing was added to redo and the PC is still on the table.
  EXPECT_EQ(pj::UN.stack.size(), 1u);
  EXPECT_TRUE(pj::UN.redo.empty());
  EXPECT_EQ(devs(), 1u);
}

TEST_F(Undo, APingInTheBackgroundChangesNothingThatCounts) {
  int a = place("pc", 0), b = place("pc", 100);
  ok({{"op", "connect"}, {"a", a}, {"pa", "eth0"}, {"b", b}, {"pb", "eth0"}});
  ok({{"op", "hostForm"}, {"id", a}, {"ip", "10.0.0.1"}, {"mask", "24"}});
  ok({{"op", "hostForm"}, {"id", b}, {"ip", "10.0.0.2"}, {"mask", "24"}});
  begin(0);
  ok({{"op", "rename"}, {"id", b}, {"name", "Stampante"}});
  begin(100);
  // The ping runs the simulation and may change what devices have learned, yet it must not add a
  // step on top of the rename.
  ok({{"op", "ping"}, {"id", a}, {"dst", "10.0.0.2"}, {"count", 3}});
  ok({{"op", "advance"}, {"ms", 5000}});
  ok({{"op", "unTouch"}, {"now", 5000}});
  begin(6000);
  // the set-up came before the first gesture: the rename is the one step
  EXPECT_EQ(undo()["message"], "Ultima operazione annullata: non ce ne sono altre da annullare.");
  EXPECT_EQ(dev(b)->cfg.hostname, "PC2");
}

// Random edits, one gesture each: undoing walks back through exactly the
// states seen, redoing forward again.
TEST_F(Undo, RandomSequencesWalkBackAndForth) {
  for (unsigned seed : {1u, 2u, 3u, 20261222u}) {
    SetUp();
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    double now = 0;
    begin(now);
    // states[0] is the empty table; each later entry is the state after one gesture that changed
    // something. The 25 steps stay below the limit of 60, so trimming can't remove a state the
    // walk back needs.
    std::vector<std::string> states{pj::unSnap()};
    for (int step = 0; step < 25; ++step) {
      size_t n = W.devs.size();
      // Below two devices the step places one, so pick(n) in the other cases isn't called with
      // zero and a connection has two devices to choose from.
      switch (n < 2 ? 0 : pick(6)) {
        case 0: place(pick(2) ? "pc" : "s-cisco", double(pick(800))); break;
        case 1: {
          Device& x = *W.devs[pick(n)];
          Device& y = *W.devs[pick(n)];
          // Takes the first pair of free ports. If the same device was drawn twice or no port is
          // free, the loops end without a change and the gesture is no step.
          for (auto& px : x.ports)
            for (auto& py : y.ports)
              if (x.id != y.id && !linkOf(x, px) && !linkOf(y, py)) {
                velicora::api::call(Json{{"op", "connect"}, {"a", x.id}, {"pa", px}, {"b", y.id}, {"pb", py}});
                // Leaves both loops at once, so a gesture makes at most one connection.
                goto done;
              }
        done:
          break;
        }
        case 2: ok({{"op", "rename"}, {"id", W.devs[pick(n)]->id}, {"name", "N" + std::to_string(step)}}); break;
        case 3: ok({{"op", "removeItems"}, {"devs", Json::array({W.devs[pick(n)]->id})}}); break;
        case 4: ok({{"op", "noteAdd"}, {"kind", "label"}, {"x", double(pick(500))}, {"y", 10}}); break;
        default:
          ok({{"op", "placeItems"},
              {"devs", Json::array({Json{{"id", W.devs[pick(n)]->id}, {"x", double(pick(900))}, {"y", 5}}})},
              {"done", true}});
      }
      begin(now += 100);
      // Mirrors the rule of the history: an unchanged snapshot is no step, and adding it here
      // would make the walk back expect one undo too many.
      if (pj::unSnap() != states.back()) states.push_back(pj::unSnap());
    }
    // Makes one undo for each entry after the first; the extra undo that follows must be refused,
    // which shows that the history holds no more steps than were seen.
    for (size_t i = states.size() - 1; i > 0; --i) {
      ASSERT_TRUE(undo()["done"]) << seed << " step " << i;
      EXPECT_EQ(pj::unSnap(), states[i - 1]) << seed << " step " << i;
    }
    EXPECT_EQ(undo()["done"], false);
    for (size_t i = 1; i < states.size(); ++i) {
      ASSERT_TRUE(redo()["done"]) << seed << " step " << i;
      EXPECT_EQ(pj::unSnap(), states[i]) << seed << " step " << i;
    }
  }
}

// Three rules meet here: at most 60 entries, at most 30 000 000 characters in total, and no
// trimming by size below three. Five entries of 16 000 000 shrink to three although 48 000 000 is
// still over.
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
    // Neighbouring entries use different letters, so the check on the last one notices trimming
    // from the wrong end.
    for (size_t i = 0; i < c.n; ++i) pj::UN.stack.push_back(std::string(c.chars, char('a' + i % 26)));
    std::string newest = pj::UN.stack.back();
    pj::unTrim();
    EXPECT_EQ(pj::UN.stack.size(), c.kept) << c.n << " x " << c.chars;
    EXPECT_EQ(pj::UN.stack.back(), newest);
  }
  // The stack is global: this frees the large strings and leaves an empty history behind.
  pj::UN = {};
}

}  // namespace
