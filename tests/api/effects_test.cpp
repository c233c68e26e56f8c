// Every operation says what it does to the project; undo relies on it.
#include <gtest/gtest.h>

#include "api/api.hpp"
#include "api/effects.hpp"

namespace velicora::api {
namespace {

TEST(Effects, EveryOperationIsClassified) {
  for (auto& op : ops()) EXPECT_NE(fxOf(op.name), Fx::unset) << op.name << ": add it to the table in api/effects.cpp";
  EXPECT_EQ(fxOf("no such op"), Fx::unset);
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
