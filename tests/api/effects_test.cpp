// Every operation says what it does to the project; undo relies on it.
#include <gtest/gtest.h>

#include "api/api.hpp"

namespace velicora::api {
namespace {

TEST(Effects, TheTableSaysWhatUndoNeeds) {
  struct Case {
    const char* op;
    Fx fx;
  };
  for (auto c : {Case{"addDevice", Fx::edit}, Case{"device", Fx::none}, Case{"advance", Fx::sim},
                 Case{"load", Fx::replace}, Case{"unUndo", Fx::history}, Case{"unBegin", Fx::none}}) {
    ASSERT_NE(opNamed(c.op), nullptr) << c.op;
    EXPECT_EQ(opNamed(c.op)->fx, c.fx) << c.op;
  }
  EXPECT_EQ(opNamed("no such op"), nullptr);
}

TEST(Effects, AnEditThatChangesMakesAStepWithoutBeingTold) {
  call(Json{{"op", "reset"}});
  call(Json{{"op", "unReset"}});
  call(Json{{"op", "unBegin"}, {"now", 0}});
  // A reading op changes nothing, and an edit refused changes nothing.
  call(Json{{"op", "devices"}});
  call(Json{{"op", "addDevice"}, {"type", "nothing"}, {"x", 0}, {"y", 0}});
  call(Json{{"op", "unBegin"}, {"now", 100000}});
  EXPECT_EQ(call(Json{{"op", "unState"}})["undo"], false);
  // Long after the last input, an edit is still the user's.
  call(Json{{"op", "addDevice"}, {"type", "pc"}, {"x", 0}, {"y", 0}});
  call(Json{{"op", "unBegin"}, {"now", 200000}});
  EXPECT_EQ(call(Json{{"op", "unState"}})["undo"], true);
}

}  // namespace
}  // namespace velicora::api
